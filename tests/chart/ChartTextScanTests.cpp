// The content-stream text scanner and its ToUnicode CMap reader, on pages built in memory.
#include "chart/ChartTextScan.h"
#include "support/ChartPdfForge.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

// Checks how text shown by a PDF content stream becomes runs with a text, a place, a width and a
// size. A ScanCase row carries a stream, ScanPage puts it on a page with eight fonts and scans it,
// and ScanTable compares the runs and, where a row asks for it, the text state left at the end.
// Separate tests build their own pages for inherited fonts, broken or oversized content and
// recorded codes. The ToUnicode reader is also given map text directly, so its limits show without
// a page, and the last test pops operands straight from a stack.
struct RunWant {
    QString text;
    double x, y, w, size;
};

// One row of the table. The optional fields are compared only when set, so nullopt means "not
// checked", not "expected to be absent"; a row that cares about where the pen ends must give tmE.
struct ScanCase {
    const char* name;
    std::string content;
    // In the order the stream shows them; an empty list is a real expectation, that nothing is
    // shown.
    std::vector<RunWant> runs;
    std::optional<double> tmE = std::nullopt;      // the text matrix's x translation at the end
    std::optional<double> size = std::nullopt;     // the state's font size at the end
    std::optional<double> leading = std::nullopt;
    std::optional<double> charSpace = std::nullopt;
};

// F1: a font with the identity map and neither widths nor standard metrics (advances are the
// half-em estimate); F2: a font nothing of which decodes; F3: a Type0 font whose codes 0x0041
// and 0x0042 read A and B. Without ToUnicode maps and with Helvetica's widths: F4 in
// WinAnsiEncoding, F5 with "/Differences [65 /G /uni00E9]", F6 a Type0 font whose "/W" gives the
// codes 0x20, 0x41 and 0x42 250, 600 and 700. F7: standard Helvetica without /Widths, and F8
// standard Courier in its own (Standard) encoding.
class ScanPage {
public:
    // Every row gets the same eight fonts, so a stream picks its case by the name it gives Tf, and
    // a name outside F1 to F8, such as /Nope, serves as the unknown font.
    explicit ScanPage(const std::string& content)
    {
        const std::string type0Map = "beginbfchar\n<0041> <0041>\n<0042> <0042>\nendbfchar\n";
        // F6 needs code 0x20 mapped as well, or its space would have no text; the extra block is
        // appended rather than put in type0Map because F3 shares that string and should know just
        // two codes.
        auto cidFont = forge_.fontWithCMap(type0Map + "beginbfchar\n<0020> <0020>\nendbfchar\n", true);
        cidFont.replaceKey("/DescendantFonts",
            QPDFObjectHandle::parse("[<< /Type /Font /Subtype /CIDFontType2 /DW 1000 /W [32 [250] 65 [600 700]] >>]"));
        // The new name takes the font away from the standard metrics that F7 gets under its
        // Helvetica name. That is what makes F1 advance by half an em, 5 units per character at
        // size 10, and gives the F1 rows their round numbers.
        auto unknownFace = forge_.helvetica(true);
        unknownFace.replaceKey("/BaseFont", QPDFObjectHandle::newName("/ChartSans"));
        page_ = forge_.addPage(content,
            {{"F1", unknownFace}, {"F2", forge_.undecodableFont()}, {"F3", forge_.fontWithCMap(type0Map, true)},
                {"F4", forge_.measuredFont()}, {"F5", forge_.measuredFont("65 /G /uni00E9")}, {"F6", cidFont},
                {"F7", forge_.helvetica(false)},
                {"F8", QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>")}});
    }
    ChartTextScan::State scan(bool record = false) { return ChartTextScan::scan(*page_, record); }

private:
    // Declared before page_, so it is constructed first and destroyed last, and the page handle
    // does not outlive the forge that made it.
    ChartPdfForge forge_;
    // Optional because the page can be made only after the fonts, in the constructor's body; the
    // constructor always fills it, so scan() may dereference it without a check.
    std::optional<QPDFPageObjectHelper> page_;
};

// GoogleTest finds this overload through the namespace of ScanCase, so the two must stay together.
// Without it a failing row would be printed as raw bytes instead of its name.
void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }

// A cm scaling by 10^200 (content streams have no exponent notation); twice overflows.
std::string hugeScale()
{
    // Written out as a 1 with 200 zeros. One such cm gives 10^200, which a double holds; the
    // second gives 10^400, above the largest double of about 1.8 x 10^308, so the matrix becomes
    // infinite and the row using it expects no run.
    const std::string big = "1" + std::string(200, '0') + ".0";
    return big + " 0 0 " + big + " 0 0 cm ";
}

// A function-local static is built on the first call, which comes while the suite is being
// registered, before main runs the tests; a namespace-scope table would depend on initialization
// order if it were used from elsewhere.
const std::vector<ScanCase>& scanCases()
{
    // A TJ number moves the pen by minus its thousandth of the size, scaled by Tz. At size 10,
    // -200 moves 2 units and adds a space, while -100 moves 1 and adds none. With F1 the width is
    // half an em per character of the text, so "A B" is 15 wide although the pen moved 5 + 2 + 5 =
    // 12. With measured fonts the real gap counts: under 50 Tz, -1000 moves 5, and 3.335 + 5 +
    // 3.335 gives 11.67. A gap of one em, as there, still joins; -4000 is 40 units and starts a
    // new run at 72 + 6.67 + 40 = 118.67.
    static const std::vector<ScanCase> cases = {
        {"two mapped bytes at size 10", "BT /F1 10 Tf 1 0 0 1 72 700 Tm (AB) Tj ET", {{"AB", 72, 700, 10, 10}}, 82.0},
        {"a cm scales position, size and width",
            "2 0 0 2 0 0 cm BT /F1 10 Tf 1 0 0 1 72 700 Tm (AB) Tj ET", {{"AB", 144, 1400, 20, 20}}},
        {"TJ gap of 200 joins with a space", "BT /F1 10 Tf 1 0 0 1 72 700 Tm [(A) -200 (B)] TJ ET",
            {{"A B", 72, 700, 15, 10}}, 72 + 5 + 2 + 5.0},
        {"TJ gap of 100 joins without a space", "BT /F1 10 Tf 1 0 0 1 72 700 Tm [(A) -100 (B)] TJ ET",
            {{"AB", 72, 700, 10, 10}}},
        {"a positive TJ number never adds a space", "BT /F1 10 Tf 1 0 0 1 72 700 Tm [(A) 500 (B)] TJ ET",
            {{"AB", 72, 700, 10, 10}}, 72 + 5 - 5 + 5.0},
        {"a leading TJ gap starts the run with a space at the earlier position",
            "BT /F1 10 Tf 1 0 0 1 72 700 Tm [-300 (A)] TJ ET", {{" A", 72, 700, 10, 10}}},
        {"a string that decodes to nothing makes no run and does not move",
            "BT /F2 10 Tf 1 0 0 1 72 700 Tm (AB) Tj /F1 10 Tf (C) Tj ET", {{"C", 72, 700, 5, 10}}},
        {"a TJ of undecodable strings makes no run", "BT /F2 10 Tf 1 0 0 1 72 700 Tm [(A) (B)] TJ ET", {}},
        {"a Type0 string of three bytes gives one code", "BT /F3 10 Tf 1 0 0 1 72 700 Tm <004142> Tj ET",
            {{"A", 72, 700, 5, 10}}},
        {"a Type0 string of one byte gives nothing", "BT /F3 10 Tf 1 0 0 1 72 700 Tm <00> Tj ET", {}},
        {"an unknown font drops text until a known one, yet sets the size",
            "BT /F1 10 Tf 1 0 0 1 72 700 Tm /Nope 14 Tf (A) Tj ET", {}, 72.0, 14.0},
        {"an unknown font then a known one", "BT /Nope 14 Tf 1 0 0 1 72 700 Tm (A) Tj /F1 10 Tf (B) Tj ET",
            {{"B", 72, 700, 5, 10}}},
        {"TD sets the leading that T* uses", "BT /F1 10 Tf 1 0 0 1 72 700 Tm 0 -12 TD T* (A) Tj ET",
            {{"A", 72, 676, 5, 10}}, std::nullopt, std::nullopt, 12.0},
        {"the double quote operator leaves the character spacing",
            "BT /F1 10 Tf 14 TL 1 0 0 1 72 700 Tm 2 Tc 1 7 (A) \" ET", {{"A", 72, 686, 7, 10}}, std::nullopt,
            std::nullopt, 14.0, 2.0},
        {"Q without q changes nothing", "1 0 0 1 10 20 cm Q BT /F1 10 Tf 1 0 0 1 72 700 Tm (A) Tj ET",
            {{"A", 82, 720, 5, 10}}},
        {"q and Q restore the text spacing", "BT /F4 10 Tf 1 0 0 1 72 700 Tm ET q 30 Tc 20 Tw 50 Tz Q BT (AB) Tj ET",
            {{"AB", 0, 0, 13.34, 10}}},
        {"q and Q restore the matrix, not the font",
            "q 2 0 0 2 0 0 cm BT /F1 10 Tf 1 0 0 1 10 10 Tm (A) Tj ET Q BT 1 0 0 1 10 10 Tm (B) Tj ET",
            {{"A", 20, 20, 10, 20}, {"B", 10, 10, 5, 10}}},
        {"Tm replaces the matrices, Td moves from the line start",
            "BT /F1 10 Tf 1 0 0 1 72 700 Tm (AB) Tj 0 -20 Td (C) Tj ET", {{"AB", 72, 700, 10, 10}, {"C", 72, 680, 5, 10}}},
        {"the apostrophe operator moves to the next line", "BT /F1 10 Tf 12 TL 1 0 0 1 72 700 Tm (A) ' ET",
            {{"A", 72, 688, 5, 10}}},
        {"a missing operand reads as zero", "BT /F1 10 Tf 1 0 0 1 72 700 Tm 5 Td (A) Tj ET", {{"A", 72, 705, 5, 10}}},
        // Fonts without ToUnicode maps: the text comes from the byte encoding, advances from /Widths.
        {"WinAnsi byte 0x92 is a right single quote", "BT /F4 10 Tf 1 0 0 1 72 700 Tm <92> Tj ET",
            {{"\u2019", 72, 700, 0, 10}}},
        {"Differences map 65 to G and 66 to e acute", "BT /F5 10 Tf 1 0 0 1 72 700 Tm (ABC) Tj ET",
            {{"G\u00e9C", 72, 700, 20.56, 10}}},
        {"Was at size 10 ends 20 further on", "BT /F4 10 Tf 1 0 0 1 72 700 Tm (Was) Tj (x) Tj ET",
            {{"Was", 72, 700, 20, 10}, {"x", 92, 700, 5.56, 10}}, 97.56},
        {"Tc adds to every character", "BT /F4 10 Tf 1 0 0 1 72 700 Tm 1 Tc (AB) Tj (x) Tj ET",
            {{"AB", 72, 700, 15.34, 10}, {"x", 87.34, 700, 6.56, 10}}, 93.9, std::nullopt, std::nullopt, 1.0},
        {"Tw adds to each byte 32", "BT /F4 10 Tf 1 0 0 1 72 700 Tm 1 Tw (A B) Tj (x) Tj ET",
            {{"A B", 72, 700, 17.12, 10}, {"x", 89.12, 700, 5.56, 10}}},
        // A printer that spreads glyphs with Tc or words with Tw: each piece is a run of its own,
        // as wide as its glyphs (the spacing after them is the gap), where a renderer shows it.
        {"a Tc wider than a word gap splits the string", "BT /F4 10 Tf 1 0 0 1 72 700 Tm 20 Tc (GC) Tj ET",
            {{"G", 72, 700, 7.78, 10}, {"C", 99.78, 700, 7.22, 10}}, 127.0},
        {"a wide Tw splits after the space", "BT /F4 10 Tf 1 0 0 1 72 700 Tm 30 Tw (Coda Lights) Tj ET",
            {{"Coda ", 72, 700, 26.68, 10}, {"Lights", 128.68, 700, 26.68, 10}}},
        {"a TJ gap over an em ends the run", "BT /F4 10 Tf 1 0 0 1 72 700 Tm [(A) -4000 (B)] TJ ET",
            {{"A", 72, 700, 6.67, 10}, {"B", 118.67, 700, 6.67, 10}}},
        {"Tw leaves code 32 of a two-byte font alone", "BT /F6 10 Tf 1 0 0 1 72 700 Tm 3 Tw <004100200042> Tj ET",
            {{"A B", 72, 700, 15.5, 10}}, 87.5},
        {"Tz scales advances, not the position", "BT /F4 10 Tf 1 0 0 1 72 700 Tm 50 Tz (AB) Tj (x) Tj ET",
            {{"AB", 72, 700, 6.67, 10}, {"x", 78.67, 700, 2.78, 10}}, 81.45},
        {"Tz scales a TJ gap too", "BT /F4 10 Tf 1 0 0 1 72 700 Tm 50 Tz [(A) -1000 (B)] TJ (x) Tj ET",
            {{"A B", 72, 700, 11.67, 10}, {"x", 83.67, 700, 2.78, 10}}},
        {"standard Helvetica without widths advances by its metrics",
            "BT /F7 10 Tf 1 0 0 1 72 700 Tm (Was) Tj <92> Tj ET", {{"Was", 72, 700, 20, 10}, {"\u2019", 92, 700, 2.22, 10}}},
        {"standard Courier in Standard encoding: 0x27 is a right quote, every glyph 600",
            "BT /F8 10 Tf 1 0 0 1 72 700 Tm (I'm) Tj ET", {{"I\u2019m", 72, 700, 18, 10}}, 90.0},
        {"huge operands give no run with an infinite place",
            hugeScale() + hugeScale() + "BT /F1 10 Tf 1 0 0 1 72 700 Tm (A) Tj ET", {}},
    };
    // Spacing counts in a width only while the run holds together. With 1 Tc, "AB" is 6.67 + 1 +
    // 6.67 + 1 = 15.34 wide, the last spacing included. With 20 Tc the string splits: G keeps its
    // own 7.78, C starts at 72 + 7.78 + 20 = 99.78, and the pen still ends at 99.78 + 7.22 + 20 =
    // 127.
    return cases;
}

class ScanTable : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ScanTable, RunsAndState)
{
    const ScanCase& c = GetParam();
    ScanPage page(c.content);
    const auto state = page.scan();
    // Must be an ASSERT: the loop below indexes both lists by the same i, and with fewer runs than
    // expected it would read past the end.
    ASSERT_EQ(state.runs.size(), c.runs.size());
    for (size_t i = 0; i < c.runs.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(state.runs[i].text, c.runs[i].text);
        // Compared within four units in the last place, which absorbs the rounding of sums such as
        // 72 + 6.67 + 2.78 but nothing larger, so expected values must be exact, not rounded to
        // the shown decimals.
        EXPECT_DOUBLE_EQ(state.runs[i].x, c.runs[i].x);
        EXPECT_DOUBLE_EQ(state.runs[i].y, c.runs[i].y);
        EXPECT_DOUBLE_EQ(state.runs[i].w, c.runs[i].w);
        EXPECT_DOUBLE_EQ(state.runs[i].size, c.runs[i].size);
    }
    // Catches errors the runs cannot show, such as an advance missing after the last string. In
    // the unknown-font row it must still be 72, since dropped text does not move the pen.
    if (c.tmE)
        EXPECT_DOUBLE_EQ(state.tm.e, *c.tmE);
    if (c.size)
        EXPECT_DOUBLE_EQ(state.size, *c.size);
    if (c.leading)
        EXPECT_DOUBLE_EQ(state.leading, *c.leading);
    if (c.charSpace)
        EXPECT_DOUBLE_EQ(state.charSpace, *c.charSpace);
}

// ValuesIn copies the rows at registration; the names stay valid because they point at string
// literals.
INSTANTIATE_TEST_SUITE_P(ContentStreams, ScanTable, ::testing::ValuesIn(scanCases()),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores here, and the results must be
        // unique: two row names that differ in punctuation alone would collide. "Tz scales a TJ
        // gap too" becomes "Tz_scales_a_TJ_gap_too".
        std::string name;
        // The cast in the body matters for bytes above 127, which may be negative as char and are
        // undefined input for isalnum.
        for (char c : std::string(info.param.name))
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

TEST(ChartTextScan, FontsComeFromResourcesInheritedFromThePageTree)
{
    ChartPdfForge forge;
    auto page = forge.addPage(pdfText("Inherited", 72, 700), {{"F1", forge.helvetica(true)}}, 612, 792, true);
    const auto state = ChartTextScan::scan(page);
    // If F1 were not found, the text would be dropped as in the unknown-font rows and the count
    // would be 0, so the count is the real check.
    ASSERT_EQ(state.runs.size(), 1u);
    EXPECT_EQ(state.runs[0].text, "Inherited");
}

TEST(ChartTextScan, AStreamThatBreaksOffKeepsTheRunsBeforeIt)
{
    ChartPdfForge forge;
    // The last string has no closing parenthesis. The -300 between the two pieces before it is a
    // 3-unit gap, wide enough to join them with a space.
    auto page = forge.addTextPage("BT /F1 10 Tf 1 0 0 1 72 700 Tm (Kept) Tj 0 -12 Td [(Also) -300 (kept)] TJ "
                                  "0 -12 Td (Broken");
    const auto state = ChartTextScan::scan(page);
    // At least two, not exactly two: whether the cut-off string yields a run of its own is left
    // open.
    ASSERT_GE(state.runs.size(), 2u);
    EXPECT_EQ(state.runs[0].text, "Kept");
    EXPECT_EQ(state.runs[1].text, "Also kept");
}

TEST(ChartTextScan, ContentPastTheLimitIsNotReadButWhatCameBeforeStays)
{
    ChartPdfForge forge;
    // Shown text, then far more white space than a page may decode: the run before the limit
    // stays, the one after it is never reached.
    std::string content = pdfText("Early", 72, 700);
    // The padding alone is longer than the limit, so "Late" lies beyond it however long the first
    // text is. White space shows nothing, which leaves the run count to tell the two sides apart.
    content.append(ChartTextScan::maxPageContentBytes + 1024, ' ');
    content += pdfText("Late", 72, 600);
    // The page starts empty only to get its fonts; compressContent then gives it the real content.
    auto page = forge.addTextPage("");
    ChartPdfForge::compressContent(page, content);
    const auto state = ChartTextScan::scan(page);
    ASSERT_EQ(state.runs.size(), 1u);
    EXPECT_EQ(state.runs[0].text, "Early");
}

TEST(ChartTextScan, AToUnicodeMapPastItsLimitLeavesTheFontWithoutMap)
{
    ChartPdfForge forge;
    // The range is complete and valid, and the % turns the filler after it into a comment, so size
    // is the sole reason to refuse the map. Reading just its first part would leave 95 codes, 0x20
    // to 0x7E, and fail the check for an empty map. Page content past its limit is treated
    // differently: there the part already read is kept.
    std::string cmap = "beginbfrange\n<20> <7E> <0020>\nendbfrange\n%";
    cmap.append(ChartTextScan::maxToUnicodeBytes, 'x');
    auto page = forge.addPage(pdfText("Gone", 72, 700), {{"F1", forge.fontWithCMap(cmap, false)}});
    const auto fonts = ChartTextScan::fonts(page);
    // Checked first because at() throws on a missing key. Keys keep the slash of the PDF name.
    ASSERT_EQ(fonts.count("/F1"), 1u);
    EXPECT_TRUE(fonts.at("/F1").toUnicode.empty());
    // The text still comes through the font's own (standard) encoding.
    const auto runs = ChartTextScan::scan(page).runs;
    ASSERT_EQ(runs.size(), 1u);
    // Both the refused map and the font's encoding read these bytes as "Gone", so this shows only
    // that text survives; the empty toUnicode above is what proves the map was refused.
    EXPECT_EQ(runs[0].text, "Gone");
}

TEST(ChartTextScan, RecordingKeepsControlMappedCodesInTheTextAndRecordsThem)
{
    ChartPdfForge forge;
    const std::string cmap = "beginbfchar\n<0001> <0001>\n<0041> <0041>\nendbfchar\n";
    // Three two-byte codes: 1 maps to a control character, 0x41 to A, and 9 has no entry.
    auto page = forge.addPage("BT /F1 10 Tf 1 0 0 1 72 700 Tm <000100410009> Tj ET",
        {{"F1", forge.fontWithCMap(cmap, true)}});
    const auto state = ChartTextScan::scan(page, true);
    ASSERT_EQ(state.runs.size(), 1u);
    // Code 9 adds nothing to the text, while code 1 stays in it as U+0001, so a code can be both
    // shown and recorded.
    EXPECT_EQ(state.runs[0].text, QString(QChar(1)) + "A");
    ASSERT_EQ(state.unmapped.size(), 2u); // the control character and the unmapped 9
    EXPECT_EQ(state.unmapped[0].code, 1u);
    EXPECT_EQ(state.unmapped[1].code, 9u);
    // The place is where the string starts, although two codes come before this one.
    EXPECT_DOUBLE_EQ(state.unmapped[1].x, 72);
    EXPECT_DOUBLE_EQ(state.unmapped[1].y, 700);
    EXPECT_DOUBLE_EQ(state.unmapped[1].size, 10);
    // The same page without recording: the list must stay empty, so callers have to ask for it.
    EXPECT_TRUE(ChartTextScan::scan(page, false).unmapped.empty());
}

struct CMapCase {
    const char* name;
    std::string cmap;
    // Entries that must be present with this text. Extra entries go unnoticed here; the count is
    // what rules them out.
    std::vector<std::pair<uint32_t, QString>> has;
    std::optional<size_t> count;
};

TEST(ChartTextScan, ToUnicodeMaps)
{
    // Limits worth tracing: <0000> to <1387> is 0 to 4999, so 5,000 codes, and one more makes the
    // whole range skipped, not cut. Going past 0xFFFF only cuts: <FFFE> to <10002> keeps two
    // codes. Leading zeros are not significant digits, so <000000041> is read as 0x41 while
    // <0123456789> has nine and is dropped. A bfchar destination is a string of UTF-16 units, but
    // a range destination is a number whose low 16 bits are used, so <00660069> gives "fi" in one
    // and "i" in the other.
    const std::vector<CMapCase> cases = {
        {"a range maps successive codes", "beginbfrange <20> <22> <0041> endbfrange",
            {{0x20, "A"}, {0x21, "B"}, {0x22, "C"}}, 3},
        {"a range of 5,000 codes is read", "beginbfrange <0000> <1387> <0041> endbfrange", {{0x1387, QString(QChar(0x0041 + 0x1387))}},
            5000},
        {"a range of 5,001 codes is skipped", "beginbfrange <0000> <1388> <0041> endbfrange", {}, 0},
        {"a range with high below low is skipped", "beginbfrange <22> <20> <0041> endbfrange", {}, 0},
        {"the array form maps as many codes as it lists, never read again as a range",
            "beginbfrange <03> <04> [<0061> <0062> <0063>] endbfrange", {{3, "a"}, {4, "b"}, {5, "c"}}, 3},
        {"a bfchar destination of two units gives both", "beginbfchar <01> <00660069> endbfchar", {{1, "fi"}}, 1},
        {"the same digits as a range destination give the low unit", "beginbfrange <01> <01> <00660069> endbfrange",
            {{1, "i"}}, 1},
        {"a surrogate pair is one character", "beginbfchar <01> <D835DC00> endbfchar",
            {{1, QString::fromUcs4(U"\U0001D400")}}, 1},
        {"upper-case markers are no markers", "BEGINBFCHAR <01> <0041> ENDBFCHAR", {}, 0},
        {"an unterminated block is ignored", "beginbfchar <01> <0041> endbfchar beginbfchar <02> <0042>", {{1, "A"}}, 1},
        {"a range entry overrides a bfchar entry written after it",
            "beginbfrange <01> <01> <0042> endbfrange beginbfchar <01> <0041> endbfchar", {{1, "B"}}, 1},
        {"a code of more than eight significant digits is skipped", "beginbfchar <0123456789> <0041> <000000041> <0042> endbfchar",
            {{0x41, "B"}}, 1},
        {"a range running past 32 bits stops there", "beginbfrange <00> <03> <FFFFFFFE> endbfrange",
            {{0, QString(QChar(0xFFFE))}, {1, QString(QChar(0xFFFF))}}, 2},
        {"a code above two bytes is never shown and not kept", "beginbfchar <10000> <0041> <FFFF> <0042> endbfchar",
            {{0xFFFF, "B"}}, 1},
        {"a range is kept up to the last two-byte code", "beginbfrange <FFFE> <10002> <0041> endbfrange",
            {{0xFFFE, "A"}, {0xFFFF, "B"}}, 2},
        {"an array is kept up to the last two-byte code", "beginbfrange <FFFF> <10000> [<0061> <0062>] endbfrange",
            {{0xFFFF, "a"}}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto map = ChartTextScan::parseToUnicode(c.cmap);
        for (const auto& [code, text] : c.has) {
            // Guards the at() below, which throws for a missing code. A failure here ends the
            // whole test, so the cases after it are not run.
            ASSERT_EQ(map.count(code), 1u) << code;
            EXPECT_EQ(map.at(code), text);
        }
        if (c.count)
            EXPECT_EQ(map.size(), *c.count);
    }
}

// A map of a megabyte whose ranges run above two bytes and repeat (one of 190 M codes took 6 GB
// and minutes): what a font can show is kept, and the reading stops after a bounded number of
// entries with what it has.
TEST(ChartTextScan, AHostileToUnicodeMapStaysSmallAndQuick)
{
    std::string cmap = "beginbfrange\n";
    char line[64];
    // Fills the first half with adjoining ranges of 5,000 codes, the largest size still read, so
    // none is refused for its length. The ranges soon leave the two-byte codes, and what follows
    // must cost little and add nothing.
    for (uint32_t low = 0; cmap.size() < ChartTextScan::maxToUnicodeBytes / 2; low += 5000) {
        std::snprintf(line, sizeof line, "<%08X> <%08X> <0041>\n", low, low + 4999);
        cmap += line;
    }
    // Fills the rest with one range written over and over, which costs entries without making the
    // map grow. The 32 bytes held back leave room for one more 21-byte line and the closing
    // marker, so the text stays under the size limit.
    while (cmap.size() < ChartTextScan::maxToUnicodeBytes - 32)
        cmap += "<0000> <1387> <0061>\n";
    cmap += "endbfrange\n";

    QElapsedTimer timer;
    timer.start();
    const auto map = ChartTextScan::parseToUnicode(cmap);
    // A wide bound, meant to tell seconds from minutes on slow machines rather than to measure
    // speed.
    EXPECT_LT(timer.elapsed(), 10000);
    EXPECT_EQ(map.size(), size_t(ChartTextScan::maxToUnicodeCode) + 1);
    // The repeated range comes later and covers 0 to 4999, so it replaces the "A" the first range
    // gave code 0. Code 5000 is just outside it and keeps the "A" that opens the second range.
    EXPECT_EQ(map.at(0), "a");
    EXPECT_EQ(map.at(5000), "A");
    // 13 ranges cover 0 to 64999, so 65535 is entry 535 of the fourteenth, and 0x41 + 535 is
    // U+0258.
    EXPECT_EQ(map.at(0xFFFF), QString(QChar(0x41 + 0xFFFF - 13 * 5000)));
}

TEST(ChartTextScan, PopPDFNumbersFillsFromTheEndAndReadsFailuresAsZero)
{
    PdfOperandStack stack;
    stack.push(QPDFObjectHandle::newInteger(1));
    stack.push(QPDFObjectHandle::newName("/X"));
    stack.push(QPDFObjectHandle::newReal(2.5));
    // Pops 2.5 into the last slot, then the name, which reads as 0, then 1, and has nothing left
    // for the first slot. This order is why "5 Td" in the table above moves by x 0 and y 5.
    const auto values = popPDFNumbers(stack, 4);
    EXPECT_EQ(values, (std::vector<double>{0, 1, 0, 2.5}));
}

} // namespace
