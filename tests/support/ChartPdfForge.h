#pragma once
// Builds the small PDFs the chart tests read, in memory through QPDF: pages with a MediaBox and
// the content stream each test gives, base-14 Helvetica in WinAnsiEncoding with (or without) an
// identity ToUnicode map for the printable ASCII codes, and fonts with CMaps of the test's own.
// Pages can be handed to the scanners directly or the whole document written to a file.
#include <QString>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <map>
#include <memory>
#include <string>

class ChartPdfForge {
public:
    ChartPdfForge();

    // Helvetica, one byte per code; with toUnicode, the map <20> <7E> <0020>.
    QPDFObjectHandle helvetica(bool toUnicode = true);
    // A Type3 font without ToUnicode map or encoding: nothing it shows can be decoded.
    QPDFObjectHandle undecodableFont();
    // Helvetica in WinAnsiEncoding without ToUnicode map, with /Widths for codes 32 to 126
    // (the widths a renderer advances by) and, with differences, the /Differences given.
    QPDFObjectHandle measuredFont(const std::string& differences = {});
    // A font whose ToUnicode stream is cmap (stored as given); Type0 when twoByte.
    QPDFObjectHandle fontWithCMap(const std::string& cmap, bool twoByte);

    using Fonts = std::map<std::string, QPDFObjectHandle>; // resource name without "/"
    // A page of the given size whose resources hold fonts. With inheritResources the resources
    // sit on the page tree's root instead of the page.
    QPDFPageObjectHelper addPage(const std::string& content, const Fonts& fonts, double width = 612,
        double height = 792, bool inheritResources = false);
    // The page with Helvetica as F1.
    QPDFPageObjectHelper addTextPage(const std::string& content, bool toUnicode = true, double width = 612,
        double height = 792);
    // A page that draws content through one form XObject holding it (with Helvetica as F1): the
    // text engine reads it, the chart scanner (page content only) does not.
    QPDFPageObjectHelper addFormPage(const std::string& content);
    // Replaces a page's content with Flate-compressed bytes.
    static void compressContent(QPDFPageObjectHelper page, const std::string& content);

    // Writes the document; with userPassword it is encrypted (AES-256) and opens only with it.
    void write(const QString& path, const std::string& userPassword = {});

    QPDF& pdf() { return *pdf_; }

private:
    std::unique_ptr<QPDF> pdf_;
};

// A content-stream string literal: (text) with its backslashes and parentheses escaped.
std::string pdfLiteral(const std::string& bytes);

// Text shown with F1 at size, at (x, y) through Tm: "BT /F1 size Tf 1 0 0 1 x y Tm (text) Tj ET".
std::string pdfText(const std::string& text, double x, double y, double size = 12);
// The same with another font resource.
std::string pdfTextIn(const std::string& font, const std::string& text, double x, double y, double size = 12);
// Helvetica's advance of a printable ASCII character, in thousandths of an em.
int helveticaWidth(char c);

// A filled flat 5 wide and 10 high with its lower-left corner at (x, y): a full-height stem on
// the left, a bowl over the lower 40 % on the right.
std::string pdfFlatPath(double x, double y, double scale = 1);
// A filled sharp 6 wide and 9 high at (x, y): two full-height strokes, one each side.
std::string pdfSharpPath(double x, double y, double scale = 1);
