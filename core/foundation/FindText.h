#pragma once
// Where a text of several bytes first lies in a long one. The standard find stops at each byte
// equal to the part's first and compares from there: in XML, where line ends and '<' come every
// few bytes, that is many times slower than a search that skips ahead.
#include <cstring>
#include <string_view>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tressom {

// As std::string_view::find(part, from), the same result.
inline size_t findText(std::string_view text, std::string_view part, size_t from = 0)
{
    if (from > text.size())
        return std::string_view::npos;
    if (part.empty())
        return from;
    const void* hit = memmem(text.data() + from, text.size() - from, part.data(), part.size());
    return hit ? size_t(static_cast<const char*>(hit) - text.data()) : std::string_view::npos;
}

namespace findtext {

// Whether the text holds the lead then the part at `at`.
inline bool holdsAt(const char* at, std::string_view lead, std::string_view part)
{
    return std::string_view(at, lead.size()) == lead && std::string_view(at + lead.size(), part.size()) == part;
}

} // namespace findtext

// As findText(text, lead + part, from), the same result. Three bytes of the whole are compared
// at sixteen places at once: its first, and the part's first two (a line end and the '<' and
// first letter of a tag deep in a set); the few places where all three match are compared whole.
// The lead alone would stop the search at nearly every line, the part alone at every such tag.
inline size_t findTextAfter(std::string_view text, std::string_view lead, std::string_view part, size_t from = 0)
{
    const size_t whole = lead.size() + part.size();
    if (from > text.size())
        return std::string_view::npos;
    if (whole == 0)
        return from;
    if (text.size() - from < whole)
        return std::string_view::npos;
    if (whole == 1)
        return findText(text, lead.empty() ? part : lead, from);
    const auto byteAt = [&](size_t k) { return k < lead.size() ? lead[k] : part[k - lead.size()]; };
    // The anchors' offsets in the whole: its first byte, then the part's first two where the
    // part has them, else the whole's last.
    const size_t second = lead.empty() || part.empty() ? whole - 1 : lead.size();
    const size_t third = second + 1 < whole ? second + 1 : second;
    const char* const data = text.data();
    const size_t last = text.size() - whole;
    size_t at = from;
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi8(byteAt(0));
    const __m128i atSecond = _mm_set1_epi8(byteAt(second));
    const __m128i atThird = _mm_set1_epi8(byteAt(third));
    for (; at + 15 <= last; at += 16) {
        const __m128i a = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at)), first);
        const __m128i b = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at + second)), atSecond);
        const __m128i c = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at + third)), atThird);
        for (unsigned met = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_and_si128(a, b), c))); met != 0; met &= met - 1) {
            const size_t place = at + unsigned(__builtin_ctz(met));
            if (findtext::holdsAt(data + place, lead, part))
                return place;
        }
    }
#endif
    for (; at <= last; ++at)
        if (data[at] == byteAt(0) && data[at + second] == byteAt(second) && findtext::holdsAt(data + at, lead, part))
            return at;
    return std::string_view::npos;
}

} // namespace tressom
