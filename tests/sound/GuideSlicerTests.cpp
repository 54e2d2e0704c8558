// Cutting a guide recording into phrases, and writing a slice of a recording as a 24-bit WAV.
#include "sound/GuideSlicer.h"

#include "audio/AudioFile.h"
#include "support/TestAudio.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using GuideSlicer::Phrase;

// Tests the slicer on synthetic recordings, so that every expected time can be worked out by hand.
// The first test writes tone bursts, has detectPhrases find them and compares the start and end of
// each phrase; the second cuts ranges out of a recording with writeSlice and reads the result back
// with AudioFile. This rate applies to the bursts alone and makes a 20 ms window exactly 160
// frames, so burst edges given in steps of 0.02 s fall on window borders.
constexpr int rate = 8000;

// Tone bursts: each (start, end) in seconds sounds a 500 Hz tone, silence elsewhere.
QString bursts(const QString& path, double seconds, const std::vector<std::pair<double, double>>& on)
{
    // Rounding gives a whole number of frames, such as 16000 for 2 s. A burst includes its start
    // but not its end, so back-to-back times never overlap.
    return testsupport::writeFrames(path, rate, 1, int64_t(std::llround(seconds * rate)), [&](int64_t f, int) {
        const double t = double(f) / rate;
        for (const auto& [a, b] : on)
            if (t >= a && t < b)
                return float(0.5 * std::sin(2 * M_PI * 500 * t));
        return 0.0f;
    });
}

TEST(PhraseSlicing, Table)
{
    struct Case {
        const char* what;
        double seconds;
        std::vector<std::pair<double, double>> on;
        std::vector<Phrase> phrases;
    };
    // 20 ms windows, K = 9: a gap of 9 quiet windows keeps one phrase, 10 split it.
    const std::vector<Case> cases {
        { "a 9-window gap", 2.0, { { 0.5, 0.8 }, { 0.98, 1.2 } }, { { 0.46, 1.24 } } },
        { "a 10-window gap", 2.0, { { 0.5, 0.8 }, { 1.0, 1.2 } }, { { 0.46, 0.84 }, { 0.96, 1.24 } } },
        { "a phrase at the start begins at 0", 1.0, { { 0.0, 0.3 } }, { { 0.0, 0.34 } } },
        { "speech running to the end stops at the file's end", 1.0, { { 0.5, 1.0 } }, { { 0.46, 1.0 } } },
        { "a phrase under 0.12 s is dropped", 1.0, { { 0.5, 0.52 } }, {} },
        { "silence has no phrases", 1.0, {}, {} },
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<Phrase> found = GuideSlicer::detectPhrases(bursts(dir.filePath("g.wav"), c.seconds, c.on));
        // Stops the test on a wrong count, since the loop below indexes both lists.
        ASSERT_EQ(found.size(), c.phrases.size());
        for (size_t i = 0; i < found.size(); ++i) {
            EXPECT_NEAR(found[i].start, c.phrases[i].start, 1e-9);
            EXPECT_NEAR(found[i].end, c.phrases[i].end, 1e-9);
        }
    }
    // A file that cannot be read gives no phrases instead of an error, unlike writeSlice.
    EXPECT_TRUE(GuideSlicer::detectPhrases(dir.filePath("missing.wav")).empty());
}

TEST(SliceWriting, FormatRangeAndFaults)
{
    QTemporaryDir dir;
    // The channels carry opposite signs, so swapped or mixed channels would not match. The
    // recording lasts 4 s, which puts a start of 9 s past its end further down.
    const QString source = testsupport::writeFrames(dir.filePath("src.wav"), 44100, 2, 44100 * 4,
        [](int64_t f, int c) { return float((c == 0 ? 0.25 : -0.25) * std::sin(double(f) * 0.01)); });

    const QString out = dir.filePath("slice.wav");
    GuideSlicer::writeSlice(source, out, 1.0, 1.5);
    const std::unique_ptr<AudioFile> slice = AudioFile::open(out);
    ASSERT_TRUE(slice);
    EXPECT_EQ(slice->format().sampleRate, 44100);
    EXPECT_EQ(slice->format().channels, 2);
    // Half a second at 44100 frames per second is 22050 frames.
    EXPECT_EQ(slice->format().frames, 22050);
    EXPECT_EQ(slice->format().sndfileFormat, AudioFile::wav24(44100, 2).sndfileFormat);
    // The slice holds the source's frames from 1.0 s on.
    EXPECT_EQ(*slice->readInt(0, 22050), *AudioFile::open(source)->readInt(44100, 22050));

    // The container follows the extension, with the same samples; other extensions write nothing.
    const QString source24 = dir.filePath("src24.wav");
    {
        const std::unique_ptr<AudioFile> src = AudioFile::open(source);
        // Holds 2 s as 24-bit samples, so the slices below can be compared with it value by value.
        ASSERT_TRUE(AudioFile::write(source24, AudioFile::wav24(44100, 2), *src->readInt(0, 44100 * 2)));
    }
    // The capital extension checks that case does not matter when the container is chosen.
    for (const char* name : { "slice.aif", "slice.AIFF", "slice24.wav" }) {
        const QString path = dir.filePath(QString::fromUtf8(name));
        GuideSlicer::writeSlice(source24, path, 0.5, 1.0);
        const std::unique_ptr<AudioFile> written = AudioFile::open(path);
        ASSERT_TRUE(written) << name;
        const bool aiff = QString::fromUtf8(name).endsWith(".aif", Qt::CaseInsensitive) || QString::fromUtf8(name).endsWith(".aiff", Qt::CaseInsensitive);
        EXPECT_EQ(written->format().sndfileFormat, aiff ? AudioFile::aiff24(44100, 2).sndfileFormat : AudioFile::wav24(44100, 2).sndfileFormat) << name;
        // The slice starts at 0.5 s, which is frame 22050 of the source.
        EXPECT_EQ(*written->readInt(0, 22050), *AudioFile::open(source24)->readInt(22050, 22050)) << name;
    }
    for (const char* name : { "slice.mp3", "slice.m4a", "slice" }) {
        const QString path = dir.filePath(QString::fromUtf8(name));
        try {
            GuideSlicer::writeSlice(source24, path, 0.5, 1.0);
            // Records the failure without leaving the test, so the remaining names are still
            // tried.
            ADD_FAILURE() << name << ": no error";
        } catch (const GuideSlicer::WriteError& e) {
            // Here the error carries the path of the output, as that is the file that cannot be
            // written.
            EXPECT_EQ(e.path, path);
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QString::fromUtf8(name))) << e.what();
        }
        EXPECT_FALSE(QFileInfo::exists(path)) << name;
    }

    // A start before 0 counts from 0: -1 to 2 writes 2 s, not 3.
    GuideSlicer::writeSlice(source, dir.filePath("early.wav"), -1.0, 2.0);
    // 2 s at 44100 frames per second make 88200 frames.
    EXPECT_EQ(AudioFile::open(dir.filePath("early.wav"))->format().frames, 88200);

    // No frames, no file, no error.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The ranges are empty, reversed, not a number at either end, and wholly past the end of the
    // recording.
    for (const auto& [start, end] : std::vector<std::pair<double, double>> { { 2.0, 2.0 }, { 2.0, 1.5 }, { nan, 1.0 }, { 0.0, nan }, { 9.0, 10.0 } }) {
        GuideSlicer::writeSlice(source, dir.filePath("none.wav"), start, end);
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("none.wav"))) << start << " " << end;
    }

    // Errors name the file.
    try {
        GuideSlicer::writeSlice(dir.filePath("missing.wav"), out, 0, 1);
        ADD_FAILURE() << "no error";
    } catch (const GuideSlicer::WriteError& e) {
        // When the source cannot be read, the error carries the source's path and not the
        // output's.
        EXPECT_EQ(e.path, dir.filePath("missing.wav"));
    }
    try {
        // Missing parent folders are not created; the write fails and the error gives the output
        // path and a reason.
        GuideSlicer::writeSlice(source, dir.filePath("no/such/folder/x.wav"), 0, 1);
        ADD_FAILURE() << "no error";
    } catch (const GuideSlicer::WriteError& e) {
        EXPECT_EQ(e.path, dir.filePath("no/such/folder/x.wav"));
        EXPECT_FALSE(e.reason.isEmpty());
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("x.wav")));
    }
}

} // namespace
