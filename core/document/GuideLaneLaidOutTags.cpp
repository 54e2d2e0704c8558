#include "document/GuideLaneLaidOutTags.h"

#include "foundation/Crc32.h"
#include "foundation/Crc32Fold.h"

#include <algorithm>
#include <bit>

namespace TemplateSongBuilder::GuideLaneScan {

namespace {

// The pairs a search finds many places at a time; tagAt sorts them further.
constexpr tressom::BytePairs kTagPairs { '<', { 'D', 'P', '/' } };

// Whether a pair's place starts a tag the look acts on; without branches, which the pairs'
// followers would mislead.
[[gnu::always_inline]] inline bool tagAt(const char* t, size_t i)
{
    const char second = t[i + 1], third = t[i + 2];
    return ((second == 'D') & (third == 'r')) | ((second == 'P') & (third == 'l'))
        | ((second == '/') & (((third == 'P') & (t[i + 3] == 'l')) | (t[i - 4] == '\n')));
}

#if defined(__x86_64__)

#define TRESSOM_TAGS_FOLD __attribute__((target("avx2,vpclmulqdq,pclmul,sse4.1")))

// The pairs among the 32 bytes `here` loaded from `p`, a bit a place.
TRESSOM_TAGS_FOLD inline uint32_t pairBits(__m256i here, const unsigned char* p)
{
    const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
    const __m256i follows = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(next, _mm256_set1_epi8(kTagPairs.follow[0])),
                                                _mm256_cmpeq_epi8(next, _mm256_set1_epi8(kTagPairs.follow[1]))),
        _mm256_cmpeq_epi8(next, _mm256_set1_epi8(kTagPairs.follow[2])));
    return uint32_t(_mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(here, _mm256_set1_epi8(kTagPairs.lead)), follows)));
}

// Inlined into the loop: called there, it costs a third as much as the loop. Each place is
// written, and kept by counting it.
[[gnu::always_inline]] inline void pushTags(uint64_t bits, const char* text, size_t at, std::vector<uint32_t>& out)
{
    uint32_t places[64];
    size_t kept = 0;
    for (; bits; bits &= bits - 1) {
        const size_t place = at + size_t(std::countr_zero(bits));
        places[kept] = uint32_t(place);
        kept += tagAt(text, place);
    }
    if (kept)
        out.insert(out.end(), places, places + kept);
}

// 128 bytes at a time from `at` to `end` (a multiple of 128 on from `at`, at least 128); `crc`
// is the inverted remainder. The places are sorted after the fold has its bytes, so the folds
// never wait on them.
TRESSOM_TAGS_FOLD uint32_t foldFinding(uint32_t crc, const char* text, size_t at, size_t end, std::vector<uint32_t>& out)
{
    using namespace tressom::Crc32::Fold;
    const auto* p = reinterpret_cast<const unsigned char*>(text) + at;
    __m256i v0 = load256(p), v1 = load256(p + 32), v2 = load256(p + 64), v3 = load256(p + 96);
    uint64_t low = pairBits(v0, p) | uint64_t(pairBits(v1, p + 32)) << 32;
    uint64_t high = pairBits(v2, p + 64) | uint64_t(pairBits(v3, p + 96)) << 32;
    Fold256 fold(crc, v0, v1, v2, v3);
    while (true) {
        if (low | high) {
            pushTags(low, text, at, out);
            pushTags(high, text, at + 64, out);
        }
        at += 128;
        p += 128;
        if (at >= end)
            break;
        v0 = load256(p), v1 = load256(p + 32), v2 = load256(p + 64), v3 = load256(p + 96);
        low = pairBits(v0, p) | uint64_t(pairBits(v1, p + 32)) << 32;
        high = pairBits(v2, p + 64) | uint64_t(pairBits(v3, p + 96)) << 32;
        fold.add(v0, v1, v2, v3);
    }
    return fold.finish(p, 0);
}

#endif

} // namespace

void findTagsWith(tressom::PairWidth width, const char* text, size_t from, size_t to, std::vector<uint32_t>& out)
{
    const size_t first = out.size();
    tressom::findBytePairsWith(width, text, from, to, kTagPairs, out);
    out.erase(std::remove_if(out.begin() + std::ptrdiff_t(first), out.end(), [text](uint32_t at) { return !tagAt(text, at); }), out.end());
}

void findTags(const char* text, size_t from, size_t to, std::vector<uint32_t>& out)
{
    findTagsWith(tressom::widestPairWidth(), text, from, to, out);
}

uint32_t updateFindingTags(uint32_t crc, const char* text, size_t from, size_t to, std::vector<uint32_t>& out)
{
    size_t at = from;
#if defined(__x86_64__)
    // The processors of the 512-bit folds run the 256-bit ones too.
    if (to - from >= 128 && tressom::Crc32::current() >= tressom::Crc32::Method::avx2) {
        at = from + ((to - from) & ~size_t(127));
        crc = ~foldFinding(~crc, text, from, at, out);
    }
#endif
    crc = tressom::Crc32::update(crc, text + at, to - at);
    findTags(text, at, to, out);
    return crc;
}

} // namespace TemplateSongBuilder::GuideLaneScan
