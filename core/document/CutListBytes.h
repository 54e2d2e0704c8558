#pragma once
// What the reading of a list cut from a set's text tells of a name or a value as it steps over
// it, a byte at a time, and cheap marks of names.
#include "document/LiveXmlWriter.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace cutlist {

// What a byte can be in a list's names and values, read once from the writer's own rules, so
// that the reading tells a plain name or value as it steps over it.
struct CutBytes {
    bool nameStart[256] {};
    bool nameRest[256] {};
    // A byte of a value the writer writes as it is, whatever its neighbours; else the value is
    // looked at whole.
    bool valueKept[256] {};
};

inline const CutBytes& cutBytes()
{
    static const CutBytes bytes = [] {
        CutBytes b;
        for (int c = 1; c < 128; ++c) {
            const char one[2] = { 'A', char(c) };
            b.nameStart[c] = livexml::isPlainName(std::string_view(one + 1, 1));
            b.nameRest[c] = livexml::isPlainName(std::string_view(one, 2));
            b.valueKept[c] = c != '"' && c != '<' && c != '&' && livexml::writtenAsIs(std::string_view(one + 1, 1));
        }
        return b;
    }();
    return bytes;
}

// Where the plain name that begins at `from` ends; `from` when none begins there.
inline size_t plainNameEnd(const CutBytes& bytes, std::string_view text, size_t from)
{
    if (from >= text.size() || !bytes.nameStart[static_cast<unsigned char>(text[from])])
        return from;
    size_t end = from + 1;
    while (end < text.size() && bytes.nameRest[static_cast<unsigned char>(text[end])])
        ++end;
    return end;
}

// A cheap mark of a name, to tell siblings whose names all differ without comparing them.
inline uint64_t nameBit(std::string_view name)
{
    const auto byte = [&](size_t k) { return size_t(static_cast<unsigned char>(name[k])); };
    return uint64_t(1) << ((name.size() * 7 + byte(0) * 3 + byte(name.size() / 2) * 5 + byte(name.size() - 1)) & 63);
}

// Whether the name is the literal: its bytes compared at once, not by a call.
template <size_t N>
inline bool named(std::string_view name, const char (&literal)[N])
{
    return name.size() == N - 1 && std::memcmp(name.data(), literal, N - 1) == 0;
}

} // namespace cutlist
