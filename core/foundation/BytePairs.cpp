/*
 * Finds a lead byte followed by one of three others by comparing a block with the lead, comparing
 * the same block loaded one byte further on with the followers, and keeping the places where both
 * match. The passes run from the widest to the narrowest and share one cursor, so each starts
 * where the one before stopped. That keeps the places in ascending order, with none reported
 * twice.
 */
#include "foundation/BytePairs.h"

#include <algorithm>
#include <bit>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace tressom {

namespace {

// Inlined into each loop: called there, it costs as much as the search.
[[gnu::always_inline]] inline void pushPlaces(unsigned bits, size_t at, std::vector<uint32_t>& out)
{
    // Clearing the lowest set bit each round gives the places in ascending order: bits 0b1010 at
    // 64 push 65, then 67.
    for (; bits; bits &= bits - 1)
        out.push_back(uint32_t(at + size_t(std::countr_zero(bits))));
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) void findWide(const char* text, size_t& at, size_t to, const BytePairs& pairs, std::vector<uint32_t>& out)
{
    const __m256i lead = _mm256_set1_epi8(pairs.lead);
    const __m256i f0 = _mm256_set1_epi8(pairs.follow[0]);
    const __m256i f1 = _mm256_set1_epi8(pairs.follow[1]);
    const __m256i f2 = _mm256_set1_epi8(pairs.follow[2]);
    for (; at + 32 <= to; at += 32) {
        const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + at));
        // Shifted by one byte, so bit i of both comparisons speaks of the pair starting at at + i,
        // even when its follower lies in the next block.
        const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + at + 1));
        const __m256i second = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(next, f0), _mm256_cmpeq_epi8(next, f1)), _mm256_cmpeq_epi8(next, f2));
        pushPlaces(unsigned(_mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(here, lead), second))), at, out);
    }
}
#endif

#ifdef __SSE2__
void findSse2(const char* text, size_t& at, size_t to, const BytePairs& pairs, std::vector<uint32_t>& out)
{
    const __m128i lead = _mm_set1_epi8(pairs.lead);
    const __m128i f0 = _mm_set1_epi8(pairs.follow[0]);
    const __m128i f1 = _mm_set1_epi8(pairs.follow[1]);
    const __m128i f2 = _mm_set1_epi8(pairs.follow[2]);
    for (; at + 16 <= to; at += 16) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at + 1));
        const __m128i second = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(next, f0), _mm_cmpeq_epi8(next, f1)), _mm_cmpeq_epi8(next, f2));
        pushPlaces(unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(here, lead), second))), at, out);
    }
}
#endif

PairWidth detectWidth()
{
#if defined(__x86_64__)
    __builtin_cpu_init();
    // Asked at run time, since findWide alone is compiled for AVX2 and the rest of the program may
    // run without it.
    if (__builtin_cpu_supports("avx2"))
        return PairWidth::avx2;
#endif
#ifdef __SSE2__
    return PairWidth::sse2;
#else
    return PairWidth::one;
#endif
}

} // namespace

PairWidth widestPairWidth()
{
    static const PairWidth width = detectWidth();
    return width;
}

void findBytePairsWith(PairWidth width, const char* text, size_t from, size_t to, const BytePairs& pairs, std::vector<uint32_t>& out)
{
    // A wider request is lowered to what the processor runs; this relies on PairWidth being
    // declared in order of width.
    width = std::min(width, widestPairWidth());
    size_t at = from;
#if defined(__x86_64__)
    if (width == PairWidth::avx2)
        findWide(text, at, to, pairs, out);
#endif
#ifdef __SSE2__
    // Also runs after the AVX2 pass, for a remainder of 16 to 31 bytes: for 0 to 120, AVX2 stops
    // at 96, this at 112, and the loop below takes the last 8.
    if (width != PairWidth::one)
        findSse2(text, at, to, pairs, out);
#endif
    for (; at < to; ++at)
        if (text[at] == pairs.lead && (text[at + 1] == pairs.follow[0] || text[at + 1] == pairs.follow[1] || text[at + 1] == pairs.follow[2]))
            out.push_back(uint32_t(at));
}

void findBytePairs(const char* text, size_t from, size_t to, const BytePairs& pairs, std::vector<uint32_t>& out)
{
    findBytePairsWith(widestPairWidth(), text, from, to, pairs, out);
}

} // namespace tressom
