/*
 * Drives an ArrangementDraft through its edits and queries and compares the outcome with worked
 * values. Most tests build a draft over the four-section map of songMap() by way of draft(), apply
 * an edit, and check the sections directly or through the index list from indexes(). The loading
 * tests write a JSON card into a temporary folder and read it back with ArrangementDraft::load, so
 * they depend on a shared cards folder override that their fixture sets and puts back. The plan
 * test hands the draft a fake builder, to see what reaches a renderer and when none is asked.
 */
#include "card/ArrangementDraft.h"

#include "card/CardLocation.h"
#include "foundation/Json.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using TemplateSongBuilder::ArrangedSection;
using TemplateSongBuilder::MapSection;
using TemplateSongBuilder::NamedArrangement;

namespace {

// Nothing here checks that the beats agree with the bar count, so callers must keep them in step.
// In 4/4, beats 16 to 48 are 32 beats, which makes 8 bars.
MapSection mapSection(const char* name, double beat, double endBeat, int64_t bar, int64_t barCount)
{
    MapSection m;
    m.name = QString::fromUtf8(name);
    m.beat = beat;
    m.endBeat = endBeat;
    m.bar = bar;
    m.barCount = barCount;
    return m;
}

// Intro 4 bars, Verse 8 bars, Chorus {red} 8 bars, Tag 1 bar, in 4/4.
std::vector<MapSection> songMap()
{
    // Each first bar is the previous first bar plus its bar count: 1 + 4 = 5, 5 + 8 = 13, 13 + 8 =
    // 21. The tests refer to these entries by index 0 to 3, and the expected bars and beats depend
    // on these lengths. The {red} tag lets the title tests see how a brace suffix is treated.
    return { mapSection("Intro", 0, 16, 1, 4), mapSection("Verse", 16, 48, 5, 8), mapSection("Chorus {red}", 48, 80, 13, 8),
        mapSection("Tag", 80, 84, 21, 1) };
}

// Leaving sections out asks for the default list made from the map, while an empty vector stays an
// arrangement with no sections. The song end of 84 is the end beat of Tag, so the two must change
// together.
ArrangementDraft draft(std::optional<std::vector<ArrangedSection>> sections = std::nullopt, QStringList pads = {},
    bool viaAbleSet = false)
{
    return ArrangementDraft(songMap(), BarMap(), 84, std::move(pads), std::move(sections), QStringLiteral("Live"), viaAbleSet);
}

// The index is stored unchecked, which lets tests build sections that point outside the map, such
// as at(-1) or at(9). Every other field keeps its default.
ArrangedSection at(int64_t mapIndex)
{
    ArrangedSection s;
    s.mapIndex = mapIndex;
    return s;
}

// Click loops come out as -1 whatever map index they hold, so one comparison shows both the order
// and where the loops sit. A section built with at(-1) would look the same.
std::vector<int64_t> indexes(const ArrangementDraft& d)
{
    std::vector<int64_t> out;
    for (const ArrangedSection& s : d.sections())
        out.push_back(s.clickLoopBars > 0 ? -1 : s.mapIndex);
    return out;
}

// The default list holds each map section once, in map order. Loop counts and dropped sections
// make a draft differ from the default; crossfade settings do not.
TEST(ArrangementDraftBasics, DefaultSectionsAndTheDefaultTest)
{
    const ArrangementDraft plain = draft();
    EXPECT_EQ(indexes(plain), (std::vector<int64_t> { 0, 1, 2, 3 }));
    EXPECT_TRUE(plain.isDefault());
    // 4 + 8 + 8 + 1 bars. With the default sections, the arrangement and the map have the same
    // length.
    EXPECT_EQ(plain.mapTotalBars(), 21);
    EXPECT_EQ(plain.totalBars(), 21);
    EXPECT_TRUE(plain.unusedMapIndexes().empty());

    // An empty list is a real choice and is not replaced by the default sections, so it does not
    // count as default while the map has entries.
    EXPECT_TRUE(draft(std::vector<ArrangedSection> {}).sections().empty());
    EXPECT_FALSE(draft(std::vector<ArrangedSection> {}).isDefault());

    ArrangementDraft faded = plain;
    faded.setCrossfade(1, false, 0, 0);
    EXPECT_TRUE(faded.isDefault()); // crossfades do not count
    // Equality is stricter than isDefault(): it also sees the changed crossfade.
    EXPECT_FALSE(faded == plain);
    ArrangementDraft looped = plain;
    looped.setLoopCount(2, 2);
    EXPECT_FALSE(looped.isDefault());

    ArrangementDraft shorter = draft(std::vector<ArrangedSection> { at(0), at(2) });
    EXPECT_EQ(shorter.unusedMapIndexes(), (std::set<int64_t> { 1, 3 }));
    EXPECT_EQ(shorter.unusedCount(), 2);
    EXPECT_FALSE(shorter.isDefault());

    // With no map the default list is itself empty, so here an empty arrangement does count as
    // default.
    const ArrangementDraft empty(std::vector<MapSection> {}, BarMap(), 0, {}, std::nullopt, QString(), false);
    EXPECT_TRUE(empty.sections().empty());
    EXPECT_TRUE(empty.isDefault());
}

TEST(ArrangementDraftBasics, BarsOfSections)
{
    const ArrangementDraft d = draft();
    // Count-in bars are added to the loop's own bars while the count-in is switched on: 4 + 2 = 6,
    // then 4 + 1 = 5. Switched off, the stored 2 is ignored and 4 remain.
    ArrangedSection loop = ArrangedSection::makeClickLoop(4);
    loop.clickLoopCountIn = true;
    loop.clickLoopCountInBars = 2;
    EXPECT_EQ(d.sectionBars(loop), 6);
    loop.clickLoopCountInBars = 1;
    EXPECT_EQ(d.sectionBars(loop), 5);
    loop.clickLoopCountIn = false;
    loop.clickLoopCountInBars = 2;
    EXPECT_EQ(d.sectionBars(loop), 4);

    ArrangedSection verse = at(1);
    // 8 - 3 - 6 would be -1, so the result stops at 0. The section is passed in directly and never
    // went through setTrim, so sectionBars has to cope with trims that setTrim would have limited.
    verse.trimStartBars = 3;
    verse.trimEndBars = 6;
    EXPECT_EQ(d.sectionBars(verse), 0);
    // A negative trim counts as 0 and does not lengthen the section: 8 - 0 - 2 = 6.
    verse.trimStartBars = -4;
    verse.trimEndBars = 2;
    EXPECT_EQ(d.sectionBars(verse), 6);
    // Adding the end trim of 2 to this start trim would overflow int64_t, so the bar count must be
    // worked out without that sum.
    verse.trimStartBars = std::numeric_limits<int64_t>::max();
    EXPECT_EQ(d.sectionBars(verse), 0);
    // The map has indexes 0 to 3. An index just past it or below it gives 0 bars.
    EXPECT_EQ(d.sectionBars(at(4)), 0);
    EXPECT_EQ(d.sectionBars(at(-1)), 0);
}

TEST(ArrangementDraftBasics, MapAndSourceBeatRanges)
{
    // B spans 18 beats, which is 6 bars of 3/4. The section named Empty has no length, to show
    // that a valid index alone does not give a beat range.
    std::vector<MapSection> map { mapSection("A", 0, 16, 1, 4), mapSection("B", 16, 34, 5, 6), mapSection("Empty", 34, 34, 11, 0) };
    // 4/4 for four bars, then 3/4.
    const BarMap meters({ { 0.0, TimeSignature { 4, 4 } }, { 16.0, TimeSignature { 3, 4 } } });
    ArrangementDraft d(map, meters, 34, {}, std::nullopt, QString(), false);

    // mapBeatRange takes an index into the map, while sourceBeatRange takes a position in the
    // arrangement. The two agree here because the default order matches the map.
    EXPECT_EQ(d.mapBeatRange(1), std::make_pair(16.0, 34.0));
    EXPECT_FALSE(d.mapBeatRange(2).has_value());
    EXPECT_FALSE(d.mapBeatRange(3).has_value());

    EXPECT_EQ(d.sourceBeatRange(1), std::make_pair(16.0, 34.0));
    // Trims are counted in bars and turned into beats by the meter at that place. B is in 3/4, so
    // one bar off the start gives 16 + 3 = 19 and two off the end give 34 - 6 = 28.
    d.setTrim(1, 1, 2);
    EXPECT_EQ(d.sourceBeatRange(1), std::make_pair(19.0, 28.0));
    // The same one-bar trim costs 4 beats in the 4/4 part, so the range starts at beat 4.
    d.setTrim(0, 1, 0);
    EXPECT_EQ(d.sourceBeatRange(0), std::make_pair(4.0, 16.0));
    EXPECT_FALSE(d.sourceBeatRange(2).has_value());
    EXPECT_FALSE(d.sourceBeatRange(3).has_value());
    EXPECT_FALSE(d.sourceBeatRange(-1).has_value());
    // The loop lands at position 3, after the three default sections, so the queries below now hit
    // an existing section and still give nothing.
    d.insertClickLoop(std::nullopt, 2);
    EXPECT_FALSE(d.sourceBeatRange(3).has_value());
    EXPECT_FALSE(d.mapSection(3).has_value());
    EXPECT_EQ(d.mapSection(1)->name, QStringLiteral("B"));
    // A click loop plays no part of the song, even with a map index inside the map.
    ArrangedSection indexedLoop = ArrangedSection::makeClickLoop(2);
    indexedLoop.mapIndex = 1;
    const ArrangementDraft withLoop(map, meters, 34, {}, std::vector<ArrangedSection> { indexedLoop }, QString(), false);
    EXPECT_FALSE(withLoop.sourceBeatRange(0).has_value());
    EXPECT_FALSE(withLoop.mapSection(0).has_value());
}

// setTrim limits the start first and the end afterwards, so the start wins when both ask for too
// much.
TEST(ArrangementDraftEdits, TrimsKeepAtLeastOneBar)
{
    struct Case {
        int64_t mapIndex;
        int64_t start, end;
        int64_t wantStart, wantEnd;
    };
    const int64_t huge = std::numeric_limits<int64_t>::max();
    // Verse has 8 bars, so the start may take 0 to 7 and the end what is left up to 7. A request
    // of 3 and 6 becomes 3 and 7 - 3 = 4, and 10 becomes 7. Negative values become 0, and the huge
    // values must not overflow on the way. Tag has one bar, so neither of its trims can leave 0.
    const std::vector<Case> cases {
        { 1, 3, 6, 3, 4 }, { 1, 10, 0, 7, 0 }, { 1, 2, 3, 2, 3 }, { 1, -1, -5, 0, 0 }, { 1, 0, 9, 0, 7 },
        { 1, huge, huge, 7, 0 }, { 1, 3, huge, 3, 4 }, { 3, 1, 0, 0, 0 }, { 3, 0, 1, 0, 0 },
    };
    for (const Case& c : cases) {
        ArrangementDraft d = draft();
        d.setTrim(c.mapIndex, c.start, c.end);
        // The map index also serves as a position, which holds because an unedited default draft
        // puts map section n at position n.
        EXPECT_EQ(d.sections()[size_t(c.mapIndex)].trimStartBars, c.wantStart) << c.start << "," << c.end;
        EXPECT_EQ(d.sections()[size_t(c.mapIndex)].trimEndBars, c.wantEnd) << c.start << "," << c.end;
    }

    // Three targets that setTrim must leave alone: a click loop, a section whose map index lies
    // outside the map, and position 2, just past the end of the list. The whole draft is compared,
    // so a change to any compared field would show.
    ArrangementDraft loops = draft(std::vector<ArrangedSection> { ArrangedSection::makeClickLoop(4), at(7) });
    const ArrangementDraft before = loops;
    loops.setTrim(0, 1, 1);
    loops.setTrim(1, 1, 1);
    loops.setTrim(2, 1, 1);
    EXPECT_EQ(loops, before);
}

// insertSection takes a map index first and a position second, and treats bad values differently:
// an index outside the map cancels the insert, while a position outside the list moves to the
// nearest end.
TEST(ArrangementDraftEdits, InsertingSectionsAndClickLoops)
{
    ArrangementDraft d = draft(std::vector<ArrangedSection> { at(0), at(1), at(2) });
    d.insertSection(4, 0); // past the map
    d.insertSection(-1, 0);
    EXPECT_EQ(indexes(d), (std::vector<int64_t> { 0, 1, 2 }));
    // -5 puts the section at the front, and 99 below puts it at the back. A missing position also
    // means the back.
    d.insertSection(3, -5);
    EXPECT_EQ(indexes(d), (std::vector<int64_t> { 3, 0, 1, 2 }));
    d.insertSection(3, 99);
    EXPECT_EQ(indexes(d), (std::vector<int64_t> { 3, 0, 1, 2, 3 }));
    d.insertSection(1, 1);
    EXPECT_EQ(indexes(d), (std::vector<int64_t> { 3, 1, 0, 1, 2, 3 }));
    d.insertSection(2, std::nullopt);
    EXPECT_EQ(indexes(d), (std::vector<int64_t> { 3, 1, 0, 1, 2, 3, 2 }));
    // Comparing the whole section shows that an insert brings in nothing but starting values,
    // beyond the map index that indexes() already checks.
    EXPECT_EQ(d.sections()[0], ArrangedSection(3, 0, 0, false, 0, QString(), true, 0.125, 1.0));

    // A length of 0 is raised to 1. indexes() and other readers tell a click loop by a bar count
    // above 0, so a loop of 0 bars would be taken for a map section.
    d.insertClickLoop(0, 0);
    EXPECT_EQ(d.sections()[0], ArrangedSection::makeClickLoop(1));
    d.insertClickLoop(std::nullopt, 8);
    EXPECT_EQ(d.sections().back().clickLoopBars, 8);
    EXPECT_TRUE(d.isClickLoop(0));
    EXPECT_FALSE(d.isClickLoop(1));
    EXPECT_FALSE(d.isClickLoop(99));
}

TEST(ArrangementDraftEdits, DuplicateRemoveAndMove)
{
    ArrangementDraft d = draft();
    // The loop count is set first so that the copy can be told from a fresh section: the 3 must
    // turn up again at position 2, right behind the original.
    d.setLoopCount(1, 3);
    d.duplicateSection(1);
    EXPECT_EQ(indexes(d), (std::vector<int64_t> { 0, 1, 1, 2, 3 }));
    EXPECT_EQ(d.sections()[2].loopCount, 3);
    // The list has positions 0 to 4, so 5 is just past the end. It is ignored and not pulled back
    // to the last section.
    d.duplicateSection(5);
    d.removeSection(-1);
    d.removeSection(5);
    EXPECT_EQ(d.sections().size(), 5u);
    d.removeSection(2);
    EXPECT_EQ(indexes(d), (std::vector<int64_t> { 0, 1, 2, 3 }));

    struct Case {
        std::set<int64_t> positions;
        int64_t destination;
        std::vector<int64_t> result;
    };
    // The destination is a gap in the list as it stood before the move, so moved sections in front
    // of it have to be subtracted. Moving position 0 to gap 2 inserts at 2 - 1 = 1 and gives 1, 0,
    // 2, 3. Moved sections keep their relative order, unknown positions are dropped from the set,
    // and a destination outside the list is limited to its ends.
    const std::vector<Case> cases {
        { { 1, 3 }, 4, { 0, 2, 1, 3 } },
        { { 2, 3 }, 0, { 2, 3, 0, 1 } },
        { { 0 }, 2, { 1, 0, 2, 3 } },
        { { 0, 9 }, 99, { 1, 2, 3, 0 } },
        { { 3 }, -4, { 3, 0, 1, 2 } },
        { { -1, 7 }, 0, { 0, 1, 2, 3 } },
        { {}, 1, { 0, 1, 2, 3 } },
    };
    for (const Case& c : cases) {
        ArrangementDraft moved = draft();
        moved.moveSections(c.positions, c.destination);
        EXPECT_EQ(indexes(moved), c.result) << c.destination;
    }
}

TEST(ArrangementDraftEdits, ClickLoopTempoAndSettings)
{
    ArrangementDraft d = draft(std::vector<ArrangedSection> { ArrangedSection::makeClickLoop(4), at(0) });
    const double inf = std::numeric_limits<double>::infinity();
    // 20 and 999 are both allowed. Anything outside that range, or not finite, is stored as 0 and
    // not pulled to the nearest limit. Click loop titles leave out a tempo of 0.
    const std::vector<std::pair<double, double>> tempi { { 19.9, 0 }, { 1000, 0 }, { inf, 0 }, { -inf, 0 },
        { std::nan(""), 0 }, { 20, 20 }, { 999, 999 }, { 96.5, 96.5 } };
    for (const auto& [given, stored] : tempi) {
        d.setClickLoopBPM(0, given);
        EXPECT_EQ(d.sections()[0].clickLoopBPM, stored) << given;
    }
    // Position 1 is a map section, so the tempo is not stored there.
    d.setClickLoopBPM(1, 120);
    EXPECT_EQ(d.sections()[1].clickLoopBPM, 0);

    // The name loses its surrounding whitespace and the 5 count-in bars are limited to 2. The
    // tempo of 1200 is out of range and replaces the 96.5 left by the loop above with 0, so a bad
    // tempo also clears a good one.
    d.setClickLoop(0, QStringLiteral("  Vamp\t"), TimeSignature { 6, 8 }, 1200, true, 5);
    const ArrangedSection& loop = d.sections()[0];
    EXPECT_EQ(loop.clickLoopName, QStringLiteral("Vamp"));
    EXPECT_EQ(loop.clickLoopNumerator, 6);
    EXPECT_EQ(loop.clickLoopDenominator, 8);
    EXPECT_EQ(loop.clickLoopBPM, 0);
    EXPECT_TRUE(loop.clickLoopCountIn);
    EXPECT_EQ(loop.clickLoopCountInBars, 2);
    // A missing name and a missing time signature mean different things: the name is kept, the
    // signature is cleared to 0 and 0. Count-in bars below 1 become 1.
    d.setClickLoop(0, std::nullopt, std::nullopt, 90, false, -3);
    EXPECT_EQ(d.sections()[0].clickLoopName, QStringLiteral("Vamp"));
    EXPECT_EQ(d.sections()[0].clickLoopNumerator, 0);
    EXPECT_EQ(d.sections()[0].clickLoopDenominator, 0);
    EXPECT_EQ(d.sections()[0].clickLoopBPM, 90);
    EXPECT_EQ(d.sections()[0].clickLoopCountInBars, 1);
    // A blank name is trimmed to nothing and does clear the stored one, unlike the missing name
    // above.
    d.setClickLoop(0, QStringLiteral("   "), std::nullopt, 90, false, 1);
    EXPECT_TRUE(d.sections()[0].clickLoopName.isEmpty());

    TemplateSongBuilder::LoopLyrics lyrics;
    lyrics.title = QStringLiteral("Words");
    // Lyrics go to the click loop at position 0. The same call on the map section at position 1
    // has no effect, and passing no value removes them again.
    d.setLoopLyrics(0, lyrics);
    d.setLoopLyrics(1, lyrics);
    ASSERT_TRUE(d.sections()[0].clickLoopLyrics.has_value());
    EXPECT_EQ(d.sections()[0].clickLoopLyrics->title, QStringLiteral("Words"));
    EXPECT_FALSE(d.sections()[1].clickLoopLyrics.has_value());
    d.setLoopLyrics(0, std::nullopt);
    EXPECT_FALSE(d.sections()[0].clickLoopLyrics.has_value());

    // Map-section settings do not reach a click loop, and vice versa.
    const ArrangementDraft before = d;
    d.setClickLoop(1, QStringLiteral("X"), std::nullopt, 100, true, 2);
    d.setCountIn(0, true);
    EXPECT_EQ(d, before);
    d.setCountIn(1, true);
    EXPECT_TRUE(d.sections()[1].countIn);
}

// A rename loses its brace suffix and is put in upper case before it is looked up among the guide
// pads. The return value tells whether it was applied.
TEST(ArrangementDraftEdits, RenamesMustBeGuidePadsWhenTheSongHasThem)
{
    struct Case {
        const char* text;
        QStringList pads;
        bool applied;
        const char* rename;
    };
    // In the second case the pads hold CHORUS but not CHORUS 2, so the rename is refused: a
    // partial match is not enough. With no pads any name will do. Blank text clears the rename
    // even when there are pads, though no pad is blank.
    const std::vector<Case> cases {
        { "chorus 2 {blue}", { QStringLiteral("VERSE"), QStringLiteral("CHORUS 2") }, true, "CHORUS 2" },
        { "chorus 2 {blue}", { QStringLiteral("VERSE"), QStringLiteral("CHORUS") }, false, "OLD" },
        { "chorus 2 {blue}", {}, true, "CHORUS 2" },
        { "  \t ", { QStringLiteral("VERSE") }, true, "" },
        { "  \t ", {}, true, "" },
    };
    for (const Case& c : cases) {
        std::vector<ArrangedSection> sections { at(0), ArrangedSection::makeClickLoop(2) };
        // Starting from an existing rename separates a refusal, which leaves OLD in place, from a
        // cleared rename, which leaves an empty string.
        sections[0].renameTo = QStringLiteral("OLD");
        ArrangementDraft d = draft(sections, c.pads);
        EXPECT_EQ(d.setRename(0, QString::fromUtf8(c.text)), c.applied) << c.text;
        EXPECT_EQ(d.sections()[0].renameTo, QString::fromUtf8(c.rename)) << c.text;
        // A click loop and a position past the end both refuse a rename, whatever the pads are.
        EXPECT_FALSE(d.setRename(1, QStringLiteral("X")));
        EXPECT_FALSE(d.setRename(2, QStringLiteral("X")));
        EXPECT_TRUE(d.sections()[1].renameTo.isEmpty());
    }
}

TEST(ArrangementDraftEdits, LoopCountsCountInsLyricsAndCrossfades)
{
    ArrangementDraft d = draft();
    // A negative loop count becomes 0.
    d.setLoopCount(0, -4);
    EXPECT_EQ(d.sections()[0].loopCount, 0);
    d.setLoopCount(0, 3);
    EXPECT_EQ(d.sections()[0].loopCount, 3);
    d.setRestOfLyrics(0, true);
    EXPECT_TRUE(d.sections()[0].restOfLyrics);

    // The lengths are stored even though the crossfade is switched off, so switching it off does
    // not lose them.
    d.setCrossfade(1, false, 0.5, 2);
    EXPECT_FALSE(d.sections()[1].crossfade);
    EXPECT_EQ(d.sections()[1].crossfadeBefore, 0.5);
    EXPECT_EQ(d.sections()[1].crossfadeAfter, 2);

    // Every value that is not a finite length becomes 0, so the card can always be written.
    const double inf = std::numeric_limits<double>::infinity();
    for (double bad : { -1.0, std::nan(""), inf, -inf }) {
        d.setCrossfade(2, true, bad, bad);
        EXPECT_EQ(d.sections()[2].crossfadeBefore, 0) << bad;
        EXPECT_EQ(d.sections()[2].crossfadeAfter, 0) << bad;
        // JSON has no form for NaN or infinity. Encoding the whole arrangement shows that no such
        // value got through.
        EXPECT_TRUE(tressom::json::encodeCompact(d.asNamedArrangement().toJson()).has_value()) << bad;
    }
}

// Turning the AbleSet mode off rewrites loop counts, and applying an arrangement saved with the
// mode off does the same.
TEST(ArrangementDraftEdits, AbleSetSwitchResetAndNamedArrangements)
{
    std::vector<ArrangedSection> sections { at(0), ArrangedSection::makeClickLoop(2), at(1) };
    sections[0].loopCount = 2;
    sections[1].loopCount = 0;
    ArrangementDraft d = draft(sections, {}, true);
    // The mode is already on, so nothing is rewritten, not even the click loop's count of 0.
    d.setViaAbleSet(true);
    EXPECT_EQ(d.sections()[0].loopCount, 2);
    EXPECT_EQ(d.sections()[1].loopCount, 0);
    // Map sections fall back to 0 loops and click loops rise to at least 1, so the counts 2 and 0
    // become 0 and 1.
    d.setViaAbleSet(false);
    EXPECT_FALSE(d.viaAbleSet());
    EXPECT_EQ(d.sections()[0].loopCount, 0);
    EXPECT_EQ(d.sections()[1].loopCount, 1);

    const NamedArrangement named = d.asNamedArrangement();
    EXPECT_EQ(named.name, QStringLiteral("Live"));
    EXPECT_EQ(named.sections, d.sections());
    // The draft leaves the update stamp empty, so whoever saves the arrangement has to fill it in.
    EXPECT_TRUE(named.updated.isEmpty());
    EXPECT_FALSE(named.viaAbleSet);

    d.setName(QStringLiteral("Short"));
    // A reset touches the sections but keeps the name, so a renamed arrangement stays the same
    // one.
    d.resetToDefault();
    EXPECT_TRUE(d.isDefault());
    EXPECT_EQ(d.name(), QStringLiteral("Short"));

    NamedArrangement other { QStringLiteral("Loops"), sections, QStringLiteral("2024"), true };
    d.applyNamed(other);
    EXPECT_EQ(d.name(), QStringLiteral("Loops"));
    EXPECT_TRUE(d.viaAbleSet());
    EXPECT_EQ(d.sections(), sections);
    // The same sections with the mode off come in with the counts 2 and 0 turned into 0 and 1.
    // ArrangementDraft::load differs: it keeps the stored counts as they are.
    other.viaAbleSet = false;
    d.applyNamed(other);
    EXPECT_FALSE(d.viaAbleSet());
    EXPECT_EQ(d.sections()[0].loopCount, 0);
    EXPECT_EQ(d.sections()[1].loopCount, 1);
}

TEST(ArrangementDraftReading, TitlesOfSections)
{
    struct Case {
        const char* name;
        int64_t numerator, denominator;
        double bpm;
        bool countIn;
        int64_t countInBars;
        const char* title;
    };
    // Braces hold just the parts that are set. A meter needs both numbers, so 0 over 4 is left
    // out, and the stored 2 count-in bars do not show while the count-in is off. One bar reads
    // "count-in", two read "2-bar count-in". Marks are stripped from the name, and when nothing is
    // left, as with "+>{}", the title falls back to LOOP.
    const std::vector<Case> cases {
        { "Vamp", 0, 0, 0, false, 1, "Vamp" },
        { "Vamp", 3, 4, 96, true, 1, "Vamp {3/4 \u00B7 96 BPM \u00B7 count-in}" },
        { "", 4, 4, 0, true, 2, "LOOP {4/4 \u00B7 2-bar count-in}" },
        { "{CHORUS}", 6, 8, 0, false, 2, "CHORUS {6/8}" },
        { "+>{}", 0, 4, 92.5, false, 1, "LOOP {92.5 BPM}" },
    };
    for (const Case& c : cases) {
        ArrangedSection loop = ArrangedSection::makeClickLoop(4);
        loop.clickLoopName = QString::fromUtf8(c.name);
        loop.clickLoopNumerator = c.numerator;
        loop.clickLoopDenominator = c.denominator;
        loop.clickLoopBPM = c.bpm;
        loop.clickLoopCountIn = c.countIn;
        loop.clickLoopCountInBars = c.countInBars;
        const ArrangementDraft d = draft(std::vector<ArrangedSection> { loop });
        EXPECT_EQ(d.clickLoopDetail(0), QString::fromUtf8(c.title)) << c.title;
    }

    ArrangementDraft d = draft();
    // For a map section the result is its display name: the rename in upper case, followed by the
    // brace suffix of the map name, which the rename does not replace.
    d.setRename(2, QStringLiteral("hook"));
    EXPECT_EQ(d.clickLoopDetail(0), QStringLiteral("Intro"));
    EXPECT_EQ(d.clickLoopDetail(2), QStringLiteral("HOOK {red}"));
    // A position past the end, or a section whose map index is outside the map, gives an empty
    // title.
    EXPECT_EQ(d.clickLoopDetail(4), QString());
    EXPECT_EQ(draft(std::vector<ArrangedSection> { at(9) }).clickLoopDetail(0), QString());
    EXPECT_EQ(d.mapBaseNames(), (QStringList { QStringLiteral("Intro"), QStringLiteral("Verse"), QStringLiteral("Chorus"),
                                    QStringLiteral("Tag") }));
    EXPECT_FALSE(d.hasGuidePads());
}

TEST(ArrangementDraftReading, LoopingLastSection)
{
    ArrangementDraft d = draft(std::vector<ArrangedSection> { at(0), at(1) });
    d.setLoopCount(1, 2);
    // With the mode off, a map section in last place does not count as looping, although its loop
    // count is 2.
    EXPECT_FALSE(d.isLoopingLast(1));
    d.setViaAbleSet(true);
    // The count is set again after the switch, so the check below does not rest on what switching
    // the mode does to loop counts.
    d.setLoopCount(1, 2);
    EXPECT_TRUE(d.isLoopingLast(1));
    EXPECT_FALSE(d.isLoopingLast(0));
    EXPECT_FALSE(d.isLoopingLast(-1));
    // The loop takes over the last place. Unlike a map section, it counts as looping with the mode
    // off too.
    d.insertClickLoop(std::nullopt, 2);
    d.setViaAbleSet(false);
    EXPECT_TRUE(d.isLoopingLast(2));
    // For an empty list the last index works out as -1, so a plain comparison with the position
    // would wrongly match here.
    EXPECT_FALSE(draft(std::vector<ArrangedSection> {}).isLoopingLast(-1));
}

TEST(ArrangementDraftReading, SeamsInThePhysicalLayout)
{
    // Verse dropped: with AbleSet it stays in the set, skipped, between Intro and Chorus.
    ArrangementDraft d = draft(std::vector<ArrangedSection> { at(0), at(2), at(3) }, {}, true);
    // Nothing comes before the first section, so it has no seam.
    EXPECT_FALSE(d.needsJumpBefore(0, true));
    // The laid-out order is Intro, Verse (skipped), Chorus, Tag. Playback has to jump over Verse
    // to reach Chorus at position 1.
    EXPECT_TRUE(d.needsJumpBefore(1, true));
    EXPECT_TRUE(d.isPhysicallySkipped(1, true));
    EXPECT_FALSE(d.needsJumpBefore(2, true)); // Tag follows Chorus directly
    EXPECT_FALSE(d.isPhysicallySkipped(2, true));
    EXPECT_FALSE(d.needsJumpBefore(3, true));

    // The result pairs the whole layout with an index into it. Chorus is at arrangement position 1
    // but layout index 2, because the skipped Verse takes up a place.
    const auto found = d.physicalIndex(1, true);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->second, 2);
    EXPECT_EQ(found->first.size(), 4u);
    EXPECT_FALSE(d.physicalIndex(3, true).has_value());

    // Without the add-on nothing dropped is laid in; the order alone makes the seam.
    EXPECT_FALSE(d.isPhysicallySkipped(1, false));
    // Intro ends at beat 16 and Chorus starts at 48, so the two do not join up even with no Verse
    // between them.
    EXPECT_TRUE(d.needsJumpBefore(1, false));
    EXPECT_EQ(d.physicalLayout(false).size(), 3u);

    ArrangementDraft trimmed = draft();
    EXPECT_FALSE(trimmed.needsJumpBefore(1, true));
    // Cutting a bar from the end of Intro leaves a gap before Verse at beat 16. Trimming the start
    // of Verse does the same from the other side, and the first trim is undone in between so that
    // each is tested alone.
    trimmed.setTrim(0, 0, 1);
    EXPECT_TRUE(trimmed.needsJumpBefore(1, true));
    trimmed.setTrim(0, 0, 0);
    trimmed.setTrim(1, 1, 0);
    EXPECT_TRUE(trimmed.needsJumpBefore(1, true));

    ArrangementDraft loops = draft(std::vector<ArrangedSection> { at(0), ArrangedSection::makeClickLoop(2), at(1) });
    // Going from Intro into the click loop is a seam; going on from the loop to Verse is not.
    EXPECT_TRUE(loops.needsJumpBefore(1, true));
    EXPECT_FALSE(loops.needsJumpBefore(2, true));
}

// Flags describe an edited arrangement as loop and skip settings on a layout that was already
// built. That works as long as the order still fits the baseline.
TEST(ArrangementDraftReading, FlagsAgainstABaseline)
{
    const ArrangementDraft built = draft(std::nullopt, {}, true);
    const AbleSetArrangement::Layout baseline = built.physicalLayout(true);
    ArrangementDraft changed = built;
    changed.removeSection(1);
    // Verse is gone by now, so position 1 is Chorus.
    changed.setLoopCount(1, 2);
    const auto flags = changed.flagsAgainst(baseline);
    ASSERT_TRUE(flags.has_value());
    // One entry for each place in the baseline: Intro is unchanged, Verse is skipped, Chorus loops
    // twice, Tag is unchanged. The dropped Verse keeps its place, so there are four flags for
    // three sections.
    EXPECT_EQ(*flags, (std::vector<SectionFlags> { SectionFlags { 0, false, std::nullopt },
                          SectionFlags { 0, true, std::nullopt }, SectionFlags { 2, false, std::nullopt },
                          SectionFlags { 0, false, std::nullopt } }));
    // Moving Intro behind Tag changes the order, which loops and skips on the old layout cannot
    // express, so no flags come back.
    changed.moveSections({ 0 }, 3);
    EXPECT_FALSE(changed.flagsAgainst(baseline).has_value());
}

// Gives each test its own cards folder inside a temporary directory. The folder override is shared
// state outside the fixture, so the earlier value is saved in SetUp and put back in TearDown,
// before the directory member is destroyed and its files removed.
class ArrangementDraftLoad : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        savedOverride = TemplateSongBuilder::cardsFolderOverride();
        TemplateSongBuilder::setCardsFolderOverride(dir.filePath(QStringLiteral("Cards")));
        ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("Cards"))));
        ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("Songs"))));
        // No file is created at this path. It gives writeCardBytes the place for the card, and the
        // tests pass the same path to load.
        setPath = dir.filePath(QStringLiteral("Songs/Song A.als"));
    }
    void TearDown() override { TemplateSongBuilder::setCardsFolderOverride(savedOverride); }

    static QJsonObject sectionJson(int64_t mapIndex, int64_t loopCount)
    {
        // The casts to qint64 matter on platforms where int64_t is a different integer type, since
        // QJsonValue could then not choose between its constructors.
        return QJsonObject { { QStringLiteral("mapIndex"), qint64(mapIndex) }, { QStringLiteral("loopCount"), qint64(loopCount) } };
    }

    static QJsonObject mapJson(const char* name, double beat, double endBeat, int64_t bar, int64_t barCount)
    {
        return QJsonObject { { QStringLiteral("name"), QString::fromUtf8(name) }, { QStringLiteral("beat"), beat },
            { QStringLiteral("endBeat"), endBeat }, { QStringLiteral("bar"), qint64(bar) },
            { QStringLiteral("barCount"), qint64(barCount) }, { QStringLiteral("color"), -1 } };
    }

    static QJsonObject arrangementJson(const char* name, QJsonArray sections, bool viaAbleSet)
    {
        return QJsonObject { { QStringLiteral("name"), QString::fromUtf8(name) }, { QStringLiteral("sections"), sections },
            { QStringLiteral("updated"), QStringLiteral("2024-05-01") }, { QStringLiteral("viaAbleSet"), viaAbleSet } };
    }

    // A version-12 card of a song in 4/4 that turns to 3/4 at beat 32.
    static QJsonObject card()
    {
        QJsonObject o;
        o.insert(QStringLiteral("version"), 12);
        // Chorus lies after the change to 3/4, so its 12 beats make 4 bars.
        o.insert(QStringLiteral("songMap"),
            QJsonArray { mapJson("Intro", 0, 16, 1, 4), mapJson("Verse", 16, 32, 5, 4), mapJson("Chorus", 32, 44, 9, 4) });
        // The label "odd" cannot be read as a meter. It sits between two good ones to show that a
        // bad entry does not spoil its neighbours.
        o.insert(QStringLiteral("mapMeter"),
            QJsonArray { QJsonObject { { QStringLiteral("beat"), 0 }, { QStringLiteral("label"), QStringLiteral("4/4") } },
                QJsonObject { { QStringLiteral("beat"), 16 }, { QStringLiteral("label"), QStringLiteral("odd") } },
                QJsonObject { { QStringLiteral("beat"), 32 }, { QStringLiteral("label"), QStringLiteral("3/4") } } });
        o.insert(QStringLiteral("guidePads"), QJsonArray { QStringLiteral("VERSE"), QStringLiteral("CHORUS") });
        // Live has its sections out of map order with the mode on, Short has loops with the mode
        // off, and Empty has no sections. Each covers a different loading rule.
        o.insert(QStringLiteral("arrangements"),
            QJsonArray { arrangementJson("Live", QJsonArray { sectionJson(2, 2), sectionJson(0, 0) }, true),
                arrangementJson("Short", QJsonArray { sectionJson(0, 3) }, false), arrangementJson("Empty", QJsonArray {}, true) });
        return o;
    }

    void writeCard(const QJsonObject& object) const { writeCardBytes(QJsonDocument(object).toJson(QJsonDocument::Compact)); }
    // Takes raw bytes so that tests can also write text that is not valid JSON. Opening with
    // WriteOnly truncates, so a second call replaces the earlier card, and the file is closed on
    // return, before the test loads it. A failed ASSERT leaves just this helper, not the test that
    // called it.
    void writeCardBytes(const QByteArray& bytes) const
    {
        QFile file(TemplateSongBuilder::preferredCardURL(setPath));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QTemporaryDir dir;
    std::optional<QString> savedOverride;
    QString setPath;
};

TEST_F(ArrangementDraftLoad, LoadsASavedArrangementFromTheCard)
{
    writeCard(card());
    const std::optional<ArrangementDraft> d = ArrangementDraft::load(setPath, QStringLiteral("Live"));
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->name(), QStringLiteral("Live"));
    EXPECT_TRUE(d->viaAbleSet());
    EXPECT_EQ(indexes(*d), (std::vector<int64_t> { 2, 0 }));
    EXPECT_EQ(d->sections()[0].loopCount, 2);
    EXPECT_EQ(d->map().size(), 3u);
    // The card holds no separate song end. 44 is the end beat of its last map section.
    EXPECT_EQ(d->songEnd(), 44);
    EXPECT_EQ(d->guidePads(), (QStringList { QStringLiteral("VERSE"), QStringLiteral("CHORUS") }));
    // The unreadable meter label is left out; the 3/4 bars follow from beat 32.
    EXPECT_EQ(d->barMap(), BarMap::fromMeterLabels({ { 0, QStringLiteral("4/4") }, { 32, QStringLiteral("3/4") } }));
    // Bars 1 to 8 take 32 beats in 4/4, so bar 9 starts at beat 32 and bar 10 one 3/4 bar later,
    // at 35.
    EXPECT_EQ(d->barMap().beatAtBar(10), 35);
    EXPECT_EQ(d->barMap().tolerance, 0.03125);

    // Stored sections are taken as they are, loops included.
    const std::optional<ArrangementDraft> shortOne = ArrangementDraft::load(setPath, QStringLiteral("Short"));
    ASSERT_TRUE(shortOne.has_value());
    EXPECT_FALSE(shortOne->viaAbleSet());
    EXPECT_EQ(shortOne->sections()[0].loopCount, 3);

    const std::optional<ArrangementDraft> empty = ArrangementDraft::load(setPath, QStringLiteral("Empty"));
    ASSERT_TRUE(empty.has_value());
    // A stored arrangement without sections stays empty. The default sections are for names the
    // card does not hold.
    EXPECT_TRUE(empty->sections().empty());
    EXPECT_TRUE(empty->viaAbleSet());
}

TEST_F(ArrangementDraftLoad, AnUnknownNameGivesTheDefaultSections)
{
    writeCard(card());
    // Names must match exactly: a different case or a trailing space counts as unknown. The draft
    // then keeps the name it was asked for and starts with the default sections and the mode off.
    for (const QString& name : { QStringLiteral("live"), QStringLiteral("Live "), QStringLiteral("New") }) {
        const std::optional<ArrangementDraft> d = ArrangementDraft::load(setPath, name);
        ASSERT_TRUE(d.has_value());
        EXPECT_EQ(d->name(), name);
        EXPECT_FALSE(d->viaAbleSet());
        EXPECT_TRUE(d->isDefault());
        EXPECT_EQ(indexes(*d), (std::vector<int64_t> { 0, 1, 2 }));
    }
}

TEST_F(ArrangementDraftLoad, NoDraftWithoutAUsableCard)
{
    // No card has been written yet. Each later step replaces the card with one that has a single
    // defect: an older version, an empty song map, or text that is not JSON.
    EXPECT_FALSE(ArrangementDraft::load(setPath, QStringLiteral("Live")).has_value());

    QJsonObject old = card();
    old.insert(QStringLiteral("version"), 11);
    writeCard(old);
    EXPECT_FALSE(ArrangementDraft::load(setPath, QStringLiteral("Live")).has_value());

    QJsonObject noMap = card();
    noMap.insert(QStringLiteral("songMap"), QJsonArray {});
    writeCard(noMap);
    EXPECT_FALSE(ArrangementDraft::load(setPath, QStringLiteral("Live")).has_value());

    writeCardBytes("not json");
    EXPECT_FALSE(ArrangementDraft::load(setPath, QStringLiteral("Live")).has_value());

    // Ends with a good card at the same path, which shows that the failures above came from the
    // card contents and not from the setup.
    writeCard(card());
    EXPECT_TRUE(ArrangementDraft::load(setPath, QStringLiteral("Live")).has_value());
}

TEST_F(ArrangementDraftLoad, ANumberJsonCannotHoldCostsOnlyItsOwnValue)
{
    // A hand-edited card may carry NaN or 1e400; the map and arrangements around it still load.
    QByteArray bytes = QJsonDocument(card()).toJson(QJsonDocument::Compact);
    // The numbers are spliced into the encoded text because QJsonDocument would not write them as
    // such. The key "guidePads" occurs once in the card, so the new entries go in at one place.
    bytes.replace("\"guidePads\"", "\"alsTempo\":NaN,\"alsTempoChanges\":1e400,\"guidePads\"");
    writeCardBytes(bytes);
    const std::optional<ArrangementDraft> d = ArrangementDraft::load(setPath, QStringLiteral("Live"));
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(indexes(*d), (std::vector<int64_t> { 2, 0 }));
    EXPECT_EQ(d->songEnd(), 44);
}

TEST(ArrangementDraftPlan, AsksTheRendererOnlyForAMapAndSections)
{
    int calls = 0;
    // The draft passes plans on unread: a token pointer is enough to see it come back.
    auto token = std::make_shared<int>(7);
    // The aliasing constructor shares ownership of the int while pointing at it as if it were a
    // Plan. Such a pointer may be compared but must never be dereferenced, since there is no Plan
    // behind it.
    const std::shared_ptr<const ArrangementRenderer::Plan> plan(token, reinterpret_cast<const ArrangementRenderer::Plan*>(token.get()));
    QString seenName;
    size_t seenSections = 0;
    bool seenVia = false;
    double seenEnd = 0;
    QStringList seenPads;
    // Records what it is given through references to the locals above, so it must not outlive this
    // test.
    const ArrangementRenderer::PlanBuilder builder = [&](const std::vector<MapSection>& map, const QString& name,
                                                         const std::vector<ArrangedSection>& sections, bool via,
                                                         const BarMap&, double songEnd, const QStringList& pads) {
        ++calls;
        EXPECT_EQ(map.size(), 4u);
        seenName = name;
        seenSections = sections.size();
        seenVia = via;
        seenEnd = songEnd;
        seenPads = pads;
        return plan;
    };

    // Without a map, or without sections, plan() returns null and does not call the builder, as
    // the count of 0 confirms.
    EXPECT_EQ(ArrangementDraft(std::vector<MapSection> {}, BarMap(), 0, {}, std::nullopt, QString(), false).plan(builder), nullptr);
    EXPECT_EQ(draft(std::vector<ArrangedSection> {}).plan(builder), nullptr);
    EXPECT_EQ(calls, 0);

    const ArrangementDraft d = draft(std::vector<ArrangedSection> { at(2), at(0) }, { QStringLiteral("CHORUS") }, true);
    EXPECT_EQ(d.plan(builder), plan);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seenName, QStringLiteral("Live"));
    EXPECT_EQ(seenSections, 2u);
    EXPECT_TRUE(seenVia);
    EXPECT_EQ(seenEnd, 84);
    EXPECT_EQ(seenPads, QStringList { QStringLiteral("CHORUS") });

    // A renderer failure gives no plan; a missing renderer is a programming error, never a
    // silent "no plan".
    EXPECT_EQ(d.plan([&](auto&&...) { return std::shared_ptr<const ArrangementRenderer::Plan>(); }), nullptr);
    // Calling an empty std::function throws std::bad_function_call. The draft used here has a map
    // and sections, so plan() gets as far as that call.
    EXPECT_THROW(d.plan(ArrangementRenderer::PlanBuilder()), std::bad_function_call);
}

} // namespace

// Loops are tinted, and dropped sections stay in the set, when the add-on is present and the draft
// uses the mode. If either is missing, the summary is dimmed and there are no tints.
TEST(ArrangementDraftReading, AbleSetLoopTintsAndSummary)
{
    using Style = ArrangementDraft::AbleSetStyle;
    auto looped = [](int64_t mapIndex, int64_t loops) {
        ArrangedSection s = at(mapIndex);
        s.loopCount = loops;
        return s;
    };
    struct Case {
        const char* label;
        std::vector<ArrangedSection> sections;
        bool addOn;
        bool via;
        QString text;
        Style style;
        std::vector<int64_t> tints;
    };
    // The number of dropped sections is how many of the four map sections are unused, and it
    // decides between singular and plural wording. Tints are arrangement positions and not map
    // indexes: in the first case Chorus has map index 2 but is tinted as position 1. A loop count
    // of 1 is enough for a tint, while Tag with none gets no tint.
    const std::vector<Case> cases {
        { "one dropped, two looped, via AbleSet", { looped(0, 1), looped(2, 3), at(3) }, true, true,
            "1 dropped section stays in the set with +SKIP, ready to bring back live. Everything else is built.", Style::blue, { 0, 1 } },
        { "two dropped via AbleSet", { at(0), at(3) }, true, true,
            "2 dropped sections stay in the set with +SKIP, ready to bring back live. Everything else is built.", Style::blue, {} },
        { "nothing dropped via AbleSet", { at(0), at(1), at(2), at(3) }, true, true,
            "A dropped section will stay in the set with +SKIP. Everything else is built.", Style::blue, {} },
        { "add-on off", { looped(0, 1), at(2), at(3) }, false, true, "1 dropped section really cut. Everything here is built into the set.",
            Style::dimmed, {} },
        { "mode off, two dropped", { at(0), at(3) }, true, false, "2 dropped sections really cut. Everything here is built into the set.",
            Style::dimmed, {} },
        { "mode off, nothing dropped", { at(0), at(1), at(2), at(3) }, true, false, "Everything here is built into the set.", Style::dimmed, {} },
    };
    for (const Case& c : cases) {
        const ArrangementDraft d = draft(c.sections, {}, c.via);
        const ArrangementDraft::AbleSetSummary summary = d.ableSetSummary(c.addOn);
        EXPECT_EQ(summary.text, c.text) << c.label;
        EXPECT_EQ(summary.style, c.style) << c.label;
        EXPECT_EQ(summary.tints, c.tints) << c.label;
        // The tints can be asked for alone or as part of the summary, and both ways must agree.
        EXPECT_EQ(d.ableSetLoopTints(c.addOn), c.tints) << c.label;
    }
}
