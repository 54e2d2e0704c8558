// What a printer adds around a chart, taken off its pages: running headers, also when the first
// page has none, and chord diagrams whose finger dots are font glyphs.
#include "chart/ChartPDFImport.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace {

// One fragment per text, a line apart from the top of the page down.
PageFragments page(const std::vector<std::vector<std::pair<QString, double>>>& lines, double top = 740, double gap = 14)
{
    PageFragments out;
    double y = top;
    for (const auto& line : lines) {
        for (const auto& [text, x] : line)
            out.push_back({text, x, 7.0 * double(text.size()), y});
        y -= gap;
    }
    return out;
}

QString firstLine(const PageFragments& frags)
{
    const auto lines = ChartPDFImport::groupLines(frags, 2);
    if (lines.empty())
        return {};
    QStringList texts;
    for (const Frag& f : lines.front())
        texts << f.text;
    return texts.join(QLatin1Char(' '));
}

struct HeaderCase {
    const char* name;
    std::vector<std::vector<std::vector<std::pair<QString, double>>>> pages;
    std::vector<QString> firstLines; // of each page once tidied
};

TEST(ChartPDFPages, RunningHeadersGoAlsoWhenTheFirstPageHasNone)
{
    const std::vector<std::pair<QString, double>> header = {{"Hymns for the Harbor", 54}, {"Amazing Grace", 460}};
    const std::vector<std::pair<QString, double>> title = {{"Amazing Grace", 54}};
    const std::vector<std::pair<QString, double>> verse1 = {{"Amazing grace, how sweet the sound", 54}};
    const std::vector<std::pair<QString, double>> verse2 = {{"Through many dangers", 54}};
    const std::vector<std::pair<QString, double>> verse3 = {{"The Lord has promised good", 54}};
    const std::vector<HeaderCase> cases = {
        {"on every page", {{header, title, verse1}, {header, verse2}}, {"Amazing Grace", "Through many dangers"}},
        {"on the second of two pages, naming the song apart", {{title, verse1}, {header, verse2}},
            {"Amazing Grace", "Through many dangers"}},
        {"a lyric opening the second page, even one holding the song's name",
            {{title, verse1}, {{{"Amazing Grace how sweet", 54}}, verse2}}, {"Amazing Grace", "Amazing Grace how sweet"}},
        {"a line far apart on the second page that does not name the song",
            {{title, verse1}, {{{"G", 54}, {"D", 300}}, verse2}}, {"Amazing Grace", "G D"}},
        {"on every later page of three",
            {{title, verse1}, {{{"Hymns for the Harbor", 54}}, verse2}, {{{"Hymns for the Harbor", 54}}, verse3}},
            {"Amazing Grace", "Through many dangers", "The Lord has promised good"}},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<PageFragments> pages;
        QStringList texts;
        for (const auto& lines : c.pages) {
            pages.push_back(page(lines));
            texts << ChartPDFImport::fragmentText(pages.back());
        }
        const auto printed = ChartPDFImport::tidyPrintedPages(texts, pages);
        ASSERT_EQ(printed.pages.size(), c.firstLines.size());
        for (size_t p = 0; p < c.firstLines.size(); ++p) {
            EXPECT_EQ(firstLine(printed.pages[p]), c.firstLines[p]) << "page " << p + 1;
            EXPECT_EQ(printed.texts[qsizetype(p)].split(QLatin1Char('\n')).first().simplified(), c.firstLines[p]) << "page " << p + 1;
        }
    }
}

// A top line of many parts set far apart, on the later page: looked at in one pass.
TEST(ChartPDFPages, AHeaderOfManyPartsIsReadInOnePass)
{
    using Line = std::vector<std::pair<QString, double>>;
    PageFragments first = page({Line{{"Amazing Grace", 54}}, Line{{"Through many dangers", 54}}});
    PageFragments second = page({Line{}, Line{{"The Lord has promised good", 54}}});
    for (int i = 0; i < 50000; ++i)
        second.push_back({QStringLiteral("x"), 100.0 * i, 7, 740});
    QElapsedTimer timer;
    timer.start();
    const auto printed = ChartPDFImport::tidyPrintedPages({QStringLiteral("Amazing Grace"), QString()}, {first, second});
    EXPECT_LT(timer.elapsed(), 10000);
    EXPECT_EQ(printed.pages.size(), 2u);
}

// TeX draws a diagram's finger dots with a circle font whose glyphs read as letters ("s"): the
// dots under a row of diagram names go with the names and their string marks.
TEST(ChartPDFPages, FingerDotsGoWithTheirDiagrams)
{
    using Line = std::vector<std::pair<QString, double>>;
    const PageFragments frags = page({
        Line{{"Harbor Bell", 54}},
        Line{{"D", 70}, {"G", 132}, {"A", 194}, {"Bm", 250}},
        Line{{"x x o", 52}, {"o o o", 130}, {"x o", 176}},
        Line{{"s", 78}, {"s", 94}, {"s s s", 194}},
        Line{{"s", 86}, {"s", 116}},
        Line{{"Verse 1", 54}},
        Line{{"D", 54}, {"G", 134}},
        Line{{"Ring the harbor bell at dawn", 54}},
    });
    const auto printed = ChartPDFImport::tidyPrintedPages({ChartPDFImport::fragmentText(frags)}, {frags});
    QStringList lines;
    for (const auto& line : ChartPDFImport::groupLines(printed.pages.front(), 2)) {
        QStringList texts;
        for (const Frag& f : line)
            texts << f.text;
        lines << texts.join(QLatin1Char(' '));
    }
    EXPECT_EQ(lines, QStringList({"Harbor Bell", "Verse 1", "D G", "Ring the harbor bell at dawn"}));
    QStringList textLines;
    for (const QString& line : printed.texts.front().split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        textLines << line.simplified();
    EXPECT_EQ(textLines, lines);
}

} // namespace
