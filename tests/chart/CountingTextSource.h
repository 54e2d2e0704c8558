#pragma once
// A PDF opener that counts the text engine's line selections of every document it opens: a
// chart read by the scanner alone costs none.
#include "chart/PdfTextSource.h"
#include "qtpdf/QtPdfTextSource.h"

#include <memory>

namespace charttest {

class CountingTextSource : public PdfTextSource {
public:
    CountingTextSource(std::unique_ptr<PdfTextSource> inner, int& reads) : m_inner(std::move(inner)), m_reads(reads) {}
    int pageCount() override { return m_inner->pageCount(); }
    QString pageText(int page) override { return m_inner->pageText(page); }
    std::vector<LineSelection> lineSelections(int page) override
    {
        ++m_reads;
        return m_inner->lineSelections(page);
    }

private:
    std::unique_ptr<PdfTextSource> m_inner;
    int& m_reads;
};

// QtPdf's opener, counting into `reads`.
inline PdfTextOpener countingOpener(int& reads)
{
    return [&reads](const QString& path) -> std::unique_ptr<PdfTextSource> {
        auto inner = QtPdfTextSource::open(path);
        return inner ? std::make_unique<CountingTextSource>(std::move(inner), reads) : nullptr;
    };
}

} // namespace charttest
