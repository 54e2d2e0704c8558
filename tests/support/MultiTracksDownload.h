#pragma once
// A MultiTracks stems download as the service ships it, for the conversion's tests: a Live 8 set
// whose audio tracks each play one stem, with the master's tempo and meter lanes and the song's
// locators, and the stems folder "MultiTracks" beside it.
#include <QString>
#include <QStringList>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

using Points = std::vector<std::pair<std::string, std::string>>;

struct Download {
    QString folderName = QStringLiteral("Goodness - Ab - 68bpm");
    // The file names the set's audio tracks play, in track order.
    QStringList referenced { "Click.wav", "Guide.wav", "Drums.wav", "Bass.wav", "Keys.wav" };
    Points tempo { { "-63072000", "68" } };
    Points meter { { "-63072000", "201" } };
    Points locators { { "0", "Intro" }, { "2", "Verse 1" }, { "48", "Chorus" } };
    // Stem files of that many seconds; a negative length writes a file that is not audio.
    std::vector<std::pair<QString, double>> stems { { "Click.wav", 3 }, { "Guide.wav", 3 }, { "Drums.wav", 3 }, { "Bass.wav", 3 },
                                                    { "Keys.wav", 3 } };
    bool stemsFolder = true;

    std::string xml() const;
    // Writes the download below the folder; returns the set's path.
    QString write(const QString& folder) const;
};

} // namespace testsupport
