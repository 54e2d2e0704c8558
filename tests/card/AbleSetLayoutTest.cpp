/*
 * Checks how a wanted order of sections is turned into a set and into AbleSet's loop, skip and
 * jump flags. An order of sections becomes a physical layout, which may also hold dropped sections
 * marked as skipped. Later orders are matched against that layout to get flags, or planned as
 * jumps straight from the section names. The plans are walked again to see which sections they
 * play, and orders that cannot be planned must yield a readable reason. Small helpers build orders
 * and flags and shorten layouts to strings.
 */
#include "card/AbleSetLayout.h"

#include <gtest/gtest.h>

using TemplateSongBuilder::ArrangedSection;
using namespace AbleSetArrangement;

namespace {

// Fields other than the index and loop count keep their defaults, so a test changes only what it
// is about.
ArrangedSection section(int64_t mapIndex, int64_t loopCount = 0)
{
    ArrangedSection s;
    s.mapIndex = mapIndex;
    s.loopCount = loopCount;
    return s;
}

Sections sections(std::initializer_list<int64_t> indexes)
{
    Sections out;
    for (int64_t i : indexes)
        out.push_back(section(i));
    return out;
}

// "0", "1s" (skipped), "L" (click loop).
std::vector<std::string> describe(const Layout& layout)
{
    // Whether an entry is a click loop is asked first, because its map index says nothing about a
    // section of the song.
    std::vector<std::string> out;
    for (const PhysicalSection& p : layout)
        out.push_back((p.instance.clickLoopBars > 0 ? std::string("L") : std::to_string(p.instance.mapIndex))
            + (p.skipped ? "s" : ""));
    return out;
}

std::vector<int64_t> indexesOf(const Sections& list)
{
    std::vector<int64_t> out;
    for (const ArrangedSection& s : list)
        out.push_back(s.mapIndex);
    return out;
}

SectionFlags flag(int64_t loops = 0, bool skip = false, std::optional<QString> jump = std::nullopt)
{
    return SectionFlags { loops, skip, std::move(jump) };
}

// The shared three-section song; a name's place in the list is its map index.
const QStringList abc { QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C") };

TEST(AbleSetLoopCounts, LoopFlagSectionsFollowTheAddOnAndTheItem)
{
    Sections list { section(0, 3), ArrangedSection::makeClickLoop(4), section(1, 1) };
    // Set to zero to show that the click loop is raised to one pass, which an ordinary section is
    // not.
    list[1].loopCount = 0;

    const LoopFlags both = loopFlagSections(list, true, true);
    EXPECT_TRUE(both.viaAbleSet);
    EXPECT_EQ(both.sections[0].loopCount, 3);
    EXPECT_EQ(both.sections[1].loopCount, 1);
    EXPECT_EQ(both.sections[2].loopCount, 1);

    // Without the item's own switch the ordinary counts are cleared, but the click loop still gets
    // its 1.
    const LoopFlags addOnOnly = loopFlagSections(list, false, true);
    EXPECT_FALSE(addOnOnly.viaAbleSet);
    EXPECT_EQ(addOnOnly.sections[0].loopCount, 0);
    EXPECT_EQ(addOnOnly.sections[1].loopCount, 1);
    EXPECT_EQ(addOnOnly.sections[2].loopCount, 0);

    // With the add-on off the item's switch makes no difference, and even the click loop goes to
    // 0.
    for (bool via : { true, false }) {
        const LoopFlags off = loopFlagSections(list, via, false);
        EXPECT_FALSE(off.viaAbleSet);
        for (const ArrangedSection& s : off.sections)
            EXPECT_EQ(s.loopCount, 0);
    }

    Sections manyLoops { ArrangedSection::makeClickLoop(2) };
    manyLoops[0].loopCount = 5;
    // One is a lower limit only: a count of 5 is left alone.
    EXPECT_EQ(clickLoopsAtLeastOnce(manyLoops)[0].loopCount, 5);
}

TEST(AbleSetPhysicalLayout, DroppedSectionsGoAfterTheirNearestEarlierSection)
{
    EXPECT_TRUE(physicalSections({}, 0, true).empty());
    // Sections 1 and 2 follow 0. Section 4 goes after the first 3 and not the repeated one, and
    // each dropped section appears once.
    EXPECT_EQ(describe(physicalSections(sections({ 0, 3, 3 }), 5, true)),
        (std::vector<std::string> { "0", "1s", "2s", "3", "4s", "3" }));
    // Nearest means by map index, not by place in the order: 3 goes behind 2, and 1 behind 0,
    // although 2 is played first.
    EXPECT_EQ(describe(physicalSections(sections({ 2, 0 }), 4, true)),
        (std::vector<std::string> { "2", "3s", "0", "1s" }));
    EXPECT_EQ(describe(physicalSections(sections({ 0, 3, 3 }), 5, false)), (std::vector<std::string> { "0", "3", "3" }));
    // An empty order stands for the song as it is, so its sections all appear, unskipped.
    EXPECT_EQ(describe(physicalSections({}, 3, false)), (std::vector<std::string> { "0", "1", "2" }));

    // A click loop is no map section: a dropped section 0 goes to the front.
    Sections withLoop { ArrangedSection::makeClickLoop(2), section(1) };
    EXPECT_EQ(describe(physicalSections(withLoop, 2, true)), (std::vector<std::string> { "0s", "L", "1" }));

    const Layout layout = physicalSections(sections({ 0, 2 }), 3, true);
    // The strings above show only index and skip mark; this compares the whole inserted section.
    EXPECT_EQ(layout[1].instance, ArrangedSection(1, 0, 0, false, 0, QString(), true, 0.125, 1.0));
}

TEST(AbleSetPhysicalLayout, PhysicalLayoutIncludesDroppedSectionsOnlyViaAbleSet)
{
    Sections list { section(0, 2), section(2, 1) };
    const Layout via = physicalLayout(list, true, true, 3);
    EXPECT_EQ(describe(via), (std::vector<std::string> { "0", "1s", "2" }));
    EXPECT_EQ(via[0].instance.loopCount, 2);
    // The item asks for AbleSet but the add-on is off, so section 1 is left out and the loop count
    // of 2 is cleared.
    const Layout notVia = physicalLayout(list, true, false, 3);
    EXPECT_EQ(describe(notVia), (std::vector<std::string> { "0", "2" }));
    EXPECT_EQ(notVia[0].instance.loopCount, 0);
}

TEST(AbleSetMatching, SameSectionIgnoresLoopsFadesAndLyricsButNotCountInKind)
{
    ArrangedSection a = ArrangedSection::makeClickLoop(4);
    ArrangedSection b = a;
    b.loopCount = 7;
    b.crossfade = false;
    b.crossfadeBefore = 3;
    b.restOfLyrics = true;
    b.clickLoopKey = QStringLiteral("Am");
    EXPECT_TRUE(sameSection(a, b));

    a.clickLoopCountIn = true;
    b.clickLoopCountIn = true;
    // A count-in of 0 bars is treated as one bar, so 0 and 1 match while 0 and 2 do not.
    a.clickLoopCountInBars = 0;
    b.clickLoopCountInBars = 1;
    EXPECT_TRUE(sameSection(a, b));
    b.clickLoopCountInBars = 2;
    EXPECT_FALSE(sameSection(a, b));
    a.clickLoopCountIn = b.clickLoopCountIn = false;
    EXPECT_TRUE(sameSection(a, b)); // no count-in: the bar count does not matter

    ArrangedSection c = section(1);
    ArrangedSection d = section(1);
    // A new name makes it a different section even with the same map index.
    d.renameTo = QStringLiteral("X");
    EXPECT_FALSE(sameSection(c, d));
}

TEST(AbleSetMatching, MatchesForwardOnly)
{
    const Layout layout = physicalSections(sections({ 0, 1 }), 2, true);
    // Section 1 is found at position 1. The search for 0 goes on from there and fails, so the
    // positions hold only the part that matched.
    const PhysicalMatch backwards = matchPhysicalOrder(layout, sections({ 1, 0 }));
    EXPECT_EQ(backwards.positions, (std::vector<int64_t> { 1 }));
    EXPECT_FALSE(backwards.complete);
    EXPECT_FALSE(sectionFlags(layout, sections({ 1, 0 })).has_value());

    // An empty order is fully matched by nothing, which is not the same as a failed match.
    const PhysicalMatch empty = matchPhysicalOrder(layout, {});
    EXPECT_TRUE(empty.positions.empty());
    EXPECT_TRUE(empty.complete);

    // Each physical section serves once.
    EXPECT_FALSE(matchPhysicalOrder(layout, sections({ 0, 0 })).complete);
}

TEST(AbleSetMatching, SectionFlagsSkipWhatTheOrderDoesNotPlay)
{
    Layout layout = physicalSections(sections({ 0, 1, 2 }), 3, true);
    // Odd counts are planted in the layout to show where each flag's loop count is taken from.
    layout[1].instance.loopCount = -2;
    layout[2].instance.loopCount = 4;

    const auto none = sectionFlags(layout, {});
    ASSERT_TRUE(none.has_value());
    // With nothing played, each section is skipped and keeps the layout's own count, where -2
    // becomes 0.
    EXPECT_EQ(*none, (std::vector<SectionFlags> { flag(0, true), flag(0, true), flag(4, true) }));

    const auto some = sectionFlags(layout, Sections { section(0, 3), section(2, -1) });
    ASSERT_TRUE(some.has_value());
    // Played sections take their count from the order: the -1 becomes 0 and replaces the 4 in the
    // layout. Section 1 is not played and falls back to its own.
    EXPECT_EQ(*some, (std::vector<SectionFlags> { flag(3), flag(0, true), flag(0) }));

    // Without a layout there is nothing to flag, even though an empty order would match.
    EXPECT_FALSE(sectionFlags({}, {}).has_value());

    Layout loops { PhysicalSection { ArrangedSection::makeClickLoop(2), false } };
    ArrangedSection once = ArrangedSection::makeClickLoop(2);
    // A click loop that is played gets at least one pass, so 0 turns into 1 and 6 stays.
    once.loopCount = 0;
    EXPECT_EQ(*sectionFlags(loops, { once }), (std::vector<SectionFlags> { flag(1) }));
    once.loopCount = 6;
    EXPECT_EQ(*sectionFlags(loops, { once }), (std::vector<SectionFlags> { flag(6) }));
}

TEST(AbleSetMatching, BuiltFadesAreNeededWhereSeamsDiffer)
{
    // Built straight through, this layout has no seams between its sections.
    const Layout plain = physicalSections(sections({ 0, 1, 2 }), 3, true);
    EXPECT_FALSE(needsBuiltFades(plain, sections({ 0, 1, 2 })));
    EXPECT_FALSE(needsBuiltFades(plain, {}));
    // Skipping 1 makes a seam before 2 that the set was built without.
    EXPECT_TRUE(needsBuiltFades(plain, sections({ 0, 2 })));
    // ... unless the section wants no crossfade there.
    Sections noFade = sections({ 0, 2 });
    noFade[1].crossfade = false;
    EXPECT_FALSE(needsBuiltFades(plain, noFade));
    // Starting later than the first section is a seam too.
    EXPECT_TRUE(needsBuiltFades(plain, sections({ 1, 2 })));

    // Built with 1 dropped: the seam before 2 is there already.
    const Layout dropped = physicalSections(sections({ 0, 2 }), 3, true);
    EXPECT_FALSE(needsBuiltFades(dropped, sections({ 0, 2 })));
    Sections longer = sections({ 0, 2 });
    // The seam exists, but its fade was built at the default length of 1.0, so asking for 2.0
    // means building again.
    longer[1].crossfadeAfter = 2.0;
    EXPECT_TRUE(needsBuiltFades(dropped, longer));
    // Lengths are compared with a small tolerance, so a rounding difference does not ask for a
    // rebuild.
    longer[1].crossfadeAfter = 1.0 + 1e-10;
    EXPECT_FALSE(needsBuiltFades(dropped, longer));

    // Out of order sections break the seam in the set itself.
    const Layout swapped = physicalSections(sections({ 2, 0 }), 3, false);
    EXPECT_FALSE(needsBuiltFades(swapped, sections({ 2, 0 })));

    // A click loop compares its own crossfade switch and fades.
    Layout loop { PhysicalSection { ArrangedSection::makeClickLoop(2), false } };
    ArrangedSection want = ArrangedSection::makeClickLoop(2);
    EXPECT_FALSE(needsBuiltFades(loop, { want }));
    want.crossfade = false;
    EXPECT_TRUE(needsBuiltFades(loop, { want }));
}

TEST(AbleSetJumps, JumpTargetsNameTheNextPlayedSection)
{
    const QStringList names { QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D"),
        QStringLiteral("E") };
    // Six flags for five names; the last has no name and is ignored. Section 0 has no jump of its
    // own, so it gets the next unskipped section, C. The skipped B gets no entry, and E keeps its
    // empty jump as given.
    const std::vector<SectionFlags> flags { flag(), flag(0, true), flag(0, false, QStringLiteral("X")), flag(),
        flag(0, false, QString()), flag() };
    const auto targets = jumpTargets(flags, names);
    const std::vector<std::pair<int64_t, QString>> expected { { 0, QStringLiteral("C") }, { 2, QStringLiteral("X") },
        { 3, QStringLiteral("E") }, { 4, QString() } };
    EXPECT_EQ(targets, expected);
    EXPECT_TRUE(jumpTargets({ flag() }, {}).empty());
}

TEST(AbleSetJumps, JumpPlanExamples)
{
    // Repeats in a row become a loop count, and section 1 is passed over with a skip and not a
    // jump.
    const auto loopTwice = jumpPlan(sections({ 0, 0, 2 }), abc);
    ASSERT_TRUE(loopTwice.has_value());
    EXPECT_EQ(*loopTwice, (std::vector<SectionFlags> { flag(2), flag(0, true), flag() }));

    // Flags are listed by map index, not in playing order. A jumps to C, C jumps to B, and B needs
    // a jump to the end because C would follow it otherwise.
    const auto reordered = jumpPlan(sections({ 0, 2, 1 }), abc);
    ASSERT_TRUE(reordered.has_value());
    EXPECT_EQ(*reordered,
        (std::vector<SectionFlags> { flag(0, false, QStringLiteral("C")), flag(0, false, QStringLiteral("SONG END")),
            flag(0, false, QStringLiteral("B")) }));

    // Section 0 would need two different ways on, one to section 1 and one to the end. The next
    // order fails because it does not start at the top, the last because there are no names.
    EXPECT_FALSE(jumpPlan(sections({ 0, 1, 0 }), abc).has_value());
    EXPECT_FALSE(jumpPlan(sections({ 1, 0 }), abc).has_value());
    EXPECT_FALSE(jumpPlan(sections({ 0 }), {}).has_value());

    // A jump to a name two sections bear cannot be sent.
    const QStringList twice { QStringLiteral("A"), QStringLiteral("Chorus"), QStringLiteral("B"), QStringLiteral("CHORUS") };
    // Going back from B needs a jump to Chorus, and names are compared without regard to case, so
    // it could mean two sections.
    EXPECT_FALSE(jumpPlan(sections({ 0, 2, 1 }), twice).has_value());
    EXPECT_TRUE(jumpPlan(sections({ 0, 1, 3 }), twice).has_value()); // straight on needs no jump

    // The song unchanged, an open loop, and sections a flag cannot express.
    EXPECT_EQ(*jumpPlan({}, abc), (std::vector<SectionFlags> { flag(), flag(), flag() }));
    // Two entries for section 0 in a row with counts 2 and 1 come out as 1; the counts are not
    // added up.
    Sections open { section(0, 2), section(0, 1), section(1) };
    EXPECT_EQ(*jumpPlan(open, abc), (std::vector<SectionFlags> { flag(1), flag(), flag(0, true) }));
    Sections trimmed = sections({ 0, 1 });
    trimmed[1].trimEndBars = 1;
    EXPECT_FALSE(jumpPlan(trimmed, abc).has_value());
    EXPECT_FALSE(jumpPlan(Sections { section(0), ArrangedSection::makeClickLoop(2) }, abc).has_value());
    // A click loop stays a click loop when it carries a map index the song has.
    ArrangedSection indexedLoop = ArrangedSection::makeClickLoop(2);
    indexedLoop.mapIndex = 1;
    EXPECT_FALSE(jumpPlan(Sections { section(0), indexedLoop, section(2) }, abc).has_value());
}

TEST(AbleSetJumps, PlayedOrderFollowsFlagsUntilAnEndOrARevisit)
{
    // Goes from order to flags and back again, so planner and walker must read the flags in the
    // same way.
    for (const Sections& order : { sections({ 0, 2, 1 }), sections({ 0, 0, 2 }), sections({ 0, 2 }) }) {
        const auto plan = jumpPlan(order, abc);
        ASSERT_TRUE(plan.has_value());
        const Sections played = playedOrder(*plan, abc);
        std::vector<int64_t> expected;
        for (const ArrangedSection& s : order)
            if (expected.empty() || expected.back() != s.mapIndex)
                expected.push_back(s.mapIndex);
        EXPECT_EQ(indexesOf(played), expected);
    }
    // The second pass is not lost: it is carried in the loop count.
    EXPECT_EQ(playedOrder(*jumpPlan(sections({ 0, 0, 2 }), abc), abc)[0].loopCount, 2);

    // The song unchanged gives the empty list.
    EXPECT_TRUE(playedOrder({ flag(), flag(), flag() }, abc).empty());
    EXPECT_TRUE(playedOrder({}, abc).empty());
    // Position 0 plays even when it is skipped.
    EXPECT_EQ(indexesOf(playedOrder({ flag(0, true), flag(), flag(0, true) }, abc)), (std::vector<int64_t> { 0, 1 }));
    // A jump to a name nobody bears ends the walk, and so does a section met again.
    EXPECT_EQ(indexesOf(playedOrder({ flag(0, false, QStringLiteral("Nowhere")), flag(), flag() }, abc)),
        (std::vector<int64_t> { 0 }));
    // The lower-case name finds section 0, which has been played, so the walk stops after section
    // 1 and does not circle.
    EXPECT_EQ(indexesOf(playedOrder({ flag(), flag(0, false, QStringLiteral("a")), flag() }, abc)),
        (std::vector<int64_t> { 0, 1 }));
    EXPECT_EQ(indexesOf(playedOrder({ flag(0, false, QStringLiteral("song end")), flag(), flag() }, abc)),
        (std::vector<int64_t> { 0 }));
    // A jump to a name past the flags given stops as well.
    EXPECT_EQ(indexesOf(playedOrder({ flag(0, false, QStringLiteral("C")), flag() }, abc)), (std::vector<int64_t> { 0 }));
}

TEST(AbleSetJumps, PlayedSectionsTakeTheFlagsLoopCounts)
{
    const Layout layout = physicalSections(sections({ 0, 1, 2 }), 3, true);
    // There is one flag more than the layout has positions, and it adds no section.
    const Sections played = playedSections(layout, { flag(2), flag(0, true), flag(), flag() });
    EXPECT_EQ(indexesOf(played), (std::vector<int64_t> { 0, 2 }));
    EXPECT_EQ(played[0].loopCount, 2);
    // The fade comes from the layout's section; flags supply only the loop count.
    EXPECT_EQ(played[0].crossfadeAfter, 1.0);
}

TEST(AbleSetReasons, SectionLabelsAndOrdinals)
{
    // First and last name differ only in case and so count as the same name, yet each label keeps
    // its section's own spelling.
    const QStringList names { QStringLiteral("Chorus"), QStringLiteral("Verse"), QStringLiteral("CHORUS") };
    EXPECT_EQ(sectionLabel(1, names), QStringLiteral("Verse"));
    EXPECT_EQ(sectionLabel(0, names), QStringLiteral("the 1st Chorus"));
    EXPECT_EQ(sectionLabel(2, names), QStringLiteral("the 2nd CHORUS"));
    // An index outside the list, on either side, gets a general label instead of reading past the
    // end.
    EXPECT_EQ(sectionLabel(3, names), QStringLiteral("a section"));
    EXPECT_EQ(sectionLabel(-1, names), QStringLiteral("a section"));
    EXPECT_TRUE(nameIsUnique(1, names));
    EXPECT_FALSE(nameIsUnique(2, names));

    QStringList many;
    for (int i = 0; i < 23; ++i)
        many << QStringLiteral("X");
    // With equal names throughout, the ordinal is the index plus one.
    const std::vector<std::pair<int64_t, const char*>> ordinals { { 2, "the 3rd X" }, { 3, "the 4th X" },
        { 10, "the 11th X" }, { 20, "the 21th X" }, { 21, "the 22th X" }, { 22, "the 23th X" } };
    for (const auto& [index, label] : ordinals)
        EXPECT_EQ(sectionLabel(index, many), QString::fromUtf8(label));
}

TEST(AbleSetReasons, WhyNotPlayableTexts)
{
    // Chorus and chorus clash without regard to case; the other names are unique.
    const QStringList names { QStringLiteral("Intro"), QStringLiteral("Verse"), QStringLiteral("Chorus"),
        QStringLiteral("Bridge"), QStringLiteral("chorus") };
    // Applies one change to a plain order, so each case below differs from a playable one in a
    // single respect.
    auto with = [](std::initializer_list<int64_t> indexes, auto change) {
        Sections list = sections(indexes);
        change(list);
        return list;
    };
    auto none = [](Sections&) {};

    EXPECT_EQ(whyNotPlayable(sections({ 0 }), {}), QStringLiteral("the song has no sections to flag."));
    // Needs jumps to Bridge and to Verse, both unique names, so there is no reason to give. No
    // value means playable.
    EXPECT_EQ(whyNotPlayable(sections({ 0, 3, 1 }), names), std::nullopt);
    EXPECT_EQ(whyNotPlayable({}, names), std::nullopt);

    // The fourth-last row starts on Verse. In the row with 0, 1, 3, 1, Verse is followed once by
    // Bridge and once by the end. In the last, Bridge must jump back to index 2, whose name two
    // sections share.
    const std::vector<std::pair<Sections, const char*>> cases {
        { sections({ 0, 7 }), "it refers to a section the song doesn't have." },
        { Sections { section(0), ArrangedSection::makeClickLoop(2) }, "it refers to a section the song doesn't have." },
        { with({ 0, 1 }, [](Sections& s) { s[1].trimStartBars = 1; }),
            "Verse is trimmed. AbleSet can only loop, skip or jump whole sections." },
        { with({ 0, 4 }, [](Sections& s) { s[1].renameTo = QStringLiteral("OUTRO"); }),
            "the 2nd chorus is renamed. AbleSet plays a section under its own name." },
        { with({ 0, 1 }, [](Sections& s) { s[0].countIn = true; }),
            "Intro has its own count-in, and a count-in has to be built." },
        { with({ 1, 0 }, none), "it no longer starts on Intro, and AbleSet always starts a song at the top." },
        { with({ 0, 1, 3, 1 }, none),
            "Verse is used in two places with a different section after each. AbleSet can send a section on to only one place." },
        { with({ 0, 3, 2 }, none),
            "it needs a jump to the 1st Chorus, and AbleSet finds a jump by name, so it can't tell this song's Chorus sections apart." },
    };
    ArrangedSection indexedLoop = ArrangedSection::makeClickLoop(2);
    // The index exists in the song, so the missing-section reason does not apply and the general
    // text is given instead.
    indexedLoop.mapIndex = 1;
    EXPECT_EQ(whyNotPlayable(Sections { section(0), indexedLoop }, names),
        QStringLiteral("AbleSet's loops, skips and jumps can't play that order."));
    for (const auto& [order, reason] : cases)
        EXPECT_EQ(whyNotPlayable(order, names), QString::fromUtf8(reason)) << reason;
}

} // namespace
