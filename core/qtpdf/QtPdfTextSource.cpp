/*
 * Loads a PDF and serves its text by page and by line. open sizes the page cache, pageText fills
 * it on demand, and lineSelections cuts that same text so its indexes fit the document's.
 */
#include "qtpdf/QtPdfTextSource.h"

#include <QPdfSelection>

std::unique_ptr<PdfTextSource> QtPdfTextSource::open(const QString& path)
{
    std::unique_ptr<QtPdfTextSource> source(new QtPdfTextSource);
    if (source->document_.load(path) != QPdfDocument::Error::None)
        return nullptr;
    source->texts_.resize(size_t(std::max(0, source->document_.pageCount())));
    return source;
}

int QtPdfTextSource::pageCount()
{
    return document_.pageCount();
}

QString QtPdfTextSource::pageText(int page)
{
    if (page < 0 || size_t(page) >= texts_.size())
        return {};
    auto& text = texts_[size_t(page)];
    // An empty optional means not read yet, so a page without text is also asked only once.
    if (!text)
        text = document_.getAllText(page).text();
    return *text;
}

std::vector<PdfTextSource::LineSelection> QtPdfTextSource::lineSelections(int page)
{
    std::vector<LineSelection> lines;
    const QString text = pageText(page);
    const double height = document_.pagePointSize(page).height();
    qsizetype start = 0;
    auto take = [&](qsizetype end) {
        // Empty lines are skipped, so "\r\n" adds no line of its own.
        if (end > start) {
            // Character indexes of the page text are the engine's own, line breaks included.
            const QRectF r = document_.getSelectionAtIndex(page, int(start), int(end - start)).boundingRectangle();
            // Flips y to count up from the page's bottom edge: on a page 792 high, a line from 100
            // to 112 gets y = 680.
            lines.push_back({text.mid(start, end - start), QRectF(r.x(), height - r.bottom(), r.width(), r.height())});
        }
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            take(i);
            start = i + 1;
        }
    }
    take(text.size());
    return lines;
}

PdfTextOpener qtPdfTextOpener()
{
    return [](const QString& path) { return QtPdfTextSource::open(path); };
}
