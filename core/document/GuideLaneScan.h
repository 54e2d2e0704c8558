#pragma once
// The scans of a set's text for its guide lane kind (a look at the few tags of a set laid out as
// Live lays it out, and a walk over every tag), and the helpers both use.
#include "document/LaneKinds.h"
#include "document/GuideLaneLaidOutTags.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace TemplateSongBuilder::GuideLaneScan {

inline bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The bytes XML names of a set are made of; anything else is left to the parse.
inline bool nameByte(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.' || c == ':'
        || c >= 0x80;
}

// Whether a value names the AbleSet cues plug-in.
bool namesAbleSetCues(const char* value);
// A value as the load reads it: references decoded and white space made blanks exactly as
// the parser does, through the parser itself when the raw text holds any, and what XML cannot
// hold left out.
std::optional<std::string> decodedValue(std::string_view raw, char quote);
// The kind from a walk over every tag of the text, for text laid out any way.
std::optional<GuideLaneKind> scanTags(std::string_view xml);
// The kind of one track element's text alone, read by the walk over its tags.
std::optional<GuideLaneKind> kindOfTrackText(std::string_view track);
// The CRC-32 of a text's start, taken a block at a time: summing each block just before it is
// scanned reads the text from memory once instead of twice.
struct TextChecksum {
    uint32_t crc = 0;
    // The end of the start summed so far.
    size_t summed = 0;
    // Sums the text up to `end` (nothing when it is summed that far already).
    void upTo(const char* text, size_t end);
    // Sums the text up to `end`, finding the tags in text[from, end) along the same read (see
    // updateFindingTags); bytes from 4 before `from` to 32 past `end` must be readable.
    void upToFinding(const char* text, size_t from, size_t end, std::vector<uint32_t>& tags);
};

// The kind from a look at the few tags it depends on, for text laid out as Live lays out a set:
// one tag a line, each line indented by tabs as deep as its element. Nothing when the text is
// laid out otherwise (the walk over every tag then reads it). What lies past the track list is
// not looked at: a set damaged there is found by its whole read. With `sum`, the text it reads
// is summed along the way, some of the rest perhaps too.
std::optional<GuideLaneKind> scanLaidOut(std::string_view xml, TextChecksum* sum = nullptr);

} // namespace TemplateSongBuilder::GuideLaneScan
