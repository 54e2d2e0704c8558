/*
 * Matches a track by its upper-cased name, then walks down to the GrooveId elements at any depth
 * inside it, so "Click 2" counts like "CLICK".
 */
#include "lanes/ClickGrooves.h"

#include "document/TrackLookup.h"

#include <cstring>

namespace ALSMerger {

int64_t clearClickGrooves(const XMLElement& root)
{
    const XMLElement tracks = root.firstChild("LiveSet").firstChild("Tracks");
    if (!tracks)
        return 0;
    int64_t changed = 0;
    for (const XMLElement& track : tracks.childElements()) {
        if (!TemplateSongBuilder::trackName(track).toUpper().startsWith(QLatin1String("CLICK")))
            continue;
        track.forEachDescendant("GrooveId", [&](const XMLElement& groove) {
            const char* value = groove.attributeOrNull("Value");
            if (value && std::strcmp(value, "-1") == 0)
                return;
            // Reached too when Value is missing, so such a GrooveId gains -1 and is counted.
            XMLElement(groove).setAttribute("Value", "-1");
            ++changed;
        });
    }
    return changed;
}

} // namespace ALSMerger
