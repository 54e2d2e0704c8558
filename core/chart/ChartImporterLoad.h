#pragma once
// Reading a chosen chart file: a PDF through the PDF chart import, anything else as text through
// the chart parse entry. Text is UTF-16 when it starts with a byte-order mark (either order) or,
// without one, when its NUL bytes fall on one side of the byte pairs; UTF-8 (with or without a
// mark) when it is valid UTF-8, and Windows-1252 otherwise, the encoding of charts saved by older
// Windows editors.
#include "chart/ParsedChart.h"
#include "chart/PdfTextSource.h"

#include <QString>

#include <optional>

namespace ChartImporter {

// No text chart comes near this; a larger file is not read.
inline constexpr qint64 maxTextChartBytes = qint64(8) << 20;

struct Loaded {
    std::optional<ParsedChart> chart;
    std::optional<QString> pdfPath; // the PDF shown beside the import, for PDF charts
    // "Couldn’t open “x.pdf” as a PDF.", "Couldn’t read “x.txt”." or, for a file above the
    // limit, "Couldn’t read “x.txt”: too large (limit 8 MB)."
    std::optional<QString> error;
};

// The text of a chart file's bytes; nothing when they are not text in any of the encodings
// above (UTF-16 that is cut or holds a lone surrogate; a NUL anywhere else, or in the decoded
// text; bytes that are neither UTF-8 nor Windows-1252 text: a byte Windows-1252 leaves undefined).
std::optional<QString> decodeText(const QByteArray& bytes);

Loaded load(const QString& path, const PdfTextOpener& openPdf);

} // namespace ChartImporter
