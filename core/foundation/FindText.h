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

// As findText(text, lead + part, from), the same result. The part is searched for alone and its
// lead checked before it: a lead that repeats through the text (a line end and tabs) would stop
// the search for the whole at nearly every line.
inline size_t findTextAfter(std::string_view text, std::string_view lead, std::string_view part, size_t from = 0)
{
    for (size_t at = findText(text, part, from + lead.size()); at != std::string_view::npos; at = findText(text, part, at + 1))
        if (text.compare(at - lead.size(), lead.size(), lead) == 0)
            return at - lead.size();
    return std::string_view::npos;
}

} // namespace tressom
