#include "audio/AudioFile.h"
#include "support/TestAudio.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QFileInfo>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>
#include <gtest/gtest.h>
#include <sndfile.h>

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

// A stem has at most 64 channels. A file stating more is refused from its header alone, with
// its count, whichever reader the file reaches; up to 64 still read.
TEST(AudioFile, MoreChannelsThanAStemAreRefusedFromTheHeader)
{
    struct Case {
        const char* name;
        int channels;
        bool headerByHand; // libsndfile writes at most 1024 channels
        std::optional<QString> error;
    };
    const std::vector<Case> cases {
        { "stereo.wav", 2, false, std::nullopt },
        { "bed.wav", 64, false, std::nullopt },
        { "one-more.wav", 65, false, QString("not a stem (65 channels)") },
        { "wide.wav", 1024, false, QString("not a stem (1024 channels)") },
        { "wide-named.mp3", 1024, false, QString("not a stem (1024 channels)") },
        { "beyond-libsndfile.wav", 4096, true, QString("not a stem (4096 channels)") },
    };
    QTemporaryDir dir;
    // The compressed-audio reader loads on its first file: load it before anything is timed.
    writeBytes(dir.filePath("warm.mp3"), QByteArray("not audio"));
    EXPECT_FALSE(AudioFile::open(dir.filePath("warm.mp3")));
    constexpr int64_t frames = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(c.name);
        if (c.headerByHand)
            writeBytes(path, pcmWavBytes(44100, c.channels, frames));
        else if (QString(c.name).endsWith(".mp3"))
            QFile::copy(writeFrames(dir.filePath("copy.wav"), 44100, c.channels, frames, [](int64_t, int ch) { return ch / 2048.0f; }), path);
        else
            writeFrames(path, 44100, c.channels, frames, [](int64_t, int ch) { return ch / 2048.0f; });
        QFile::remove(dir.filePath("copy.wav"));
        ASSERT_TRUE(QFileInfo(path).size() > int64_t(c.channels) * frames);

        QString error;
        const auto start = std::chrono::steady_clock::now();
        std::unique_ptr<AudioFile> file = AudioFile::open(path, &error);
        const auto took = std::chrono::steady_clock::now() - start;
        if (c.error) {
            EXPECT_FALSE(file);
            EXPECT_EQ(error, *c.error);
            EXPECT_LT(took, std::chrono::milliseconds(300));
            continue;
        }
        ASSERT_TRUE(file);
        EXPECT_TRUE(error.isEmpty());
        EXPECT_EQ(file->format().channels, c.channels);
        EXPECT_EQ(file->format().frames, frames);
        std::vector<float> all(size_t(frames * c.channels));
        EXPECT_EQ(file->readFrames(all.data(), frames), frames);
        EXPECT_NEAR(all[size_t(c.channels - 1)], (c.channels - 1) / 2048.0f, 1e-4);
    }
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

// Integer frames written in a PCM encoding come back bit for bit, from any position, in every
// container libsndfile writes; the count is cut at the end of the file.
TEST(AudioFile, WritesAndReadsPcmFramesBitForBit)
{
    QTemporaryDir dir;
    std::vector<int32_t> frames;
    for (int n = 0; n < 300; ++n)
        for (int c = 0; c < 2; ++c)
            frames.push_back(int32_t(uint32_t((n * 131 + c * 7) & 0xFFFFFF) << 8));
    struct Case {
        const char* name;
        int format;
        int keptBits;
    };
    for (const Case& c : { Case { "a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 24 }, Case { "b.aif", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 16 },
             Case { "c.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 24 } }) {
        SCOPED_TRACE(c.name);
        std::vector<int32_t> expected = frames;
        for (int32_t& s : expected)
            s = int32_t(uint32_t(s) & ~((uint32_t(1) << (32 - c.keptBits)) - 1));
        const QString path = dir.filePath(c.name);
        QString error;
        ASSERT_TRUE(AudioFile::write(path, { c.format, 44100, 2 }, expected, &error)) << error.toStdString();
        std::unique_ptr<AudioFile> file = AudioFile::open(path);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->format().sndfileFormat, c.format);
        EXPECT_EQ(file->format().frames, 300);
        EXPECT_TRUE(file->isIntegerPCM());
        EXPECT_EQ(file->readInt(0, 300), expected);
        EXPECT_EQ(file->readInt(250, 100), std::vector<int32_t>(expected.begin() + 500, expected.end()));
        EXPECT_EQ(file->readInt(300, 5), std::vector<int32_t>());
        EXPECT_FALSE(file->readInt(301, 1));
        EXPECT_FALSE(file->readInt(-1, 1));
    }
}

TEST(AudioFile, FloatFramesAndSettingsThatCannotBeWritten)
{
    QTemporaryDir dir;
    const std::vector<float> frames { 0.5f, -0.25f, 1.5f, 0.0f };
    const QString path = dir.filePath("f.wav");
    ASSERT_TRUE(AudioFile::write(path, { SF_FORMAT_WAV | SF_FORMAT_FLOAT, 8000, 1 }, frames));
    std::unique_ptr<AudioFile> file = AudioFile::open(path);
    ASSERT_TRUE(file);
    EXPECT_FALSE(file->isIntegerPCM());
    EXPECT_EQ(file->readFloat(1, 2), (std::vector<float> { -0.25f, 1.5f }));

    // Into 16 bits a value past full scale is clipped, not wrapped round.
    const QString clipped = dir.filePath("c.wav");
    ASSERT_TRUE(AudioFile::write(clipped, { SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1 }, frames));
    EXPECT_GT(AudioFile::open(clipped)->readFloat(2, 1)->front(), 0.99f);

    EXPECT_FALSE(AudioFile::canWrite({ 0, 8000, 1 }));
    EXPECT_FALSE(AudioFile::canWrite({ SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 0 }));
    QString error;
    EXPECT_FALSE(AudioFile::write(dir.filePath("x.wav"), { SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 2 }, std::vector<float> { 0.1f }, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(AudioFile::write(dir.filePath("missing/x.wav"), { SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1 }, frames, &error));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("x.wav")));
}

// A compressed file is decoded from its start; a range read from the middle is the same as the
// middle of a read from the start.
TEST(AudioFile, CompressedFramesFromAPosition)
{
    QTemporaryDir dir;
    std::optional<QString> m4a = writeAacM4a(dir.filePath("tone.m4a"), 1.0, 44100);
    if (!m4a)
        GTEST_SKIP() << "this FFmpeg build has no native AAC encoder";
    std::unique_ptr<AudioFile> file = AudioFile::open(*m4a);
    ASSERT_TRUE(file);
    EXPECT_FALSE(file->readInt(0, 10));
    const auto whole = file->readFloat(0, 5000);
    const auto part = file->readFloat(3000, 1000);
    ASSERT_TRUE(whole && part);
    ASSERT_EQ(whole->size(), 5000u);
    EXPECT_EQ(*part, std::vector<float>(whole->begin() + 3000, whole->begin() + 4000));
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
