#pragma once
// The refresh of repeated automation and modulation target Ids in two steps, so that its read of
// a set may share a walk with another pass's: what each element gives, in pieces of the set
// read on a few threads, then the fresh Ids handed out after the walk.
#include "document/ElementIdKey.h"
#include "document/HeldChildren.h"
#include "document/XMLElement.h"

#include <cstdint>
#include <vector>

namespace ALSMerger {

// A target of the tree, or a list whose target slots come in its place.
struct TargetItem {
    IdKey id;
    XMLElement element;
    HeldChildren* list = nullptr;
};

// What one piece of a set's walk finds: the pointee Ids, the targets and the highest dense Id.
struct TargetsFound {
    std::vector<IdKey> named;
    std::vector<TargetItem> items;
    int64_t highestDense = 0;
    size_t targets = 0;
};

// The element's pointee Id, its own Id as a target, or the pointees and targets of the list it holds.
void findRepeatedTargets(TargetsFound& found, const XMLElement& e, const HeldLists* held);
// refreshRepeatedTargetIds on what a walk found, its pieces in document order, before any of
// it changed. The elements of the tree whose Id it rewrote, in that order.
std::vector<XMLElement> refreshRepeatedTargets(std::vector<TargetsFound> pieces, int64_t& counter);

} // namespace ALSMerger
