// Sharps and flats drawn as paths, judged on pages built in memory.
#include "chart/ChartAccidentalGlyphs.h"
#include "support/ChartPdfForge.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using ChartAccidentalGlyphs::Kind;

// Pages are forged from short content streams and searched for accidentals, each case expecting
// one mark with its kind, lower-left corner and height, or no mark. The verdict compares how much
// of the height the points near the left and right edges span, which the last test checks directly
// on bare points.
struct PathCase {
    const char* name;
    std::string content;
    std::optional<ChartAccidentalGlyphs::Mark> mark; // the one mark expected, or none at all
};

TEST(ChartAccidentalGlyphs, PathsOnAPage)
{
    // Some cases worked out: in the neither case the left points span 10 of 10 and the right ones
    // 7.6 of 10, too short for a sharp and too tall for a flat. The mirrored flat maps x to 210 -
    // x, so its right edge at 105 becomes the left edge, again 105. In the overflowing case two
    // scales of 1e200 multiply to 1e400, more than a double can hold.
    const std::vector<PathCase> cases = {
        {"two full-height side strokes are a sharp at the lower-left corner", pdfSharpPath(100, 200),
            ChartAccidentalGlyphs::Mark{Kind::sharp, 100, 200, 9}},
        {"a stem and a lower bowl are a flat", pdfFlatPath(100, 200), ChartAccidentalGlyphs::Mark{Kind::flat, 100, 200, 10}},
        {"a flat mirrored, stem on the right", "q -1 0 0 1 210 0 cm " + pdfFlatPath(100, 200) + "Q",
            ChartAccidentalGlyphs::Mark{Kind::flat, 105, 200, 10}},
        {"spans 1.0 and 0.76 are neither", "100 200 m 100 210 l 105 207.6 l 105 200 l f", std::nullopt},
        {"an 8 by 8 square is none", "100 200 m 100 208 l 108 208 l 108 200 l f", std::nullopt},
        {"a shape 12 high is none", "100 200 m 100 212 l 105 212 l 105 200 l f", std::nullopt},
        {"a shape 0.5 wide is none", "100 200 m 100 210 l 100.5 210 l 100.5 200 l f", std::nullopt},
        {"fewer than three points are none", "100 200 m 100 210 l S", std::nullopt},
        {"a rectangle alone is two points, none", "100 200 6 9 re f", std::nullopt},
        {"a 4 by 5 path under a scale of 2 is judged 8 by 10",
            "2 0 0 2 0 0 cm 50 100 m 50 105 l 50.5 105 l 50.5 102 l 54 102 l 54 100 l f",
            ChartAccidentalGlyphs::Mark{Kind::flat, 100, 200, 10}},
        {"n discards the path", "100 200 m 100 210 l 101 210 l 101 204 l n 105 204 l 105 200 l f", std::nullopt},
        {"Q without q changes nothing", "1 0 0 1 10 0 cm Q " + pdfSharpPath(100, 200),
            ChartAccidentalGlyphs::Mark{Kind::sharp, 110, 200, 9}},
        {"a stream that breaks off keeps the marks before it", pdfSharpPath(100, 200) + "50 50 m 50 60 l (broken",
            ChartAccidentalGlyphs::Mark{Kind::sharp, 100, 200, 9}},
        {"a shape at an overflowing place is dropped",
            "1" + std::string(200, '0') + ".0 0 0 1" + std::string(200, '0') + ".0 0 0 cm 1" + std::string(200, '0')
                + ".0 0 0 1" + std::string(200, '0') + ".0 0 0 cm " + pdfSharpPath(1, 1),
            std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChartPdfForge forge;
        auto page = forge.addPage(c.content, {});
        const auto marks = ChartAccidentalGlyphs::find(page);
        if (!c.mark) {
            EXPECT_TRUE(marks.empty());
            // There is no first mark to compare in these cases.
            continue;
        }
        // Must be an ASSERT: the lines below read marks[0], which an empty result does not have.
        ASSERT_EQ(marks.size(), 1u);
        EXPECT_EQ(marks[0].kind, c.mark->kind);
        EXPECT_NEAR(marks[0].x, c.mark->x, 1e-9);
        EXPECT_NEAR(marks[0].y, c.mark->y, 1e-9);
        EXPECT_NEAR(marks[0].size, c.mark->size, 1e-9);
    }
}

TEST(ChartAccidentalGlyphs, ClassifyOnlyCountsTheOuterBands)
{
    // Points in the middle band count for neither side: without a right-hand point there is no
    // verdict at all.
    const std::vector<ChartAccidentalGlyphs::Point> middleOnly = {{0, 0}, {0, 10}, {2.5, 0}, {2.5, 10}};
    EXPECT_EQ(ChartAccidentalGlyphs::classify(middleOnly, 0, 0, 5, 10), std::nullopt);
    // The left points span 10 of 10 and the right ones 4 of 10: a tall stem beside a low bowl.
    const std::vector<ChartAccidentalGlyphs::Point> flat = {{0, 0}, {0, 10}, {5, 0}, {5, 4}};
    EXPECT_EQ(ChartAccidentalGlyphs::classify(flat, 0, 0, 5, 10), Kind::flat);
}

} // namespace
