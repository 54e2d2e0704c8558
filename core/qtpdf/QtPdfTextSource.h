#pragma once
// The chart import's text engine on QtPdf: opening a chart PDF, its plain text per page and the
// bounds of each line of a page. A library of its own, apart from the core layers, because QtPdf
// brings QtGui and QtNetwork with it.
#include "chart/PdfTextSource.h"

#include <QPdfDocument>

#include <memory>
#include <optional>
#include <vector>

class QtPdfTextSource : public PdfTextSource {
public:
    // Nothing when QtPdf reports any error (not a PDF, damaged, needs a password).
    static std::unique_ptr<PdfTextSource> open(const QString& path);

    int pageCount() override;
    QString pageText(int page) override;
    std::vector<LineSelection> lineSelections(int page) override;

private:
    QtPdfTextSource() = default;
    QPdfDocument document_;
    std::vector<std::optional<QString>> texts_; // each page's text is read once
};

// The opener the chart import and the chart loader take.
PdfTextOpener qtPdfTextOpener();
