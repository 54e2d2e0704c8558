// The tempo as Live plays its events (ramps kept), its seconds, and the steps that land on them.
#include "document/TempoCurve.h"

#include "document/MasterTrackReaders.h"
#include "document/TempoMap.h"
#include "support/ReaderFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using namespace TemplateSongBuilder;

// A song with the ramps of a real one: 101 to 81 over 22.5 beats, back to 121, then 121 to 66
// over 18 beats, a held 66 and the song's tempo again.
TempoCurve rampedSong()
{
    return { { 0, 101 }, { 16, 101 }, { 38.5, 81 }, { 40, 81 }, { 40, 121 }, { 48, 121 }, { 66, 66 }, { 72, 66 }, { 72, 101 } };
}

TEST(TempoCurve, KeepsWhatPlaysAndDropsWhatChangesNothing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* what;
        std::vector<std::pair<double, double>> events;
        TempoCurve curve;
    } cases[] = {
        { "a step: two events at one beat", { { -63072000, 120 }, { 16, 120 }, { 16, 140 } }, { { 0, 120 }, { 16, 120 }, { 16, 140 } } },
        { "a ramp after a hold", { { -63072000, 101 }, { 16, 101 }, { 38.5, 81 } }, { { 0, 101 }, { 16, 101 }, { 38.5, 81 } } },
        { "a ramp from the start", { { -63072000, 120 }, { 32, 140 } }, { { 0, 120 }, { 32, 140 } } },
        { "the middle of a hold, a repeat, the inner of three at one beat",
            { { 0, 120 }, { 8, 120 }, { 16, 120 }, { 16, 130 }, { 16, 140 }, { 30, 90 }, { 30, 90 } },
            { { 0, 120 }, { 16, 120 }, { 16, 140 }, { 30, 90 } } },
        { "a step back to where it was", { { 0, 120 }, { 16, 120 }, { 16, 140 }, { 16, 120 } }, { { 0, 120 } } },
        { "unusable tempos, events out of order and before the start",
            { { 32, 0 }, { 16, nan }, { 8, 100 }, { -5, 90 }, { 40, -3 } }, { { 0, 90 }, { 8, 100 } } },
        { "a first event after the start holds before it", { { 16, 100 }, { 32, 120 } }, { { 0, 100 }, { 16, 100 }, { 32, 120 } } },
        { "nothing usable", { { 0, nan } }, {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ(tempoCurveOf(c.events), c.curve) << c.what;
}

TEST(TempoCurve, SecondsIntegrateRampsExactlyAndInvert)
{
    // 60 to 120 over 4 beats: 60 · 4 / 60 · ln 2 seconds.
    const TempoCurve up { { 0, 60 }, { 4, 120 } };
    EXPECT_NEAR(tempoCurveSeconds(up, 4), 4 * std::log(2.0), 1e-12);
    EXPECT_NEAR(tempoCurveSeconds(up, 6), 4 * std::log(2.0) + 1, 1e-12);
    EXPECT_NEAR(tempoCurveSeconds(up, -2), -2, 1e-12);
    EXPECT_DOUBLE_EQ(tempoCurveBpmAt(up, 2), 90);
    EXPECT_DOUBLE_EQ(tempoCurveBpmAt({ { 0, 120 }, { 16, 120 }, { 16, 140 } }, 16), 140);
    EXPECT_DOUBLE_EQ(tempoCurveBpmAt({}, 3), 120);
    const TempoCurve song = rampedSong();
    for (double beat = -4; beat <= 120; beat += 0.75)
        EXPECT_NEAR(tempoCurveBeatAt(song, tempoCurveSeconds(song, beat)), beat, 1e-9) << beat;
    // A step takes no time.
    EXPECT_NEAR(tempoCurveSeconds(song, 48) - tempoCurveSeconds(song, 40), 8 * 60 / 121.0, 1e-12);
}

// The steps of a curve land every piece on the curve's seconds, read by the step map every other
// part of the program counts with; the reader's own steps of the same events run ahead.
TEST(TempoCurve, StepsLandOnTheCurvesSecondsWhereTheReadersStepsRunAhead)
{
    const TempoCurve song = rampedSong();
    std::vector<TempoMap::Point> points;
    for (const auto& [beat, bpm] : tempoCurveSteps(song))
        points.push_back({ beat, bpm });
    const TempoMap steps(points);
    for (double beat = 0; beat <= 120; beat += 1)
        EXPECT_NEAR(steps.secondsAtBeat(beat), tempoCurveSeconds(song, beat), 1e-6) << beat;
    // Within a piece of a quarter beat the steps stray by less than half a millisecond.
    for (double beat = 16.1; beat < 66; beat += 0.37)
        EXPECT_NEAR(steps.secondsAtBeat(beat), tempoCurveSeconds(song, beat), 5e-4) << beat;
    // Holds and steps stay single points.
    EXPECT_EQ(tempoCurveSteps({ { 0, 120 }, { 16, 120 }, { 16, 140 } }), (std::vector<std::pair<double, double>> { { 0, 120 }, { 16, 140 } }));
    EXPECT_EQ(tempoCurveSteps({ { 0, 120 } }), (std::vector<std::pair<double, double>> { { 0, 120 } }));
    // A ramp over a million beats is cut into at most 4096 pieces.
    EXPECT_LE(tempoCurveSteps({ { 0, 60 }, { 1e6, 120 } }).size(), 4097u);

    // The same events in a set, read as the tempo reader reads them: each tempo holding to the
    // next event, beat 70 comes about four seconds early.
    std::string events = R"(<FloatEvent Id="0" Time="-63072000" Value="101" />)";
    int id = 1;
    for (const auto& [beat, bpm] : song)
        events += "<FloatEvent Id=\"" + std::to_string(id++) + "\" Time=\"" + std::to_string(beat) + "\" Value=\"" + std::to_string(bpm) + "\" />";
    const auto doc = readerfixtures::parse("<Ableton><LiveSet><MainTrack><DeviceChain><Mixer><Tempo><Manual Value=\"101\" />"
                                           "<ArrangerAutomation><Events>"
        + events + "</Events></ArrangerAutomation></Tempo></Mixer></DeviceChain></MainTrack></LiveSet></Ableton>");
    const TempoAndMeterEvents read = readTempoAndMeterEvents(doc->root());
    EXPECT_EQ(read.tempoCurve, song);
    const double early = tempoCurveSeconds(song, 70) - TempoMap::fromEvents(read.tempo).secondsAtBeat(70);
    EXPECT_GT(early, 3.5);
    EXPECT_LT(early, 5);
}

TEST(TempoCurve, ReaderFallsBackToTheManualTempo)
{
    const auto doc = readerfixtures::parse(
        "<Ableton><LiveSet><MainTrack><DeviceChain><Mixer><Tempo><Manual Value=\"93\" /></Tempo></Mixer></DeviceChain></MainTrack></LiveSet></Ableton>");
    EXPECT_EQ(readTempoAndMeterEvents(doc->root()).tempoCurve, (TempoCurve { { 0, 93 } }));
}

TEST(TempoCurve, UntilABeatKeepsWhatArrivesThere)
{
    const TempoCurve song = rampedSong();
    const struct {
        const char* what;
        double beat;
        TempoCurve until;
    } cases[] = {
        { "inside a ramp", 27.25, { { 0, 101 }, { 16, 101 }, { 27.25, 91 } } },
        { "at a step: the tempo before it", 40, { { 0, 101 }, { 16, 101 }, { 38.5, 81 }, { 40, 81 } } },
        { "in a hold", 44, { { 0, 101 }, { 16, 101 }, { 38.5, 81 }, { 40, 81 }, { 40, 121 }, { 44, 121 } } },
        { "at the start", 0, { { 0, 101 } } },
        { "past the end", 80, { { 0, 101 }, { 16, 101 }, { 38.5, 81 }, { 40, 81 }, { 40, 121 }, { 48, 121 }, { 66, 66 }, { 72, 66 }, { 72, 101 }, { 80, 101 } } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(tempoCurveUntil(song, c.beat), c.until) << c.what;
}

} // namespace
