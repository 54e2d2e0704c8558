/*
 * Finds the PDF page for a query by trying its words as one phrase and dropping the last word
 * until the document holds the rest. The key of the last search is kept, so a repeated request
 * leaves the pane where the user has it.
 */
#include "chart/OriginalPDFPaneCoordinator.h"

#include "foundation/Text.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

QString collapsedWhiteSpace(const QString& text)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    QString out = text;
    out.replace(blanks, QStringLiteral(" "));
    return out;
}

} // namespace

std::vector<int> pdfPhraseMatches(PdfTextSource& document, const QString& phrase)
{
    std::vector<int> pages;
    const QString needle = collapsedWhiteSpace(phrase);
    // An empty needle is found everywhere and would never move the search below forward.
    if (needle.isEmpty())
        return pages;
    const int count = document.pageCount();
    for (int page = 0; page < count; ++page) {
        const QString text = collapsedWhiteSpace(document.pageText(page));
        // Steps past each match, so matches do not overlap; a page is listed once per match.
        for (qsizetype at = text.indexOf(needle, 0, Qt::CaseInsensitive); at >= 0;
             at = text.indexOf(needle, at + needle.size(), Qt::CaseInsensitive))
            pages.push_back(page);
    }
    return pages;
}

std::optional<int> OriginalPDFPaneCoordinator::update(PdfTextSource* document, const std::optional<QString>& query,
    int occurrence)
{
    if (!document)
        return std::nullopt;
    const QString q = tressom::trimSpacesTabs(query.value_or(QString()));
    const QString key = QString::number(occurrence) + QLatin1Char('|') + q;
    if (q.isEmpty() || key == last)
        return std::nullopt;
    last = key; // before searching: a search that finds nothing is not repeated
    const QStringList words = q.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (qsizetype n = words.size(); n >= 1; --n) {
        const auto matches = pdfPhraseMatches(*document, words.mid(0, n).join(QLatin1Char(' ')));
        if (!matches.empty()) {
            // An occurrence past the end takes the last match: 5 with three matches gives index 2.
            const size_t index = std::min(size_t(std::max(occurrence, 0)), matches.size() - 1);
            return matches[index];
        }
    }
    return std::nullopt;
}
