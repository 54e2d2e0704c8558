#pragma once
// Writers for elements a conversion or a render adds to a set: fresh Ids for copied or new
// subtrees that can collide with nothing already in the set.
#include "document/XMLElement.h"

#include <vector>

namespace MultiTracksImporter {

// The element and its descendants that carry an Id, in stack order: the element, then the
// subtree of its last child, then that of the child before it, and so on.
std::vector<XMLElement> idElements(const XMLElement& element);

// Renumbers the Ids below the given elements from one above both LiveSet/NextPointeeId and the
// set's highest Id, and moves NextPointeeId past the last one given. Ids Live numbers by their
// place in a list (clip slots, group slots, send holders, expression lanes) keep their values,
// and a reference inside a given element that named a renumbered Id of that element follows it.
void assignFreshIds(const std::vector<XMLElement>& elements, const XMLElement& root);

} // namespace MultiTracksImporter
