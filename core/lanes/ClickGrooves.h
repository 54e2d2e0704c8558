#pragma once
// Click clips play straight: no groove may shift them. The merge runs this on every built set and
// the template paths pass on every set it writes.
#include "document/XMLElement.h"

#include <cstdint>

namespace ALSMerger {

// Every GrooveId inside the tracks of LiveSet/Tracks whose upper-cased name begins with "CLICK"
// becomes -1; returns how many GrooveId values changed.
int64_t clearClickGrooves(const XMLElement& root);

} // namespace ALSMerger
