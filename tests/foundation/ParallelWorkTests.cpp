// Work spread over threads: every index once, whatever the number of threads, on threads made once.
#include "foundation/ParallelWork.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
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

// Holds every pool thread inside one call until let go, so nothing else can be taken by them.
class BusyPool {
public:
    BusyPool()
        : m_runner([this] {
              const std::thread::id runner = std::this_thread::get_id();
              const size_t seats = tressom::treeWalkThreads();
              tressom::forEachIndexInParallel(seats, seats, [this, runner](size_t) {
                  std::unique_lock<std::mutex> guard(m_lock);
                  if (std::this_thread::get_id() != runner)
                      m_poolThreads.insert(std::this_thread::get_id());
                  ++m_inside;
                  m_changed.notify_all();
                  m_changed.wait(guard, [this] { return m_released; });
              });
          })
    {
        std::unique_lock<std::mutex> guard(m_lock);
        m_changed.wait(guard, [this] { return m_inside == tressom::treeWalkThreads(); });
    }
    ~BusyPool()
    {
        {
            const std::lock_guard<std::mutex> guard(m_lock);
            m_released = true;
        }
        m_changed.notify_all();
        m_runner.join();
    }
    // Every thread of the pool.
    std::set<std::thread::id> poolThreads() const { return m_poolThreads; }

private:
    std::set<std::thread::id> m_poolThreads;
    std::mutex m_lock;
    std::condition_variable m_changed;
    size_t m_inside = 0;
    bool m_released = false;
    std::thread m_runner;
};

// A task's wait never depends on a free pool thread: with every one busy the waiter runs the
// work itself, and a task dropped before any thread took it never runs; its exception reaches
// the waiter.
TEST(PoolTask, AWaitRunsUntakenWorkAndADroppedTaskNeverStarts)
{
    std::atomic<bool> droppedRan { false };
    std::thread::id ranOn;
    {
        const BusyPool busy;
        tressom::PoolTask waited([&] { ranOn = std::this_thread::get_id(); });
        {
            const tressom::PoolTask dropped([&] { droppedRan = true; });
        }
        EXPECT_FALSE(waited.done());
        waited.wait();
        EXPECT_EQ(ranOn, std::this_thread::get_id());

        tressom::PoolTask failing([] { throw std::runtime_error("deflate failed"); });
        try {
            failing.wait();
            ADD_FAILURE() << "nothing thrown";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "deflate failed");
        }
    }
    // The pool is free again: what it would have run by now, it has.
    tressom::PoolTask later([] {});
    later.wait();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(droppedRan.load());
}

// Tasks are taken by the threads of the one pool, and one made inside pool work runs at once on
// the thread that made it.
TEST(PoolTask, RunsOnThePoolOrInlineWhenNested)
{
    if (tressom::treeWalkThreads() < 2)
        GTEST_SKIP() << "one processor: every task runs on its maker";
    const std::set<std::thread::id> poolThreads = BusyPool().poolThreads();
    ASSERT_EQ(poolThreads.size(), tressom::treeWalkThreads() - 1);

    std::vector<std::thread::id> ranOn(32);
    std::vector<tressom::PoolTask> tasks;
    for (size_t i = 0; i < ranOn.size(); ++i)
        tasks.emplace_back([&ranOn, i] {
            ranOn[i] = std::this_thread::get_id();
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        });
    // Time for the pool to take some before the waits take the rest.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    for (tressom::PoolTask& task : tasks)
        task.wait();
    size_t onPool = 0;
    for (const std::thread::id& id : ranOn) {
        EXPECT_TRUE(id == std::this_thread::get_id() || poolThreads.count(id)) << "a thread that is not the pool's";
        onPool += poolThreads.count(id);
    }
    EXPECT_GT(onPool, 0u);

    std::atomic<int> elsewhere { 0 };
    tressom::forEachIndexInParallel(8, 8, [&](size_t) {
        const std::thread::id maker = std::this_thread::get_id();
        tressom::PoolTask nested([&] {
            if (std::this_thread::get_id() != maker)
                ++elsewhere;
        });
        EXPECT_TRUE(nested.done());
        nested.wait();
    });
    EXPECT_EQ(elsewhere.load(), 0);
}

// A cancel leaves nothing of the work running: work no thread took never starts, and work under
// way on a pool thread has ended when the cancel returns.
TEST(PoolTask, ACancelLeavesNoWorkRunning)
{
    std::atomic<bool> untakenRan { false };
    {
        const BusyPool busy;
        tressom::PoolTask untaken([&] { untakenRan = true; });
        untaken.cancel();
        EXPECT_TRUE(untaken.done());
    }
    std::atomic<bool> started { false };
    std::atomic<bool> ended { false };
    tressom::PoolTask underWay([&] {
        started = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ended = true;
    });
    for (int k = 0; k < 2000 && !started; ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(started.load()) << "no pool thread took the work";
    underWay.cancel();
    EXPECT_TRUE(ended.load()) << "the cancel returned while the work ran";
    tressom::PoolTask later([] {});
    later.wait();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(untakenRan.load());
}

} // namespace
