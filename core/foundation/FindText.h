#pragma once
// Where a text of several bytes first lies in a long one. The standard find stops at each byte
// equal to the part's first and compares from there: in XML, where line ends and '<' come every
// few bytes, that is many times slower than a search that skips ahead.
#include <cstring>
#include <string_view>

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

} // namespace tressom
