#include "foundation/Crc32Pairs.h"

#include "foundation/Crc32.h"
#include "foundation/Crc32Fold.h"

#include <bit>

namespace tressom::Crc32 {

namespace {

#if defined(__x86_64__)

using namespace Fold;

#define TRESSOM_PAIRS_AVX512 __attribute__((target("avx512f,avx512bw,vpclmulqdq,pclmul,sse4.1")))

// The pairs broadcast to every place.
struct WidePairs {
    __m512i lead, f0, f1, f2;
};

// The pairs among the 64 bytes `here` loaded from `p`, a bit a place.
TRESSOM_PAIRS_AVX512 inline uint64_t pairBits(const WidePairs& pairs, __m512i here, const unsigned char* p)
{
    const __m512i next = _mm512_loadu_si512(p + 1);
    const uint64_t second = _mm512_cmpeq_epi8_mask(next, pairs.f0) | _mm512_cmpeq_epi8_mask(next, pairs.f1) | _mm512_cmpeq_epi8_mask(next, pairs.f2);
    return _mm512_cmpeq_epi8_mask(here, pairs.lead) & second;
}

// Inlined into the loop: called there, it costs a third as much as the loop.
[[gnu::always_inline]] inline void pushPlaces(uint64_t bits, size_t at, std::vector<uint32_t>& out)
{
    for (; bits; bits &= bits - 1)
        out.push_back(uint32_t(at + size_t(std::countr_zero(bits))));
}

// 256 bytes at a time from `at` to `end` (at least 256, a multiple of 256 on from `at`); `crc`
// is the inverted remainder. The places are pushed after the fold has its bytes, so the folds
// never wait on them.
TRESSOM_PAIRS_AVX512 uint32_t foldFindingPairs(uint32_t crc, const char* text, size_t at, size_t end, const BytePairs& pairs, std::vector<uint32_t>& out)
{
    const WidePairs wide { _mm512_set1_epi8(pairs.lead), _mm512_set1_epi8(pairs.follow[0]), _mm512_set1_epi8(pairs.follow[1]), _mm512_set1_epi8(pairs.follow[2]) };
    const auto* p = reinterpret_cast<const unsigned char*>(text) + at;
    __m512i v0 = load512(p), v1 = load512(p + 64), v2 = load512(p + 128), v3 = load512(p + 192);
    uint64_t b0 = pairBits(wide, v0, p), b1 = pairBits(wide, v1, p + 64), b2 = pairBits(wide, v2, p + 128), b3 = pairBits(wide, v3, p + 192);
    Fold512 fold(crc, v0, v1, v2, v3);
    while (true) {
        if (b0 | b1 | b2 | b3) {
            pushPlaces(b0, at, out);
            pushPlaces(b1, at + 64, out);
            pushPlaces(b2, at + 128, out);
            pushPlaces(b3, at + 192, out);
        }
        at += 256;
        p += 256;
        if (at >= end)
            break;
        v0 = load512(p), v1 = load512(p + 64), v2 = load512(p + 128), v3 = load512(p + 192);
        b0 = pairBits(wide, v0, p), b1 = pairBits(wide, v1, p + 64), b2 = pairBits(wide, v2, p + 128), b3 = pairBits(wide, v3, p + 192);
        fold.add(v0, v1, v2, v3);
    }
    return fold.finish(p, 0);
}

#define TRESSOM_PAIRS_AVX2 __attribute__((target("avx2,vpclmulqdq,pclmul,sse4.1")))

// The pairs broadcast to every place, 32 of them.
struct Pairs256 {
    __m256i lead, f0, f1, f2;
};

// The pairs among the 32 bytes `here` loaded from `p`, a bit a place.
TRESSOM_PAIRS_AVX2 inline uint32_t pairBits256(const Pairs256& pairs, __m256i here, const unsigned char* p)
{
    const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
    const __m256i second = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(next, pairs.f0), _mm256_cmpeq_epi8(next, pairs.f1)), _mm256_cmpeq_epi8(next, pairs.f2));
    return uint32_t(_mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(here, pairs.lead), second)));
}

// As foldFindingPairs, 128 bytes at a time with 256-bit registers (`end` - `at` at least 128, a
// multiple of 128).
TRESSOM_PAIRS_AVX2 uint32_t foldFindingPairs256(uint32_t crc, const char* text, size_t at, size_t end, const BytePairs& pairs, std::vector<uint32_t>& out)
{
    const Pairs256 wide { _mm256_set1_epi8(pairs.lead), _mm256_set1_epi8(pairs.follow[0]), _mm256_set1_epi8(pairs.follow[1]), _mm256_set1_epi8(pairs.follow[2]) };
    const auto* p = reinterpret_cast<const unsigned char*>(text) + at;
    __m256i v0 = load256(p), v1 = load256(p + 32), v2 = load256(p + 64), v3 = load256(p + 96);
    uint64_t b01 = pairBits256(wide, v0, p) | uint64_t(pairBits256(wide, v1, p + 32)) << 32;
    uint64_t b23 = pairBits256(wide, v2, p + 64) | uint64_t(pairBits256(wide, v3, p + 96)) << 32;
    Fold256 fold(crc, v0, v1, v2, v3);
    while (true) {
        if (b01 | b23) {
            pushPlaces(b01, at, out);
            pushPlaces(b23, at + 64, out);
        }
        at += 128;
        p += 128;
        if (at >= end)
            break;
        v0 = load256(p), v1 = load256(p + 32), v2 = load256(p + 64), v3 = load256(p + 96);
        b01 = pairBits256(wide, v0, p) | uint64_t(pairBits256(wide, v1, p + 32)) << 32;
        b23 = pairBits256(wide, v2, p + 64) | uint64_t(pairBits256(wide, v3, p + 96)) << 32;
        fold.add(v0, v1, v2, v3);
    }
    return fold.finish(p, 0);
}

bool comparesWide()
{
    static const bool wide = (__builtin_cpu_init(), __builtin_cpu_supports("avx512bw"));
    return wide;
}

#endif

} // namespace

uint32_t updateFindingPairs(uint32_t crc, const char* text, size_t from, size_t to, const BytePairs& pairs, std::vector<uint32_t>& out)
{
    size_t at = from;
#if defined(__x86_64__)
    if (to - from >= 256 && current() == Method::avx512 && comparesWide()) {
        at = from + ((to - from) & ~size_t(255));
        crc = ~foldFindingPairs(~crc, text, from, at, pairs, out);
    } else if (to - from >= 128 && current() == Method::avx2) {
        at = from + ((to - from) & ~size_t(127));
        crc = ~foldFindingPairs256(~crc, text, from, at, pairs, out);
    }
#endif
    crc = update(crc, text + at, to - at);
    findBytePairs(text, at, to, pairs, out);
    return crc;
}

} // namespace tressom::Crc32
