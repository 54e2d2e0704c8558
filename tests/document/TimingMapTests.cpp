// Bar map and tempo map: the lookups across meter and tempo changes, and the list conversions
// between beats and seconds.
#include "document/BarMap.h"
#include "document/TempoMap.h"

#include "support/ReaderFixtures.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

using Events = std::vector<std::pair<double, TimeSignature>>;
const TimeSignature fourFour { 4, 4 };
const TimeSignature threeFour { 3, 4 };
const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

TEST(BarMapTest, EmptyMapIsFourFourFromBeatZero)
{
    BarMap map;
    ASSERT_EQ(map.segments.size(), 1u);
    EXPECT_EQ(map.segments[0], (BarMap::Segment { 0, 1, fourFour }));
    EXPECT_EQ(map, BarMap::fromMeterLabels({ { 8, QStringLiteral("nonsense") } }));
    EXPECT_EQ(map.position(0), (BarMap::Position { 1, 0, true }));
    EXPECT_EQ(map.beatAtBar(1), 0);
    EXPECT_EQ(map.beatAtBar(3), 8);
    EXPECT_EQ(map.beatAtBar(0), -4);
    EXPECT_FALSE(map.signatureAt(-1).has_value());
    EXPECT_EQ(map.previousBarLength(2), 0); // bar 1
    EXPECT_EQ(map.position(-1), (BarMap::Position { 0, -1, false }));
    EXPECT_EQ(map.position(-4), (BarMap::Position { 0, 0, true }));
}

struct PositionCase {
    const char* label;
    Events events;
    double beat;
    BarMap::Position expected;
};

TEST(BarMapTest, PositionsAcrossMeterChanges)
{
    const Events tenThreeFour { { 0, fourFour }, { 10, threeFour } };
    const std::vector<PositionCase> cases {
        { "4/4 beat 5", {}, 5, { 2, 1, false } },
        { "4/4 beat 7", {}, 7, { 2, -1, false } },
        { "4/4 just before a bar line", {}, 7.99, { 2, -0.01, true } },
        { "4/4 on bar 3", {}, 8, { 3, 0, true } },
        { "before a 3/4 change at 10", tenThreeFour, 9, { 3, 1, false } },
        { "a hair before the change reads the new segment", tenThreeFour, 10 - 0.0000005, { 3, -0.0000005, true } },
        { "in the 3/4 segment, nearer the next bar line", tenThreeFour, 14.5, { 5, -1.5, false } },
    };
    for (const auto& c : cases) {
        BarMap map(c.events);
        BarMap::Position p = map.position(c.beat);
        EXPECT_EQ(p.bar, c.expected.bar) << c.label;
        EXPECT_NEAR(p.offset, c.expected.offset, 1e-9) << c.label;
        EXPECT_EQ(p.isOnBar, c.expected.isOnBar) << c.label;
    }
}

TEST(BarMapTest, ChangesOffTheBarLineRoundToTheNearestBar)
{
    BarMap ten({ { 0, fourFour }, { 10, threeFour } });
    EXPECT_EQ(ten.segments[1].startBar, 4); // 10 / 4 = 2.5 rounds away from zero
    EXPECT_EQ(ten.beatAtBar(4), 10);
    EXPECT_EQ(ten.beatAtBar(3), 8);
    EXPECT_EQ(ten.beatAtBar(5), 13);
    EXPECT_EQ(ten.signatureAt(12), threeFour);

    BarMap nine({ { 0, fourFour }, { 9, threeFour } });
    EXPECT_EQ(nine.segments[1].startBar, 3); // 2.25 rounds to 2
    EXPECT_EQ(nine.beatAtBar(3), 9);
    EXPECT_EQ(nine.beatAtBar(2), 4);
    EXPECT_EQ(nine.barsBetween(0, 9), 2);
    EXPECT_EQ(nine.barsBetween(9, 0), 0);
}

TEST(BarMapTest, OrderOfEventsAndTies)
{
    // Out of order: sorted first, and the first in beat order is bar 1 whatever its beat.
    BarMap sorted({ { 8, threeFour }, { 2, fourFour } });
    EXPECT_EQ(sorted.segments[0], (BarMap::Segment { 2, 1, fourFour }));
    EXPECT_EQ(sorted.segments[1], (BarMap::Segment { 8, 3, threeFour }));

    // Two events at one beat: same start bar, the later given one decides lookups.
    BarMap tie({ { 0, fourFour }, { 0, threeFour } });
    ASSERT_EQ(tie.segments.size(), 2u);
    EXPECT_EQ(tie.segments[0].startBar, tie.segments[1].startBar);
    EXPECT_EQ(tie.signatureAt(1), threeFour);
    EXPECT_EQ(tie.position(3).bar, 2);
}

TEST(BarMapTest, SegmentsWithoutBarGrid)
{
    // A zero numerator: the next segment keeps the start bar, every beat in it is on bar.
    BarMap zero({ { 0, TimeSignature { 0, 4 } }, { 8, fourFour } });
    EXPECT_EQ(zero.segments[1].startBar, 1);
    EXPECT_EQ(zero.position(5), (BarMap::Position { 1, 0, true }));

    // A zero denominator makes an infinite bar length: treated as no grid, never NaN.
    BarMap infinite({ { 0, TimeSignature { 4, 0 } }, { 8, fourFour } });
    EXPECT_EQ(infinite.segments[1].startBar, 1);
    EXPECT_EQ(infinite.position(5), (BarMap::Position { 1, 0, true }));
    EXPECT_EQ(infinite.beatAtBar(1), 8); // the later of two segments numbered bar 1
    EXPECT_EQ(infinite.beatAtBar(3), 16);
    EXPECT_EQ(infinite.position(9), (BarMap::Position { 1, 1, false }));

    // A negative bar length has no grid for positions, but bar starts still extrapolate.
    BarMap negative({ { 4, TimeSignature { -2, 4 } } });
    EXPECT_EQ(negative.position(7), (BarMap::Position { 1, 0, true }));
    EXPECT_EQ(negative.beatAtBar(3), 0); // 4 + 2 * -2
    EXPECT_EQ(negative.beatAtBar(0), 6);
}

TEST(BarMapTest, ExtremeAndNonFiniteInput)
{
    // Non-finite event beats are left out; lookups of absurd beats saturate instead of wrapping.
    BarMap map({ { nan, threeFour }, { inf, threeFour }, { 0, fourFour } });
    ASSERT_EQ(map.segments.size(), 1u);
    EXPECT_EQ(map.position(1e300).bar, std::numeric_limits<int64_t>::max());
    EXPECT_EQ(map.position(-1e300).bar, std::numeric_limits<int64_t>::min() + 1); // bar 1 + the lowest count
    BarMap far({ { 0, fourFour }, { 1e300, threeFour } });
    EXPECT_EQ(far.segments[1].startBar, std::numeric_limits<int64_t>::max());
}

TEST(BarMapTest, SnappingAndPreviousBar)
{
    BarMap map({ { 0, fourFour }, { 8, threeFour } });
    EXPECT_EQ(map.snappedToBar(7.99), 8);
    EXPECT_EQ(map.snappedToBar(7.5), 7.5);
    EXPECT_EQ(map.previousBarLength(9), 4); // in bar 3, the first 3/4 bar: bar 2 is 4/4
    EXPECT_EQ(map.previousBarLength(11), 3);
}

TEST(BarMapTest, ReadsTheSetFileAndFallsBackToTheDefault)
{
    QTemporaryDir dir;
    const QString set = readerfixtures::writeSet(dir.path(), QStringLiteral("Song.als"), QStringLiteral("song-set"));
    BarMap map = BarMap::read(set);
    ASSERT_EQ(map.segments.size(), 2u);
    EXPECT_EQ(map.segments[1], (BarMap::Segment { 64, 17, threeFour }));

    testsupport::writeBytes(dir.filePath(QStringLiteral("plain.als")), "<Ableton/>");
    EXPECT_EQ(BarMap::read(dir.filePath(QStringLiteral("plain.als"))), BarMap());
    EXPECT_EQ(BarMap::read(dir.filePath(QStringLiteral("missing.als"))), BarMap());
}

TEST(TempoMapTest, SecondsAndTempoAcrossAChange)
{
    TempoMap map({ { 0, 120 }, { 8, 60 } });
    const std::vector<std::pair<double, double>> seconds { { 4, 2 }, { 8, 4 }, { 10, 6 }, { -2, -1 } };
    for (auto [beat, expected] : seconds)
        EXPECT_DOUBLE_EQ(map.secondsAtBeat(beat), expected) << beat;
    EXPECT_EQ(map.bpmAt(7.99), 120);
    EXPECT_EQ(map.bpmAt(8), 60);
    EXPECT_EQ(map.bpmAt(7.9999995), 60);
    EXPECT_EQ(map.secondsBetween(4, 10), 4);

    // Out of order points answer the same; at one beat the later given point wins.
    EXPECT_EQ(TempoMap({ { 8, 60 }, { 0, 120 } }), map);
    TempoMap tie({ { 0, 120 }, { 0, 90 } });
    EXPECT_EQ(tie.bpmAt(1), 90);
}

TEST(TempoMapTest, InvalidTemposAndFallback)
{
    EXPECT_EQ(TempoMap({ { 0, 0 }, { 4, -10 }, { 8, nan } }, 100).points, (std::vector<TempoMap::Point> { { 0, 100 } }));
    EXPECT_EQ(TempoMap({ { 0, 0 } }, 0.5).points, (std::vector<TempoMap::Point> { { 0, 1 } }));
    EXPECT_EQ(TempoMap({}, nan).points, (std::vector<TempoMap::Point> { { 0, 1 } }));
    EXPECT_EQ(TempoMap::constant(0).points, (std::vector<TempoMap::Point> { { 0, 1 } }));

    TempoMap late({ { 4, 120 } });
    EXPECT_EQ(late.secondsAtBeat(2), 0);
    EXPECT_EQ(late.secondsAtBeat(6), 1);
    EXPECT_EQ(late.secondsAtBeat(-2), -1);
}

TEST(TempoMapTest, ReadsTheMasterTempo)
{
    QTemporaryDir dir;
    const QString set = readerfixtures::writeSet(dir.path(), QStringLiteral("Song.als"), QStringLiteral("song-set"));
    EXPECT_EQ(TempoMap::read(set).points, (std::vector<TempoMap::Point> { { 0, 120 }, { 32, 140 } }));
    EXPECT_EQ(TempoMap::read(dir.filePath(QStringLiteral("missing.als")), 95).points, (std::vector<TempoMap::Point> { { 0, 95 } }));
}

TEST(TempoListTest, SecondsAtBeat)
{
    using TemplateSongBuilder::secondsAtBeat;
    const std::vector<std::pair<double, double>> late { { 4, 120 } };
    EXPECT_EQ(secondsAtBeat(late, 2), 1); // measured from beat 0 up to the first point
    EXPECT_EQ(secondsAtBeat(late, 6), 1);
    EXPECT_EQ(secondsAtBeat(late, -2), 0);
    EXPECT_EQ(secondsAtBeat({}, 4), 2);
    EXPECT_EQ(secondsAtBeat({}, nan), 0);
    // Unsorted input is sorted on a copy; tempos below 1 count as 1.
    const std::vector<std::pair<double, double>> shuffled { { 8, 60 }, { 0, 120 } };
    EXPECT_EQ(secondsAtBeat(shuffled, 10), 6);
    EXPECT_EQ(shuffled.front().first, 8);
    EXPECT_EQ(secondsAtBeat({ { 0, 0.5 } }, 1), 60);
}

TEST(TempoListTest, BeatAtSeconds)
{
    using TemplateSongBuilder::beatAtSeconds;
    const std::vector<std::pair<double, double>> points { { 0, 120 }, { 8, 60 } };
    EXPECT_EQ(beatAtSeconds(points, 5), 9);
    EXPECT_EQ(beatAtSeconds(points, 2), 4);
    EXPECT_EQ(beatAtSeconds(points, -1), -2);
    EXPECT_EQ(beatAtSeconds({}, 12), 0);
    EXPECT_EQ(beatAtSeconds({ { 4, 120 } }, 1), 6); // times measured from the first point
}

} // namespace
