#pragma once
// The building step of a MultiTracks conversion: rewrites the skeleton set in memory into the
// song's set from what the conversion gathered about the download.
#include "library/ElementWriters.h"
#include "library/StemProbe.h"

#include <QHash>
#include <QStringList>
#include <QString>

#include <optional>
#include <string>
#include <vector>

class ALSDocument;

namespace MultiTracksImporter {

struct Stem {
    // The file name without its last extension.
    QString name;
    QString fileName;
};

struct DownloadLocator {
    double time = 0;
    QString name;
};

// What one conversion knows about the download before it builds the set.
struct DownloadFacts {
    QString title;
    std::optional<QString> key;
    std::optional<double> folderBpm;
    std::vector<Stem> stems;
    std::vector<DownloadLocator> locators;
    // The master tempo lane, in document order; also the tempo map of the stems' lengths.
    Events tempoEvents;
    std::optional<double> firstTempo;
    std::optional<std::string> timeSignatureId;
    // By file name; a stem without an entry could not be probed.
    QHash<QString, StemProbe::Info> probes;
    double songEnd = 0;
};

// Where the stems are and where their clips point.
struct StemPlace {
    QString stemsFolder;
    QString stemsFolderName;
    // output folder / "Samples/Imported"
    QString samplesFolder;
    bool copySamples = false;
};

// The beat at which a time in seconds falls on the download's tempo map (its first tempo, else
// the folder's bpm, else 120, when the map gives none); nothing for a time not above 0.
std::optional<double> beatOfSeconds(const DownloadFacts& facts, double seconds);

// Rewrites the skeleton: title track, the group named after the song holding one copy of the
// model track per stem, the first return; master tempo and meter; locators; the title clip.
// Throws ImportError (skeletonMissingGroupTrack, skeletonMissingModelTrack) before it changes
// anything. Gives what the build should say: each stem (or stems folder) whose name a Live set
// cannot hold, which does not play until renamed.
QStringList buildSet(ALSDocument& skeleton, const DownloadFacts& facts, int64_t baseTempo, const StemPlace& place);

} // namespace MultiTracksImporter
