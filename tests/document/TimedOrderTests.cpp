// Stable orderings of timed records, trailing-number names and the time order of clips.
#include "document/LaneToolkit.h"
#include "document/TimedOrder.h"

#include "foundation/Text.h"
#include "support/ReaderFixtures.h"

#include <QLocale>
#include <gtest/gtest.h>
#include <limits>

namespace {

using namespace TemplateSongBuilder;

// Every comparison with this value is false, so a sort using plain less-than on such keys would
// break the strict weak ordering that the standard sorts require.
const double notANumber = std::numeric_limits<double>::quiet_NaN();

class TimedOrderTest : public ::testing::Test {
protected:
    // The collation locale is shared state outside the fixture. Fixing it to US English makes name
    // order independent of the machine, and the tear-down clears it so that later tests don't
    // inherit it.
    void SetUp() override { tressom::setCollationLocale(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override { tressom::setCollationLocale(std::nullopt); }
};

TEST_F(TimedOrderTest, EqualKeysKeepTheirGivenOrder)
{
    std::vector<std::pair<double, int64_t>> meter { { 8, 200 }, { 8, 201 }, { 4, 302 } };
    sortPointsByBeat(meter);
    EXPECT_EQ(meter, (std::vector<std::pair<double, int64_t>> { { 4, 302 }, { 8, 200 }, { 8, 201 } }));

    // At beat 2 the text "b" stands before "a" and must stay there: the text is no tie-breaker,
    // only the given order is.
    std::vector<std::pair<double, QString>> cues { { 2, "b" }, { 1, "a" }, { 2, "a" } };
    sortCuesByBeat(cues);
    EXPECT_EQ(cues, (std::vector<std::pair<double, QString>> { { 1, "a" }, { 2, "b" }, { 2, "a" } }));
}

TEST_F(TimedOrderTest, BuilderSortsAreStable)
{
    // The sorts are templates that work on field names, so small local structs are enough to drive
    // them.
    struct Detection {
        QString name;
        float score = 0;
    };
    // Detections go from highest to lowest score. A and C tie at 0.5 and keep their order, and D,
    // whose score is not a number, goes last.
    std::vector<Detection> detections { { "A", 0.5f }, { "B", 0.9f }, { "C", 0.5f }, { "D", std::numeric_limits<float>::quiet_NaN() }, { "E", 0.7f } };
    sortDetections(detections);
    QStringList byScore;
    for (const Detection& d : detections)
        byScore << d.name;
    EXPECT_EQ(byScore, QStringList({ "B", "E", "A", "C", "D" }));

    struct Span {
        double seconds = 0;
        int tag = 0;
    };
    std::vector<Span> spans { { 3, 1 }, { 1, 2 }, { 3, 3 }, { 1, 4 } };
    sortNamedSpans(spans);
    std::vector<int> spanOrder;
    for (const Span& s : spans)
        spanOrder.push_back(s.tag);
    EXPECT_EQ(spanOrder, (std::vector<int> { 2, 4, 1, 3 }));

    struct Beat {
        double beat = 0;
        int tag = 0;
    };
    // All five instantiations have the same function type, which lets one loop run them over the
    // same records. The tags record the input order: beats 0, 0, 2, 2 give 3, 5, 1, 4, and the
    // record without a usable beat, tag 2, ends up last.
    for (auto sort : { &sortTimedCues<Beat>, &sortCustomClips<Beat>, &sortLyricEntries<Beat>, &sortLyricClips<Beat>, &sortEnvelopeEvents<Beat> }) {
        std::vector<Beat> records { { 2, 1 }, { notANumber, 2 }, { 0, 3 }, { 2, 4 }, { 0, 5 } };
        sort(records);
        std::vector<int> order;
        for (const Beat& r : records)
            order.push_back(r.tag);
        EXPECT_EQ(order, (std::vector<int> { 3, 5, 1, 4, 2 }));
    }
}

TEST_F(TimedOrderTest, NotANumberKeysGoLastInGivenOrder)
{
    std::vector<std::pair<double, double>> points { { notANumber, 1 }, { 3, 2 }, { notANumber, 3 }, { -1, 4 }, { 3, 5 } };
    sortTempoPointsByBeat(points);
    std::vector<double> order;
    for (const auto& p : points)
        order.push_back(p.second);
    // The values 1 and 3 mark the two points whose beat is not a number. They follow all real
    // beats and keep their order between themselves.
    EXPECT_EQ(order, (std::vector<double> { 4, 2, 5, 1, 3 }));
}

TEST_F(TimedOrderTest, SplitTrailingNumber)
{
    struct Case {
        QString name;
        TrailingNumber expected;
    };
    // A number counts only after white space and at the very end, so "VERSE2" and "Verse 2 " come
    // back whole. In the overlong and the Arabic-Indic rows the digits are still cut from the
    // name, but no number is returned.
    const std::vector<Case> cases {
        { "VERSE 2", { "VERSE", 2 } },
        { "VERSE2", { "VERSE2", std::nullopt } },
        { "VERSE 1 2", { "VERSE 1", 2 } },
        { "Verse 2 ", { "Verse 2 ", std::nullopt } },
        { "Chorus \t 3", { "Chorus", 3 } },
        { "Bridge 99999999999999999999", { "Bridge", std::nullopt } },
        { QStringLiteral("Coro \u0663"), { "Coro", std::nullopt } }, // an Arabic-Indic digit
        { "", { "", std::nullopt } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(splitTrailingNumber(c.name), c.expected) << c.name.toStdString();
}

TEST_F(TimedOrderTest, NumberedNameOrder)
{
    // The number decides before the name: names without one come first, then 1, 2 and 10 in
    // numeric order, where plain text order would put "VERSE 10" ahead of "VERSE 2". Names settle
    // only equal numbers, which is why BRIDGE follows Intro.
    std::vector<QString> names { "VERSE 2", "CHORUS", "VERSE 10", "BRIDGE 1", "Intro" };
    std::stable_sort(names.begin(), names.end(), numberedNameOrder);
    EXPECT_EQ(names, (std::vector<QString> { "CHORUS", "Intro", "BRIDGE 1", "VERSE 2", "VERSE 10" }));

    EXPECT_TRUE(numberedNameOrder("CHORUS 2", "VERSE 2"));
    EXPECT_FALSE(numberedNameOrder("VERSE 2", "CHORUS 2"));
    EXPECT_TRUE(numberedNameOrder("Verse", "Verse 1"));
    EXPECT_TRUE(numberedNameOrder("VERSE2", "Verse 1")); // no white space: no number
    EXPECT_FALSE(numberedNameOrder("chorus", "CHORUS")); // equal ignoring case: neither first
    EXPECT_FALSE(numberedNameOrder("CHORUS", "chorus"));
}

TEST_F(TimedOrderTest, ClipElementsByTimeAttribute)
{
    // Clips b and e have no readable time and count as 0, so they tie with d and keep document
    // order. That gives c at -2, then b, d, e at 0, a at 4, and f, whose time is not a number, at
    // the end.
    auto doc = readerfixtures::parse(R"(<Events>
        <MidiClip Name="a" Time="4" /><MidiClip Name="b" /><MidiClip Name="c" Time="-2" />
        <MidiClip Name="d" Time="0" /><MidiClip Name="e" Time="x" /><MidiClip Name="f" Time="nan" /></Events>)");
    std::vector<XMLElement> clips = doc->root().childElements();
    // Both comparators must agree on this input. Each run sorts a fresh copy, so the second does
    // not start from the first one's result.
    for (auto order : { timeAttribute, timeAttributeOrder }) {
        std::vector<XMLElement> sorted = clips;
        std::stable_sort(sorted.begin(), sorted.end(), order);
        std::string names;
        for (const XMLElement& e : sorted)
            names += e.attributeValue("Name").value_or("?");
        EXPECT_EQ(names, "cbdeaf");
    }
}

} // namespace
