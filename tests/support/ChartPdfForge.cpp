/*
 * Assembles small PDF documents in memory and produces the content-stream text that goes on their
 * pages. A caller makes a font, adds a page that names it, and then writes the document or hands
 * the page on directly. The fonts, pages and streams belong to the one QPDF object the forge owns,
 * so the forge must outlive the handles taken from it. The free functions only build strings and
 * can be joined in one content stream.
 */
#include "support/ChartPdfForge.h"

#include <qpdf/Pl_Buffer.hh>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cstdio>
#include <map>
#include <sstream>

ChartPdfForge::ChartPdfForge() : pdf_(std::make_unique<QPDF>())
{
    pdf_->setSuppressWarnings(true);
    // Creates the catalog and the empty page tree that adding pages and the `/Pages` lookup in
    // addPage rely on.
    pdf_->emptyPDF();
}

QPDFObjectHandle ChartPdfForge::helvetica(bool toUnicode)
{
    auto font = QPDFObjectHandle::parse(
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    // The range maps each code to the character with the same number: code 41 (hex) becomes
    // U+0041, "A". Codes outside 20 to 7E stay without a mapping.
    if (toUnicode) {
        const std::string cmap = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                                 "1 begincodespacerange <00> <FF> endcodespacerange\n"
                                 "1 beginbfrange\n<20> <7E> <0020>\nendbfrange\n"
                                 "endcmap CMapName currentdict /CMap defineresource pop end end\n";
        font.replaceKey("/ToUnicode", pdf_->newStream(cmap));
    }
    return pdf_->makeIndirectObject(font);
}

QPDFObjectHandle ChartPdfForge::undecodableFont()
{
    return pdf_->makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type3 >>"));
}

QPDFObjectHandle ChartPdfForge::measuredFont(const std::string& differences)
{
    // One width per code, in order from 32 to 126, which makes 95 entries. `/FirstChar` and
    // `/LastChar` below must change together with this loop, or a reader would pair widths with
    // the wrong codes.
    std::string widths;
    for (char c = 32; c < 127; ++c)
        widths += std::to_string(helveticaWidth(c)) + " ";
    // `differences` goes into the array unchanged, so it must already be PDF syntax, such as `35
    // /sharp`.
    const std::string encoding = differences.empty() ? std::string("/WinAnsiEncoding")
        : "<< /Type /Encoding /BaseEncoding /WinAnsiEncoding /Differences [" + differences + "] >>";
    return pdf_->makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding " + encoding
        + " /FirstChar 32 /LastChar 126 /Widths [" + widths + "] >>"));
}

// With `/Identity-H` a shown string is read two bytes at a time, so the map given for a two-byte
// font needs source codes such as <0041>, not <41>.
QPDFObjectHandle ChartPdfForge::fontWithCMap(const std::string& cmap, bool twoByte)
{
    auto font = QPDFObjectHandle::parse(twoByte
            ? "<< /Type /Font /Subtype /Type0 /BaseFont /Helvetica /Encoding /Identity-H >>"
            : "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    font.replaceKey("/ToUnicode", pdf_->newStream(cmap));
    return pdf_->makeIndirectObject(font);
}

QPDFPageObjectHelper ChartPdfForge::addFormPage(const std::string& content)
{
    auto form = pdf_->newStream(content);
    auto dict = form.getDict();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
    // Clips the form to the default page size, 612 by 792, which is also the size addPage gives
    // the page below.
    dict.replaceKey("/BBox", QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(0, 0, 612, 792)));
    auto fonts = QPDFObjectHandle::newDictionary();
    fonts.replaceKey("/F1", helvetica(true));
    auto formResources = QPDFObjectHandle::newDictionary();
    formResources.replaceKey("/Font", fonts);
    dict.replaceKey("/Resources", formResources);
    // The page's own stream only invokes the form. The text and its font F1 live in the form's
    // resources, so the page itself needs no fonts.
    auto page = addPage("q /Fm1 Do Q\n", {});
    auto xobjects = QPDFObjectHandle::newDictionary();
    xobjects.replaceKey("/Fm1", form);
    // The handle refers to the page's own dictionary, so this edit reaches the page. It relies on
    // addPage having put `/Resources` on the page, as it does by default.
    page.getObjectHandle().getKey("/Resources").replaceKey("/XObject", xobjects);
    return page;
}

QPDFPageObjectHelper ChartPdfForge::addPage(const std::string& content, const Fonts& fonts, double width,
    double height, bool inheritResources)
{
    auto fontDict = QPDFObjectHandle::newDictionary();
    for (auto& [name, font] : fonts)
        fontDict.replaceKey("/" + name, font);
    auto resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/Font", fontDict);

    auto page = QPDFObjectHandle::newDictionary();
    page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    page.replaceKey("/MediaBox", QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(0, 0, width, height)));
    page.replaceKey("/Contents", pdf_->newStream(content));
    if (!inheritResources)
        page.replaceKey("/Resources", resources);
    auto indirect = pdf_->makeIndirectObject(page);
    QPDFPageDocumentHelper(*pdf_).addPage(QPDFPageObjectHelper(indirect), false);
    // The page tree's root holds a single resource dictionary: a second page added this way
    // replaces it for the first one too. Pages with their own `/Resources` are not affected.
    if (inheritResources)
        pdf_->getRoot().getKey("/Pages").replaceKey("/Resources", resources);
    // The page was appended at the end (`false` means not first), so the last page is the new one.
    return QPDFPageObjectHelper(pdf_->getAllPages().back());
}

QPDFPageObjectHelper ChartPdfForge::addTextPage(const std::string& content, bool toUnicode, double width, double height)
{
    return addPage(content, {{"F1", helvetica(toUnicode)}}, width, height);
}

void ChartPdfForge::compressContent(QPDFPageObjectHelper page, const std::string& content)
{
    Pl_Buffer buffer("compressed");
    Pl_Flate flate("flate", &buffer, Pl_Flate::a_deflate);
    flate.write(reinterpret_cast<const unsigned char*>(content.data()), content.size());
    // Flushes the compressor's remaining output; the buffer can be taken only after this.
    flate.finish();
    auto stream = page.getObjectHandle().getKey("/Contents");
    // The bytes and the filter name are set together, so readers know to inflate them. This
    // expects `/Contents` to be one stream, as addPage makes it, not an array of streams.
    stream.replaceStreamData(buffer.getBufferSharedPointer(), QPDFObjectHandle::newName("/FlateDecode"),
        QPDFObjectHandle::newNull());
}

void ChartPdfForge::write(const QString& path, const std::string& userPassword)
{
    const QByteArray file = path.toLocal8Bit();
    QPDFWriter writer(*pdf_, file.constData());
    // Uses a fixed document ID, so the ID does not differ from one run to the next.
    writer.setStaticID(true);
    if (!userPassword.empty())
        writer.setR6EncryptionParameters(userPassword.c_str(), "owner-secret", true, true, true, true, true, true,
            qpdf_r3p_full, true);
    writer.write();
}

int helveticaWidth(char c)
{
    // Helvetica's published advances for the characters charts print; the rest as a lower-case letter.
    static const std::map<char, int> widths = { { ' ', 278 }, { 'A', 667 }, { 'B', 667 }, { 'C', 722 }, { 'D', 722 },
        { 'E', 667 }, { 'F', 611 }, { 'G', 778 }, { 'H', 722 }, { 'I', 278 }, { 'M', 833 }, { 'V', 667 }, { 'W', 944 },
        { 'a', 556 }, { 'b', 556 }, { 'c', 500 }, { 'd', 556 }, { 'e', 556 }, { 'f', 278 }, { 'g', 556 }, { 'h', 556 },
        { 'i', 222 }, { 'j', 222 }, { 'k', 500 }, { 'l', 222 }, { 'm', 833 }, { 'n', 556 }, { 'o', 556 }, { 'p', 556 },
        { 'r', 333 }, { 's', 500 }, { 't', 278 }, { 'u', 556 }, { 'v', 500 }, { 'w', 722 }, { 'y', 500 }, { '#', 556 },
        { '1', 556 }, { '/', 278 }, { ',', 278 }, { '.', 278 } };
    const auto it = widths.find(c);
    return it != widths.end() ? it->second : 556;
}

std::string pdfLiteral(const std::string& bytes)
{
    std::string out = "(";
    for (char c : bytes) {
        // Unescaped, a lone parenthesis would upset the nesting and end the string in the wrong
        // place. The text `a(b` becomes `(a\(b)`.
        if (c == '(' || c == ')' || c == '\\')
            out.push_back('\\');
        out.push_back(c);
    }
    out.push_back(')');
    return out;
}

namespace {

// PDF numbers allow no exponent, hence the fixed notation. Trailing zeros go first, then a bare
// point: 12 is printed as "12.0000" and ends as "12", while 0.5 ends as "0.5". The point stops the
// trimming, so 100 keeps its zeros.
std::string pdfNumber(double v)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.4f", v);
    std::string s = buffer;
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    return s;
}

} // namespace

std::string pdfText(const std::string& text, double x, double y, double size)
{
    // The matrix sets an absolute position, so each piece of text lands at (x, y) whatever was
    // shown before it.
    return "BT /F1 " + pdfNumber(size) + " Tf 1 0 0 1 " + pdfNumber(x) + " " + pdfNumber(y) + " Tm " + pdfLiteral(text) + " Tj ET\n";
}

std::string pdfTextIn(const std::string& font, const std::string& text, double x, double y, double size)
{
    return "BT /" + font + " " + pdfNumber(size) + " Tf 1 0 0 1 " + pdfNumber(x) + " " + pdfNumber(y) + " Tm " + pdfLiteral(text) + " Tj ET\n";
}

std::string pdfFlatPath(double x, double y, double s)
{
    // Stem x..x+1 full height; bowl on the right reaching 40 % up.
    std::ostringstream o;
    auto p = [&](double dx, double dy) { return pdfNumber(x + dx * s) + " " + pdfNumber(y + dy * s); };
    // Goes up the stem's left side, across its top and down to height 4, then along the bowl's top
    // to (3, 4). The curve ends at (5, 0), and the base line leads back to the stem. With scale 2
    // at (100, 200) the glyph fills 100 to 110 across and 200 to 220 up.
    o << p(0, 0) << " m " << p(0, 10) << " l " << p(1, 10) << " l " << p(1, 4) << " l " << p(3, 4) << " l "
      << p(5, 4) << " " << p(5, 0) << " " << p(5, 0) << " c " << p(1, 0) << " l h f\n";
    return o.str();
}

std::string pdfSharpPath(double x, double y, double s)
{
    std::ostringstream o;
    auto p = [&](double dx, double dy) { return pdfNumber(x + dx * s) + " " + pdfNumber(y + dy * s); };
    // Three closed outlines in one path: strokes at 0 to 1 and 5 to 6, and a bar from height 3 to
    // 4. The bar spans exactly from the outer edge of one stroke to the other, so the overall box
    // stays 6 by 9.
    o << p(0, 0) << " m " << p(0, 9) << " l " << p(1, 9) << " l " << p(1, 0) << " l h " << p(5, 0) << " m "
      << p(5, 9) << " l " << p(6, 9) << " l " << p(6, 0) << " l h " << p(0, 3) << " m " << p(6, 3) << " l "
      << p(6, 4) << " l " << p(0, 4) << " l h f\n";
    return o.str();
}
