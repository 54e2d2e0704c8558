// Memory freed by the threads of a large piece of work goes back to the system when asked, and
// those threads share one arena, all of which can be given back.
#include "foundation/FreeMemory.h"

#include <barrier>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>
#include <string>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TRESSOM_OWN_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TRESSOM_OWN_ALLOCATOR 1
#endif
#endif

namespace {

constexpr size_t kMiB = size_t(1) << 20;

size_t residentBytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return size_t(std::stoull(line.substr(6))) * 1024;
    return 0;
}

// The allocator's arenas, as its own report counts them.
int arenaCount()
{
    char* text = nullptr;
    size_t size = 0;
    FILE* report = open_memstream(&text, &size);
    malloc_info(0, report);
    std::fclose(report);
    int count = 0;
    for (const char* at = text; (at = std::strstr(at, "<heap nr=")) != nullptr; ++at)
        ++count;
    std::free(text);
    return count;
}

// Work on several threads at once, each allocating 32 KiB blocks (a parsed document's pages) with
// a small block between them that outlives the work, as a build's results do: the freed blocks
// cannot merge back into the top of the heap, so the allocator keeps them.
struct FragmentingWork {
    static constexpr int kThreads = 4;
    static constexpr size_t kBlock = 32 * 1024;
    static constexpr size_t kPerThread = 16 * kMiB / kBlock;
    std::vector<std::vector<void*>> kept { kThreads };

    void run()
    {
        std::barrier start(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([this, t, &start] {
                start.arrive_and_wait();
                std::vector<void*> blocks;
                for (size_t i = 0; i < kPerThread; ++i) {
                    void* block = std::malloc(kBlock);
                    std::memset(block, 0x5a, kBlock);
                    blocks.push_back(block);
                    kept[size_t(t)].push_back(std::malloc(64));
                }
                for (void* block : blocks)
                    std::free(block);
            });
        for (std::thread& thread : threads)
            thread.join();
    }
    static size_t bytes() { return kThreads * kPerThread * kBlock; }

    ~FragmentingWork()
    {
        for (const std::vector<void*>& blocks : kept)
            for (void* block : blocks)
                std::free(block);
    }
};

TEST(FreeMemory, WhatThreadsFreedGoesBackToTheSystem)
{
#ifdef TRESSOM_OWN_ALLOCATOR
    GTEST_SKIP() << "the sanitizer has an allocator of its own";
#endif
    tressom::releaseFreeMemory();
    const size_t before = residentBytes();
    FragmentingWork work;
    work.run();
    const size_t kept = residentBytes();
    // The fault this mends: nothing is in use, yet the process holds what the work took.
    ASSERT_GT(kept, before + work.bytes() / 2) << "the allocator gave the memory back by itself";

    tressom::releaseFreeMemory();
    const size_t after = residentBytes();
    EXPECT_LT(after, before + work.bytes() / 4) << "before " << before / kMiB << " MiB, kept " << kept / kMiB
                                                << " MiB, after " << after / kMiB << " MiB";
}

TEST(FreeMemory, ThreadsWorkingAtOnceShareOneArena)
{
#ifdef TRESSOM_OWN_ALLOCATOR
    GTEST_SKIP() << "the sanitizer has an allocator of its own";
#endif
    FragmentingWork work;
    work.run();
    // Every other arena keeps the top of its heap however often it is trimmed.
    EXPECT_EQ(arenaCount(), 1);
}

long minorFaults()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// A block of a few MB freed by one piece of work serves the next one's like block: its pages
// were written already, where fresh ones would cost a fault each.
TEST(FreeMemory, FreedBlocksServeTheNextAllocations)
{
#ifdef TRESSOM_OWN_ALLOCATOR
    GTEST_SKIP() << "the sanitizer has an allocator of its own";
#endif
    constexpr size_t size = 8 * kMiB;
    auto touchAll = [](char* block) {
        for (size_t i = 0; i < size; i += 4096)
            block[i] = char(i);
    };
    char* first = static_cast<char*>(std::malloc(size));
    ASSERT_NE(first, nullptr);
    touchAll(first);
    std::free(first);
    const long before = minorFaults();
    char* second = static_cast<char*>(std::malloc(size));
    ASSERT_NE(second, nullptr);
    touchAll(second);
    const long faults = minorFaults() - before;
    std::free(second);
    tressom::releaseFreeMemory();
    EXPECT_LT(faults, long(size / 4096 / 8)) << "the freed block went back to the system";
}

// A block for a set's text holds what is written to it, whatever its size, and one large enough to
// be mapped apart is given back the moment it is freed: the allocator keeps none of it.
TEST(FreeMemory, TextBlocksHoldTheirBytesAndLargeOnesGoBackWhenFreed)
{
    for (const size_t size : { size_t(0), size_t(1), size_t(100), 3 * kMiB, 4 * kMiB, 24 * kMiB + 7 }) {
        SCOPED_TRACE(size);
        const size_t before = residentBytes();
        auto* block = static_cast<unsigned char*>(tressom::allocateLargePaged(size));
        ASSERT_NE(block, nullptr);
        for (size_t i = 0; i < size; ++i)
            block[i] = static_cast<unsigned char>(i * 7);
        size_t wrong = 0;
        for (size_t i = 0; i < size; ++i)
            wrong += block[i] != static_cast<unsigned char>(i * 7);
        EXPECT_EQ(wrong, 0u);
        const size_t written = residentBytes();
        tressom::freeLargePaged(block);
        if (size < 16 * kMiB)
            continue;
        EXPECT_GT(written, before + size / 2);
        EXPECT_LT(residentBytes(), written - size / 2) << "the block was kept after it was freed";
    }
    tressom::freeLargePaged(nullptr);
}

// A block shrunk keeps its first bytes as they were and gives back the pages past them at once;
// a small one stays whole. Either is freed as before.
TEST(FreeMemory, ShrunkTextBlocksKeepTheirFirstBytesAndGiveBackTheRest)
{
    for (const size_t size : { size_t(100), 24 * kMiB + 7 }) {
        SCOPED_TRACE(size);
        auto* block = static_cast<unsigned char*>(tressom::allocateLargePaged(size));
        ASSERT_NE(block, nullptr);
        for (size_t i = 0; i < size; ++i)
            block[i] = static_cast<unsigned char>(i * 7);
        const size_t written = residentBytes();
        const size_t kept = size / 5 + 1;
        tressom::shrinkLargePaged(block, kept);
        size_t wrong = 0;
        for (size_t i = 0; i < kept; ++i)
            wrong += block[i] != static_cast<unsigned char>(i * 7);
        EXPECT_EQ(wrong, 0u);
        if (size >= 16 * kMiB)
            EXPECT_LT(residentBytes(), written - size / 2) << "the pages past the kept bytes stayed";
        tressom::freeLargePaged(block);
    }
}

// Pages of parsed trees hold what is written to them on several threads at once, none shared;
// other sizes and memory from malloc free as well. The pages a freed tree gave back serve the next
// tree as they are, without fresh faults, until a release gives them back to the system.
TEST(FreeMemory, TreePagesServeTheNextTreeUntilReleased)
{
    constexpr int kThreads = 4;
    constexpr size_t kPerThread = 320;
    constexpr size_t kPage = tressom::kTreePageBytes;
    std::vector<std::vector<unsigned char*>> pages(kThreads);
    const auto fill = [&](int t) {
        for (size_t i = 0; i < kPerThread; ++i) {
            auto* page = static_cast<unsigned char*>(tressom::allocateTreeMemory(kPage));
            ASSERT_NE(page, nullptr);
            std::memset(page, int(t * kPerThread + i) & 0xff, kPage);
            pages[size_t(t)].push_back(page);
        }
    };
    {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back(fill, t);
        for (std::thread& thread : threads)
            thread.join();
    }
    size_t wrong = 0;
    for (int t = 0; t < kThreads; ++t)
        for (size_t i = 0; i < kPerThread; ++i) {
            const unsigned char* page = pages[size_t(t)][i];
            const auto expected = static_cast<unsigned char>(t * kPerThread + i);
            wrong += page[0] != expected || page[kPage / 2] != expected || page[kPage - 1] != expected;
        }
    EXPECT_EQ(wrong, 0u) << "two pages overlap";

    for (const size_t size : { size_t(1), size_t(100), kPage - 1, kPage + 1, 5 * kPage }) {
        SCOPED_TRACE(size);
        auto* other = static_cast<unsigned char*>(tressom::allocateTreeMemory(size));
        ASSERT_NE(other, nullptr);
        std::memset(other, 0x33, size);
        tressom::freeTreeMemory(other);
    }
    // Large blocks, held together, some sharing a chunk and some past a chunk's size, freed out
    // of order and taken again.
    for (int round = 0; round < 2; ++round) {
        const size_t sizes[] = { tressom::kLargeTreeBytes, size_t(700) << 10, size_t(1) << 20, size_t(3) << 20, size_t(300) << 10, size_t(900) << 10 };
        std::vector<unsigned char*> large;
        for (size_t k = 0; k < std::size(sizes); ++k) {
            auto* block = static_cast<unsigned char*>(tressom::allocateTreeMemory(sizes[k]));
            ASSERT_NE(block, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignof(std::max_align_t), 0u);
            std::memset(block, int(0x40 + k), sizes[k]);
            large.push_back(block);
        }
        for (size_t k = 0; k < large.size(); ++k)
            EXPECT_TRUE(large[k][0] == 0x40 + k && large[k][sizes[k] - 1] == 0x40 + k) << "two large blocks overlap";
        for (size_t k : { 1, 4, 0, 3, 5, 2 })
            tressom::freeTreeMemory(large[k]);
    }
    tressom::freeTreeMemory(std::malloc(64));
    tressom::freeTreeMemory(nullptr);

    for (std::vector<unsigned char*>& list : pages) {
        for (unsigned char* page : list)
            tressom::freeTreeMemory(page);
        list.clear();
    }
#ifndef TRESSOM_OWN_ALLOCATOR
    const long before = minorFaults();
    fill(0);
    fill(1);
    const long faults = minorFaults() - before;
    EXPECT_LT(faults, long(2 * kPerThread * kPage / 4096 / 8)) << "the freed pages went back to the system";
    const size_t held = residentBytes();
    for (std::vector<unsigned char*>& list : pages) {
        for (unsigned char* page : list)
            tressom::freeTreeMemory(page);
        list.clear();
    }
    tressom::releaseFreeMemory();
    EXPECT_LT(residentBytes(), held - kPerThread * kPage) << "the pages were kept after a release";
#endif
}

// A tree that lasts beside freed ones (a built set beside its songs' trees): the pages the freed
// trees gave back go to the system on a release, though their chunks still hold pages in use,
// which keep what was written to them; the pages given back serve the next tree.
TEST(FreeMemory, PagesFreedBesideALastingTreeGoBackOnRelease)
{
    constexpr size_t kPage = tressom::kTreePageBytes;
    constexpr size_t kPages = 512;
    tressom::releaseFreeMemory();
    std::vector<unsigned char*> pages;
    for (size_t i = 0; i < kPages; ++i) {
        auto* page = static_cast<unsigned char*>(tressom::allocateTreeMemory(kPage));
        ASSERT_NE(page, nullptr);
        std::memset(page, int(i & 0xff), kPage);
        pages.push_back(page);
    }
    // Every other page freed, in runs of two: each chunk keeps pages in use.
    for (size_t i = 0; i < kPages; ++i)
        if (i % 4 >= 2) {
            tressom::freeTreeMemory(pages[i]);
            pages[i] = nullptr;
        }
    const size_t held = residentBytes();
    tressom::releaseTreeMemory();
#ifndef TRESSOM_OWN_ALLOCATOR
    EXPECT_LT(residentBytes(), held - kPages / 2 * kPage / 2) << "the freed pages stayed with their chunks";
#endif
    size_t wrong = 0;
    for (size_t i = 0; i < kPages; ++i)
        if (const unsigned char* page = pages[i])
            wrong += page[0] != (i & 0xff) || page[kPage - 1] != (i & 0xff);
    EXPECT_EQ(wrong, 0u) << "a page in use lost what was written to it";
    for (size_t i = 0; i < kPages; ++i)
        if (!pages[i]) {
            pages[i] = static_cast<unsigned char*>(tressom::allocateTreeMemory(kPage));
            ASSERT_NE(pages[i], nullptr);
            std::memset(pages[i], 0x77, kPage);
        }
    for (size_t i = 0; i < kPages; ++i)
        wrong += pages[i][kPage / 2] != (i % 4 >= 2 ? 0x77 : (i & 0xff));
    EXPECT_EQ(wrong, 0u) << "two pages overlap";
    for (unsigned char* page : pages)
        tressom::freeTreeMemory(page);
    tressom::releaseFreeMemory();
}

} // namespace
