// A tempo map read from a recorded click: clicks found in WAVs made here, tempo segments,
// snapping to whole tempi, and what unreadable audio gives.
#include "render/ClickTempoMapper.h"

#include "support/TestAudio.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <sys/stat.h>

using namespace ClickTempoMapper;

namespace {

constexpr int kRate = 44100;
// A click: 2 ms of a burst decaying from its level.
constexpr int64_t kClickFrames = kRate * 2 / 1000;

struct Click {
    double time;
    float level = 0.8f;
};

// A click at time t starts at frame t * 44100 and lasts 88 frames, since the integer division
// drops the rest of 88.2. Within it the sign flips with each frame while the level shrinks by 4
// percent, so the last frame is down to about 3 percent of the first. Outside the clicks the
// result is silence.
float clickSample(const std::vector<Click>& clicks, int64_t frame)
{
    for (const Click& c : clicks) {
        const int64_t start = std::llround(c.time * kRate);
        if (frame >= start && frame < start + kClickFrames)
            return c.level * float(std::pow(0.96, double(frame - start))) * ((frame - start) % 2 ? -1.0f : 1.0f);
    }
    return 0;
}

// Each time is worked out from its index instead of by repeated adding, so rounding errors do not
// pile up over a long row.
std::vector<Click> every(double from, double step, int count)
{
    std::vector<Click> clicks;
    for (int i = 0; i < count; ++i)
        clicks.push_back({ from + step * i });
    return clicks;
}

class ClickTempoMapperTest : public ::testing::Test {
protected:
    // A 16-bit WAV of the clicks on the first channel (or only on `clickChannel`).
    QString clickWav(const char* name, const std::vector<Click>& clicks, double seconds, int channels = 1, int clickChannel = 0)
    {
        return testsupport::writeFrames(dir.filePath(name), kRate, channels, std::llround(seconds * kRate),
            [&](int64_t frame, int channel) { return channel == clickChannel ? clickSample(clicks, frame) : 0.0f; });
    }
    // Audio that gives nothing must come back as an ordinary result with no onsets, no tempo
    // points and the fallback average of 120, without throwing.
    static void expectEmpty(const QString& path, const char* label)
    {
        const Analysis a = analyze(path, Subdivision::quarter);
        EXPECT_TRUE(a.onsets.empty()) << label;
        EXPECT_TRUE(a.tempoPoints.empty()) << label;
        EXPECT_EQ(a.averageBPM, 120) << label;
    }
    QTemporaryDir dir;
};

TEST_F(ClickTempoMapperTest, SteadyClicks)
{
    // 23 clicks half a second apart: the last one falls on a hop boundary (11 s).
    const QString wav = clickWav("steady.wav", every(0, 0.5, 23), 12);
    const Analysis quarter = analyze(wav, Subdivision::quarter);
    ASSERT_EQ(quarter.onsets.size(), 23u);
    // The margin is one 5 ms hop plus a little slack, because an onset can be placed no more
    // finely than the hop it falls in.
    for (size_t i = 0; i < quarter.onsets.size(); ++i)
        EXPECT_NEAR(quarter.onsets[i], 0.5 * double(i), 0.0051) << i;
    EXPECT_EQ(quarter.tempoPoints, (std::vector<TempoPoint> { { 0, 120 } }));
    EXPECT_EQ(quarter.averageBPM, 120);
    // The same half-second gaps now count as half a beat each, so a whole beat lasts 1 s and the
    // tempo halves to 60.
    const Analysis eighth = analyze(wav, Subdivision::eighth);
    EXPECT_EQ(eighth.tempoPoints, (std::vector<TempoPoint> { { 0, 60 } }));
    EXPECT_EQ(eighth.averageBPM, 60);
}

TEST_F(ClickTempoMapperTest, ATempoChange)
{
    // The first row ends at 3.5 s and the second starts at 3.9 s, so the gap between the rows is
    // already 0.4 s long, or 150 BPM. The change therefore belongs to the eighth click, which is
    // beat 7 counted from 0.
    std::vector<Click> clicks = every(0, 0.5, 8);
    for (const Click& c : every(3.9, 0.4, 16))
        clicks.push_back(c);
    const Analysis a = analyze(clickWav("change.wav", clicks, 10.5), Subdivision::quarter);
    ASSERT_EQ(a.onsets.size(), 24u);
    ASSERT_EQ(a.tempoPoints.size(), 2u);
    // The second segment starts at the eighth click; hops of 5 ms blur the measured tempi.
    EXPECT_EQ(a.tempoPoints[0].beat, 0);
    EXPECT_NEAR(a.tempoPoints[0].bpm, 120, 0.25);
    EXPECT_EQ(a.tempoPoints[1].beat, 7);
    EXPECT_NEAR(a.tempoPoints[1].bpm, 150, 0.25);
}

TEST_F(ClickTempoMapperTest, WhatIsNoOnset)
{
    // A slow swell gives the loudest level without a sharp rise; clicks quieter than a tenth of
    // it rise sharply all the same and are still no onsets.
    const std::vector<Click> clicks { { 2.0, 0.09f }, { 3.0, 0.2f }, { 4.0, 0.09f }, { 5.0, 0.2f }, { 5.04, 0.2f } };
    // The first second ramps evenly from 0 to almost full level; from then on only the clicks
    // sound.
    const QString wav = testsupport::writeFrames(dir.filePath("quiet.wav"), kRate, 1, 6 * kRate, [&](int64_t frame, int) {
        return frame < kRate ? float(frame) / float(kRate) : clickSample(clicks, frame);
    });
    const std::vector<double> onsets = detectOnsets(wav, hopSeconds, minimumGapSeconds, fluxThreshold, levelThreshold);
    // 5.04 s lies within the minimum gap of 5.0 s.
    ASSERT_EQ(onsets.size(), 2u);
    EXPECT_NEAR(onsets[0], 3.0, 0.0051);
    EXPECT_NEAR(onsets[1], 5.0, 0.0051);
}

TEST_F(ClickTempoMapperTest, OnlyTheFirstChannelIsHeard)
{
    expectEmpty(clickWav("right.wav", every(0, 0.5, 8), 4, 2, 1), "right channel only");
    EXPECT_EQ(analyze(clickWav("left.wav", every(0, 0.5, 8), 4, 2, 0), Subdivision::quarter).onsets.size(), 8u);
}

// The infinite sample at 0.1 s and the NaN at 0.2 s both come before the first click at 0.5 s.
// Neither may count as an onset, nor spoil the levels that the six real clicks are measured
// against. Such values fit only in float samples, hence the extra last argument to writeFrames.
TEST_F(ClickTempoMapperTest, BadSamplesCountAsSilence)
{
    std::vector<Click> clicks = every(0.5, 0.5, 6);
    const QString wav = testsupport::writeFrames(dir.filePath("float.wav"), kRate, 1, 4 * kRate, [&](int64_t frame, int) {
        if (frame == kRate / 10)
            return std::numeric_limits<float>::infinity();
        if (frame == kRate / 5)
            return std::numeric_limits<float>::quiet_NaN();
        return clickSample(clicks, frame);
    }, true);
    EXPECT_EQ(analyze(wav, Subdivision::quarter).onsets.size(), 6u);
}

TEST_F(ClickTempoMapperTest, UnreadableAudio)
{
    expectEmpty(clickWav("empty.wav", {}, 0), "an empty WAV");
    expectEmpty(clickWav("silent.wav", {}, 2), "silence");
    expectEmpty(testsupport::writeBytes(dir.filePath("x.wav"), "just some text"), "text named x.wav");
    expectEmpty(dir.filePath("missing.wav"), "a missing path");
    expectEmpty(testsupport::writeBytes(dir.filePath("rate0.wav"), testsupport::pcmWavBytes(0, 1, 4410)), "a rate of 0");
    // Opening a pipe for reading normally waits until someone opens it for writing, and nobody
    // does here. An analysis that simply opened the path would hang this test instead of failing
    // it.
    ASSERT_EQ(::mkfifo(dir.filePath("pipe.wav").toUtf8().constData(), 0600), 0);
    expectEmpty(dir.filePath("pipe.wav"), "a FIFO");
    // One click is found, but gives no tempo.
    const Analysis one = analyze(clickWav("one.wav", { { 1.0 } }, 2), Subdivision::quarter);
    EXPECT_EQ(one.onsets.size(), 1u);
    EXPECT_TRUE(one.tempoPoints.empty());
    EXPECT_EQ(one.averageBPM, 120);
}

TEST_F(ClickTempoMapperTest, ACutShortFileStillCounts)
{
    const QString wav = clickWav("cut.wav", every(0.5, 0.5, 8), 4.5);
    QFile file(wav);
    // Keeps the 44 header bytes and 2.2 s of 2-byte samples, while the header still announces 4.5
    // s. The clicks at 0.5, 1.0, 1.5 and 2.0 s survive; the other four are cut off.
    ASSERT_TRUE(file.resize(44 + 2 * int64_t(2.2 * kRate)));
    EXPECT_EQ(analyze(wav, Subdivision::quarter).onsets.size(), 4u);
}

TEST(ClickTempoPoints, SnappingAndSegments)
{
    auto spaced = [](double bpm, int count) {
        std::vector<double> t;
        for (int i = 0; i < count; ++i)
            t.push_back(double(i) * 60.0 / bpm);
        return t;
    };
    // A tempo very near a whole number snaps to it, while 120.3 is far enough away to be kept as
    // measured.
    EXPECT_EQ(tempoPoints(spaced(120.003, 40), Subdivision::quarter, toleranceSeconds), (std::vector<TempoPoint> { { 0, 120 } }));
    const std::vector<TempoPoint> unsnapped = tempoPoints(spaced(120.3, 40), Subdivision::quarter, toleranceSeconds);
    ASSERT_EQ(unsnapped.size(), 1u);
    EXPECT_NEAR(unsnapped[0].bpm, 120.3, 1e-9);

    std::vector<double> change = spaced(120, 8);
    for (int i = 1; i <= 8; ++i)
        change.push_back(3.5 + 0.4 * i);
    EXPECT_EQ(tempoPoints(change, Subdivision::quarter, toleranceSeconds), (std::vector<TempoPoint> { { 0, 120 }, { 7, 150 } }));
    // Positions scale along with tempi: the seven gaps before the change are 7 beats as quarters
    // but 3.5 as eighths, and 150 becomes 75.
    EXPECT_EQ(tempoPoints(change, Subdivision::eighth, toleranceSeconds), (std::vector<TempoPoint> { { 0, 60 }, { 3.5, 75 } }));

    EXPECT_TRUE(tempoPoints({ 1.0 }, Subdivision::quarter, toleranceSeconds).empty());
    // Clicks at one time cannot be measured: 120; far apart ones are held at 20.
    EXPECT_EQ(tempoPoints({ 1.0, 1.0 }, Subdivision::quarter, toleranceSeconds), (std::vector<TempoPoint> { { 0, 120 } }));
    // One beat in 10 s would be 6 BPM, which is below the lower limit.
    EXPECT_EQ(tempoPoints({ 0.0, 10.0 }, Subdivision::quarter, toleranceSeconds), (std::vector<TempoPoint> { { 0, 20 } }));
}

TEST(ClickTempoNumbers, RoundingAverageAndDominant)
{
    // Values are rounded to two decimals, and the half-way cases need care: 87.455 goes up to
    // 87.46, yet 100.005 must give 100 and not 100.01.
    for (const auto& [in, out] : std::vector<std::pair<double, double>> {
             { 119.996, 120 }, { 119.994, 119.99 }, { 87.4567, 87.46 }, { 100.005, 100 }, { 87.455, 87.46 }, { -3.3349, -3.33 } })
        EXPECT_DOUBLE_EQ(roundBPM(in), out) << in;

    EXPECT_EQ(averageBPM({}, Subdivision::quarter), 120);
    EXPECT_EQ(averageBPM({ 2.0, 2.0 }, Subdivision::quarter), 120);
    // A gap of 0.05 s would be 1200 BPM, so this shows the upper limit of 400.
    EXPECT_EQ(averageBPM({ 0.0, 0.05 }, Subdivision::quarter), 400);
    EXPECT_EQ(averageBPM({ 0.0, 0.5, 1.0 }, Subdivision::eighth), 60);

    // Each tempo is weighed by the beats it covers up to the given end: 120 holds 16 + 16 of the
    // 40 beats against 8 for 90. The next row is a tie of 8 beats each and gives 90. In the third,
    // the end at beat 4 comes before 90 even starts, and 120.001 is rounded.
    EXPECT_EQ(dominantBPM({ { 0, 120 }, { 16, 90 }, { 24, 120 } }, 40), 120);
    EXPECT_EQ(dominantBPM({ { 0, 120 }, { 8, 90 } }, 16), 90);
    EXPECT_EQ(dominantBPM({ { 0, 120.001 }, { 8, 90 } }, 4), 120);
    EXPECT_FALSE(dominantBPM({}, 16));
}

TEST(ClickTempoNumbers, Subdivisions)
{
    EXPECT_EQ(allSubdivisions(), (std::vector<Subdivision> { Subdivision::quarter, Subdivision::eighth }));
    EXPECT_EQ(rawValue(Subdivision::eighth), "eighth");
    EXPECT_EQ(subdivisionFromRawValue("quarter"), Subdivision::quarter);
    // An unknown name gives no value instead of falling back to one of the two subdivisions.
    EXPECT_FALSE(subdivisionFromRawValue("half"));
    EXPECT_EQ(beats(Subdivision::eighth), 0.5);
}

} // namespace
