/*
 * Checks how the section records are read from JSON, written back and compared. The records nest:
 * a named arrangement holds arranged sections, a click loop section can hold loop lyrics, and
 * those hold sections and chart lanes of their own. A missing or mistyped key of a section takes
 * its default while the other keys stand, but a chart lane with a bad key is refused. The round
 * trips write a nested record, read it again and expect an equal one, so a field left out of
 * either direction shows up as a difference once it is set to something other than its default.
 */
#include "document/SectionRecords.h"
#include "foundation/Json.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QSet>
#include <cmath>
#include <limits>

using namespace TemplateSongBuilder;

namespace {

using testsupport::jsonObject;

// A failed read is reported with its JSON, and the default section returned in its place lets the
// test run on instead of reading an empty optional.
ArrangedSection arranged(const char* json)
{
    auto s = ArrangedSection::fromJson(jsonObject(json));
    EXPECT_TRUE(s) << json;
    return s.value_or(ArrangedSection {});
}

} // namespace

TEST(ArrangedSectionJson, EmptyObjectIsTheDefaultSection)
{
    const ArrangedSection s = arranged("{}");
    // The default crossfade is uneven, 0.125 beats before and 1 after, so swapping the two values
    // would be noticed.
    EXPECT_EQ(s, ArrangedSection(0, 0, 0, false, 0, QString(), true, 0.125, 1.0));
    EXPECT_TRUE(s.crossfade);
    EXPECT_EQ(s.crossfadeBefore, 0.125);
    EXPECT_EQ(s.crossfadeAfter, 1.0);
    EXPECT_EQ(s.clickLoopCountInBars, 1);
    EXPECT_EQ(arranged(R"({"mapIndex":3})"), ArrangedSection(3, 0, 0, false, 0, QString(), true, 0.125, 1.0));

    // Keys come out in sorted order and whole numbers without a decimal point. There is no
    // "clickLoopLyrics" key because the section has no lyrics; the other 18 are written even at
    // their defaults.
    EXPECT_EQ(tressom::json::encodeCompact(s.toJson()),
        QByteArray(R"({"clickLoopBPM":0,"clickLoopBars":0,"clickLoopCountIn":false,"clickLoopCountInBars":1,)"
                   R"("clickLoopDenominator":0,"clickLoopKey":"","clickLoopName":"","clickLoopNumerator":0,)"
                   R"("countIn":false,"crossfade":true,"crossfadeAfterBeats":1,"crossfadeBeforeBeats":0.125,)"
                   R"("loopCount":0,"mapIndex":0,"renameTo":"","restOfLyrics":false,"trimEndBars":0,"trimStartBars":0})"));
}

TEST(ArrangedSectionJson, EachKeyFallsBackOnItsOwn)
{
    // Field names are not keys; mistyped and null keys take their defaults, the rest stand.
    const ArrangedSection s = arranged(R"({"crossfadeBefore":2,"crossfadeAfterBeats":0.5,"mapIndex":"4",)"
                                       R"("trimStartBars":1.5,"loopCount":3,"countIn":null,"renameTo":7,)"
                                       R"("clickLoopName":"Vamp","clickLoopLyrics":[1],"unknown":true})");
    // The 2 was given under the field name "crossfadeBefore"; the key that is read is
    // "crossfadeBeforeBeats", so the default stays.
    EXPECT_EQ(s.crossfadeBefore, 0.125);
    EXPECT_EQ(s.crossfadeAfter, 0.5);
    EXPECT_EQ(s.mapIndex, 0);
    // A whole number is wanted, so 1.5 counts as mistyped and gives 0 rather than being rounded or
    // cut to 1.
    EXPECT_EQ(s.trimStartBars, 0);
    EXPECT_EQ(s.loopCount, 3);
    EXPECT_FALSE(s.countIn);
    EXPECT_TRUE(s.renameTo.isEmpty());
    EXPECT_EQ(s.clickLoopName, QStringLiteral("Vamp"));
    EXPECT_FALSE(s.clickLoopLyrics);
    EXPECT_FALSE(s.toJson().contains(QStringLiteral("unknown")));

    EXPECT_FALSE(ArrangedSection::fromJson(QJsonValue(3)));
    // One element that is not an object fails the whole list, so no shortened list comes back with
    // its positions shifted.
    EXPECT_FALSE(arrangedSectionsFromJson(QJsonArray { QJsonObject {}, 3 }));
    EXPECT_EQ(arrangedSectionsFromJson(QJsonArray { QJsonObject {}, QJsonObject {} })->size(), 2u);
}

TEST(ArrangedSectionJson, NestedLoopLyricsRoundTrip)
{
    ArrangedSection loop = ArrangedSection::makeClickLoop(4);
    LoopLyrics lyrics;
    lyrics.song = QStringLiteral("/songs/A/A.als");
    lyrics.title = QStringLiteral("A");
    lyrics.arrangement = QStringLiteral("Short");
    lyrics.sections = { ArrangedSection(2, 1, 0, true, 2, QStringLiteral("V"), false, 0.25, 0.5) };
    loop.clickLoopLyrics = lyrics;
    // The 18 keys written every time plus "clickLoopLyrics".
    EXPECT_EQ(loop.toJson().size(), 19);
    EXPECT_EQ(ArrangedSection::makeClickLoop(4).toJson().size(), 18);

    // Going through bytes also checks the encoder and parser, which comparing JSON objects would
    // not.
    auto bytes = tressom::json::encodeCompact(loop.toJson());
    ASSERT_TRUE(bytes);
    auto back = ArrangedSection::fromJson(*tressom::json::parseObject(*bytes));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, loop);
    // Equal sections must hash alike, or hashed containers would not find them.
    EXPECT_EQ(qHash(*back), qHash(loop));

    // Copies are deep: changing the copy's lyrics leaves the original alone.
    ArrangedSection copy = loop;
    copy.clickLoopLyrics->title = QStringLiteral("B");
    EXPECT_EQ(loop.clickLoopLyrics->title, QStringLiteral("A"));
    EXPECT_NE(copy, loop);
}

// JSON has no form for NaN or infinity, so encoding the object gives no result at all.
TEST(ArrangedSectionJson, NonFiniteNumbersDoNotEncode)
{
    ArrangedSection s;
    s.clickLoopBPM = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(tressom::json::encodeCompact(s.toJson()));
    // Back to a finite value, so that the second failure can come only from the infinite
    // crossfade.
    s.clickLoopBPM = 0;
    s.crossfadeAfter = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(tressom::json::encodeCompact(s.toJson()));
}

TEST(ArrangedSectionModel, DefaultClickLoop)
{
    // A click loop has at least one bar: 0 and -3 are both raised to 1, and larger counts pass
    // unchanged.
    const struct {
        int64_t bars;
        int64_t expected;
    } cases[] = { { 0, 1 }, { -3, 1 }, { 1, 1 }, { 2, 2 }, { 8, 8 } };
    for (const auto& c : cases) {
        const ArrangedSection s = ArrangedSection::makeClickLoop(c.bars);
        EXPECT_EQ(s.clickLoopBars, c.expected) << c.bars;
        EXPECT_EQ(s.loopCount, 1);
        // No map index can be negative, so -1 keeps the loop apart from a default section, whose
        // index is 0.
        EXPECT_EQ(s.mapIndex, -1);
        // The reverse of the default section: the long fade comes before the loop and the short
        // one after it.
        EXPECT_EQ(s.crossfadeBefore, 1.0);
        EXPECT_EQ(s.crossfadeAfter, 0.125);
        EXPECT_TRUE(s.crossfade);
        EXPECT_EQ(s.clickLoopBPM, 0);
        EXPECT_EQ(s.clickLoopCountInBars, 1);
    }
}

TEST(MapSectionJson, DefaultsAndAlwaysWrittenKeys)
{
    auto s = MapSection::fromJson(QJsonObject {});
    ASSERT_TRUE(s);
    EXPECT_EQ(s->bar, 1);
    EXPECT_EQ(s->color, -1);
    EXPECT_EQ(tressom::json::encodeCompact(s->toJson()),
        QByteArray(R"({"bar":1,"barCount":0,"beat":0,"color":-1,"endBeat":0,"name":""})"));

    // The text in "endBeat" falls back to 0 and the null color to -1, while "beat" keeps its
    // fraction.
    auto read = MapSection::fromJson(jsonObject(R"({"name":"VERSE 1","beat":16.5,"endBeat":"x","bar":5,"barCount":8,"color":null})"));
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, (MapSection { QStringLiteral("VERSE 1"), 16.5, 0, 5, 8, -1 }));
    EXPECT_FALSE(MapSection::fromJson(QJsonValue(QStringLiteral("VERSE"))));
}

TEST(NamedArrangementJson, BadSectionsKeepTheRest)
{
    // The 5 under "sections" gives an empty list here, and name, date and flag survive.
    auto a = NamedArrangement::fromJson(jsonObject(R"({"name":"Short","sections":5,"updated":"2024-01-02","viaAbleSet":true})"));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->name, QStringLiteral("Short"));
    EXPECT_EQ(a->updated, QStringLiteral("2024-01-02"));
    EXPECT_TRUE(a->viaAbleSet);
    EXPECT_TRUE(a->sections.empty());

    NamedArrangement full { QStringLiteral("Long"), { ArrangedSection(), ArrangedSection::makeClickLoop(2) }, QString(), false };
    // All four keys are written, even with an empty date and a false flag.
    EXPECT_EQ(full.toJson().size(), 4);
    EXPECT_EQ(NamedArrangement::fromJson(full.toJson()), full);
}

TEST(LoopLyricsJson, LenientFieldsAndStrictLanes)
{
    // Content names are matched with their case, so "Chords" is unknown and falls back to lyrics.
    // A lane whose id is no UUID leaves the lane list empty without failing the lyrics around it.
    auto l = LoopLyrics::fromJson(jsonObject(R"({"chart":"[C]Hello","title":"T","chartSource":"/c.txt","chartContent":"Chords",)"
                                         R"("chartLanes":[{"id":"not-a-uuid","name":"Lead","content":"lyrics"}]})"));
    ASSERT_TRUE(l);
    EXPECT_EQ(l->chartContent, LoopLyrics::ChartContent::lyrics);
    EXPECT_TRUE(l->chartLanes.empty());
    EXPECT_EQ(l->chart, QStringLiteral("[C]Hello"));
    EXPECT_EQ(l->title, QStringLiteral("T"));
    EXPECT_EQ(l->chartSource, QStringLiteral("/c.txt"));

    auto other = LoopLyrics::fromJson(jsonObject(R"({"chart":5,"chartSource":null,"sections":{},"chartContent":"both"})"));
    ASSERT_TRUE(other);
    // A mistyped or null chart is read as absent, not as empty text.
    EXPECT_FALSE(other->chart);
    EXPECT_FALSE(other->chartSource);
    EXPECT_TRUE(other->sections.empty());
    EXPECT_EQ(other->chartContent, LoopLyrics::ChartContent::both);

    // Absent chart and source are left out; the other six keys are always written.
    const QJsonObject written = LoopLyrics().toJson();
    EXPECT_EQ(written.keys(), (QStringList { "arrangement", "chartContent", "chartLanes", "sections", "song", "title" }));
}

TEST(LoopLyricsJson, ChartLaneIds)
{
    auto lane = LoopLyrics::ChartLane::fromJson(
        jsonObject(R"({"id":"0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d","name":"Chords","content":"chords"})"));
    ASSERT_TRUE(lane);
    EXPECT_EQ(lane->id, QUuid::fromString(QStringLiteral("0A1B2C3D-4E5F-6A7B-8C9D-0E1F2A3B4C5D")));
    // Ids are read in either case but written in upper case.
    EXPECT_EQ(lane->toJson().value("id").toString(), QStringLiteral("0A1B2C3D-4E5F-6A7B-8C9D-0E1F2A3B4C5D"));

    // In turn: no content, content in the wrong case, an id in braces and a null name. Each one
    // refuses the lane, where the lyrics' own "chartContent" would fall back to a default.
    for (const char* bad : { R"({"id":"0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d","name":"x"})",
             R"({"id":"0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d","name":"x","content":"Both"})",
             R"({"id":"{0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d}","name":"x","content":"both"})",
             R"({"id":"0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d","name":null,"content":"both"})" })
        EXPECT_FALSE(LoopLyrics::ChartLane::fromJson(jsonObject(bad))) << bad;

    LoopLyrics::ChartLane a(QStringLiteral("Lead"), LoopLyrics::ChartContent::lyrics);
    LoopLyrics::ChartLane b(QStringLiteral("Lead"), LoopLyrics::ChartContent::lyrics);
    // Each newly built lane gets its own id, so lanes with the same name and content still differ.
    EXPECT_NE(a.id, b.id);

    LoopLyrics fromChart(QStringLiteral("text"), QStringLiteral("Title"), LoopLyrics::ChartContent::both, { a, b },
        std::nullopt);
    EXPECT_TRUE(fromChart.song.isEmpty() && fromChart.arrangement.isEmpty() && fromChart.sections.empty());
    auto back = LoopLyrics::fromJson(fromChart.toJson());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, fromChart);
    EXPECT_EQ(qHash(*back), qHash(fromChart));
}
