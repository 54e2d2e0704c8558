#pragma once
// A render plan as one line of text, so that a table of plans compares readably.
#include "render/RenderPlan.h"

#include <string>

namespace testsupport {

// "segs=[(0,16)@0, (48,inf)@16 c 90 6/8 h] placed=[Name 0-16 m0 src0 skip loop2 countin ann:X
// bar6/8 xf0.125/1, …] end=96 identity|cut [via] [title=…] fades=[48-80 0.125/1]"
std::string planText(const ArrangementRenderer::Plan& plan);

} // namespace testsupport
