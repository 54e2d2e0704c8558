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
#include <cstdint>

namespace tressom {

namespace {

#if defined(__GLIBC__)
// The main arena alone: all of it can be given back, where another arena keeps the top of its
// heap. Set as the library loads, before any thread could take an arena of its own. The builds'
// threads allocate in large pages and little else; they run faster for it (reused pages need no
// fresh faults) and peak lower.
constexpr int kArenas = 1;
[[maybe_unused]] const bool arenasLimited = mallopt(M_ARENA_MAX, kArenas) == 1;
#endif

} // namespace

void releaseFreeMemory()
{
#if defined(__GLIBC__)
    // 0 keeps no pad at the top of the heap.
    malloc_trim(0);
#endif
}

void adviseLargePages(void* data, size_t size)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr size_t kLargePage = size_t(2) << 20;
    if (size < 2 * kLargePage)
        return;
    // Only whole large pages inside the block: advice beyond it would reach other allocations.
    const uintptr_t start = (reinterpret_cast<uintptr_t>(data) + kLargePage - 1) & ~(uintptr_t(kLargePage) - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) & ~(uintptr_t(kLargePage) - 1);
    if (end > start)
        madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
    (void)data;
    (void)size;
#endif
}

} // namespace tressom
