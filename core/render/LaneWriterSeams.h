#pragma once
// The render's lyric lane writers that follow the track rewrite: lyric pickups, the
// rest-of-lyrics clip and click-loop lyrics. Each has its place in rewriteDocument; until their
// bodies land they leave the set as it is.
#include "document/XMLElement.h"
#include "render/ClipWindows.h"
#include "render/RenderLaneReaders.h"
#include "render/RenderPlan.h"

#include <QString>
#include <map>
#include <utility>
#include <vector>

namespace ArrangementRenderer {

// Lays the lyric pickups read before the rewrite in front of each placed section.
void placeLyricPickups(XMLElement root, const Plan& plan, const std::vector<std::map<double, LyricPickup>>& pickups);
// The rest-of-lyrics clip, from the lyric clips and SECTIONS clips read before the rewrite.
void writeRestOfLyrics(XMLElement root, const Plan& plan, const std::vector<std::vector<ClipStartEndName>>& lyricClips,
    const std::vector<std::pair<double, QString>>& sectionClips);
void writeClickLoopLyrics(XMLElement root, const Plan& plan);

} // namespace ArrangementRenderer
