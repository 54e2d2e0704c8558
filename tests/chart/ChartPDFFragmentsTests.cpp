// Runs and drawn accidentals into fragments, the text engine's lines as the fallback, columns
// and lines of fragments.
#include "chart/ChartPDFImport.h"
#include "qtpdf/QtPdfTextSource.h"
#include "support/ChartPdfForge.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>

namespace {

using ChartAccidentalGlyphs::Kind;
using ChartAccidentalGlyphs::Mark;
using ChartTextScan::Run;

Run run(const QString& text, double x, double y, double size, std::optional<double> w = std::nullopt)
{
    return Run{text, x, y, w.value_or(text.size() * size * 0.5), size};
}

QStringList texts(const PageFragments& frags)
{
    QStringList out;
    for (const Frag& f : frags)
        out << f.text;
    return out;
}

TEST(ChartPDFFragments, AccidentalsJoinTheChordTheyBelongTo)
{
    // A flat drawn 7 points right of a 12-point B: a "b" run on the B's line and size.
    const auto placed = ChartPDFImport::placeAccidentals({run("B", 100, 500, 12)}, {Mark{Kind::flat, 107, 500.5, 8}});
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_EQ(placed[1].text, "b");
    EXPECT_DOUBLE_EQ(placed[1].y, 500);
    EXPECT_DOUBLE_EQ(placed[1].size, 12);
    EXPECT_DOUBLE_EQ(placed[1].w, 4);
    EXPECT_EQ(texts(ChartPDFImport::fragmentsFromRuns(placed)), QStringList{"Bb"});

    // Far from any text the mark keeps its own y and gets twice its height as size.
    const auto lone = ChartPDFImport::placeAccidentals({run("B", 100, 500, 12)}, {Mark{Kind::sharp, 300, 100, 8}});
    ASSERT_EQ(lone.size(), 2u);
    EXPECT_EQ(lone[1].text, "#");
    EXPECT_DOUBLE_EQ(lone[1].y, 100);
    EXPECT_DOUBLE_EQ(lone[1].size, 16);

    // The nearest candidate by offset plus three times the height difference wins; marks only
    // compare with scanned runs.
    const auto nearest = ChartPDFImport::placeAccidentals({run("A", 100, 520, 10), run("E", 104, 500, 12)},
        {Mark{Kind::sharp, 110, 500, 8}, Mark{Kind::flat, 111, 500, 8}});
    ASSERT_EQ(nearest.size(), 4u);
    EXPECT_DOUBLE_EQ(nearest[2].y, 500);
    EXPECT_DOUBLE_EQ(nearest[3].size, 12);
}

struct LineCase {
    const char* name;
    std::vector<Run> runs;
    QStringList fragments;
};

TEST(ChartPDFFragments, RunsIntoFragments)
{
    const std::vector<LineCase> cases = {
        {"a small raised 7 after G joins it", {run("G", 100, 500, 12), run("7", 106, 503, 7)}, {"G7"}},
        {"the same 7 on the baseline joins through the break rule", {run("G", 100, 500, 12), run("7", 106, 500, 7)},
            {"G7"}},
        {"a stray raised 1 after C is dropped", {run("C", 100, 500, 12), run("1", 106, 503, 7)}, {"C"}},
        {"a raised 1 after a slash stays", {run("C/", 100, 500, 12), run("1", 112, 503, 7)}, {"C/1"}},
        {"a raised 1 before a small digit stays", {run("C", 100, 500, 12), run("1", 106, 503, 7), run("3", 110, 503, 7)},
            {"C13"}},
        {"full runs 20 points apart are two fragments", {run("C", 100, 500, 12), run("G", 120, 500, 12)}, {"C", "G"}},
        {"full runs 10 points apart are one", {run("Amaz", 100, 500, 12), run("ing", 110, 500, 12)}, {"Amazing"}},
        {"a blank run always separates", {run("C", 100, 500, 12), run(" ", 103, 500, 12), run("G", 106, 500, 12)},
            {"C", "G"}},
        {"lines come top first, left to right",
            {run("low", 100, 400, 12), run("right", 300, 500, 12), run("left", 100, 500.5, 12)},
            {"left", "right", "low"}},
        {"a run with an infinite place is left out",
            {run("C", 100, 500, 12), run("X", std::numeric_limits<double>::infinity(), 500, 12),
                run("Y", 100, std::numeric_limits<double>::quiet_NaN(), 12)},
            {"C"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(texts(ChartPDFImport::fragmentsFromRuns(c.runs)), c.fragments);
    }
}

TEST(ChartPDFFragments, FragmentGeometry)
{
    const auto frags = ChartPDFImport::fragmentsFromRuns({run("G", 100, 500, 12), run("7", 106, 503, 7)});
    ASSERT_EQ(frags.size(), 1u);
    EXPECT_DOUBLE_EQ(frags[0].x, 100);
    EXPECT_DOUBLE_EQ(frags[0].w, 106 + 3.5 - 100);
    EXPECT_DOUBLE_EQ(frags[0].y, 503); // the median of the line's run heights
}

PageFragments columnPage()
{
    // Two columns of lines: left from x 40 to 240, right from 330 to 530; a title across both.
    PageFragments frags;
    for (int i = 0; i < 12; ++i) {
        frags.push_back({"left line", 40, 200, 700.0 - 14 * i});
        frags.push_back({"right line", 330, 200, 700.0 - 14 * i});
    }
    return frags;
}

TEST(ChartPDFFragments, ColumnsSplitInTheWidestEmptyStrip)
{
    const auto frags = columnPage();
    const auto gutter = ChartPDFImport::columnGutter(frags);
    ASSERT_TRUE(gutter);
    // Buckets from 40 in steps of 6; counts fall to zero from the bucket after x 240 until the
    // bucket holding 330: buckets 34 to 47, so the middle of that strip.
    EXPECT_DOUBLE_EQ(*gutter, 40 + (34 + 0.5 * 14) * 6);
    const auto columns = ChartPDFImport::splitColumns(frags);
    ASSERT_EQ(columns.size(), 2u);
    EXPECT_EQ(columns[0].size(), 12u);
    EXPECT_EQ(columns[1].size(), 12u);

    // 200 points or less are never split.
    const PageFragments narrow = {{"a", 0, 60, 700}, {"b", 140, 60, 700}};
    EXPECT_FALSE(ChartPDFImport::columnGutter(narrow));
    EXPECT_EQ(ChartPDFImport::splitColumns(narrow).size(), 1u);
}

// What keeps a page with an empty strip one column: a line of text running through the strip
// between lines of the right side, or a right side of a line or two (chords set far right).
TEST(ChartPDFFragments, AnEmptyStripAloneMakesNoColumns)
{
    struct Case {
        const char* name;
        PageFragments extra;
        size_t columns;
    };
    const std::vector<Case> cases = {
        {"a title across both columns", {{"A Title Running Across", 40, 490, 730}}, 2},
        {"a footer across both columns", {{"Page 1 of 1, a footer across", 40, 490, 500}}, 2},
        {"a lyric through the strip between right-side lines", {{"a lyric running long", 40, 330, 651}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageFragments frags = columnPage();
        frags.insert(frags.end(), c.extra.begin(), c.extra.end());
        EXPECT_EQ(ChartPDFImport::splitColumns(frags).size(), c.columns);
    }
    // Chords standing far right over two lyric lines: no right column.
    PageFragments chords;
    for (int i = 0; i < 8; ++i)
        chords.push_back({"left line", 40, 200, 700.0 - 14 * i});
    chords.push_back({"G", 500, 8, 700});
    chords.push_back({"D", 500, 8, 672});
    ASSERT_TRUE(ChartPDFImport::columnGutter(chords));
    EXPECT_EQ(ChartPDFImport::splitColumns(chords).size(), 1u);
}

// The bucket counting written out plainly, one counter per bucket, for comparison.
std::optional<double> referenceGutter(const PageFragments& frags)
{
    if (frags.empty())
        return std::nullopt;
    double minX = frags[0].x, maxRight = frags[0].x + frags[0].w;
    for (const Frag& f : frags) {
        minX = std::min(minX, f.x);
        maxRight = std::max(maxRight, f.x + f.w);
    }
    const double span = maxRight - minX;
    if (span <= 200)
        return std::nullopt;
    const int d = int(std::floor(span / 6));
    std::vector<int> counts(size_t(d) + 1, 0);
    for (const Frag& f : frags) {
        const int first = std::max(0, int(std::floor((f.x - minX) / 6)));
        const int last = std::min(d, int(std::floor((f.x + f.w - minX) / 6)));
        for (int j = first; j <= last; ++j)
            ++counts[size_t(j)];
    }
    const int peak = *std::max_element(counts.begin(), counts.end());
    const int allowance = peak < 6 ? 1 : peak / 6;
    int bestStart = 0, bestLength = 0, start = 0, length = 0;
    for (int j = 0; j <= d; ++j) {
        const double left = minX + 6 * j;
        const bool open = left > minX + 0.3 * span && left < minX + 0.7 * span && counts[size_t(j)] <= allowance;
        if (open) {
            if (length == 0)
                start = j;
            ++length;
            if (length > bestLength) {
                bestLength = length;
                bestStart = start;
            }
        } else {
            length = 0;
        }
    }
    if (bestLength < 3)
        return std::nullopt;
    return minX + (bestStart + 0.5 * bestLength) * 6;
}

TEST(ChartPDFFragments, GutterFromEdgesMatchesOneCounterPerBucket)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> xs(0, 560), widths(-5, 160), ys(40, 760);
    std::uniform_int_distribution<int> counts(1, 60), layouts(0, 2);
    int split = 0;
    for (int page = 0; page < 400; ++page) {
        PageFragments frags;
        const int layout = layouts(random);
        for (int i = counts(random); i > 0; --i) {
            double x = xs(random), w = widths(random);
            if (layout == 1) // two columns with a gutter of random width
                x = i % 2 ? std::fmod(x, 220) : 300 + std::fmod(x, 240), w = std::min(w, 80.0);
            if (layout == 2) // whole-number edges: bucket boundaries hit exactly
                x = std::round(x / 6) * 6, w = std::round(w / 6) * 6;
            frags.push_back({"t", x, w, ys(random)});
        }
        const auto expected = referenceGutter(frags);
        const auto actual = ChartPDFImport::columnGutter(frags);
        ASSERT_EQ(actual.has_value(), expected.has_value()) << "page " << page;
        if (expected) {
            EXPECT_DOUBLE_EQ(*actual, *expected) << "page " << page;
            ++split;
        }
    }
    EXPECT_GT(split, 50);
}

TEST(ChartPDFFragments, AFragmentFarOffThePageCostsNothing)
{
    auto frags = columnPage();
    frags.push_back({"far", 1e12, 10, 500});
    const auto start = std::chrono::steady_clock::now();
    ChartPDFImport::splitColumns(frags);
    frags.push_back({"farther", 1e300, 1e300, 500});
    ChartPDFImport::splitColumns(frags);
    frags.push_back({"nowhere", std::numeric_limits<double>::infinity(), 10, 500});
    ChartPDFImport::splitColumns(frags);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST(ChartPDFFragments, GroupLinesComparesWithTheLastLineOnly)
{
    const PageFragments frags = {{"a", 100, 10, 500}, {"b", 50, 10, 493}};
    EXPECT_EQ(ChartPDFImport::groupLines(frags, 12).size(), 1u);
    EXPECT_EQ(ChartPDFImport::groupLines(frags, 6).size(), 2u);

    // The running mean moves the line: 500, 493 -> 496.5, so 486 is 10.5 away and joins.
    const PageFragments drifting = {{"a", 0, 1, 500}, {"b", 0, 1, 493}, {"c", 0, 1, 486}};
    EXPECT_EQ(ChartPDFImport::groupLines(drifting, 12).size(), 1u);
    const PageFragments broken = {{"a", 0, 1, 500}, {"b", 0, 1, std::numeric_limits<double>::quiet_NaN()}};
    EXPECT_EQ(ChartPDFImport::groupLines(broken, 12).size(), 1u);
}

TEST(ChartPDFFragments, PagesFromThePdf)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    // Positioned: runs plus a drawn flat.
    {
        ChartPdfForge forge;
        forge.addTextPage(pdfText("B", 100, 500) + pdfFlatPath(107.5, 500, 0.8) + pdfText("Amazing grace", 100, 480));
        const QString path = dir.filePath("positioned.pdf");
        forge.write(path);
        auto source = QtPdfTextSource::open(path);
        ASSERT_TRUE(source);
        const auto pages = ChartPDFImport::pageFragments(path, *source);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(texts(pages[0]), (QStringList{"Bb", "Amazing grace"}));
    }
    // Text the scanner does not reach (drawn through a form): the text engine gives one fragment per line.
    {
        ChartPdfForge forge;
        forge.addFormPage(pdfText("G", 100, 500) + pdfText("C", 160, 500) + pdfText("Amazing grace", 100, 480));
        forge.addFormPage(pdfText("How sweet", 72, 700));
        const QString path = dir.filePath("plain.pdf");
        forge.write(path);
        auto source = QtPdfTextSource::open(path);
        ASSERT_TRUE(source);
        const auto pages = ChartPDFImport::pageFragments(path, *source);
        ASSERT_EQ(pages.size(), 2u);
        ASSERT_EQ(pages[0].size(), 2u);
        EXPECT_TRUE(pages[0][0].text.contains("G")) << pages[0][0].text.toStdString();
        EXPECT_TRUE(pages[0][0].text.contains("C"));
        EXPECT_EQ(pages[0][1].text, "Amazing grace");
        EXPECT_NEAR(pages[0][0].x, 100, 1);
        EXPECT_NEAR(pages[0][1].y, 478, 4); // y upwards, about the baseline
        EXPECT_GT(pages[0][0].y, pages[0][1].y);
        EXPECT_EQ(texts(pages[1]), QStringList{"How sweet"});
    }
}

} // namespace
