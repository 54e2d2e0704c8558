// Work spread over threads: every index once, whatever the number of threads.
#include "foundation/ParallelWork.h"

#include <atomic>
#include <gtest/gtest.h>
#include <vector>

namespace {

TEST(ParallelWork, VisitsEachIndexOnce)
{
    for (const size_t threads : { 1u, 3u, 16u }) {
        std::vector<std::atomic<int>> visits(40);
        tressom::forEachIndexInParallel(visits.size(), threads, [&](size_t i) { ++visits[i]; });
        for (size_t i = 0; i < visits.size(); ++i)
            EXPECT_EQ(visits[i].load(), 1) << threads << " threads, index " << i;
    }
}

} // namespace
