/*
 * Checks how buildPlan turns an arrangement of map sections and click loops into placed sections
 * and source windows, without opening a set. A table of arrangements feeds one test, which looks
 * for pieces of the plan's one-line dump and then checks the rules that hold for each row. The
 * remaining tests cover errors when nothing is left to build, map entries with odd lengths, and
 * click loops of extreme length. The helpers sec and loop apply an optional edit last, so a test
 * spells out just what differs from the defaults.
 */
#include "render/RenderPlan.h"

#include "support/MercySong.h"
#include "support/RenderPlanText.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using ArrangementRenderer::Plan;
using ArrangementRenderer::RenderError;
using TemplateSongBuilder::ArrangedSection;
using TemplateSongBuilder::MapSection;
using testsupport::planText;

namespace {

ArrangedSection sec(int64_t mapIndex, std::function<void(ArrangedSection&)> edit = {})
{
    ArrangedSection s;
    s.mapIndex = mapIndex;
    if (edit)
        edit(s);
    return s;
}

ArrangedSection loop(int64_t bars, std::function<void(ArrangedSection&)> edit = {})
{
    ArrangedSection s = ArrangedSection::makeClickLoop(bars);
    if (edit)
        edit(s);
    return s;
}

void noFade(ArrangedSection& s) { s.crossfade = false; }

std::vector<MapSection> shiftedMap(double by)
{
    std::vector<MapSection> map = testsupport::mercyMap();
    for (MapSection& m : map) {
        m.beat += by;
        m.endBeat += by;
    }
    return map;
}

// Filled by position, so a row that sets a late field such as map or name must also spell out the
// ones before it. The defaults fit the plain case: a song end at 96, where the map ends, and no
// warnings.
struct Row {
    const char* label;
    std::vector<ArrangedSection> sections;
    // Each window reads (source start, source end)@output start in beats, with inf for no end. In
    // row B, (48,80)@16 plays source beats 48 to 80 from output beat 16, filling 16 to 48.
    const char* segments;
    // Pieces that the one-line dump must hold.
    std::vector<const char*> holds;
    std::vector<const char*> warnings = {};
    double end = 96;
    bool via = false;
    QStringList pads = {};
    std::vector<MapSection> map = testsupport::mercyMap();
    QString name = QStringLiteral("Live");
};

std::vector<Row> rows()
{
    // The phrases the guide can say. Outro is not among them, which row K' warns about, while row
    // K passes no pads and gets no warning. In the N rows a new name is matched without regard to
    // case or braces, so "Tag {x}" finds TAG, but Tagline does not.
    const QStringList threePads { QStringLiteral("INTRO"), QStringLiteral("VERSE"), QStringLiteral("CHORUS") };
    // Leaves out map index 2, the Chorus. With via on, rows K and K' still place it at 48-80,
    // marked skip, so the output stays identical to the source and the Verse announces the Outro.
    const std::vector<ArrangedSection> skipChorus { sec(0, noFade), sec(1, noFade), sec(3, noFade) };
    // Sections that read on without a jump share one window. In row C everything up to the first
    // Chorus is (0,80)@0; the repeat jumps back to 48, and the Outro follows it without another
    // cut, giving (48,inf)@80. In E1 the Outro loses beats 92 to 96, so what follows 96 is pulled
    // to 92. E2 makes the same trim with the song end at 90, before the trimmed bar, and no cut
    // results.
    return {
        { "A", { sec(0), sec(1), sec(2), sec(3) }, "[(0,inf)@0]",
            { "placed=[Intro 0-16 m0 src0 xf0.125/1, Verse 16-48 m1 src16 xf0.125/1, Chorus {2x} 48-80 m2 src48 xf0.125/1, "
              "Outro 80-96 m3 src80 xf0.125/1]",
                "end=96 identity" } },
        { "A negative values count as 0",
            { sec(0), sec(1, [](ArrangedSection& s) {
                 // Of these four values only crossfadeBefore shows in the dump, as xf0/1 in place
                 // of the default xf0.125/1. The Verse keeps its full length.
                 s.trimStartBars = -2;
                 s.trimEndBars = -1;
                 s.loopCount = -3;
                 s.crossfadeBefore = -1;
             }),
                sec(2), sec(3) },
            "[(0,inf)@0]", { "Verse 16-48 m1 src16 xf0/1,", "identity" } },
        { "B", { sec(0), sec(2), sec(1), sec(3) }, "[(0,16)@0, (48,80)@16, (16,48)@48, (80,inf)@80]",
            { "Chorus {2x} 16-48 m2 src48", "end=96 cut" } },
        { "C", { sec(0), sec(1), sec(2), sec(2, [](ArrangedSection& s) { s.loopCount = 2; }), sec(3) },
            "[(0,80)@0, (48,inf)@80]",
            { "Chorus {2x} 48-80 m2 src48 xf0.125/1, Chorus {2x} 80-112 m2 src48 loop2 xf0.125/1, Outro 112-128",
                "end=128 cut" } },
        { "D", { sec(0), sec(1, [](ArrangedSection& s) { s.trimStartBars = 1; }), sec(2), sec(3) },
            "[(0,16)@0, (20,inf)@16]", { "Verse 16-44 m1 src16", "end=92 cut" } },
        { "E1", { sec(0), sec(1), sec(2), sec(3, [](ArrangedSection& s) { s.trimEndBars = 1; }) },
            "[(0,92)@0, (96,inf)@92]", { "end=92 cut" } },
        { "E2", { sec(0), sec(1), sec(2), sec(3, [](ArrangedSection& s) { s.trimEndBars = 1; }) }, "[(0,inf)@0]",
            { "end=92 identity" }, { "the map ends at beat 96.000 but SONG END is at 90.000" }, 90 },
        { "F", { sec(0, [](ArrangedSection& s) { s.trimStartBars = s.trimEndBars = 2; }), sec(1), sec(2), sec(3) },
            "[(16,inf)@0]", { "placed=[Verse 0-32" }, { "\"Intro\" is trimmed away to nothing and was skipped" } },
        { "H", { loop(2), sec(0), sec(1), sec(2), sec(3) }, "[(0,4)@0 c, (0,4)@4 c, (0,inf)@8]",
            { "placed=[LOOP 0-8 m-1 src-1 loop1 xf1/0.125, Intro 8-24", "end=104 cut" } },
        { "I", testsupport::mercyArrangementI(), "[(0,48)@0, (30,48)@48 c 90 6/8, (48,inf)@66]",
            { "COUNT-IN 48-54 m-1 src-1 bar6/8, Vamp 54-66 m-1 src-1 loop1 xf1/0.125, Chorus {2x} 66-98 m2 src48",
                "Outro 98-114", "end=114 cut" } },
        { "J",
            { loop(2, [](ArrangedSection& s) {
                // With no map section in the arrangement, the two 4/4 bars take their 8 beats from
                // the end of the source: 96 - 8 = 88. Row H, whose loop sets neither meter nor
                // tempo, gets one window per bar instead, (0,4)@0 and (0,4)@4.
                s.clickLoopNumerator = 4;
                s.clickLoopDenominator = 4;
                s.clickLoopBPM = 100;
            }) },
            "[(88,96)@0 c 100 4/4]", { "placed=[LOOP 0-8 m-1", "end=8 cut title=Warm up fades=[]" }, {}, 96, true, {},
            testsupport::mercyMap(), QStringLiteral("Warm up") },
        { "K", skipChorus, "[(0,inf)@0]",
            { "Verse 16-48 m1 src16 ann:Outro, Chorus {2x} 48-80 m2 src48 skip xf0.125/1, Outro 80-96",
                "end=96 identity via fades=[]" },
            {}, 96, true },
        { "K'", skipChorus, "[(0,inf)@0]", { "identity via" },
            { "the guide has no phrase for \"Outro\", so the bar before it (after Verse) keeps announcing the skipped "
              "section" },
            96, true, threePads },
        { "L", { sec(0, noFade), sec(1, noFade), sec(3) }, "[(0,48)@0, (48,80)@48 h, (80,inf)@80 h]",
            { "cut via fades=[48-80 0.125/1]" }, {}, 96, true },
        { "M", { sec(0), sec(1), sec(2), sec(3) }, "[(0,inf)@0]", { "placed=[Intro 8-24", "end=104 identity" }, {}, 104,
            false, {}, shiftedMap(8) },
        { "M a start of 0.01 has no lead", { sec(0), sec(1), sec(2), sec(3) }, "[(0.01,inf)@0.01]",
            { "placed=[Intro 0.01-16", "cut" }, {}, 96, false, {},
            [] {
                std::vector<MapSection> map = testsupport::mercyMap();
                // The window opens at 0.01 instead of 0, so the plan counts as cut. The 8 beats
                // ahead of the Intro in row M are kept, and that plan is an identity.
                map[0].beat = 0.01;
                return map;
            }() },
        { "N", { sec(0), sec(1), sec(2, [](ArrangedSection& s) { s.renameTo = QStringLiteral(" Tag {x} "); }), sec(3) },
            "[(0,inf)@0]", { "Tag {x} {2x} 48-80 m2" }, {}, 96, false, { QStringLiteral("TAG") } },
        { "N the guide cannot say it",
            { sec(0), sec(1), sec(2, [](ArrangedSection& s) { s.renameTo = QStringLiteral("Tagline"); }), sec(3) },
            "[(0,inf)@0]", { "Tagline {2x} 48-80 m2" },
            { "the guide cannot say \"Tagline\" \u2014 its rack has no phrase for it, so that section is announced by "
              "name on the timeline but not spoken" },
            96, false, { QStringLiteral("TAG") } },
    };
}

TEST(RenderPlanTable, BuildsEachArrangement)
{
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.label);
        const Plan plan = ArrangementRenderer::buildPlan(row.map, row.name, row.sections, row.via, BarMap(), row.end, row.pads);
        const std::string text = planText(plan);
        EXPECT_NE(text.find(std::string("segs=") + row.segments + " "), std::string::npos) << text;
        for (const char* piece : row.holds)
            EXPECT_NE(text.find(piece), std::string::npos) << "missing " << piece << "\nin " << text;
        QStringList expectedWarnings;
        for (const char* w : row.warnings)
            expectedWarnings << QString::fromUtf8(w);
        EXPECT_EQ(plan.warnings, expectedWarnings) << text;
        EXPECT_EQ(plan.sourceEnd, row.end);

        // What every plan keeps: sections back to back, the end at the last one, windows in
        // output order.
        for (size_t i = 1; i < plan.placed.size(); ++i)
            EXPECT_DOUBLE_EQ(plan.placed[i].beat, plan.placed[i - 1].endBeat) << i;
        // The loop above copes with an empty list because it starts at 1, but back() on an empty
        // vector is undefined, so the test must stop here.
        ASSERT_FALSE(plan.placed.empty());
        EXPECT_DOUBLE_EQ(plan.outputEnd, plan.placed.back().endBeat);
        for (size_t i = 1; i < plan.segments.size(); ++i)
            EXPECT_LE(plan.segments[i - 1].dstStart, plan.segments[i].dstStart) << i;
    }
}

TEST(RenderPlanErrors, EmptyInputsAndNothingLeftToCopy)
{
    const std::vector<MapSection> map = testsupport::mercyMap();
    // Returns the kind of error that build throws. When nothing is thrown it records a failure and
    // returns unreadable, a kind that none of the comparisons below expects.
    const auto kindOf = [](const std::function<void()>& build) {
        try {
            build();
        } catch (const RenderError& e) {
            return e.kind();
        }
        ADD_FAILURE() << "no error";
        return RenderError::Kind::unreadable;
    };
    EXPECT_EQ(kindOf([&] { ArrangementRenderer::buildPlan({}, {}, { sec(0) }, false, BarMap(), 96, {}); }),
        RenderError::Kind::emptyMap);
    EXPECT_EQ(kindOf([&] { ArrangementRenderer::buildPlan(map, {}, {}, false, BarMap(), 96, {}); }),
        RenderError::Kind::emptyArrangement);
    // Row G: a section past the map is all there is; its warning goes with the error.
    EXPECT_EQ(kindOf([&] { ArrangementRenderer::buildPlan(map, {}, { sec(7) }, false, BarMap(), 96, {}); }),
        RenderError::Kind::emptyArrangement);
    // Map sections that only trim away leave the click loop nothing to stand on.
    EXPECT_EQ(kindOf([&] {
        // The Intro is four bars long, 0 to 16, so this trim leaves nothing of it. A loop alone
        // can be planned, as row J shows; here a map section was asked for and none survives.
        ArrangementRenderer::buildPlan(map, {}, { loop(2), sec(0, [](ArrangedSection& s) { s.trimStartBars = 4; }) },
            false, BarMap(), 96, {});
    }),
        RenderError::Kind::emptyArrangement);

    // Only a card older than the section map is blamed.
    EXPECT_EQ(RenderError::emptyMap(true).description(), QStringLiteral("the song has no default map (card older than v12?)"));
    EXPECT_EQ(RenderError::emptyMap().description(), QStringLiteral("the song has no default map"));
    EXPECT_EQ(RenderError::emptyArrangement().description(), QStringLiteral("the arrangement has no sections"));
    EXPECT_EQ(RenderError::unreadable(QStringLiteral("/songs/Mercy/Mercy.als")).description(),
        QStringLiteral("cannot read Mercy.als"));
}

TEST(RenderPlanBadInput, OddMapEntriesAreSkippedWithTheirWarning)
{
    std::vector<MapSection> map = testsupport::mercyMap();
    map[0].endBeat = map[0].beat; // ends where it starts
    // Placement goes by beats, so neither a bar of 0 nor a negative bar count drops its section:
    // Verse and Chorus still play as one window, 16 to 80.
    map[1].bar = 0;
    map[2].barCount = -8;
    map[3].endBeat = 70; // ends before it starts
    // The Outro now runs from 80 back to 70 and is dropped with a warning although it was not
    // trimmed. Its end, 70, is also what is compared with the song end.
    const Plan plan = ArrangementRenderer::buildPlan(map, {}, { sec(0), sec(1), sec(2), sec(3) }, false, BarMap(), 96, {});
    // An entry of no length, untrimmed, has nothing to play and nothing the user cut.
    EXPECT_EQ(plan.warnings,
        (QStringList { QStringLiteral("\"Outro\" is trimmed away to nothing and was skipped"),
            QStringLiteral("the map ends at beat 70.000 but SONG END is at 96.000") }));
    EXPECT_EQ(planText(plan).rfind("segs=[(16,80)@0, (96,inf)@64] placed=[Verse 0-32 m1 src16", 0), 0u) << planText(plan);
}

// A map that ends in an "End" at its last locator (a section of no length): left as mapped it
// goes without a warning; a section the user trimmed to nothing still says so.
TEST(RenderPlanBadInput, ASectionOfNoLengthWarnsOnlyWhenTrimmed)
{
    std::vector<MapSection> map = testsupport::mercyMap();
    MapSection end;
    end.name = QStringLiteral("End");
    end.beat = end.endBeat = 96;
    end.bar = 25;
    end.barCount = 0;
    map.push_back(end);
    const auto trimStart = [](int64_t bars) { return [bars](ArrangedSection& s) { s.trimStartBars = bars; }; };
    // Looping or moving the End stays silent, while trimming it by a single bar warns even though
    // it had no length to lose. In the last case the Outro's four bars all go, and only the Outro
    // is named.
    const struct {
        const char* label;
        std::vector<ArrangedSection> sections;
        QStringList warnings;
    } cases[] = {
        { "as mapped", { sec(0), sec(1), sec(2), sec(3), sec(4) }, {} },
        { "looped and moved", { sec(4, [](ArrangedSection& s) { s.loopCount = 2; }), sec(0), sec(1), sec(2), sec(3) }, {} },
        { "the End trimmed", { sec(0), sec(1), sec(2), sec(3), sec(4, trimStart(1)) },
            { QStringLiteral("\"End\" is trimmed away to nothing and was skipped") } },
        { "the Outro trimmed away", { sec(0), sec(1), sec(2), sec(3, trimStart(4)), sec(4) },
            { QStringLiteral("\"Outro\" is trimmed away to nothing and was skipped") } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const Plan plan = ArrangementRenderer::buildPlan(map, {}, c.sections, false, BarMap(), 96, {});
        EXPECT_EQ(plan.warnings, c.warnings);
        for (const ArrangementRenderer::PlacedSection& placed : plan.placed)
            EXPECT_NE(placed.mapIndex, 4);
    }
    const Plan asMapped = ArrangementRenderer::buildPlan(map, {}, { sec(0), sec(1), sec(2), sec(3), sec(4) }, false, BarMap(), 96, {});
    EXPECT_TRUE(asMapped.isIdentity) << planText(asMapped);
}

TEST(RenderPlanBadInput, HugeClickLoopsStayCountable)
{
    // With counts this large, adding the two or multiplying by beats per bar before limiting them
    // would overflow, which is undefined for signed integers.
    const int64_t huge = std::numeric_limits<int64_t>::max();
    for (bool meter : { false, true }) {
        SCOPED_TRACE(meter);
        const ArrangedSection vamp = loop(1, [&](ArrangedSection& s) {
            s.clickLoopBars = huge;
            s.clickLoopCountIn = true;
            s.clickLoopCountInBars = huge;
            s.clickLoopName = QStringLiteral("Vamp");
            if (meter)
                s.clickLoopNumerator = s.clickLoopDenominator = 4;
        });
        const Plan plan = ArrangementRenderer::buildPlan(testsupport::mercyMap(), {}, { sec(0), vamp, sec(1) }, false,
            BarMap(), 96, {});
        // The loop gets two bars fewer than the limit. The count-in is placed as a section of its
        // own, so index 2 below is the Vamp.
        const double loopBeats = 4.0 * (ArrangementRenderer::maxClickLoopBars - 2);
        ASSERT_EQ(plan.placed.size(), 4u);
        EXPECT_DOUBLE_EQ(plan.placed[2].endBeat - plan.placed[2].beat, loopBeats);
        // A loop without a meter can take one window per bar, so the window count grows with its
        // length. The margin of 3 covers the sections around the loop.
        EXPECT_LE(plan.segments.size(), size_t(ArrangementRenderer::maxClickLoopBars) + 3);
        EXPECT_EQ(plan.warnings,
            QStringList { QStringLiteral("\"Vamp\" is cut to %1 bars").arg(ArrangementRenderer::maxClickLoopBars - 2) });
    }
}

} // namespace
