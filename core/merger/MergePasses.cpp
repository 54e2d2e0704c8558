// The passes of MergePasses.h that are not filled in yet. Each keeps its place in the merge and
// does the least that leaves the built set sound: clips stay as laid in.
#include "merger/MergePasses.h"

namespace ALSMerger {

void warpNativeTempoClips(const XMLElement&, const std::vector<std::pair<double, double>>&, const std::vector<double>&) {}

void fitAudioClips(const XMLElement&, const std::vector<std::pair<double, double>>&, const std::vector<std::pair<double, double>>&) {}

void rewarpStemClips(const XMLElement&) {}

} // namespace ALSMerger
