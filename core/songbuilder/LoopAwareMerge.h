#pragma once
// The song's stems merged into the template's song group when the song comes as a folder of
// stems: each chosen stem is copied into the project and becomes a track of the group with one
// clip, warped along the given warp markers or unwarped from a start offset, and moved later by
// a clip offset (the count-in). Click and guide stems with a keep get their own outputs right
// behind the group track; without one they are ordinary stems unless a leave-out switch drops them.
#include "document/XMLElement.h"
#include "lanes/LoadedSet.h"
#include "library/LibraryConverter.h"
#include "songbuilder/BuilderRecords.h"

#include <QSet>
#include <QString>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace TemplateSongBuilder {

// (seconds, beat).
using WarpMarker = std::pair<double, double>;

struct LoopMergeInput {
    QString stemsFolder;
    // Where the stems are copied; the tracks point at "_MultiTracks/<file>" relative to the set.
    QString samplesFolder;
    LibraryConverter::Meta song;
    std::vector<WarpMarker> warpMarkers;
    // Live's warp mode per base name; 4 without an entry.
    std::map<QString, int64_t> warpModes;
    double clipOffset = 0;
    // Seconds into the file where an unwarped clip starts.
    double startOffset = 0;
    bool leaveOutClickStems = false;
    bool leaveOutGuideStems = false;
    std::optional<StemKeep> clickKeep;
    std::optional<StemKeep> guideKeep;
    QSet<QString> mutedStems;
    std::map<QString, int64_t> colors;
    AudioOutput clickOutput = AudioOutput::main();
    AudioOutput guideOutput = AudioOutput::main();
    QSet<QString> noShiftStems;
    std::map<QString, QString> trackNames;
};

// Throws BuildError::trackNotFound ("song group", "group placeholder lane", "song group index")
// or std::filesystem::filesystem_error when the samples folder cannot be made.
void mergeSongTracksWithLoops(LoadedSet& builder, const LoopMergeInput& input);

// Warp markers a clip can be warped along: at least two, finite, strictly ascending in seconds
// and in beats.
bool usableWarpMarkers(const std::vector<WarpMarker>& markers);

// The track's first audio clip warped along the markers, ending at the end beat. Nothing without
// a clip or with markers that are not usable.
void configureWarpedAudioClip(const XMLElement& track, const QString& clipName, int64_t color,
    const std::vector<WarpMarker>& markers, int64_t warpMode, double endBeat, double lengthSeconds, double sampleRate);

} // namespace TemplateSongBuilder
