// The developer reports over one generated PDF: drawn accidentals, runs, fragments in reading
// order and the fonts' ToUnicode maps with the codes shown without a visible mapping.
#include "chart/ChartPDFImport.h"
#include "support/ChartPdfForge.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cctype>
#include <functional>

namespace {

// Codes 1 to 5 of a two-byte font: a flat sign, a control character, nothing, the replacement
// character and a sharp sign.
const std::string symbolMap = "4 beginbfchar\n<0001> <266D>\n<0002> <0001>\n<0004> <FFFD>\n<0005> <0023>\nendbfchar\n";

// Page 1: a B with a drawn flat beside it, a lyric, a sharp far from any text, a small line of
// the two-byte font above everything (so it opens its line last) and a string of it that maps to
// nothing at another size. Page 2: one line of text.
QString writeReportPdf(const QString& path)
{
    ChartPdfForge forge;
    const std::string page1 = pdfText("B", 100, 730) + pdfFlatPath(107, 730) + pdfText("Amazing grace", 100, 700)
        + pdfSharpPath(300, 600) + "BT /F2 10 Tf 1 0 0 1 72 760 Tm <00010002000300040005> Tj ET\n"
        + "BT /F2 14 Tf 1 0 0 1 72 480 Tm <0003> Tj ET\n";
    forge.addPage(page1, {{"F1", forge.helvetica(true)}, {"F2", forge.fontWithCMap(symbolMap, true)}});
    forge.addTextPage(pdfText("Page two", 50, 50));
    forge.write(path);
    return path;
}

const QString asciiSymbols = QStringLiteral(" !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~");
const QString symbolLine = QStringLiteral("♭\x01\uFFFD#");

struct ReportCase {
    const char* name;
    std::function<QString(const QString&)> report;
    QString expected;
};

void PrintTo(const ReportCase& c, std::ostream* os) { *os << c.name; }

const std::vector<ReportCase> goldenCases = {
    {"accidental marks", ChartPDFImport::accidentalMarksReport,
        QStringLiteral("PAGE 1: 2 marks  (♯ 1, ♭ 1)\n"
                       "   b  x=107.0 y=730.0 h=10.0\n"
                       "   #  x=300.0 y=600.0 h=9.0\n"
                       "PAGE 2: 0 marks  (♯ 0, ♭ 0)\n")},
    // Content-stream order, the drawn accidentals not among them.
    {"runs of page 1", [](const QString& p) { return ChartPDFImport::runsReport(p, 1); },
        QStringLiteral("  y=730.0 x=100.0 w=8.0 sz=12.0  'B'\n"
                       "  y=700.0 x=100.0 w=80.0 sz=12.0  'Amazing grace'\n"
                       "  y=760.0 x=72.0 w=20.0 sz=10.0  '")
            + symbolLine + QStringLiteral("'\n")},
    {"runs of page 2", [](const QString& p) { return ChartPDFImport::runsReport(p, 2); },
        QStringLiteral("  y=50.0 x=50.0 w=50.0 sz=12.0  'Page two'\n")},
    // The flat joins its letter; the lone sharp keeps its own y; the small top line comes first.
    {"fragments of page 1", [](const QString& p) { return ChartPDFImport::fragmentsReport(p, 1); },
        QStringLiteral("  y=760.0 x=72.0 w=20.0  '") + symbolLine
            + QStringLiteral("'\n"
                             "  y=730.0 x=100.0 w=12.0  'Bb'\n"
                             "  y=700.0 x=100.0 w=80.0  'Amazing grace'\n"
                             "  y=600.0 x=300.0 w=4.5  '#'\n")},
    {"fragments of page 2", [](const QString& p) { return ChartPDFImport::fragmentsReport(p, 2); },
        QStringLiteral("  y=50.0 x=50.0 w=50.0  'Page two'\n")},
    {"pages outside the document", [](const QString& p) {
         return ChartPDFImport::fragmentsReport(p, 0) + ChartPDFImport::fragmentsReport(p, 3)
             + ChartPDFImport::runsReport(p, -1) + ChartPDFImport::runsReport(p, 3);
     },
        QString()},
    {"font map", ChartPDFImport::fontMapReport,
        QStringLiteral("==== PAGE 1 ====\n"
                       "  /F1  95 entries; accidental-targets=#b; symbol-targets=")
            + asciiSymbols
            + QStringLiteral("\n"
                             "  /F2  4 entries; accidental-targets=#♭; symbol-targets=\x01#♭\uFFFD\n"
                             "      CID 0x0002 -> [U+0001]\n"
                             "      CID 0x0004 -> [U+FFFD]\n"
                             "  UNMAPPED CIDs: 3\n"
                             "    CID 0x0002 ×1  sizes=10.0  e.g. (x=72 y=760)\n"
                             "    CID 0x0003 ×2  sizes=10.0,14.0  e.g. (x=72 y=760)\n"
                             "==== PAGE 2 ====\n"
                             "  /F1  95 entries; accidental-targets=#b; symbol-targets=")
            + asciiSymbols + QStringLiteral("\n  UNMAPPED CIDs: 0\n")},
};

class ChartPDFReportsGolden : public ::testing::TestWithParam<ReportCase> {};

TEST_P(ChartPDFReportsGolden, GeneratedPdfGivesTheExpectedReport)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = writeReportPdf(dir.filePath("report.pdf"));
    EXPECT_EQ(GetParam().report(path), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Reports, ChartPDFReportsGolden, ::testing::ValuesIn(goldenCases),
    [](const auto& info) {
        std::string name;
        for (const char* c = info.param.name; *c; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

TEST(ChartPDFReports, FilesQpdfCannotOpen)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString text = dir.filePath("chart.pdf");
    {
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Amazing Grace\nKey: G\n[G]Amazing grace\n");
    }
    const QString locked = dir.filePath("locked.pdf");
    {
        ChartPdfForge forge;
        forge.addTextPage(pdfText("Secret", 72, 700));
        forge.write(locked, "secret");
    }
    const std::vector<std::function<QString(const QString&)>> reports = {
        ChartPDFImport::accidentalMarksReport,
        ChartPDFImport::fontMapReport,
        [](const QString& p) { return ChartPDFImport::fragmentsReport(p, 1); },
        [](const QString& p) { return ChartPDFImport::runsReport(p, 1); },
    };
    for (const QString& path : {text, locked, dir.filePath("missing.pdf")})
        for (const auto& report : reports)
            EXPECT_EQ(report(path), "cannot open") << path.toStdString();
}

TEST(ChartPDFReports, SymbolTargetsAreSingleCharactersNeitherLetterNorNumber)
{
    const ChartTextScan::UnicodeMap map = {{1, "#"}, {2, "#"}, {3, "b"}, {4, "7"}, {5, QStringLiteral("♭")},
        {6, "ab"}, {7, QStringLiteral("e\u0301")}, {8, QStringLiteral("\u0301")}, {9, ""}, {10, QStringLiteral("٣")},
        {11, "+-"}};
    const QStringList expected = {QStringLiteral("#"), QStringLiteral("\u0301"), QStringLiteral("♭")};
    EXPECT_EQ(ChartPDFImport::symbolTargets(map), expected);
}

} // namespace
