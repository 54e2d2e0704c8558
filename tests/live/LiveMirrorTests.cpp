// Reading a song's lane back into the arrangement Live plays, and mirroring the open set's
// regions into running-order rows with the transitions their positions imply.
#include "live/LiveMirror.h"
#include "support/CardPrinters.h"

#include <gtest/gtest.h>

using namespace LiveMirror;
using TemplateSongBuilder::MapSection;

namespace {

// A section for lane(), with its length in bars. Without `sig` a bar has 4 beats.
struct LaneSection {
    QString name;
    double bars = 0;
    std::optional<QString> sig;
    std::optional<double> bpm;
};

// Sections laid end to end from a start, at 4 beats per bar unless the section says otherwise.
std::vector<LiveSectionInfo> lane(const std::vector<LaneSection>& sections, double start = 200)
{
    std::vector<LiveSectionInfo> out;
    double at = start;
    for (const LaneSection& s : sections) {
        // The meter must be a valid one, since the result is dereferenced unchecked. Tests that
        // need a bad meter set it on the finished lane instead. Two bars of 6/8 take 2 * 3 = 6
        // beats.
        const double beats = s.sig ? *meterBeats(s.sig) : 4.0;
        LiveSectionInfo info;
        info.n = s.name;
        info.s = at;
        info.e = at + s.bars * beats;
        info.sig = s.sig;
        info.bpm = s.bpm;
        out.push_back(info);
        // Each section starts where the last one ended, so the lane has no gaps.
        at = info.e;
    }
    return out;
}

// The end follows from the bars: a start at 96 with 4 bars of 3 beats ends at 108.
MapSection mapSection(const QString& name, double beat, int64_t bars, double barBeats = 4)
{
    MapSection m;
    m.name = name;
    m.beat = beat;
    m.endBeat = beat + double(bars) * barBeats;
    m.barCount = bars;
    return m;
}

// Intro, Verse, Chorus, Bridge and Outro of 4, 8, 8, 4 and 4 bars in 4/4.
std::vector<MapSection> songMap(bool ownCountIn = false)
{
    std::vector<MapSection> map;
    double at = 0;
    for (const auto& [name, bars] : std::vector<std::pair<QString, int64_t>> {
             { "Intro", 4 }, { "Verse", 8 }, { "Chorus", 8 }, { "Bridge", 4 }, { "Outro", 4 } }) {
        // The sections start at beats 0, 16, 48, 80 and 96, and the last one ends at 112. The row
        // tests count their distances from that end.
        map.push_back(mapSection(name, at, bars));
        at += double(bars) * 4;
    }
    // The optional COUNT-IN goes to the end and gets index 5, so the other indices stay the same
    // with or without it.
    if (ownCountIn)
        map.push_back(mapSection("COUNT-IN", at, 1));
    return map;
}

Section mapped(int64_t index, int64_t trimStart = 0, int64_t trimEnd = 0)
{
    Section s;
    s.mapIndex = index;
    s.trimStartBars = trimStart;
    s.trimEndBars = trimEnd;
    return s;
}

// A hint is what is remembered of a song from before. The fields not set here keep their defaults,
// and the tests add them where needed.
Hint hintOf(std::vector<Section> sections, SongTransition transition = SongTransition::gap(1))
{
    Hint h;
    h.sections = std::move(sections);
    h.transition = transition;
    return h;
}

// The arrangement as map indices, in playing order. Click loops show as -1, and skipped sections
// are listed too.
std::vector<int64_t> indices(const SongReading& reading)
{
    std::vector<int64_t> out;
    for (const PhysicalSection& p : reading.physical)
        out.push_back(p.instance.mapIndex);
    return out;
}

// The lane that matches songMap() exactly: 28 bars, or 112 beats.
const std::vector<LaneSection> wholeMap { { "Intro", 4 }, { "Verse", 8 }, { "Chorus", 8 }, { "Bridge", 4 }, { "Outro", 4 } };

TEST(LiveMirrorReadSong, TheMapAsItIsGivesDefaultSections)
{
    const auto reading = readSong(lane(wholeMap), songMap(), std::nullopt, false);
    ASSERT_TRUE(reading);
    ASSERT_EQ(reading->physical.size(), 5u);
    // Default sections, none of them skipped. Comparing whole values also catches a stray trim,
    // rename or loop count.
    for (size_t k = 0; k < 5; ++k)
        EXPECT_EQ(reading->physical[k], (PhysicalSection { mapped(int64_t(k)), false }));
    EXPECT_EQ(reading->hiddenTail, 0);
    EXPECT_FALSE(reading->trailingLoop);
    EXPECT_EQ(reading->lastBarBeats, 4.0);
}

// The lane shows how many bars are missing, but not from which side. A verse of 6 bars instead of
// 8 lacks 2, which are taken off the end unless the hint's trims add up to the same number: (1,1)
// gives 2 and is used, (2,2) gives 4 and is not. For the last section a short length alone is not
// read as a trim; it needs a hint that explains it.
TEST(LiveMirrorReadSong, TrimsComeFromLengthsUnlessTheHintExplainsThem)
{
    const std::vector<LaneSection> shortVerse { { "Intro", 4 }, { "Verse", 6 }, { "Chorus", 8 }, { "Bridge", 4 }, { "Outro", 4 } };
    const std::vector<LaneSection> shortOutro { { "Intro", 4 }, { "Verse", 8 }, { "Chorus", 8 }, { "Bridge", 4 }, { "Outro", 2 } };
    struct Case {
        const char* what;
        std::vector<LaneSection> lane;
        std::optional<Hint> hint;
        size_t position;
        int64_t trimStart;
        int64_t trimEnd;
    };
    const std::vector<Case> cases {
        { "short verse, no hint", shortVerse, std::nullopt, 1, 0, 2 },
        { "short verse, hint (1,1)", shortVerse, hintOf({ mapped(0), mapped(1, 1, 1), mapped(2), mapped(3), mapped(4) }), 1, 1, 1 },
        { "short verse, hint (2,2) does not add up", shortVerse, hintOf({ mapped(0), mapped(1, 2, 2), mapped(2), mapped(3), mapped(4) }), 1,
            0, 2 },
        { "last outro, hint (0,2)", shortOutro, hintOf({ mapped(0), mapped(1), mapped(2), mapped(3), mapped(4, 0, 2) }), 4, 0, 2 },
        { "last outro, no hint", shortOutro, std::nullopt, 4, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto reading = readSong(lane(c.lane), songMap(), c.hint, false);
        ASSERT_TRUE(reading);
        // Stops before the index below could go past the end.
        ASSERT_GT(reading->physical.size(), c.position);
        EXPECT_EQ(reading->physical[c.position].instance.trimStartBars, c.trimStart);
        EXPECT_EQ(reading->physical[c.position].instance.trimEndBars, c.trimEnd);
    }
}

// A name is matched to the map without regard to case and after its flags are taken off. The same
// section may come up more than once, so two Chorus entries both give index 2.
TEST(LiveMirrorReadSong, NamesFlagsAndRenames)
{
    const auto repeated = readSong(lane({ { "Intro", 4 }, { "Chorus", 8 }, { "Chorus", 8 } }), songMap(), std::nullopt, false);
    ASSERT_TRUE(repeated);
    EXPECT_EQ(indices(*repeated), (std::vector<int64_t> { 0, 2, 2 }));

    const auto flagged = readSong(
        lane({ { "Intro", 4 }, { "Verse", 8 }, { "Chorus", 8 }, { "BRIDGE +LOOP:3", 4 }, { "Bridge +SKIP", 4 }, { "Outro", 4 } }), songMap(),
        std::nullopt, false);
    ASSERT_TRUE(flagged);
    EXPECT_EQ(indices(*flagged), (std::vector<int64_t> { 0, 1, 2, 3, 3, 4 }));
    // "+LOOP:3" sets the loop count and "+SKIP" marks the section as skipped. Both entries still
    // point at the Bridge, index 3.
    EXPECT_EQ(flagged->physical[3].instance.loopCount, 3);
    EXPECT_FALSE(flagged->physical[3].skipped);
    EXPECT_TRUE(flagged->physical[4].skipped);

    // An unknown name takes the next map index as a rename; the expected rename is recognised.
    const auto renamed = readSong(lane({ { "Intro", 4 }, { "Strophe", 8 } }), songMap(), std::nullopt, false);
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->physical[1].instance.mapIndex, 1);
    EXPECT_EQ(renamed->physical[1].instance.renameTo, "Strophe");
    // The lane's "big chorus" differs from the hint in case, yet it is taken as the hinted section
    // 2 with the hint's spelling. Without the hint it would be an unknown name and take the next
    // index, 1.
    Section hinted = mapped(2);
    hinted.renameTo = "Big Chorus";
    const auto expectedRename
        = readSong(lane({ { "Intro", 4 }, { "big chorus", 8 } }), songMap(), hintOf({ mapped(0), hinted }), false);
    ASSERT_TRUE(expectedRename);
    EXPECT_EQ(expectedRename->physical[1].instance.mapIndex, 2);
    EXPECT_EQ(expectedRename->physical[1].instance.renameTo, "Big Chorus");
}

// A COUNT-IN right before a loop is folded into it, so six lane sections give five physical ones.
// The count-in has its own bar count and is not added to the loop's two bars.
TEST(LiveMirrorReadSong, ClickLoopsInsideAndAfterTheSong)
{
    const auto inSong = readSong(lane({ { "Intro", 4 }, { "Verse", 8 }, { "Chorus", 8 }, { "COUNT-IN", 1 }, { "LOOP", 2 }, { "Outro", 4 } }),
        songMap(), std::nullopt, false);
    ASSERT_TRUE(inSong);
    ASSERT_EQ(inSong->physical.size(), 5u);
    const Section& loop = inSong->physical[3].instance;
    EXPECT_EQ(loop.clickLoopBars, 2);
    EXPECT_EQ(loop.clickLoopName, "");
    EXPECT_TRUE(loop.clickLoopCountIn);
    EXPECT_EQ(loop.clickLoopCountInBars, 1);
    EXPECT_EQ(inSong->physical[4].instance.mapIndex, 4);

    const auto vamp = readSong(lane({ { "Intro", 4 }, { "Vamp +LOOP", 2 }, { "Verse", 8 } }), songMap(), std::nullopt, false);
    ASSERT_TRUE(vamp);
    // The text before "+LOOP" becomes the loop's name, while a plain "LOOP" leaves the name empty.
    // Without a number the loop count is 1.
    EXPECT_EQ(vamp->physical[1].instance.clickLoopName, "Vamp");
    EXPECT_EQ(vamp->physical[1].instance.loopCount, 1);
    EXPECT_FALSE(vamp->physical[1].instance.clickLoopCountIn);

    const std::vector<LaneSection> endsInLoop { { "Intro", 4 }, { "Verse", 8 }, { "Chorus", 8 }, { "Bridge", 4 }, { "Outro", 4 },
        { "COUNT-IN", 1 }, { "LOOP", 2 } };
    // The remembered arrangement ends in a click loop, which tells the reader that the loop
    // belongs to the song.
    std::vector<Section> endingInClickLoop { mapped(0), mapped(1), mapped(2), mapped(3), mapped(4), Section::makeClickLoop(2) };
    struct Case {
        const char* what;
        bool ownCountIn;
        std::optional<Hint> hint;
        bool keeps;
        std::vector<int64_t> physical;
        bool trailing;
        bool trailingCountIn;
    };
    // A loop at the very end could be part of the song or a row of its own. It is split off as
    // `trailingLoop` unless `keeps` is set or the hint's arrangement ends in a loop. If the map
    // has its own COUNT-IN, that section stays with the song as index 5, and the loop is split off
    // without a count-in.
    const std::vector<Case> cases {
        { "split with the count-in", false, std::nullopt, false, { 0, 1, 2, 3, 4 }, true, true },
        { "the map's own count-in stays", true, std::nullopt, false, { 0, 1, 2, 3, 4, 5 }, true, false },
        { "a new bridge keeps it", false, std::nullopt, true, { 0, 1, 2, 3, 4, -1 }, false, false },
        { "a remembered ending loop keeps it", false, hintOf(endingInClickLoop), false, { 0, 1, 2, 3, 4, -1 }, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto reading = readSong(lane(endsInLoop), songMap(c.ownCountIn), c.hint, c.keeps);
        ASSERT_TRUE(reading);
        EXPECT_EQ(indices(*reading), c.physical);
        EXPECT_EQ(reading->trailingLoop.has_value(), c.trailing);
        // A kept loop is the last physical section instead, and still has to have taken up its
        // count-in.
        if (reading->trailingLoop) {
            EXPECT_EQ(reading->trailingLoop->clickLoopBars, 2);
            EXPECT_EQ(reading->trailingLoop->clickLoopCountIn, c.trailingCountIn);
        } else {
            EXPECT_TRUE(reading->physical.back().instance.clickLoopCountIn);
        }
    }
}

// Built sets open a song with COUNT-IN when its first section starts later, or before a
// counted-in loop. A leading COUNT-IN the map does not hold is that loop's count-in, or a lead-in
// that adds nothing; a map with a COUNT-IN of its own reads it as its section.
TEST(LiveMirrorReadSong, ALeadingCountIn)
{
    // The same two sections without and with a COUNT-IN in front. In the second map it takes index
    // 0 and moves the others up by one.
    const std::vector<MapSection> verseChorus { mapSection("Verse", 0, 8), mapSection("Chorus", 32, 8) };
    const std::vector<MapSection> withCountIn { mapSection("COUNT-IN", 0, 1), mapSection("Verse", 4, 8), mapSection("Chorus", 36, 8) };
    struct Case {
        const char* what;
        std::vector<LaneSection> lane;
        std::vector<MapSection> map;
        std::vector<int64_t> physical;
    };
    // In the first case the COUNT-IN leaves no trace in the result. In the second it merges into
    // the loop, giving one -1. In the third it is index 0, and Chorus, index 2, is listed although
    // the lane stops at Verse, as in the hidden-tail test below.
    const std::vector<Case> cases {
        { "a lead-in", { { "COUNT-IN", 1 }, { "VERSE", 8 }, { "CHORUS", 8 } }, verseChorus, { 0, 1 } },
        { "a loop's count-in", { { "COUNT-IN", 1 }, { "LOOP", 2 }, { "VERSE", 8 } }, verseChorus, { -1, 0 } },
        { "the map's own", { { "COUNT-IN", 1 }, { "VERSE", 8 } }, withCountIn, { 0, 1, 2 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto reading = readSong(lane(c.lane), c.map, std::nullopt, false);
        ASSERT_TRUE(reading);
        EXPECT_EQ(indices(*reading), c.physical);
        EXPECT_FALSE(reading->trailingLoop);
        for (const PhysicalSection& p : reading->physical) {
            // Loops are checked for their count-in. The remaining sections must be plain, so the
            // lead-in may not have turned into a rename or a trim.
            if (p.instance.clickLoopBars >= 1) {
                EXPECT_EQ(p.instance.clickLoopBars, 2);
                EXPECT_TRUE(p.instance.clickLoopCountIn);
                EXPECT_EQ(p.instance.clickLoopCountInBars, 1);
                continue;
            }
            EXPECT_EQ(p.instance.renameTo, "");
            EXPECT_EQ(p.instance.trimStartBars, 0);
            EXPECT_EQ(p.instance.trimEndBars, 0);
        }
    }
}

// A loop stores a tempo or meter where it differs from the section before it, and 0 stands for no
// change. Going from 72 in 4/4 to a loop at 90 in 6/8 stores all three numbers, while a loop in
// the same tempo and meter stores zeros.
TEST(LiveMirrorReadSong, ALoopChangesTempoAndMeterOnlyWhereTheyChange)
{
    const auto reading = readSong(lane({ { "Intro", 4, "4/4", 72 }, { "LOOP", 2, "6/8", 90 }, { "Verse", 8, "6/8", 90 } }), songMap(),
        std::nullopt, true);
    ASSERT_TRUE(reading);
    const Section& loop = reading->physical[1].instance;
    EXPECT_EQ(loop.clickLoopBPM, 90);
    EXPECT_EQ(loop.clickLoopNumerator, 6);
    EXPECT_EQ(loop.clickLoopDenominator, 8);
    // The loop takes 6 beats in the lane. Divided by the 3 beats of its own 6/8 bar that makes 2
    // bars; bars of 4 beats would not come out even.
    EXPECT_EQ(loop.clickLoopBars, 2);

    // The last argument keeps the closing loop inside the song. With false it would be split off,
    // and physical[1] would not be the loop.
    const auto same = readSong(lane({ { "Intro", 4, "4/4", 72 }, { "LOOP", 2, "4/4", 72 } }), songMap(), std::nullopt, true);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->physical[1].instance.clickLoopBPM, 0);
    EXPECT_EQ(same->physical[1].instance.clickLoopNumerator, 0);
}

TEST(LiveMirrorReadSong, HiddenTailAndUnreadableLanes)
{
    // The lane leaves out the Outro. It is still listed in `physical`, and `hiddenTail` says how
    // many entries at the end were added in this way.
    const auto tail = readSong(lane({ { "Intro", 4 }, { "Verse", 8 }, { "Chorus", 8 }, { "Bridge", 4 } }), songMap(), std::nullopt, false);
    ASSERT_TRUE(tail);
    EXPECT_EQ(indices(*tail), (std::vector<int64_t> { 0, 1, 2, 3, 4 }));
    EXPECT_EQ(tail->hiddenTail, 1);

    // An unknown name normally takes the next map index, but after the Outro none is left. The
    // whole lane is then given up and no partial reading is returned.
    std::vector<LaneSection> tagAfter = wholeMap;
    tagAfter.push_back({ "Tag", 4 });
    EXPECT_FALSE(readSong(lane(tagAfter), songMap(), std::nullopt, false));
    // An empty lane gives no reading either.
    EXPECT_FALSE(readSong({}, songMap(), std::nullopt, false));
}

// A meter that gives no usable bar length must not be divided by or stored. The loop's 8 beats are
// counted in bars of 4, which makes 2, and its numerator stays 0.
TEST(LiveMirrorReadSong, MetersWithoutABarLengthAreIgnored)
{
    for (const char* sig : { "0/4", "4/0", "x" }) {
        SCOPED_TRACE(sig);
        std::vector<LiveSectionInfo> l = lane({ { "Intro", 4 }, { "LOOP", 2 } });
        // Set after lane() has run, because lane() dereferences the parsed meter and needs a valid
        // one.
        l[1].sig = QString(sig);
        const auto reading = readSong(l, songMap(), std::nullopt, true);
        ASSERT_TRUE(reading);
        EXPECT_EQ(reading->physical[1].instance.clickLoopBars, 2);
        EXPECT_EQ(reading->physical[1].instance.clickLoopNumerator, 0);
        EXPECT_EQ(reading->lastBarBeats, 4.0);
    }
}

// The bar length at the end comes from the last usable meter: 6/8 gives 3 beats, and no meter at
// all gives 4. A "0/4" at the end is passed over in favour of the 3/4 before it. If a loop with
// its own meter is given, that one decides: 7 * 4 / 8 = 3.5.
TEST(LiveMirrorClickLoop, BarLengthAtTheEnd)
{
    EXPECT_EQ(barBeatsAtEnd(lane({ { "A", 2, "4/4" }, { "B", 2, "6/8" } }), std::nullopt), 3.0);
    EXPECT_EQ(barBeatsAtEnd(lane({ { "A", 2 } }), std::nullopt), 4.0);
    std::vector<LiveSectionInfo> zero = lane({ { "A", 2, "3/4" }, { "B", 2 } });
    zero[1].sig = QString("0/4");
    EXPECT_EQ(barBeatsAtEnd(zero, std::nullopt), 3.0);
    Section loop = Section::makeClickLoop(1);
    loop.clickLoopNumerator = 7;
    loop.clickLoopDenominator = 8;
    EXPECT_EQ(barBeatsAtEnd(lane({ { "A", 2 } }), loop), 3.5);
}

TEST(LiveMirrorClickLoop, ReadsNameBarsCountInAndKey)
{
    // The remembered loop differs from both lanes in bars and name, so the checks show which
    // values come from the lane and which from memory.
    Section remembered = Section::makeClickLoop(4);
    remembered.clickLoopKey = "E";
    remembered.clickLoopName = "Old";

    // The title "loop" in any case is no name of its own and leaves the name empty; the remembered
    // "Old" is not used. No key given means the remembered "E" is kept.
    const Section plain = readClickLoop(lane({ { "COUNT-IN", 2 }, { "LOOP", 2 } }), "loop", std::nullopt, remembered);
    EXPECT_EQ(plain.clickLoopName, "");
    EXPECT_EQ(plain.clickLoopBars, 2);
    EXPECT_TRUE(plain.clickLoopCountIn);
    EXPECT_EQ(plain.clickLoopCountInBars, 2);
    EXPECT_EQ(plain.clickLoopKey, "E");

    // An empty key, unlike a missing one, replaces the remembered key. The name is trimmed, the 3
    // bars come from the lane, and the 4 after "+LOOP:" is the loop count.
    const Section keyed = readClickLoop(lane({ { "Pad +LOOP:4", 3 } }), "  Pad ", QString(), remembered);
    EXPECT_EQ(keyed.clickLoopName, "Pad");
    EXPECT_EQ(keyed.clickLoopBars, 3);
    EXPECT_EQ(keyed.loopCount, 4);
    EXPECT_EQ(keyed.clickLoopKey, "");
    EXPECT_FALSE(keyed.clickLoopCountIn);
}

// Two songs, the first of which ends at `end`, the second starting at `start`.
std::vector<Input> twoSongs(double start, std::optional<Hint> secondHint, std::optional<QString> firstEndSig = std::nullopt)
{
    Input a;
    a.title = "A";
    a.start = 0;
    // The meter goes to the last section alone. With 3/4 the Outro takes 12 beats instead of 16,
    // and the song ends at 108.
    a.lane = lane({ { "Intro", 4 }, { "Verse", 8 }, { "Chorus", 8 }, { "Bridge", 4 }, { "Outro", 4, firstEndSig } }, 0);
    a.map = songMap();
    // The second song copies the first one's map and gets a lane and a hint of its own.
    Input b = a;
    b.title = "B";
    b.start = start;
    b.lane = lane(wholeMap, start);
    b.hint = std::move(secondHint);
    return { a, b };
}

// std::get throws if the row is a click loop. The result refers into the row, so tests that keep
// it hold the rows in a variable first.
const SongRow& songRow(const Row& row) { return std::get<SongRow>(row); }

TEST(LiveMirrorRows, TransitionsFromPositions)
{
    // The end of the first song: 28 bars of 4 beats.
    const double end = 112;
    struct Case {
        const char* what;
        double start;
        std::optional<Hint> hint;
        std::optional<QString> endSig;
        SongTransition expected;
    };
    // The distance between two songs is turned into bars of the first one. 0.02 beats count as
    // joined, 8 beats make a gap of 2 bars and 2 beats a gap of 1. Starting 4 beats early is an
    // overlap of 1 bar. The position decides the length even where a hint has 3 bars, and the hint
    // adds the crossfade. Once joined, the hinted overlap is kept whole.
    const std::vector<Case> cases {
        { "joined", end + 0.02, std::nullopt, std::nullopt, SongTransition::autoLink() },
        { "joined keeps a hinted overlap", end + 0.02, hintOf({}, SongTransition::overlap(2, true)), std::nullopt,
            SongTransition::overlap(2, true) },
        { "8 beats later", end + 8, std::nullopt, std::nullopt, SongTransition::gap(2) },
        { "2 beats later", end + 2, std::nullopt, std::nullopt, SongTransition::gap(1) },
        { "4 beats earlier", end - 4, std::nullopt, std::nullopt, SongTransition::overlap(1, false) },
        { "4 beats earlier, crossfade from the hint", end - 4, hintOf({}, SongTransition::overlap(3, true)), std::nullopt,
            SongTransition::overlap(1, true) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto out = rows(twoSongs(c.start, c.hint), false);
        ASSERT_EQ(out.size(), 2u);
        // The first row has no song before it to measure from, and without a hint it gets a gap of
        // one bar.
        EXPECT_EQ(songRow(out[0]).transition, SongTransition::gap(1));
        EXPECT_EQ(songRow(out[1]).transition, c.expected);
    }

    // A song ending in 3/4 counts 3 beats to the bar: 9 beats are 3 bars, not 2.
    std::vector<Input> waltz = twoSongs(0, std::nullopt, QString("3/4"));
    // The map's Outro needs bars of 3 beats too, so that it ends at 108 like the lane and is not
    // read as shortened.
    waltz[0].map->back() = mapSection("Outro", 96, 4, 3);
    waltz[1].start = waltz[0].lane.back().e + 9;
    EXPECT_EQ(songRow(rows(waltz, false)[1]).transition, SongTransition::gap(3));

    // The first row takes its hint's transition.
    std::vector<Input> first = twoSongs(end + 8, std::nullopt);
    // The hint's overlap stands here because there is no earlier end to measure against.
    first[0].hint = hintOf({}, SongTransition::overlap(2, false));
    EXPECT_EQ(songRow(rows(first, false)[0]).transition, SongTransition::overlap(2, false));
}

// A row stores sections when they differ from the song as it is. `baseline` holds the full
// arrangement in Live in either case, so a later comparison has all five sections.
TEST(LiveMirrorRows, SectionsViaAbleSetAndArrangement)
{
    Hint h = hintOf({});
    h.viaAbleSet = true;
    h.arrangement = "Short";
    const auto unchanged = rows(twoSongs(200, h), false);
    // The lane matches the map and the hint has no sections either, so the list stays empty and
    // the remembered arrangement name is kept.
    EXPECT_TRUE(songRow(unchanged[1]).sections.empty());
    EXPECT_TRUE(songRow(unchanged[1]).viaAbleSet);
    EXPECT_EQ(songRow(unchanged[1]).arrangement, "Short");
    ASSERT_TRUE(songRow(unchanged[1]).baseline);
    EXPECT_EQ(songRow(unchanged[1]).baseline->size(), 5u);

    std::vector<Input> skipping = twoSongs(200, h);
    // The skipped Verse is left out of `sections` but stays in the baseline. The skip alone sets
    // `viaAbleSet`, though the hint says false, and the name "Short" goes because the sections no
    // longer match the hint's.
    skipping[1].lane = lane({ { "Intro", 4 }, { "Verse +SKIP", 8 }, { "Chorus", 8 }, { "Bridge", 4 }, { "Outro", 4 } }, 200);
    skipping[1].hint->viaAbleSet = false;
    // Held in a variable because `skipped` refers into it.
    const std::vector<Row> skippingRows = rows(skipping, false);
    const SongRow& skipped = songRow(skippingRows[1]);
    EXPECT_EQ(skipped.sections, (std::vector<Section> { mapped(0), mapped(2), mapped(3), mapped(4) }));
    EXPECT_TRUE(skipped.viaAbleSet);
    EXPECT_EQ(skipped.arrangement, "");
    EXPECT_EQ(skipped.baseline->size(), 5u);

    // The remembered name stays only for the remembered sections.
    Hint shortened = hintOf({ mapped(0), mapped(2), mapped(4) });
    shortened.arrangement = "Radio";
    std::vector<Input> radio = twoSongs(200, shortened);
    radio[1].lane = lane({ { "Intro", 4 }, { "Chorus", 8 }, { "Outro", 4 } }, 200);
    EXPECT_EQ(songRow(rows(radio, false)[1]).arrangement, "Radio");
    // The Chorus now has 6 of its 8 bars. That reads as a trim of 2, which the hint does not have,
    // so the name is dropped.
    radio[1].lane = lane({ { "Intro", 4 }, { "Chorus", 6 }, { "Outro", 4 } }, 200);
    EXPECT_EQ(songRow(rows(radio, false)[1]).arrangement, "");
}

TEST(LiveMirrorRows, ClickLoopRowsAndTheirBarLengths)
{
    // A trailing loop in 6/8 follows its song with a one-bar gap; the gap after it counts its meter.
    std::vector<Input> inputs = twoSongs(0, std::nullopt);
    // The loop adds 2 bars of 3 beats after beat 112 and ends at 118. The second song starts 9
    // beats later, at 127, and 9 / 3 gives the gap of 3 bars expected below.
    inputs[0].lane = lane({ { "Intro", 4 }, { "Verse", 8 }, { "Chorus", 8 }, { "Bridge", 4 }, { "Outro", 4 }, { "LOOP", 2, "6/8" } }, 0);
    inputs[1].start = inputs[0].lane.back().e + 9;
    const auto out = rows(inputs, false);
    // Two inputs give three rows, because the loop at the end of the first song is split off. Rows
    // and inputs therefore cannot be matched by index; `input` is what links them.
    ASSERT_EQ(out.size(), 3u);
    const ClickLoopRow& trailing = std::get<ClickLoopRow>(out[1]);
    // The loop was cut out of a song's region and has none of its own, so it points at no input.
    EXPECT_EQ(trailing.input, std::nullopt);
    EXPECT_EQ(trailing.transition, SongTransition::gap(1));
    EXPECT_EQ(trailing.loop.clickLoopNumerator, 6);
    EXPECT_EQ(songRow(out[2]).transition, SongTransition::gap(3));

    // A click-loop region: its key (an empty one too) and its own input.
    Input loop;
    loop.title = "LOOP";
    loop.isClickLoop = true;
    loop.start = 120;
    loop.lane = lane({ { "LOOP", 4 } }, 120);
    Hint remembered = hintOf({});
    remembered.clickLoop = Section::makeClickLoop(2);
    // The region itself has no key. The check below expects that empty key to win over the
    // remembered "G", just as the lane's 4 bars win over the remembered 2.
    remembered.clickLoop->clickLoopKey = "G";
    loop.hint = remembered;
    std::vector<Input> withLoop { twoSongs(0, std::nullopt)[0], loop };
    const auto loopRows = rows(withLoop, false);
    const ClickLoopRow& region = std::get<ClickLoopRow>(loopRows[1]);
    EXPECT_EQ(region.input, 1);
    EXPECT_EQ(region.loop.clickLoopKey, "");
    EXPECT_EQ(region.loop.clickLoopBars, 4);
    // The song ends at 112 and the loop starts at 120, and 8 beats are 2 bars.
    EXPECT_EQ(region.transition, SongTransition::gap(2));
}

TEST(LiveMirrorRows, SongsWithoutAMapKeepTheirHintedRow)
{
    // Dropping such a song would lose it from the running order and from the next build.
    std::vector<Input> inputs = twoSongs(0, std::nullopt);
    // Starts as a copy of the second song and then loses its map, so its lane cannot be read. The
    // hint is the one source left for its sections and its name.
    Input middle = inputs[1];
    middle.title = "No card";
    middle.map.reset();
    middle.start = 120;
    middle.lane = lane({ { "Part", 4 } }, 120);
    middle.hint = hintOf({ mapped(1) }, SongTransition::gap(3));
    middle.hint->arrangement = "Kept";
    // The middle song runs from 120 to 136, so this start is 8 beats after its end.
    inputs[1].start = 136 + 8;
    inputs[1].lane = lane(wholeMap, inputs[1].start);
    const auto out = rows({ inputs[0], middle, inputs[1] }, false);
    ASSERT_EQ(out.size(), 3u);
    const SongRow& kept = songRow(out[1]);
    EXPECT_EQ(kept.input, 1);
    EXPECT_EQ(kept.sections, (std::vector<Section> { mapped(1) }));
    EXPECT_EQ(kept.arrangement, "Kept");
    // Without a reading there is nothing to compare later edits with.
    EXPECT_FALSE(kept.baseline);
    // The transition is still measured: 120 - 112 = 8 beats, or 2 bars, in place of the hint's 3.
    EXPECT_EQ(kept.transition, SongTransition::gap(2));
    // Measured from the end of the song without a map.
    EXPECT_EQ(songRow(out[2]).transition, SongTransition::gap(2));

    // An unreadable lane keeps the hint as well.
    std::vector<Input> unreadable = twoSongs(200, hintOf({ mapped(2) }));
    // Here the map is present but the lane is empty, which leads to the same row taken from the
    // hint.
    unreadable[1].lane.clear();
    const std::vector<Row> unreadableRows = rows(unreadable, false);
    const SongRow& row = songRow(unreadableRows[1]);
    EXPECT_EQ(row.sections, (std::vector<Section> { mapped(2) }));
    EXPECT_FALSE(row.baseline);
    EXPECT_TRUE(rows({}, false).empty());
}

} // namespace
