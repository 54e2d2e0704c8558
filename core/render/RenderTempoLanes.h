#pragma once
// The TEMPO and TIME SIG lanes of a rendered song. A click loop may play at a tempo and in a
// meter of its own; the lane clips that now sit inside its window say so. Never fails: a value
// that does not read leaves its clip or marker as it is.
#include "document/XMLElement.h"
#include "render/RenderPlan.h"

#include <optional>
#include <string>

namespace ArrangementRenderer {

// TIME SIG clips inside a click loop's window are named after its meter ("7/8").
void nameTimeSigClips(XMLElement root, const Plan& plan);
// nameTimeSigClips, the guide's count bars (from the guide clip template read before the
// rewrite), then the TEMPO audio clips inside a click loop's window: their warp markers play the
// loop's tempo and they are named after it ("90 BPM").
void rewriteTempoLane(XMLElement root, const Plan& plan, const std::optional<std::string>& guideClipTemplate);

} // namespace ArrangementRenderer
