#pragma once
// What the original-PDF pane of the import sheet looks for: the text of one chart line and how
// many earlier lines read the same.
#include <QString>
#include <optional>

namespace ChartImportPanes {

struct PdfTarget {
    QString text;
    int occ = 0; // which match in the PDF: earlier lines with the same text
    bool operator==(const PdfTarget&) const = default;
};

// The header's name, or the words of a lyric line without its chords; nothing when the line
// has nothing to look for.
std::optional<QString> pdfQuery(const QString& line);
// The target for the body's line at the index; nothing past either end.
std::optional<PdfTarget> pdfTarget(const QString& body, qsizetype lineIndex);

} // namespace ChartImportPanes
