// Rate conversion through libsoxr: a file's first channel streamed to a new rate, and whole
// signals in memory.
#include "audio/AudioResample.h"

#include "audio/AudioFile.h"
#include "support/TestAudio.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

// The tone's frequency from its zero crossings, away from the ends.
double frequency(const std::vector<float>& s, double rate)
{
    // A sine changes sign twice a cycle, so half the crossings divided by the measured seconds
    // gives hertz.
    int crossings = 0;
    // A tenth is left out at each end, where the converter's filter runs in and out and padding
    // may sit. Of 22050 samples, 2205 to 19845 remain: 0.8 seconds, in which 300 Hz crosses about
    // 480 times, and 480 / 2 / 0.8 is 300.
    const size_t from = s.size() / 10;
    const size_t to = s.size() - s.size() / 10;
    // Starts one past the lower bound because each step looks back at the sample before it.
    for (size_t i = from + 1; i < to; ++i)
        crossings += (s[i - 1] < 0) != (s[i] < 0);
    return crossings / 2.0 / (double(to - from) / rate);
}

TEST(AudioResample, SignalsKeepTheirPitchAndLength)
{
    std::vector<float> tone(22050);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = float(0.5 * std::sin(2 * std::numbers::pi * 300 * double(i) / 22050));
    // Up, down and the same rate. The tone lasts one second, so the expected length is simply the
    // target rate.
    for (const double to : { 44100.0, 16000.0, 22050.0 }) {
        SCOPED_TRACE(to);
        const std::optional<std::vector<float>> out = AudioResample::resample(tone, 22050, to);
        ASSERT_TRUE(out);
        EXPECT_NEAR(double(out->size()), to, 2.0);
        EXPECT_NEAR(frequency(*out, to), 300.0, 2.0);
    }
    // A rate of zero or not-a-number gives an empty result, not an empty signal.
    EXPECT_FALSE(AudioResample::resample(tone, 0, 16000));
    EXPECT_FALSE(AudioResample::resample(tone, 22050, std::nan("")));
}

TEST(AudioResample, FilesStreamTheirFirstChannel)
{
    QTemporaryDir dir;
    // Longer than one read chunk, in several formats and rates.
    for (const char* name : { "a.wav", "a.flac", "a.aif" }) {
        SCOPED_TRACE(name);
        // The second channel is a constant 0.9. Were it mixed in, the 0.5 tone would no longer
        // reach zero and the crossing count would collapse.
        const QString path = testsupport::writeFrames(dir.filePath(name), 48000, 2, 48000 * 3,
            [](int64_t f, int c) { return c == 0 ? float(0.5 * std::sin(2 * std::numbers::pi * 440 * double(f) / 48000)) : 0.9f; });
        const std::optional<std::vector<float>> out = AudioResample::firstChannel(path, 16000);
        ASSERT_TRUE(out);
        EXPECT_NEAR(double(out->size()), 48000.0, 2.0);
        EXPECT_NEAR(frequency(*out, 16000), 440.0, 2.0);
    }
    // These checks run only when the helper could write an AAC file.
    if (const std::optional<QString> m4a = testsupport::writeAacM4a(dir.filePath("a.m4a"), 2.0)) {
        const std::optional<std::vector<float>> out = AudioResample::firstChannel(*m4a, 16000);
        ASSERT_TRUE(out);
        // The encoder's trailing padding (under one 1024-frame AAC packet) comes along.
        EXPECT_GE(out->size(), 32000u - 50);
        // One packet of 1024 frames at 44100 is 371 samples at 16000 in whole numbers, so the
        // upper bound is 32421.
        EXPECT_LE(out->size(), 32000u + 1024 * 16000 / 44100 + 50);
        EXPECT_NEAR(frequency(*out, 16000), 440.0, 2.0);
    }
    EXPECT_FALSE(AudioResample::firstChannel(dir.filePath("missing.wav"), 16000));
    // Damaged data in the middle of a compressed stream is no shorter recording: nothing.
    if (const std::optional<QString> m4a = testsupport::writeAacM4a(dir.filePath("b.m4a"), 2.0)) {
        QByteArray bytes = testsupport::fileBytes(*m4a);
        const qsizetype data = bytes.indexOf("mdat");
        // A tag that is not found gives -1, which would make the loop below write outside the
        // bytes meant.
        ASSERT_GT(data, 0);
        // Damage starts 2000 bytes past the tag, so the first packets still decode and the failure
        // comes in mid-stream.
        for (qsizetype k = data + 2000; k < data + 6000 && k < bytes.size(); ++k)
            bytes[k] = char(0xAB);
        EXPECT_FALSE(AudioResample::firstChannel(testsupport::writeBytes(dir.filePath("damaged.m4a"), bytes), 16000));
    }
    EXPECT_FALSE(AudioResample::firstChannel(testsupport::writeBytes(dir.filePath("text.wav"), "not audio"), 16000));
}

TEST(AudioFile, TwentyFourBitWavsKeepTheirSamples)
{
    QTemporaryDir dir;
    // The low byte of each value is zero because 24-bit samples sit in the upper three bytes,
    // which lets the round trip be exact. The list holds both extremes and makes three stereo
    // frames.
    const std::vector<int32_t> frames { 0, 256, -256, 0x7fffff00, int32_t(0x80000000), 0x12345600 };
    ASSERT_TRUE(AudioFile::write(dir.filePath("a.wav"), AudioFile::wav24(44100, 2), frames));
    const std::unique_ptr<AudioFile> file = AudioFile::open(dir.filePath("a.wav"));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->format().channels, 2);
    EXPECT_EQ(*file->readInt(0, 3), frames);
    EXPECT_FALSE(file->firstChannelFailed());
}

} // namespace
