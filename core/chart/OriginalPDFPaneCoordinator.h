#pragma once
// Which page the chart's PDF pane turns to for the text under review: the longest leading
// phrase of the query that the document holds, its n-th match, and nothing again for the same
// query and occurrence.
#include "chart/PdfTextSource.h"

#include <QString>

#include <optional>
#include <vector>

// The page of every case-insensitive match of phrase, in document order. Line breaks and runs
// of white space in the page text count as one space.
std::vector<int> pdfPhraseMatches(PdfTextSource& document, const QString& phrase);

class OriginalPDFPaneCoordinator {
public:
    // The page to show (from 0), or nothing to stay where the pane is. A missing document, an
    // empty query and the last query again give nothing; a negative occurrence counts as 0.
    std::optional<int> update(PdfTextSource* document, const std::optional<QString>& query, int occurrence);

    std::optional<QString> last; // occurrence "|" query of the last search
};
