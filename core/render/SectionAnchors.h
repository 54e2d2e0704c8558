#pragma once
// Where the lanes tied to a section are laid again after a re-cut: the beat a placed section's
// callouts and pickups lead into.
#include "render/RenderPlan.h"

#include <vector>

namespace ArrangementRenderer {

// Per placed section, the beat of its anchor: the section itself, or the first of the unbroken
// run of sections without a map index (a click loop's count-in, the loop) just before it, so
// what leads into the section comes before the inserted bars.
std::vector<double> anchorBeats(const Plan& plan);

} // namespace ArrangementRenderer
