#pragma once
// Small readers of track elements shared by the merger and its neighbours.
#include "document/XMLElement.h"

#include <optional>
#include <string>

namespace ALSMerger {

// Name/EffectiveName Value of a track, or nothing when any step is missing.
std::optional<std::string> effectiveName(const XMLElement& track);

} // namespace ALSMerger
