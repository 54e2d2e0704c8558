// The passes of MergePasses.h that are not filled in yet. Each keeps its place in the merge and
// does the least that leaves the built set sound: songs keep their pitch and their clips as laid
// in, and only the groove pass acts, clearing references to grooves the pool does not hold so
// that no clip names a missing groove.
#include "merger/MergePasses.h"

#include <set>

namespace ALSMerger {

void transposeLocatorKeys(const std::vector<XMLElement>&, int64_t) {}

void transposeTracks(const std::vector<XMLElement>&, int64_t, const std::optional<EventList>&, bool, const FreshIdSupplier&,
                     int64_t&, const QSet<QString>&)
{
}

void transposeBaseSong(const XMLElement&, int64_t, const EventList&, bool, const FreshIdSupplier&, int64_t&,
                       const QSet<QString>&)
{
}

void placeSongTitleClips(const XMLElement&, const QString&, int64_t&, double, double) {}

void trimOverlappingClips(const XMLElement&) {}

void rekeyClickNotes(const XMLElement&, const XMLElement&) {}

void cutClickAudioAtOverlaps(const XMLElement&, const std::vector<double>&, const std::vector<std::pair<double, double>>&) {}

int64_t clearClickGrooves(const XMLElement&)
{
    return 0;
}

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
