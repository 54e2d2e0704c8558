// The chart PDF scanner's own code on raw bytes: content-stream operators and their operands,
// ToUnicode maps, one- and two-byte fonts, drawn sharps and flats, fragments, columns and lines,
// the layout parsers and the tidying of printed pages. The input is the pages and fonts of one
// document:
//   "%%font <name>"   a one-byte font; the lines after it are its ToUnicode map
//   "%%font0 <name>"  a Type0 font (two bytes per code), the same
//   "%%page"          a page; the lines after it are its content stream
// Bytes before the first of these are a page's content. Every page has every font. The document
// is made in memory with QPDF; nothing but QPDF's own parsing of a content stream stands between
// the bytes and the scanner. Nothing throws; runs and fragments keep finite positions.
// C++17, as everything that includes QPDF's headers under clang.
#include "FuzzSupport.h"

#include "chart/ChartPDFImport.h"
#include "chart/ChartParse.h"
#include "chart/ChartTextScan.h"
#include "chart/ChordsOverLyricsParser.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr size_t kMaxPages = 8;
constexpr size_t kMaxFonts = 8;

struct FontPart {
    std::string name;
    bool twoByte = false;
    std::string cmap;
};

struct Document {
    std::vector<FontPart> fonts;
    std::vector<std::string> pages;
};

Document split(std::string_view input)
{
    Document document;
    std::string* into = nullptr;
    size_t start = 0;
    while (start < input.size()) {
        size_t end = input.find('\n', start);
        const size_t next = end == std::string_view::npos ? input.size() : end + 1;
        const std::string_view line = input.substr(start, next - start);
        start = next;
        std::string_view head = line;
        if (!head.empty() && head.back() == '\n')
            head.remove_suffix(1);
        if (head.substr(0, 6) == "%%font" && document.fonts.size() < kMaxFonts) {
            const bool twoByte = head.substr(0, 7) == "%%font0";
            std::string_view name = head.substr(twoByte ? 7 : 6);
            while (!name.empty() && name.front() == ' ')
                name.remove_prefix(1);
            document.fonts.push_back({ std::string(name.empty() ? "F1" : name), twoByte, {} });
            into = &document.fonts.back().cmap;
            continue;
        }
        if (head == "%%page" && document.pages.size() < kMaxPages) {
            document.pages.emplace_back();
            into = &document.pages.back();
            continue;
        }
        if (!into) {
            document.pages.emplace_back();
            into = &document.pages.back();
        }
        into->append(line);
    }
    return document;
}

bool isFinite(double v) { return std::isfinite(v); }

void checkFragments(const PageFragments& frags)
{
    for (const Frag& f : frags)
        if (!isFinite(f.x) || !isFinite(f.y) || !isFinite(f.w))
            fuzzing::violated("pdf_scanner", "a fragment without a finite place: " + f.text.toStdString());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Document document = split(std::string_view(reinterpret_cast<const char*>(data), size));

    for (const FontPart& font : document.fonts)
        (void)ChartTextScan::parseToUnicode(font.cmap);

    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.emptyPDF();
    QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
    for (const FontPart& font : document.fonts) {
        QPDFObjectHandle dictionary = QPDFObjectHandle::newDictionary();
        dictionary.replaceKey("/Type", QPDFObjectHandle::newName("/Font"));
        dictionary.replaceKey("/Subtype", QPDFObjectHandle::newName(font.twoByte ? "/Type0" : "/Type1"));
        dictionary.replaceKey("/ToUnicode", pdf.newStream(font.cmap));
        fonts.replaceKey("/" + font.name, pdf.makeIndirectObject(dictionary));
    }
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/Font", fonts);
    QPDFPageDocumentHelper pages(pdf);
    for (const std::string& content : document.pages) {
        QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
        page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
        page.replaceKey("/MediaBox", QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(0, 0, 612, 792)));
        page.replaceKey("/Resources", resources);
        page.replaceKey("/Contents", pdf.newStream(content));
        pages.addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
    }

    std::vector<PageFragments> pageFragments;
    QStringList texts, pageTexts;
    for (QPDFPageObjectHelper& page : pages.getAllPages()) {
        const ChartTextScan::State state = ChartTextScan::scan(page, true);
        for (const ChartTextScan::Run& run : state.runs)
            if (!isFinite(run.x) || !isFinite(run.y) || !isFinite(run.w) || !isFinite(run.size))
                fuzzing::violated("pdf_scanner", "a run without a finite place: " + run.text.toStdString());
        // The drawn accidentals are found in here.
        PageFragments frags = ChartPDFImport::positionedFragments(page);
        checkFragments(frags);
        for (const PageFragments& column : ChartPDFImport::splitColumns(frags)) {
            checkFragments(column);
            for (const PageFragments& line : ChartPDFImport::groupLines(column, 4)) {
                (void)ChartPDFImport::positionedChords(line);
                QStringList words;
                for (const Frag& f : line)
                    words << f.text;
                texts << words.join(QLatin1Char(' '));
            }
        }
        pageTexts << ChartPDFImport::fragmentText(frags);
        pageFragments.push_back(std::move(frags));
    }

    // The rest of the import as it reads a document whose text the engine gave line by line.
    const ParsedChart chart = ChartParser::parse(texts.join(QLatin1Char('\n')));
    (void)chart;
    if (const auto cues = ChartPDFImport::parseSongMap(pageFragments))
        (void)cues->size();
    const ChartPDFImport::Layout layout = ChartPDFImport::parseChartProLayout(pageFragments);
    const QString body = ChartPDFImport::cleanChordBrackets(layout.body);
    (void)ChartPDFImport::chordWarnings(body);

    // A chord sheet's reading: what a printer added taken off the pages, then chord rows over lyrics.
    const ChartPDFImport::PrintedPages printed = ChartPDFImport::tidyPrintedPages(pageTexts, pageFragments);
    // A book keeps its first song's pages only: never more pages, a text for each.
    if (printed.pages.size() > pageFragments.size() || size_t(printed.texts.size()) != printed.pages.size())
        fuzzing::violated("pdf_scanner", "tidied pages and their texts do not match");
    for (const PageFragments& page : printed.pages)
        checkFragments(page);
    (void)ChartPDFImport::chordSheetEvidence(printed.pages);
    const ParsedChart sheet = ChartParser::parseChordsOverLyrics(printed.texts.join(QLatin1Char('\n')).split(QLatin1Char('\n')));
    const ChartPDFImport::ChordLayout rows = ChartPDFImport::parseChordRowLayout(printed.pages, sheet);
    (void)ChartPDFImport::chordWarnings(rows.body);
    return 0;
}
