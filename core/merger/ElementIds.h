#pragma once
// Element Ids of the Live XML tree.
#include "document/XMLElement.h"

#include <cstdint>

namespace ALSMerger {

// The largest whole-integer Id attribute of the element and everything below it; 0 when none.
int64_t highestId(const XMLElement& element);

} // namespace ALSMerger
