// The timing of a song built with a count-in: meter text, length in bars, moved tempo and meter
// points, bar lengths and seconds to beats.
#include "songbuilder/CountInTiming.h"

#include "document/TempoMap.h"

#include <gtest/gtest.h>

namespace {

using namespace TemplateSongBuilder;

TEST(CountInTimingTest, MeterTexts)
{
    struct Case {
        QString text;
        SongMeter meter;
    };
    // The third value is the numerator less one plus 99 for each doubling of the denominator: 6/8
    // gives 5 + 297 = 302. The fourth is the bar in quarter notes, 6 * 4 / 8 = 3. Pieces that do
    // not read are skipped, so x/7//8 becomes 7/8 and a lone 4 becomes 4/4. Values below 1 are
    // raised to 1.
    const std::vector<Case> cases {
        { "3/4", { 3, 4, 2 + 198, 3 } },
        { "6/8", { 6, 8, 302, 3 } },
        { "12:8", { 12, 8, 308, 6 } },
        { "4", { 4, 4, 201, 4 } },
        { "abc", { 4, 4, 201, 4 } },
        { "", { 4, 4, 201, 4 } },
        { "0/0", { 1, 1, 0, 4 } },
        { "-3/1", { 1, 1, 0, 4 } },
        { "x/7//8", { 7, 8, 303, 3.5 } },
        // Too big for 64 bits: the piece does not read.
        { "99999999999999999999/4", { 4, 4, 201, 4 } },
        { "5/99999999999999999999", { 5, 4, 202, 5 } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(songMeterFromText(c.text), c.meter) << c.text.toStdString();
}

TEST(CountInTimingTest, SongLengthTempoAndMeters)
{
    struct Case {
        const char* what;
        CountInTimingInput input;
        double songBeats;
        double songEnd;
        std::vector<TempoPoint> tempo;
        std::vector<MeterPoint> meters;
    };
    // The song is the audio less its unused start, rounded up to whole bars. In the first case 60
    // seconds at 90 bpm give 90 beats, 30 bars of 3/4, and the count-in of 6 makes the end 96.
    // With a tempo point at 37 the audio's 20 beats are not enough, so 37 rounds up to 40. In the
    // next case 4 seconds reach beat 8 and 6 more at 60 bpm reach 14, rounded up to 16.
    const std::vector<Case> cases {
        { "3/4 at 90 bpm, 61 s less 1 s unused", { "3/4", 90, {}, {}, 61, 1, 6 }, 90, 96, { { 0, 90 } }, { { 0, 200 } } },
        { "a negative start offset is not counted", { "4/4", 120, {}, {}, 10, -5, 0 }, 20, 20, { { 0, 120 } }, { { 0, 201 } } },
        { "no audio, no tempo: one bar", { "6/8", 0, {}, {}, 0, 0, 4 }, 3, 7, { { 0, 120 } }, { { 0, 302 } } },
        { "an offset beyond the audio counts as none", { "4/4", 120, {}, {}, 2, 5, 0 }, 4, 4, { { 0, 120 } }, { { 0, 201 } } },
        { "the audio ends in the middle of a bar", { "4/4", 120, {}, {}, 8.5, 0, 0 }, 20, 20, { { 0, 120 } }, { { 0, 201 } } },
        { "a last tempo point after the audio decides the end",
            { "4/4", 100, { { 0, 120 }, { 37, 90 } }, {}, 10, 0, 8 }, 40, 48, { { 8, 120 }, { 45, 90 } }, { { 0, 201 } } },
        { "the audio decides when it is longer", { "4/4", 100, { { 0, 120 }, { 8, 60 } }, {}, 10, 0, 0 }, 16, 16,
            { { 0, 120 }, { 8, 60 } }, { { 0, 201 } } },
        { "the last point as handed in, not the latest", { "4/4", 100, { { 50, 120 }, { 0, 60 } }, {}, 1, 0, 0 }, 4, 4,
            { { 50, 120 }, { 0, 60 } }, { { 0, 201 } } },
        { "a meter change at 0 is dropped, one at 12 moves by the count-in",
            { "4/4", 120, {}, { { 12, 200 }, { 0, 302 }, { 0.0000005, 303 } }, 8, 0, 4 }, 16, 20, { { 0, 120 } },
            { { 0, 201 }, { 16, 200 } } },
    };
    for (const Case& c : cases) {
        // Only the end and the timeline lists contain the count-in; songBeats is the song alone.
        const CountInTiming t = countInTiming(c.input);
        EXPECT_DOUBLE_EQ(t.songBeats, c.songBeats) << c.what;
        EXPECT_DOUBLE_EQ(t.songEnd, c.songEnd) << c.what;
        EXPECT_EQ(t.timelineTempo, c.tempo) << c.what;
        EXPECT_EQ(t.timelineMeters, c.meters) << c.what;
    }
}

TEST(CountInTimingTest, BarBeatsAtAndSecondsToBeats)
{
    const std::vector<MeterPoint> points { { 0, 201 }, { 16, 200 } };
    EXPECT_DOUBLE_EQ(barBeatsAt(20, points, 201), 3);
    // Half a millionth of a beat before the change already counts as on it, so rounding errors do
    // not pick the old meter. A hundredth before it, as in the next line, does not.
    EXPECT_DOUBLE_EQ(barBeatsAt(15.9999995, points, 201), 3);
    EXPECT_DOUBLE_EQ(barBeatsAt(15.99, points, 201), 4);
    // No point lies at or before -1, so the fallback 302 decides, and a bar of 6/8 has 3 beats.
    EXPECT_DOUBLE_EQ(barBeatsAt(-1, points, 302), 3);
    // List order decides, not the beats: a later qualifying point wins.
    EXPECT_DOUBLE_EQ(barBeatsAt(20, { { 16, 200 }, { 0, 201 } }, 0), 4);

    struct Case {
        std::vector<TempoMap::Point> points;
        double seconds;
        double beat;
    };
    // With 120 bpm up to beat 8 and 60 after it, the first 8 beats take 4 seconds, so 6 seconds
    // reach 8 + 2 = 10. Negative time runs backwards at the first tempo. A tempo of 0.5 is treated
    // as 1 bpm, which is why 60 seconds give 1 beat and not half of one.
    const std::vector<Case> cases {
        { { { 0, 120 } }, 30, 60 },
        { { { 0, 120 } }, -2, -4 },
        { { { 0, 120 }, { 8, 60 } }, 6, 10 },
        { { { 0, 120 }, { 8, 60 } }, 4, 8 },
        { { { 0, 120 }, { 8, 60 } }, 3, 6 },
        // Time before the first point's beat is not counted.
        { { { 4, 60 } }, 2, 6 },
        { { { 0, 0.5 } }, 60, 1 },
    };
    for (const Case& c : cases) {
        const TempoMap map(c.points);
        EXPECT_DOUBLE_EQ(map.beatAtSeconds(c.seconds), c.beat) << c.seconds;
        // The way back is checked only for positive times on maps that start at beat 0.
        if (c.seconds > 0 && c.points.front().beat == 0)
            EXPECT_NEAR(map.secondsAtBeat(map.beatAtSeconds(c.seconds)), c.seconds, 1e-9);
    }
}

TEST(CountInTimingTest, ListMovesKeepEverythingButTheBeat)
{
    CustomClip::CC cc { { { 7, { { 0, 10, 0 }, { 1.5, 90, 0.2 } } } }, 4 };
    const std::vector<CustomLane> lanes { { "Lights", { { 2, "A", { 60, 64 }, cc }, { 0, "B", {}, std::nullopt } } } };
    // Only the beats change, 2 to 6 and 0 to 4. The clips keep the order they were given in,
    // although the second one is earlier.
    const std::vector<CustomLane> moved = shiftCustomLanes(lanes, 4);
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0].name, "Lights");
    EXPECT_DOUBLE_EQ(moved[0].clips[0].beat, 6);
    EXPECT_DOUBLE_EQ(moved[0].clips[1].beat, 4);
    // Controller points are relative to the clip start: the automation moves with its clip.
    EXPECT_EQ(moved[0].clips[0].cc, cc);
    EXPECT_EQ(moved[0].clips[0].notes, (std::vector<int64_t> { 60, 64 }));

    const std::vector<GuideEntry> entries { { "ONE", 0, std::nullopt }, { "Verse", 12, QString("/x/Verse.wav") } };
    const std::vector<GuideEntry> shifted = shiftGuideEntries(entries, 8);
    // The optional sound path stays with its entry, and an entry without one stays without.
    EXPECT_EQ(shifted, (std::vector<GuideEntry> { { "ONE", 8, std::nullopt }, { "Verse", 20, QString("/x/Verse.wav") } }));
}

} // namespace
