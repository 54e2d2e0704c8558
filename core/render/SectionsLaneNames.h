#pragma once
// What a placed section's SECTIONS clip is called: AbleSet reads its playback flags there.
#include "render/RenderPlan.h"

#include <QString>

namespace ArrangementRenderer {

// The section's name unchanged when it neither loops, skips nor jumps; otherwise its base (before
// "{", " +" and ">>>") composed again with the flags and its "{" part.
QString ableSetLaneName(const PlacedSection& section);

} // namespace ArrangementRenderer
