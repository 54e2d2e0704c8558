// The passes of MergePasses.h that are not filled in yet. Each keeps its place in the merge and
// does the least that leaves the built set sound: clips stay as laid in, and only the groove pass
// acts, clearing references to grooves the pool does not hold so that no clip names a missing
// groove. (Transposition, the click lanes and the title and overlap passes live in their own
// files.)
#include "merger/MergePasses.h"

#include <set>

namespace ALSMerger {

void warpNativeTempoClips(const XMLElement&, const std::vector<std::pair<double, double>>&, const std::vector<double>&) {}

void fitAudioClips(const XMLElement&, const std::vector<std::pair<double, double>>&, const std::vector<std::pair<double, double>>&) {}

void rewarpStemClips(const XMLElement&) {}

std::vector<EnvelopePair> mainTrackEnvelopeTargets(const XMLElement&)
{
    return {};
}

void repointMainTrackEnvelopes(const std::vector<EnvelopePair>&) {}

void mergeGroovePools(const XMLElement& root, const GrooveIndex&)
{
    XMLElement grooves = root.element("LiveSet/GroovePool/Grooves");
    if (!grooves)
        return;
    std::set<std::string> present;
    for (const XMLElement& groove : grooves.children("Groove"))
        if (const char* id = groove.attributeOrNull("Id"))
            present.insert(id);
    root.forEachDescendant("GrooveId", [&](const XMLElement& ref) {
        const char* value = ref.attributeOrNull("Value");
        if (value && std::string_view(value) != "-1" && !present.count(value))
            ref.node().attribute("Value").set_value("-1");
    });
}

void mergeLinkedTrackGroups(const XMLElement&, XMLElement, int64_t) {}

void applyNoShiftTags(const XMLElement&, const QMap<QString, bool>&) {}

} // namespace ALSMerger
