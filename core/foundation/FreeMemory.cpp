#include "foundation/FreeMemory.h"

// Any C library header tells whether the C library is glibc.
#include <cstdlib>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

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

} // namespace tressom
