#pragma once
// Turns a MultiTracks stems download (the service's own Live 8 set with a folder of stems beside
// it) into an ordinary song set: a song-title track, one group named after the song holding a
// track per stem that plays its stem from bar 1, the song's tempo and meter, and locators for
// the start, the download's own sections and the song end.
#include "document/XMLElement.h"
#include "library/ElementWriters.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace MultiTracksImporter {

// The conversion's own failures; the description is the text shown to the user.
class ImportError : public std::runtime_error {
public:
    enum class Kind { noStemsFolder, skeletonMissingModelTrack, skeletonMissingGroupTrack };

    static ImportError noStemsFolder(const QString& path) { return ImportError(Kind::noStemsFolder, path); }
    static ImportError skeletonMissingModelTrack() { return ImportError(Kind::skeletonMissingModelTrack, QString()); }
    static ImportError skeletonMissingGroupTrack() { return ImportError(Kind::skeletonMissingGroupTrack, QString()); }

    Kind kind() const { return m_kind; }
    // The stems folder of noStemsFolder; empty otherwise.
    const QString& path() const { return m_path; }
    QString description() const;

private:
    ImportError(Kind kind, const QString& path);
    static QString describe(Kind kind, const QString& path);

    Kind m_kind;
    QString m_path;
};

struct Result {
    // output folder / title + ".als"
    QString alsURL;
    // Stem tracks in the set, repeats counted.
    int64_t stemCount = 0;
    QString title;
    // The song tempo rounded, halves away from zero.
    int64_t baseTempo = 0;
    // The download's earliest time-signature event, as Live's id text.
    std::optional<std::string> timesigId;
    // The song end in beats, before it is rounded to a bar.
    double endBeats = 0;
    // Stems that will not play, each with why and what to rename.
    QStringList warnings;
};

// Converts the download set into output folder / title + ".als", built on the skeleton. With
// copySamples the stems are copied into output folder / "Samples/Imported" and the clips point
// there; else they point into the download's stems folder. Throws ImportError, DocumentError
// for a set that cannot be read or saved, and std::filesystem::filesystem_error for a folder
// that cannot be made. Nothing is written unless the whole set is.
Result convert(const QString& downloadSet, const QString& skeleton, const QString& outputFolder,
               const QString& stemsFolderName, bool copySamples);

// The FloatEvents below the element whose Time and Value both read as finite numbers, in order.
Events readFloatEvents(const XMLElement& element);
// The EnumEvents below the element whose Time reads as a finite number and that have a Value.
std::vector<std::pair<double, std::string>> readEnumEvents(const XMLElement& element);

} // namespace MultiTracksImporter
