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

// Where the run of spaces, tabs and line feeds that begins at `from` ends: the first other byte,
// or the text's size.
inline size_t layoutRunEnd(std::string_view text, size_t from)
{
    const char* const data = text.data();
    size_t at = from;
#if defined(__SSE2__)
    const __m128i tab = _mm_set1_epi8('\t');
    const __m128i feed = _mm_set1_epi8('\n');
    const __m128i space = _mm_set1_epi8(' ');
    for (; at + 16 <= text.size(); at += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
        const __m128i layout
            = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, tab), _mm_cmpeq_epi8(bytes, feed)), _mm_cmpeq_epi8(bytes, space));
        if (const unsigned other = unsigned(_mm_movemask_epi8(layout)) ^ 0xFFFFu)
            return at + unsigned(__builtin_ctz(other));
    }
#endif
    while (at < text.size() && (data[at] == '\t' || data[at] == '\n' || data[at] == ' '))
        ++at;
    return at;
}

// Where the tag name that begins at `from` ends: the first space, '>' or '/', or the text's size.
inline size_t tagNameEnd(std::string_view text, size_t from)
{
    const char* const data = text.data();
    size_t at = from;
#if defined(__SSE2__)
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i close = _mm_set1_epi8('>');
    const __m128i slash = _mm_set1_epi8('/');
    for (; at + 16 <= text.size(); at += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
        const __m128i end
            = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, space), _mm_cmpeq_epi8(bytes, close)), _mm_cmpeq_epi8(bytes, slash));
        if (const unsigned found = unsigned(_mm_movemask_epi8(end)))
            return at + unsigned(__builtin_ctz(found));
    }
#endif
    while (at < text.size() && data[at] != ' ' && data[at] != '>' && data[at] != '/')
        ++at;
    return at;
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
