#pragma once
// A walk below a track list read by several threads at once. The clip passes are handed the track
// list itself, where collectInPieces would see one piece: here each child element of the list is
// a piece. A piece's elements come in document order, and so do the pieces, so results taken
// piece by piece come in the order one walk below the list meets them. Only reads may run in the
// pieces: pugixml allocates changed values from the document.
#include "document/XMLElement.h"
#include "foundation/ParallelWork.h"

#include <exception>
#include <vector>

namespace ALSMerger {

// collect(result, element) over every element below `list` (list itself not), on a few threads;
// one result per child element, in document order. The first piece's exception is thrown.
template <class R, class F>
std::vector<R> collectBelowInPieces(const XMLElement& list, F&& collect)
{
    std::vector<pugi::xml_node> children;
    for (pugi::xml_node child = list.node().first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element)
            children.push_back(child);
    std::vector<R> results(children.size());
    std::vector<std::exception_ptr> failures(children.size());
    tressom::forEachIndexInParallel(children.size(), tressom::treeWalkThreads(), [&](size_t i) {
        try {
            const XMLElement child(children[i]);
            collect(results[i], child);
            child.forEachElement([&](const XMLElement& e) { collect(results[i], e); });
        } catch (...) {
            failures[i] = std::current_exception();
        }
    });
    for (const std::exception_ptr& failure : failures)
        if (failure)
            std::rethrow_exception(failure);
    return results;
}

} // namespace ALSMerger
