#include "foundation/ParallelWork.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace tressom {

void forEachIndexInParallel(size_t count, size_t threads, const std::function<void(size_t)>& work)
{
    std::atomic<size_t> next { 0 };
    std::mutex failing;
    std::exception_ptr failure;
    size_t failedAt = count;
    auto run = [&] {
        for (size_t i = next++; i < count; i = next++)
            try {
                work(i);
            } catch (...) {
                const std::lock_guard<std::mutex> lock(failing);
                if (i < failedAt) {
                    failedAt = i;
                    failure = std::current_exception();
                }
            }
    };
    std::vector<std::thread> helpers;
    const size_t extra = std::min(threads, count) > 1 ? std::min(threads, count) - 1 : 0;
    helpers.reserve(extra);
    for (size_t t = 0; t < extra; ++t)
        helpers.emplace_back(run);
    run();
    for (std::thread& helper : helpers)
        helper.join();
    if (failure)
        std::rethrow_exception(failure);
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
