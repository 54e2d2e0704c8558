#pragma once
// The layout between a set's tags, a line end and a run of tabs, is often a dozen bytes and more
// deep in a device list, and a plug-in's saved state thousands of bytes of text: a read of the text
// steps over them sixteen bytes at a time where the processor can, as over a tag's name.
#include <cstddef>
#include <string_view>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace livexml {

// The first byte from `from` on that is one of `a`, `b` and `c` (with `in` true) or none of them
// (with `in` false); the text's size when there is none.
template <bool in>
size_t firstByteWhere(std::string_view text, size_t from, char a, char b, char c)
{
    const char* const data = text.data();
    size_t at = from;
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi8(a);
    const __m128i second = _mm_set1_epi8(b);
    const __m128i third = _mm_set1_epi8(c);
    for (; at + 16 <= text.size(); at += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
        const __m128i met
            = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, first), _mm_cmpeq_epi8(bytes, second)), _mm_cmpeq_epi8(bytes, third));
        if (const unsigned found = unsigned(_mm_movemask_epi8(met)) ^ (in ? 0u : 0xFFFFu))
            return at + unsigned(__builtin_ctz(found));
    }
#endif
    while (at < text.size() && (data[at] == a || data[at] == b || data[at] == c) != in)
        ++at;
    return at;
}

// Where the run of spaces, tabs and line feeds that begins at `from` ends: the first other byte,
// or the text's size.
inline size_t layoutRunEnd(std::string_view text, size_t from)
{
    return firstByteWhere<false>(text, from, '\t', '\n', ' ');
}

// Where the tag name that begins at `from` ends: the first space, '>' or '/', or the text's size.
inline size_t tagNameEnd(std::string_view text, size_t from)
{
    return firstByteWhere<true>(text, from, ' ', '>', '/');
}

// How many times `byte` occurs in the text: rare bytes, such as a CR, are counted at the speed of
// a search.
inline size_t countByte(std::string_view text, char byte)
{
    size_t count = 0;
    for (size_t at = text.find(byte); at != std::string_view::npos; at = text.find(byte, at + 1))
        ++count;
    return count;
}

} // namespace livexml
