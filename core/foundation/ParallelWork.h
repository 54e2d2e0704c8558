#pragma once
// Work spread over a few threads, the caller's among them.
#include <cstddef>
#include <functional>

namespace tressom {

// Runs work(i) for every i below count on up to `threads` threads (the caller's among them) and
// returns when all are done. Should work throw, the exception of the lowest such i is thrown here.
void forEachIndexInParallel(size_t count, size_t threads, const std::function<void(size_t)>& work);

// Threads for work that mostly waits on memory: a few take most of the gain.
size_t memoryBoundThreads();

// Threads for walks of a large tree: each mostly waits for the next node to arrive, so more of
// them keep gaining where more arithmetic would not.
size_t treeWalkThreads();

} // namespace tressom
