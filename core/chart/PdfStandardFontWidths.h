#pragma once
// Advances of the Latin standard PDF fonts, which a PDF may name without giving their widths:
// a table generated once from metric-compatible AFM files (tools/standard_font_widths), so no
// font file is needed on the user's machine. Symbol and ZapfDingbats are not in it.
#include <QHash>

#include <string_view>

namespace PdfStandardFontWidths {

// Thousandths of an em, by the UTF-16 unit a glyph shows.
using Widths = QHash<char16_t, int>;

// The table of a standard font by its PDF name without "/" ("Helvetica", "Times-Bold",
// "Courier-Oblique", …); nothing for any other name.
const Widths* widths(std::string_view baseFont);

} // namespace PdfStandardFontWidths
