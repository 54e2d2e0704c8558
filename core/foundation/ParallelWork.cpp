#include "foundation/ParallelWork.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace tressom {

void forEachIndexInParallel(size_t count, size_t threads, const std::function<void(size_t)>& work)
{
    std::atomic<size_t> next { 0 };
    auto run = [&] {
        for (size_t i = next++; i < count; i = next++)
            work(i);
    };
    std::vector<std::thread> helpers;
    const size_t extra = std::min(threads, count) > 1 ? std::min(threads, count) - 1 : 0;
    helpers.reserve(extra);
    for (size_t t = 0; t < extra; ++t)
        helpers.emplace_back(run);
    run();
    for (std::thread& helper : helpers)
        helper.join();
}

size_t memoryBoundThreads()
{
    return std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 4);
}

size_t treeWalkThreads()
{
    return std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);
}

} // namespace tressom
