/*
 * Reads a track's name through chained child lookups that tolerate missing steps.
 */
#include "merger/TrackElements.h"

namespace ALSMerger {

std::optional<std::string> effectiveName(const XMLElement& track)
{
    return track.firstChild("Name").firstChild("EffectiveName").attributeValue("Value");
}

} // namespace ALSMerger
