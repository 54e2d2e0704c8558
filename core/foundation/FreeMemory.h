#pragma once
// Memory the process has freed but the allocator still holds.
//
// A build reads and writes hundreds of MB of XML on several threads at once. The C library's
// allocator keeps what they free in per-thread arenas, and one more arena for each thread that
// finds the others busy; it gives little of it back. Without a limit the resident size climbs
// from one build to the next while nothing is in use. Where the allocator is glibc's, a program
// that links this file keeps it to one arena from the start, lets a build's freed blocks serve
// its next allocations, and gives the free memory back when asked below.

#include <cstddef>

namespace tressom {

// Gives the free memory the allocator keeps back to the system, and the large pages of trees
// kept for the next ones. Costs a walk over its free lists, a few hundred ms after a large build:
// call it once, where such work ends, off a thread that must answer.
void releaseFreeMemory();
// Gives back only the large pages of trees kept for the next ones, which cost nothing to hand
// back: where no tree is parsed for a while (a built set about to be saved), they would only add
// to the resident size.
void releaseTreeMemory();

// Asks for large pages under a fresh block of at least a few MB that is about to be written
// whole: each 4 KiB page first touched costs a fault, and a 100 MB text has 25,000 of them.
// Does nothing where the system has no such advice, or for small blocks.
void adviseLargePages(void* data, size_t size);

// A block of at least `size` bytes for text about to be written whole. From a few MB on it is
// mapped apart, on large pages where the system has them: each small page first touched costs a
// fault, the advice reaches no other allocation, and the block goes back whole when freed. Null
// when memory runs out; freed with freeLargePaged.
void* allocateLargePaged(size_t size);
void freeLargePaged(void* data);
// Gives back the pages of a block from allocateLargePaged that lie wholly past its first `size`
// bytes, which stay as they are; the block is freed as before. Does nothing for a small block.
void shrinkLargePaged(void* data, size_t size);
// Memory for the pages of parsed XML trees, which the parser asks for in blocks of exactly
// kTreePageBytes. Such blocks come from large pages carved up, where the system has them: a tree
// of a few MB first touches thousands of small pages, each a fault costing more than the parse
// of its nodes, and the pages a freed tree gives back go to the next tree as they are. Blocks of
// kLargeTreeBytes or more (the parser's copy of a text parsed into a tree) are cut one after
// another from large pages too. Other sizes come from malloc. Null when memory runs out; freed
// with freeTreeMemory, which also takes memory from malloc.
inline constexpr size_t kTreePageBytes = size_t(32) << 10;
inline constexpr size_t kLargeTreeBytes = size_t(256) << 10;
void* allocateTreeMemory(size_t size);
void freeTreeMemory(void* data);

struct LargePagedFree {
    void operator()(void* data) const { freeLargePaged(data); }
};

} // namespace tressom
