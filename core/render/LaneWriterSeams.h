#pragma once
// The render's lane writers that follow the track rewrite: guide callouts and announcements, the
// TEMPO and TIME SIG lanes, count-in words and the SECTIONS lane. Each has its place in
// rewriteDocument; until their bodies land they leave the set as it is.
#include "document/XMLElement.h"
#include "render/ClipWindows.h"
#include "render/RenderLaneReaders.h"
#include "render/RenderPlan.h"

#include <QString>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ArrangementRenderer {

// Lays the callouts read before the rewrite in front of each placed section.
void placeGuideCallouts(XMLElement root, const Plan& plan, const std::map<double, std::vector<Callout>>& callouts);
// Points guide clips at the cue a skipped section announces.
void retargetAnnouncements(XMLElement root, const Plan& plan);
// The TEMPO and TIME SIG lanes and the spoken count bars, from the guide clip template.
void rewriteTempoLane(XMLElement root, const Plan& plan, const std::optional<std::string>& guideClipTemplate);
void writeCountInWords(XMLElement root, const Plan& plan);
void addInsertedSectionClips(XMLElement root, const Plan& plan, const std::optional<std::string>& sectionTemplate);
void renameSectionClips(XMLElement root, const Plan& plan);

} // namespace ArrangementRenderer
