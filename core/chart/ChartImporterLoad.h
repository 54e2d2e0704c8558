#pragma once
// Reading a chosen chart file: a PDF through the PDF chart import, anything else as UTF-8 text
// through the chart parse entry.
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
    std::optional<QString> error;   // "Couldn’t open “x.pdf” as a PDF." or "Couldn’t read “x.txt”."
};

Loaded load(const QString& path, const PdfTextOpener& openPdf);

} // namespace ChartImporter
