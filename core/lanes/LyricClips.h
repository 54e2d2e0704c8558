#pragma once
// The lyric lanes of a set read back: tracks whose name holds "+LYRICS", with their clips, and
// the places where such a lane falls silent before the song ends.
#include "document/XMLElement.h"

#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace TemplateSongBuilder {

struct LyricLaneClips {
    QString name; // the track name, trimmed
    std::vector<std::pair<double, QString>> clips; // (start, text), stable by start
    friend bool operator==(const LyricLaneClips&, const LyricLaneClips&) = default;
};

// In track order; a lane without an arranger clip container is left out.
std::vector<LyricLaneClips> lyricClipsOfRoot(const XMLElement& root);
// The same for a set file; nothing when it cannot be read.
std::vector<LyricLaneClips> readLyricClips(const QString& path);

// (start, end) of the track's arrangement clips in document order; the end is the start when
// CurrentEnd does not read, and a clip whose start does not read is left out.
std::vector<std::pair<double, double>> laneClipSpans(const XMLElement& track);
// The latest clip end of the track; nothing without clips.
std::optional<double> sectionsLaneEnd(const XMLElement& track);

struct LyricLaneGaps {
    QString name; // the track name, trimmed
    std::vector<double> gapBeats; // clip ends after which the lane is silent before the song ends
    friend bool operator==(const LyricLaneGaps&, const LyricLaneGaps&) = default;
};

// Every lyric lane in track order, those without gaps too. The song ends with the SECTIONS +CC
// lane's last clip; without that lane the last lyric clip always leaves a gap.
std::vector<LyricLaneGaps> lyricLaneGaps(const XMLElement& root);
std::vector<LyricLaneGaps> readLyricLaneGaps(const QString& path);

} // namespace TemplateSongBuilder
