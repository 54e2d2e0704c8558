// Work spread over threads: every index once, whatever the number of threads, on threads made once.
#include "foundation/ParallelWork.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <thread>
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

// A call made from inside work runs on the thread that made it, every index once, so a
// thread of the pool never waits on the pool; its exception reaches the outer call.
TEST(ParallelWork, NestedCallsRunInlineOnTheirOwnThread)
{
    constexpr size_t kOuter = 12, kInner = 40;
    std::vector<std::atomic<int>> visits(kOuter * kInner);
    std::atomic<int> elsewhere { 0 };
    tressom::forEachIndexInParallel(kOuter, 8, [&](size_t i) {
        const std::thread::id outer = std::this_thread::get_id();
        tressom::forEachIndexInParallel(kInner, 8, [&](size_t j) {
            ++visits[i * kInner + j];
            if (std::this_thread::get_id() != outer)
                ++elsewhere;
        });
    });
    for (size_t k = 0; k < visits.size(); ++k)
        EXPECT_EQ(visits[k].load(), 1) << "index " << k;
    EXPECT_EQ(elsewhere.load(), 0);

    try {
        tressom::forEachIndexInParallel(kOuter, 8, [&](size_t i) {
            tressom::forEachIndexInParallel(kInner, 8, [&](size_t j) {
                if ((i == 5 || i == 2) && j == 3)
                    throw std::runtime_error(std::to_string(i) + "/" + std::to_string(j));
            });
        });
        ADD_FAILURE() << "nothing thrown";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "2/3");
    }
}

// Threads are made once: a later call is helped by threads that helped an earlier one (a thread
// made for one call would meet its own thread-local state fresh).
TEST(ParallelWork, LaterCallsReuseTheThreadsOfEarlierOnes)
{
    if (tressom::treeWalkThreads() < 2)
        GTEST_SKIP() << "one processor: every call runs on its caller";
    thread_local int lastCall = -1;
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> helped { 0 }, reused { 0 };
    for (int call = 0; call < 20; ++call)
        tressom::forEachIndexInParallel(32, 4, [&](size_t) {
            if (std::this_thread::get_id() != caller) {
                ++helped;
                if (lastCall >= 0 && lastCall < call)
                    ++reused;
            }
            lastCall = call;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        });
    EXPECT_GT(helped.load(), 0);
    EXPECT_GT(reused.load(), 0);
}

// Callers on several threads at once share the pool: each gets every index of its own once.
TEST(ParallelWork, CallersOnSeveralThreadsAtOnceEachGetTheirOwnResults)
{
    std::vector<std::thread> callers;
    std::vector<int> wrong(6, 0);
    for (size_t c = 0; c < wrong.size(); ++c)
        callers.emplace_back([&, c] {
            for (int call = 0; call < 200; ++call) {
                std::vector<size_t> out(50, 0);
                tressom::forEachIndexInParallel(out.size(), 8, [&](size_t i) { out[i] = i * (c + 1); });
                for (size_t i = 0; i < out.size(); ++i)
                    wrong[c] += out[i] != i * (c + 1);
            }
        });
    for (std::thread& t : callers)
        t.join();
    for (size_t c = 0; c < wrong.size(); ++c)
        EXPECT_EQ(wrong[c], 0) << "caller " << c;
}

} // namespace
