#pragma once
// The layout between a set's tags: a line end and a run of tabs, often a dozen bytes and more deep
// in a device list. A read of the text skips it sixteen bytes at a time where the processor can.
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

} // namespace livexml
