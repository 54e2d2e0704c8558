#include "audio/AudioFile.h"
#include "support/TestAudio.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <vector>
#include <gtest/gtest.h>

using namespace testsupport;

TEST(AudioFile, ReadsFramesAndRateOfPcmFiles)
{
    QTemporaryDir dir;
    struct Case {
        const char* name;
        double seconds;
        int rate;
        int channels;
    };
    for (const Case& c : { Case { "tone.wav", 1.5, 8000, 1 }, Case { "tone.aif", 0.25, 16000, 2 }, Case { "tone.flac", 2, 8000, 1 } }) {
        SCOPED_TRACE(c.name);
        const QString path = writeTone(dir.filePath(c.name), c.seconds, c.rate, c.channels);
        std::unique_ptr<AudioFile> file = AudioFile::open(path);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->reader(), AudioFile::Reader::sndfile);
        EXPECT_EQ(file->format().sampleRate, c.rate);
        EXPECT_EQ(file->format().channels, c.channels);
        EXPECT_EQ(file->format().frames, int64_t(c.seconds * c.rate));
        EXPECT_EQ(file->duration(), c.seconds);
    }
}

// The encoder's leading padding is not audio: the length comes back within one AAC frame.
TEST(AudioFile, AacLengthLeavesOutTheEncoderPadding)
{
    QTemporaryDir dir;
    std::optional<QString> path = writeAacM4a(dir.filePath("tone.m4a"), 3.0, 44100);
    if (!path)
        GTEST_SKIP() << "this FFmpeg build has no native AAC encoder";
    std::unique_ptr<AudioFile> file = AudioFile::open(*path);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->reader(), AudioFile::Reader::ffmpeg);
    EXPECT_EQ(file->format().sampleRate, 44100);
    EXPECT_EQ(file->format().channels, 1);
    EXPECT_NEAR(double(file->format().frames), 3.0 * 44100, 1024);
    ASSERT_TRUE(file->duration());
    EXPECT_NEAR(*file->duration(), 3.0, 1024.0 / 44100);
}

// libsndfile refuses a file it cannot place; FFmpeg then reads it whatever its name says.
TEST(AudioFile, FallsBackToFFmpegForWhatLibsndfileRefuses)
{
    QTemporaryDir dir;
    std::optional<QString> m4a = writeAacM4a(dir.filePath("tone.m4a"), 1.0, 44100);
    if (!m4a)
        GTEST_SKIP() << "this FFmpeg build has no native AAC encoder";
    const QString misnamed = dir.filePath("tone.wav");
    ASSERT_TRUE(QFile::copy(*m4a, misnamed));
    std::unique_ptr<AudioFile> file = AudioFile::open(misnamed);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->reader(), AudioFile::Reader::ffmpeg);
    EXPECT_NEAR(*file->duration(), 1.0, 1024.0 / 44100);
}

// Bad files give no length, and neither library prints a word about them.
TEST(AudioFile, UnusableFilesGiveNoLengthAndPrintNothing)
{
    QTemporaryDir dir;
    const QString wav = writeWav(dir.filePath("good.wav"), 1.0);
    const QByteArray wavBytes = fileBytes(wav);
    std::optional<QString> m4a = writeAacM4a(dir.filePath("good.m4a"), 2.0);
    const QByteArray m4aBytes = m4a ? fileBytes(*m4a) : QByteArray();

    struct Case {
        const char* name;
        QByteArray bytes;
        bool openable; // a reader takes it, but it has no length
    };
    std::vector<Case> cases {
        { "notes.m4a", "Intro: 4 bars\nVerse 1\n", false },
        { "notes.wav", "RIFF but not really\n", false },
        { "header-cut.wav", wavBytes.left(30), false },
        { "rate-zero.wav", pcmWavBytes(0, 1, 800), false },
        { "no-frames.wav", pcmWavBytes(8000, 1, 0), true },
        { "empty.flac", QByteArray(), false },
    };
    if (m4a) {
        // The moov atom comes last: half a file has no index of its samples.
        cases.push_back({ "half.m4a", m4aBytes.left(m4aBytes.size() / 2), false });
        QByteArray scrambled = m4aBytes;
        for (qsizetype i = 0; i < 64 && i < scrambled.size(); ++i)
            scrambled[i] = char(0xA5 ^ i);
        cases.push_back({ "scrambled.m4a", scrambled, false });
    }

    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<AudioFile> file = AudioFile::open(writeBytes(dir.filePath(c.name), c.bytes));
        if (file)
            EXPECT_EQ(file->duration(), std::nullopt);
        if (!c.openable)
            EXPECT_FALSE(file && file->duration());
    }
    EXPECT_FALSE(AudioFile::open(dir.filePath("missing.wav")));
    EXPECT_FALSE(AudioFile::open(QString()));
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
}

// A WAV cut inside its data still holds the frames before the cut; its length is theirs, not the
// length its header claims.
TEST(AudioFile, WavCutInsideItsDataHasTheFramesThatRemain)
{
    QTemporaryDir dir;
    const QByteArray whole = fileBytes(writeWav(dir.filePath("whole.wav"), 1.0));
    const QString cut = writeBytes(dir.filePath("cut.wav"), whole.left(44 + 2 * 2000));
    std::unique_ptr<AudioFile> file = AudioFile::open(cut);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->format().frames, 2000);
    EXPECT_EQ(file->duration(), 0.25);
}

namespace {

// Every first-channel sample of the file, read in pieces of the given size.
std::vector<float> readAll(AudioFile& file, int64_t piece)
{
    std::vector<float> samples;
    std::vector<float> buffer(static_cast<size_t>(piece));
    while (true) {
        const int64_t got = file.readFirstChannel(buffer.data(), piece);
        if (got <= 0)
            break;
        samples.insert(samples.end(), buffer.begin(), buffer.begin() + got);
    }
    return samples;
}

} // namespace

// The first channel alone, in order, whatever the piece size; the end reads as 0 frames.
TEST(AudioFile, ReadsTheFirstChannelAsFloats)
{
    QTemporaryDir dir;
    const QString stereo = writeFrames(dir.filePath("stereo.wav"), 8000, 2, 5000,
                                       [](int64_t frame, int channel) { return channel == 0 ? float(frame % 100) / 200 : -0.75f; });
    for (int64_t piece : { 1, 7, 4096, 262144 }) {
        SCOPED_TRACE(piece);
        std::unique_ptr<AudioFile> file = AudioFile::open(stereo);
        ASSERT_TRUE(file);
        const std::vector<float> samples = readAll(*file, piece);
        ASSERT_EQ(samples.size(), 5000u);
        for (int64_t f : { 0, 1, 99, 100, 4999 })
            EXPECT_NEAR(samples[size_t(f)], float(f % 100) / 200, 1e-4) << f;
        float buffer[4];
        EXPECT_EQ(file->readFirstChannel(buffer, 4), 0);
    }
}

// AAC decodes to the tone it was made from, less the encoder's leading padding, and about as
// many frames as the file states.
TEST(AudioFile, DecodesAacThroughFFmpeg)
{
    QTemporaryDir dir;
    std::optional<QString> m4a = writeAacM4a(dir.filePath("tone.m4a"), 1.0, 44100, 0.5);
    if (!m4a)
        GTEST_SKIP() << "this FFmpeg build has no native AAC encoder";
    std::unique_ptr<AudioFile> file = AudioFile::open(*m4a);
    ASSERT_TRUE(file);
    ASSERT_EQ(file->reader(), AudioFile::Reader::ffmpeg);
    const std::vector<float> samples = readAll(*file, 262144);
    EXPECT_NEAR(double(samples.size()), double(file->format().frames), 2048);
    ASSERT_GT(samples.size(), 44100u);
    float loud = 0;
    float quiet = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (i < 20000)
            loud = std::max(loud, std::fabs(samples[i]));
        else if (i > 25000)
            quiet = std::max(quiet, std::fabs(samples[i]));
    }
    EXPECT_NEAR(loud, 0.5, 0.1);
    EXPECT_LT(quiet, 0.05);
}

// A FIFO named like audio is never opened, so nothing waits for a writer that never comes;
// neither is a folder.
TEST(AudioFile, OpensRegularFilesOnly)
{
    QTemporaryDir dir;
    const QByteArray fifo = QFile::encodeName(dir.filePath("pipe.wav"));
    ASSERT_EQ(mkfifo(fifo.constData(), 0600), 0);
    EXPECT_FALSE(AudioFile::open(dir.filePath("pipe.wav")));
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.wav"));
    EXPECT_FALSE(AudioFile::open(dir.filePath("folder.wav")));
    // A link to a real file is followed.
    const QString wav = writeWav(dir.filePath("real.wav"), 0.5);
    ASSERT_TRUE(QFile::link(wav, dir.filePath("link.wav")));
    EXPECT_TRUE(AudioFile::open(dir.filePath("link.wav")));
}
