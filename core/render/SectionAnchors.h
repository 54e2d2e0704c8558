#pragma once
// Where the lanes tied to a section are laid again after a re-cut: the beat a placed section's
// callouts and pickups lead into, and the source beat a lane reader filed them under.
#include "render/RenderPlan.h"

#include <cmath>
#include <iterator>
#include <map>
#include <vector>

namespace ArrangementRenderer {

// A placed section's source start is looked up this loosely: the card's beats and the SECTIONS
// clip starts read from the set may drift apart (47.9999999 against 48).
inline constexpr double sectionLookup = 0.001;

// Per placed section, the beat of its anchor: the section itself, or the first of the unbroken
// run of sections without a map index (a click loop's count-in, the loop) just before it, so
// what leads into the section comes before the inserted bars.
std::vector<double> anchorBeats(const Plan& plan);

// The entry whose key is nearest the beat, when closer than sectionLookup; nothing otherwise.
// Equal values find their own entry, whatever lies around it.
template <class Value>
const Value* nearSectionKey(const std::map<double, Value>& entries, double beat)
{
    const Value* best = nullptr;
    double distance = sectionLookup;
    const auto above = entries.lower_bound(beat);
    if (above != entries.begin()) {
        const auto below = std::prev(above);
        if (std::abs(beat - below->first) < distance) {
            best = &below->second;
            distance = std::abs(beat - below->first);
        }
    }
    if (above != entries.end() && std::abs(above->first - beat) <= distance && std::abs(above->first - beat) < sectionLookup)
        best = &above->second;
    return best;
}

} // namespace ArrangementRenderer
