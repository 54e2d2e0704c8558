#pragma once
// The byte encodings of simple PDF fonts that carry no ToUnicode map: the three standard ones
// (WinAnsi, MacRoman, Standard) and glyph names as "/Differences" give them ("eacute",
// "uni00E9", "u1D11E"). Tables are built once, on first use.
#include <QString>

#include <array>
#include <optional>
#include <string_view>

namespace PdfFontEncoding {

// Text of each code 0 to 255; "" where the encoding leaves a code undefined.
using Table = std::array<QString, 256>;

const Table& winAnsi();
const Table& macRoman();
const Table& standard();
// By its PDF name without the "/": "WinAnsiEncoding", "MacRomanEncoding", "StandardEncoding".
const Table* byName(std::string_view name);

// The text of a glyph name (with or without its leading "/"); nothing for a name the tables do
// not know.
std::optional<QString> glyphText(std::string_view glyphName);

} // namespace PdfFontEncoding
