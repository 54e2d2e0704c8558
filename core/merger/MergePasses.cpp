// The passes of MergePasses.h that are not filled in yet. Each keeps its place in the merge and
// does the least that leaves the built set sound: songs keep their pitch and their clips as laid
// in.
#include "merger/MergePasses.h"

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

void warpNativeTempoClips(const XMLElement&, const std::vector<std::pair<double, double>>&, const std::vector<double>&) {}

void fitAudioClips(const XMLElement&, const std::vector<std::pair<double, double>>&, const std::vector<std::pair<double, double>>&) {}

void rewarpStemClips(const XMLElement&) {}

} // namespace ALSMerger
