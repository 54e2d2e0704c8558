#pragma once
// Chart PDFs read with positions: the pages as text fragments (scanned runs with the drawn
// sharps and flats merged in, or the text engine's lines when no font can be decoded), columns
// and lines of fragments, the layout parsers (song maps, Chart Pro chord charts) and the import
// entry that combines them with the plain-text parse.
#include "chart/ChartAccidentalGlyphs.h"
#include "chart/ChartTextScan.h"
#include "chart/PdfTextSource.h"

#include <QString>

#include <optional>
#include <vector>

// One piece of text on one line of a page (default user space, y upwards).
struct Frag {
    QString text;
    double x = 0;
    double w = 0;
    double y = 0;
    bool operator==(const Frag&) const = default;
};

using PageFragments = std::vector<Frag>;

namespace ChartPDFImport {

// Every page of the PDF at path, with positions; the text engine's line selections when no
// page yields a positioned fragment. A file QPDF cannot open (or that has no pages) goes to the
// text engine directly.
std::vector<PageFragments> pageFragments(const QString& path, PdfTextSource& source);

std::vector<ChartTextScan::Run> placeAccidentals(std::vector<ChartTextScan::Run> runs,
    const std::vector<ChartAccidentalGlyphs::Mark>& marks);
PageFragments fragmentsFromRuns(const std::vector<ChartTextScan::Run>& runs);
void groupRunLines(const std::vector<ChartTextScan::Run>& runs, std::vector<std::vector<ChartTextScan::Run>>& lines,
    std::vector<double>& lineYs, double tolerance);
PageFragments selectionFragments(PdfTextSource& source, int page);

std::optional<double> columnGutter(const PageFragments& frags);
std::vector<PageFragments> splitColumns(const PageFragments& frags);
std::vector<PageFragments> groupLines(const PageFragments& frags, double tolerance);

} // namespace ChartPDFImport
