// The window a preview plays: only the asked frames read, turned into stereo at the output rate.
#include "audio/AudioResample.h"

#include "support/TestAudio.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(PreviewWindow, ChannelsBecomeStereoAndTheRateTheOutputs)
{
    QTemporaryDir tmp;
    // Left and right differ, and a third channel must not leak into either.
    const QString three = testsupport::writeFrames(tmp.filePath("three.wav"), 48000, 3, 48000,
        [](int64_t, int c) { return c == 0 ? 0.25f : c == 1 ? -0.5f : 0.9f; });
    const auto stereo = AudioResample::stereoWindow(three, 0, 48000, 44100);
    ASSERT_TRUE(stereo);
    ASSERT_NEAR(double(stereo->size()) / 2, 44100, 2);
    const size_t mid = (stereo->size() / 4) * 2;
    EXPECT_NEAR((*stereo)[mid], 0.25, 0.01);
    EXPECT_NEAR((*stereo)[mid + 1], -0.5, 0.01);

    const QString mono = testsupport::writeFrames(tmp.filePath("mono.wav"), 44100, 1, 1000, [](int64_t, int) { return 0.5f; });
    const auto both = AudioResample::stereoWindow(mono, 0, 100000, 44100);
    ASSERT_TRUE(both);
    EXPECT_EQ(both->size(), 2000u); // the asked count stops at the end of the file
    EXPECT_FLOAT_EQ((*both)[10], (*both)[11]);
}

TEST(PreviewWindow, NothingToPlayGivesNothing)
{
    QTemporaryDir tmp;
    const QString mono = testsupport::writeFrames(tmp.filePath("m.wav"), 8000, 1, 800, [](int64_t, int) { return 0.1f; });
    EXPECT_FALSE(AudioResample::stereoWindow(mono, 800, 10, 44100));
    EXPECT_FALSE(AudioResample::stereoWindow(mono, 0, 0, 44100));
    QFile junk(tmp.filePath("junk.wav"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not audio at all");
    junk.close();
    EXPECT_FALSE(AudioResample::stereoWindow(junk.fileName(), 0, 10, 44100));
    const auto three = AudioResample::toStereo({ 1, 2, 3, 4, 5, 6 }, 3);
    ASSERT_TRUE(three);
    EXPECT_EQ(*three, (std::vector<float> { 1, 2, 4, 5 }));
    EXPECT_FALSE(AudioResample::toStereo({ 1 }, 0));
}

} // namespace
