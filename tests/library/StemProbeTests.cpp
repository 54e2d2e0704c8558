#include "library/StemProbe.h"
#include "support/TestAudio.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <sys/stat.h>

#include <cmath>
#include <vector>
#include <gtest/gtest.h>

using namespace testsupport;

TEST(StemProbe, DurationAndInfoOfAReadableFile)
{
    QTemporaryDir dir;
    const QString wav = writeWav(dir.filePath("Bass.wav"), 6.0, 8000);
    EXPECT_EQ(StemProbe::duration(wav), 6.0);
    std::optional<StemProbe::Info> info = StemProbe::info(wav);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->duration, 6.0);
    EXPECT_EQ(info->sampleRate, 8000);
}

TEST(StemProbe, UnreadableFilesGiveNothing)
{
    QTemporaryDir dir;
    const QString text = writeBytes(dir.filePath("Guide.m4a"), "not audio at all\n");
    const QString silent = writeWav(dir.filePath("Empty.wav"), 0.0);
    for (const QString& path : { text, silent, dir.filePath("missing.wav") }) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(StemProbe::duration(path), std::nullopt);
        EXPECT_FALSE(StemProbe::info(path));
    }
}

// Many clips name one file, under several spellings; it is opened once for the whole merge, and
// a missing file is asked after once too.
TEST(StemProbe, CacheOpensEachFileOnce)
{
    QTemporaryDir dir;
    const QString wav = writeWav(dir.filePath("Samples/Keys.wav"), 2.0);
    ASSERT_TRUE(QFile::link(wav, dir.filePath("Keys link.wav")));
    const QString missing = dir.filePath("Samples/Gone.wav");

    StemProbe::DurationCache cache;
    EXPECT_EQ(cache.duration(wav), 2.0);
    EXPECT_EQ(cache.duration(dir.filePath("Samples/../Samples/./Keys.wav")), 2.0);
    EXPECT_EQ(cache.duration(dir.filePath("Keys link.wav")), 2.0);
    EXPECT_EQ(cache.filesOpened(), 1);
    EXPECT_EQ(cache.duration(missing), std::nullopt);
    EXPECT_EQ(cache.duration(missing), std::nullopt);
    EXPECT_EQ(cache.filesOpened(), 2);
}

namespace {

// A tone on one channel up to the frame, silence after (and on every other channel).
QString toneUntil(const QString& path, int rate, int64_t toneFrames, int64_t frames, int channels = 1, int toneChannel = 0)
{
    return writeFrames(path, rate, channels, frames, [=](int64_t frame, int channel) {
        return channel == toneChannel && frame < toneFrames ? toneSample(frame, rate) : 0.0f;
    });
}

// A steady level up to the frame, silence after: every frame before it is loud.
QString levelUntil(const QString& path, int rate, int64_t loudFrames, int64_t frames)
{
    return writeFrames(path, rate, 1, frames, [=](int64_t frame, int) { return frame < loudFrames ? 0.5f : 0.0f; });
}

} // namespace

TEST(StemProbe, LastLoudTimeIsTheStartOfTheLastLoudWindow)
{
    QTemporaryDir dir;
    const QString wav = toneUntil(dir.filePath("Click.wav"), 44100, 44100, 88200);
    // Windows of 2205 frames: the tone ends inside the one that starts at frame 41895.
    EXPECT_EQ(StemProbe::lastLoudTime(wav, 0.12f, 0.05), 41895.0 / 44100);
    EXPECT_NEAR(*StemProbe::lastLoudTime(wav, 0.12f, 0.05), 0.95, 1e-12);
    EXPECT_EQ(StemProbe::duration(wav), 2.0);
    const std::optional<StemProbe::Info> info = StemProbe::info(wav);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->duration, 2.0);
    EXPECT_EQ(info->sampleRate, 44100);

    struct Case {
        const char* name;
        int rate;
        int64_t toneFrames, frames;
        double window;
        std::optional<double> start; // in frames
    };
    const std::vector<Case> cases {
        // At 48 kHz the hop is 2400 frames: the last loud frame 29999 lies in the window at 28800.
        { "48k.wav", 48000, 30000, 48000, 0.05, 28800 },
        // A window shorter than a frame is one frame; the last loud frame itself gives the time.
        { "short.wav", 8000, 4001, 6000, 1e-6, 4000 },
        // A hop that does not divide 262144: the grid starts again at every read of 262144
        // frames, so the loud frames just after the boundary lie in a window that starts there.
        { "grid.wav", 44100, 262150, 300000, 0.05, 262144 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = levelUntil(dir.filePath(c.name), c.rate, c.toneFrames, c.frames);
        const std::optional<double> time = StemProbe::lastLoudTime(path, 0.12f, c.window);
        ASSERT_TRUE(time);
        EXPECT_EQ(*time, *c.start / c.rate);
    }
}

TEST(StemProbe, LastLoudTimeGivesNothingWithoutALoudWindow)
{
    QTemporaryDir dir;
    const QString secondChannel = toneUntil(dir.filePath("Stereo.wav"), 44100, 44100, 88200, 2, 1);
    const QString silence = toneUntil(dir.filePath("Silence.wav"), 44100, 0, 44100);
    const QString tone = toneUntil(dir.filePath("Tone.wav"), 44100, 44100, 88200);
    // Only the first channel decides.
    EXPECT_EQ(StemProbe::lastLoudTime(secondChannel, 0.12f, 0.05), std::nullopt);
    EXPECT_EQ(StemProbe::lastLoudTime(silence, 0.12f, 0.05), std::nullopt);
    // No window is above a threshold of the loudest peak itself.
    EXPECT_EQ(StemProbe::lastLoudTime(tone, 1.0f, 0.05), std::nullopt);
    EXPECT_EQ(StemProbe::lastLoudTime(tone, 1.5f, 0.05), std::nullopt);
}

// Samples that are not numbers are silence: they neither set the loudest peak nor count as loud.
TEST(StemProbe, LastLoudTimeTakesNanAndInfinityForSilence)
{
    QTemporaryDir dir;
    const QString wav = writeFrames(dir.filePath("Odd.wav"), 44100, 1, 88200, [](int64_t frame, int) {
        if (frame == 60000)
            return NAN;
        if (frame == 70000)
            return INFINITY;
        if (frame == 80000)
            return -INFINITY;
        return frame < 44100 ? toneSample(frame, 44100) : 0.0f;
    }, true);
    EXPECT_EQ(StemProbe::lastLoudTime(wav, 0.12f, 0.05), 41895.0 / 44100);
}

// A file cut inside its data: the frames before the cut still count.
TEST(StemProbe, LastLoudTimeOfATruncatedFileCountsWhatWasRead)
{
    QTemporaryDir dir;
    const QByteArray whole = fileBytes(toneUntil(dir.filePath("Whole.wav"), 44100, 44100, 88200));
    const QString cut = writeBytes(dir.filePath("Cut.wav"), whole.left(44 + 2 * 30000));
    EXPECT_EQ(StemProbe::lastLoudTime(cut, 0.12f, 0.05), 28665.0 / 44100);
}

// Nothing that is not a readable audio file answers, and nothing blocks or throws.
TEST(StemProbe, UnreadableFilesGiveNothingFromAnyQuestion)
{
    QTemporaryDir dir;
    const QString text = writeBytes(dir.filePath("x.wav"), "not audio\n");
    const QString empty = writeBytes(dir.filePath("Empty.wav"), pcmWavBytes(44100, 1, 0));
    const QString rateZero = writeBytes(dir.filePath("RateZero.wav"), pcmWavBytes(0, 1, 4410));
    const QString fifo = dir.filePath("Pipe.wav");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = dir.filePath("Folder.wav");
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const QString& path : { text, empty, rateZero, fifo, folder, dir.filePath("missing.wav") }) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_FALSE(StemProbe::info(path));
        EXPECT_EQ(StemProbe::duration(path), std::nullopt);
        EXPECT_EQ(StemProbe::lastLoudTime(path, 0.12f, 0.05), std::nullopt);
    }
}

// AAC: the rate and, within the encoder's padding, the length; the loud end lies on the grid.
TEST(StemProbe, AacStemsThroughFFmpeg)
{
    QTemporaryDir dir;
    std::optional<QString> m4a = writeAacM4a(dir.filePath("Click.m4a"), 3.0, 44100, 1.5);
    if (!m4a)
        GTEST_SKIP() << "this FFmpeg build has no native AAC encoder";
    const std::optional<StemProbe::Info> info = StemProbe::info(*m4a);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->sampleRate, 44100);
    EXPECT_NEAR(info->duration, 3.0, 0.05);
    const std::optional<double> time = StemProbe::lastLoudTime(*m4a, 0.12f, 0.05);
    ASSERT_TRUE(time);
    EXPECT_NEAR(*time, 1.45, 0.06);
    const int64_t frame = std::llround(*time * 44100);
    EXPECT_EQ(frame % 2205, 0) << frame;
}
