#pragma once
// The text engine behind chart PDFs: a document's plain text per page and the line selections
// of a page with their bounds. The core only declares it; the engine itself (QtPdf) lives in its
// own library so that the core stays free of the GUI modules that engine pulls in.
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class PdfTextSource {
public:
    virtual ~PdfTextSource() = default;

    struct LineSelection {
        QString text;  // as the engine gives it, untrimmed
        QRectF bounds; // page points, y upwards: top() is the lowest y, bottom() the highest
    };

    virtual int pageCount() = 0;
    // The plain text of one page; pages outside the document give "".
    virtual QString pageText(int page) = 0;
    // The page's text, line by line, with the bounds of each line.
    virtual std::vector<LineSelection> lineSelections(int page) = 0;
};

// Opens a document; nothing when the file cannot be opened as a PDF (not a PDF, damaged,
// encrypted).
using PdfTextOpener = std::function<std::unique_ptr<PdfTextSource>(const QString& path)>;
