#pragma once
// The SECTIONS lane of a rendered song: AbleSet and the locators read the section names, with
// their playback flags, from its clips. Click loops and their count-in bars exist only in the
// output, so they get clips of their own; then the clip at every placed section's start is named
// after that section. Never fails: a lane, clip or value that is missing is skipped.
#include "document/XMLElement.h"
#include "render/RenderPlan.h"

#include <optional>
#include <string>

namespace ArrangementRenderer {

// A clip for every inserted section (count-in or click loop), copied from the latest clip before
// it that is long enough, else from the first long enough, else from the lane's template clip.
// A click loop's clip gets colour 13; a count-in keeps its source's colour.
void addInsertedSectionClips(XMLElement root, const Plan& plan, const std::optional<std::string>& sectionTemplate);
// Names the first clip starting within 0.001 beat of each placed section with its AbleSet lane name.
void renameSectionClips(XMLElement root, const Plan& plan);

} // namespace ArrangementRenderer
