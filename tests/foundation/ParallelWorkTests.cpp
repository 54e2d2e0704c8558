// Work spread over threads: every index once, whatever the number of threads.
#include "foundation/ParallelWork.h"

#include <atomic>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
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

TEST(ParallelWork, ThrowsTheLowestFailingIndexsExceptionAfterAllAreDone)
{
    for (const size_t threads : { 1u, 4u }) {
        std::vector<std::atomic<int>> visits(30);
        try {
            tressom::forEachIndexInParallel(visits.size(), threads, [&](size_t i) {
                ++visits[i];
                if (i == 7 || i == 20)
                    throw std::runtime_error(std::to_string(i));
            });
            ADD_FAILURE() << "nothing thrown";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "7");
        }
        for (size_t i = 0; i < visits.size(); ++i)
            EXPECT_EQ(visits[i].load(), 1) << threads << " threads, index " << i;
    }
}

} // namespace
