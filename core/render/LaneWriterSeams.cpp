/*
 * Empty definitions for the lane writers that rewriteDocument calls: each returns at once and
 * touches neither the tree nor the plan, so a call changes nothing.
 */
#include "render/LaneWriterSeams.h"

namespace ArrangementRenderer {

void placeGuideCallouts(XMLElement, const Plan&, const std::map<double, std::vector<Callout>>&) {}
void retargetAnnouncements(XMLElement, const Plan&) {}
void rewriteTempoLane(XMLElement, const Plan&, const std::optional<std::string>&) {}
void writeCountInWords(XMLElement, const Plan&) {}
void addInsertedSectionClips(XMLElement, const Plan&, const std::optional<std::string>&) {}
void renameSectionClips(XMLElement, const Plan&) {}

} // namespace ArrangementRenderer
