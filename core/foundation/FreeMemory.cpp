#include "foundation/FreeMemory.h"

// Any C library header tells whether the C library is glibc.
#include <cstdlib>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif
#include <cstddef>
#include <cstdint>
#include <new>

namespace tressom {

namespace {

#if defined(__GLIBC__)
// The main arena alone: all of it can be given back, where another arena keeps the top of its
// heap. Set as the library loads, before any thread could take an arena of its own. The builds'
// threads allocate in large pages and little else; they run faster for it (reused pages need no
// fresh faults) and peak lower.
constexpr int kArenas = 1;
[[maybe_unused]] const bool arenasLimited = mallopt(M_ARENA_MAX, kArenas) == 1;
// What a build frees goes to its next allocations, not back to the system and then fresh again:
// each fresh page costs a fault. Blocks up to the largest the allocator would come to map apart on
// its own come from the heap, and up to 64 MB free at the heap's top stay there; a release asked
// for still gives all of it back.
constexpr int kMappedApartFrom = 32 << 20;
constexpr int kKeptAtTop = 64 << 20;
[[maybe_unused]] const bool heapKept = mallopt(M_MMAP_THRESHOLD, kMappedApartFrom) == 1 && mallopt(M_TRIM_THRESHOLD, kKeptAtTop) == 1;
// The heap grows 64 MB at a time, in address space only: no page is touched before it is used.
// Each growth holds the process's memory map against every thread's page faults, and a build's
// readers grew it thousands of times in small steps.
constexpr int kGrownAtOnce = 64 << 20;
[[maybe_unused]] const bool heapGrowsAtOnce = mallopt(M_TOP_PAD, kGrownAtOnce) == 1;
#endif

} // namespace

void releaseFreeMemory()
{
#if defined(__GLIBC__)
    // 0 keeps no pad at the top of the heap.
    malloc_trim(0);
#endif
}

namespace {

constexpr size_t kLargePageBytes = size_t(2) << 20;

} // namespace

void adviseLargePages(void* data, size_t size)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (size < 2 * kLargePageBytes)
        return;
    // Only whole large pages inside the block: advice beyond it would reach other allocations.
    const uintptr_t start = (reinterpret_cast<uintptr_t>(data) + kLargePageBytes - 1) & ~(uintptr_t(kLargePageBytes) - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) & ~(uintptr_t(kLargePageBytes) - 1);
    if (end > start)
        madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
    (void)data;
    (void)size;
#endif
}

namespace {

// Before each block: how much was mapped for it, or 0 when it came from malloc. Its size keeps
// the block on malloc's alignment.
struct BlockHeader {
    size_t mapped = 0;
    size_t unused = 0;
};
static_assert(sizeof(BlockHeader) % alignof(std::max_align_t) == 0);

BlockHeader* headerOf(void* data)
{
    return reinterpret_cast<BlockHeader*>(static_cast<char*>(data) - sizeof(BlockHeader));
}

#if defined(__linux__)
// `size` rounded up to whole small pages.
size_t wholeSmallPages(size_t size)
{
    const long page = sysconf(_SC_PAGESIZE);
    const size_t small = page > 0 ? size_t(page) : 4096;
    return (size + small - 1) / small * small;
}
#endif

} // namespace

void* allocateLargePaged(size_t size)
{
    constexpr size_t header = sizeof(BlockHeader);
    if (size > SIZE_MAX - header - 2 * kLargePageBytes)
        return nullptr;
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (size >= 2 * kLargePageBytes) {
        const size_t length = wholeSmallPages(header + size);
        // Mapped a large page over, then cut to a large page's edge.
        void* mapping = mmap(nullptr, length + kLargePageBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapping == MAP_FAILED)
            return nullptr;
        char* const first = static_cast<char*>(mapping);
        char* const start = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(first) + kLargePageBytes - 1) & ~(uintptr_t(kLargePageBytes) - 1));
        if (start > first)
            munmap(first, size_t(start - first));
        if (char* const end = start + length; end < first + length + kLargePageBytes)
            munmap(end, size_t(first + length + kLargePageBytes - end));
        const size_t whole = length & ~(kLargePageBytes - 1);
        if (whole)
            madvise(start, whole, MADV_HUGEPAGE);
        new (start) BlockHeader { length };
        return start + header;
    }
#endif
    void* block = std::malloc(header + size);
    if (!block)
        return nullptr;
    new (block) BlockHeader {};
    return static_cast<char*>(block) + header;
}

void shrinkLargePaged(void* data, size_t size)
{
#if defined(__linux__)
    if (!data)
        return;
    BlockHeader* const block = headerOf(data);
    const size_t mapped = block->mapped;
    if (!mapped || size > mapped - sizeof(BlockHeader))
        return;
    const size_t kept = wholeSmallPages(sizeof(BlockHeader) + size);
    if (kept < mapped && munmap(reinterpret_cast<char*>(block) + kept, mapped - kept) == 0)
        block->mapped = kept;
#else
    (void)data;
    (void)size;
#endif
}

void freeLargePaged(void* data)
{
    if (!data)
        return;
    BlockHeader* const block = headerOf(data);
#if defined(__linux__)
    if (const size_t mapped = block->mapped) {
        munmap(block, mapped);
        return;
    }
#endif
    std::free(block);
}

} // namespace tressom
