#pragma once
// Reads below a track list done by several threads at once. The clip passes are handed the track
// list itself, where collectInPieces would see one piece: here each child element of the list is
// a piece. Results come back per piece in document order, so taken piece by piece they come in
// the order one walk below the list meets them. Only reads may run in the pieces: pugixml
// allocates changed values from the document.
#include "document/XMLElement.h"
#include "foundation/ParallelWork.h"

#include <exception>
#include <vector>

namespace ALSMerger {

// collect(result, element) for each of the elements, on a few threads; one result per element,
// in their order. The first element's exception is thrown.
template <class R, class F>
std::vector<R> collectPerElement(const std::vector<XMLElement>& elements, F&& collect)
{
    std::vector<R> results(elements.size());
    std::vector<std::exception_ptr> failures(elements.size());
    tressom::forEachIndexInParallel(elements.size(), tressom::treeWalkThreads(), [&](size_t i) {
        try {
            collect(results[i], elements[i]);
        } catch (...) {
            failures[i] = std::current_exception();
        }
    });
    for (const std::exception_ptr& failure : failures)
        if (failure)
            std::rethrow_exception(failure);
    return results;
}

// collect(result, element) over every element below `list` (list itself not), on a few threads;
// one result per child element of the list, in document order.
template <class R, class F>
std::vector<R> collectBelowInPieces(const XMLElement& list, F&& collect)
{
    return collectPerElement<R>(list.childElements(), [&](R& result, const XMLElement& child) {
        collect(result, child);
        child.forEachElement([&](const XMLElement& e) { collect(result, e); });
    });
}

} // namespace ALSMerger
