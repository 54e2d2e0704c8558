#pragma once
// The lyric lanes of a set read back: tracks whose name holds "+LYRICS", with their clips.
#include "document/XMLElement.h"

#include <QString>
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

} // namespace TemplateSongBuilder
