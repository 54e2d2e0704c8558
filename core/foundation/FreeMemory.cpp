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
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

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

// `length` bytes (whole small pages) mapped apart from a large page's edge: a large page more is
// mapped, then cut away. Null when memory runs out.
char* mapOnLargePageEdge(size_t length)
{
    void* mapping = mmap(nullptr, length + kLargePageBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED)
        return nullptr;
    char* const first = static_cast<char*>(mapping);
    char* const start = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(first) + kLargePageBytes - 1) & ~(uintptr_t(kLargePageBytes) - 1));
    if (start > first)
        munmap(first, size_t(start - first));
    if (char* const end = start + length; end < first + length + kLargePageBytes)
        munmap(end, size_t(first + length + kLargePageBytes - end));
    return start;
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
        char* const start = mapOnLargePageEdge(length);
        if (!start)
            return nullptr;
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

// Under a sanitizer, trees keep its allocator, which catches a freed tree still read.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TRESSOM_TREE_CHUNKS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TRESSOM_TREE_CHUNKS 0
#endif
#endif
#if !defined(TRESSOM_TREE_CHUNKS) && defined(__linux__) && defined(MADV_HUGEPAGE)
#define TRESSOM_TREE_CHUNKS 1
#endif
#if !defined(TRESSOM_TREE_CHUNKS)
#define TRESSOM_TREE_CHUNKS 0
#endif

namespace {

#if TRESSOM_TREE_CHUNKS
// Tree pages are carved from chunks of one large page each, mapped apart and kept on their large
// page's edge.
constexpr size_t kChunkBytes = kLargePageBytes;
constexpr uint32_t kPagesPerChunk = uint32_t(kChunkBytes / kTreePageBytes);
// Chunks wholly free are kept for the next trees, their pages written already, up to about what
// the songs a build reads at once take (128 MB); more go back at once, and all of them when a
// release is asked for. Pages faulted in afresh cost more than the parse that fills them.
constexpr size_t kKeptChunks = (size_t(128) << 20) / kChunkBytes;
// New chunks are mapped this many at once: each mapping takes the process's memory map from every
// thread's page faults, and costs three calls. Chunks not yet touched hold no memory.
constexpr size_t kChunksMappedAtOnce = 8;
// Large blocks keep malloc's alignment.
constexpr size_t kLargeAlign = alignof(std::max_align_t);

class TreeChunks {
public:
    // Never destroyed: trees may be freed as the process ends.
    static TreeChunks& instance()
    {
        static TreeChunks* const chunks = new TreeChunks;
        return *chunks;
    }

    void* take()
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        if (m_open.empty()) {
            char* const base = keptOrNewChunk();
            if (!base)
                return nullptr;
            Chunk& chunk = m_chunks[reinterpret_cast<uintptr_t>(base)];
            chunk.base = base;
            chunk.open = true;
            m_open.push_back(&chunk);
        }
        Chunk& chunk = *m_open.back();
        uint32_t page = 0;
        if (chunk.freed.empty()) {
            page = chunk.fresh++;
        } else {
            page = chunk.freed.back();
            chunk.freed.pop_back();
        }
        if (++chunk.used == kPagesPerChunk) {
            m_open.pop_back();
            chunk.open = false;
        }
        return chunk.base + size_t(page) * kTreePageBytes;
    }

    // A large block (a parsed text's own copy): cut after the last one from the chunk they
    // share, or mapped apart past a chunk's size. Null when memory runs out.
    void* takeLarge(size_t size)
    {
        const size_t length = (size + kLargeAlign - 1) & ~(kLargeAlign - 1);
        const std::lock_guard<std::mutex> guard(m_lock);
        if (length > kChunkBytes) {
            const size_t mapped = (length + kChunkBytes - 1) & ~(kChunkBytes - 1);
            char* const base = mapOnLargePageEdge(mapped);
            if (!base)
                return nullptr;
            madvise(base, mapped, MADV_HUGEPAGE);
            m_large[reinterpret_cast<uintptr_t>(base)] = { mapped, 1 };
            return base;
        }
        // The chunk cut before goes once its last block does.
        if (!m_cut || m_cutUsed + length > kChunkBytes) {
            char* const base = keptOrNewChunk();
            if (!base)
                return nullptr;
            m_cut = base;
            m_cutUsed = 0;
            m_large[reinterpret_cast<uintptr_t>(base)] = { kChunkBytes, 0 };
        }
        char* const block = m_cut + m_cutUsed;
        m_cutUsed += length;
        ++m_large[reinterpret_cast<uintptr_t>(m_cut)].blocks;
        return block;
    }

    // False when the memory is no tree page of a chunk, nor a large block.
    bool give(void* data)
    {
        const uintptr_t at = reinterpret_cast<uintptr_t>(data);
        const uintptr_t base = at & ~(uintptr_t(kChunkBytes) - 1);
        char* unmapped = nullptr;
        {
            const std::lock_guard<std::mutex> guard(m_lock);
            const auto found = m_chunks.find(base);
            if (found == m_chunks.end())
                return giveLarge(base);
            Chunk& chunk = found->second;
            chunk.freed.push_back(uint16_t((at - base) / kTreePageBytes));
            --chunk.used;
            if (chunk.used > 0) {
                if (!chunk.open) {
                    chunk.open = true;
                    m_open.push_back(&chunk);
                }
                return true;
            }
            if (chunk.open)
                m_open.erase(std::find(m_open.begin(), m_open.end(), &chunk));
            m_chunks.erase(found);
            if (!keep(reinterpret_cast<char*>(base)))
                unmapped = reinterpret_cast<char*>(base);
        }
        if (unmapped)
            munmap(unmapped, kChunkBytes);
        return true;
    }

    void release()
    {
        std::vector<char*> kept;
        {
            const std::lock_guard<std::mutex> guard(m_lock);
            // The pages given back inside chunks still in use go back too, in runs: a build's
            // trees leave many of them beside the tree that lasts.
            for (auto& [base, chunk] : m_chunks)
                giveBackFreedPages(chunk);
            kept.swap(m_kept);
            kept.insert(kept.end(), m_untouched.begin(), m_untouched.end());
            m_untouched.clear();
            // The chunk blocks are cut from goes too, when none of them is left.
            if (m_cut && m_large[reinterpret_cast<uintptr_t>(m_cut)].blocks == 0) {
                m_large.erase(reinterpret_cast<uintptr_t>(m_cut));
                kept.push_back(m_cut);
                m_cut = nullptr;
            }
        }
        for (char* base : kept)
            munmap(base, kChunkBytes);
    }

private:
    struct Chunk {
        char* base = nullptr;
        // Pages handed out; pages never handed out begin at `fresh`; pages given back.
        uint32_t used = 0;
        uint32_t fresh = 0;
        std::vector<uint16_t> freed;
        // Listed in m_open: it has a page to hand out.
        bool open = false;
    };

    // Under the lock: the memory of the chunk's pages given back goes to the system; they stay
    // the chunk's, and are written afresh when handed out again.
    static void giveBackFreedPages(Chunk& chunk)
    {
        if (chunk.freed.empty())
            return;
        std::vector<uint16_t> pages = chunk.freed;
        std::sort(pages.begin(), pages.end());
        for (size_t first = 0; first < pages.size();) {
            size_t last = first;
            while (last + 1 < pages.size() && pages[last + 1] == pages[last] + 1)
                ++last;
            madvise(chunk.base + size_t(pages[first]) * kTreePageBytes, (last - first + 1) * kTreePageBytes, MADV_DONTNEED);
            first = last + 1;
        }
    }

    // Under the lock: a chunk kept from freed trees, or a new one; null when memory runs out.
    char* keptOrNewChunk()
    {
        if (m_kept.empty())
            return untouchedChunk();
        char* const base = m_kept.back();
        m_kept.pop_back();
        return base;
    }

    // Under the lock: a large block given back; false when the memory is none.
    bool giveLarge(uintptr_t base)
    {
        const auto found = m_large.find(base);
        if (found == m_large.end())
            return false;
        if (--found->second.blocks > 0)
            return true;
        char* const chunk = reinterpret_cast<char*>(base);
        const size_t mapped = found->second.mapped;
        if (chunk == m_cut) {
            // Cut from afresh, its pages written already.
            m_cutUsed = 0;
            return true;
        }
        m_large.erase(found);
        if (mapped != kChunkBytes || !keep(chunk))
            munmap(chunk, mapped);
        return true;
    }

    // Under the lock: keeps a wholly free chunk for the next trees; false when enough are kept.
    bool keep(char* chunk)
    {
        if (m_kept.size() >= kKeptChunks)
            return false;
        m_kept.push_back(chunk);
        return true;
    }

    // Under the lock: a chunk never touched, mapped with the next ones where the system lets;
    // null when memory runs out.
    char* untouchedChunk()
    {
        if (m_untouched.empty()) {
            size_t count = kChunksMappedAtOnce;
            char* start = mapOnLargePageEdge(count * kChunkBytes);
            if (!start) {
                count = 1;
                start = mapOnLargePageEdge(kChunkBytes);
            }
            if (!start)
                return nullptr;
            madvise(start, count * kChunkBytes, MADV_HUGEPAGE);
            // The lowest first.
            for (size_t k = count; k-- > 0;)
                m_untouched.push_back(start + k * kChunkBytes);
        }
        char* const base = m_untouched.back();
        m_untouched.pop_back();
        return base;
    }

    std::mutex m_lock;
    // Chunks with pages handed out, by their base; nodes stay where they are.
    std::unordered_map<uintptr_t, Chunk> m_chunks;
    std::vector<Chunk*> m_open;
    std::vector<char*> m_kept;
    std::vector<char*> m_untouched;
    // Chunks and mappings large blocks lie in, by their base.
    struct Large {
        size_t mapped = 0;
        size_t blocks = 0;
    };
    std::unordered_map<uintptr_t, Large> m_large;
    // The chunk large blocks are cut from, and how much of it is cut.
    char* m_cut = nullptr;
    size_t m_cutUsed = 0;
};
#endif

} // namespace

void* allocateTreeMemory(size_t size)
{
#if TRESSOM_TREE_CHUNKS
    if (size == kTreePageBytes)
        if (void* page = TreeChunks::instance().take())
            return page;
    if (size >= kLargeTreeBytes && size <= SIZE_MAX / 2)
        if (void* block = TreeChunks::instance().takeLarge(size))
            return block;
#endif
    return std::malloc(size);
}

void freeTreeMemory(void* data)
{
    if (!data)
        return;
#if TRESSOM_TREE_CHUNKS
    if (TreeChunks::instance().give(data))
        return;
#endif
    std::free(data);
}

void releaseTreeMemory()
{
#if TRESSOM_TREE_CHUNKS
    TreeChunks::instance().release();
#endif
}

void releaseFreeMemory()
{
    releaseTreeMemory();
#if defined(__GLIBC__)
    // 0 keeps no pad at the top of the heap.
    malloc_trim(0);
#endif
}

} // namespace tressom
