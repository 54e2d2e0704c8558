// The model's default waveform warmer: real warm-ups into the model's own data folder.
#include "audio/WaveformPeaks.h"
#include "model/ModelEnvironment.h"
#include "support/TestAudio.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(ModelWaveformWarming, DefaultWarmerFillsTheCacheOfTheDataFolder)
{
    ZelkModelEnvironment::Environment environment;
    auto* warming = dynamic_cast<ZelkModelEnvironment::PeaksWarming*>(environment.warmer.get());
    ASSERT_NE(warming, nullptr);
    // The folder stays empty until a data folder is adopted.
    EXPECT_TRUE(warming->cacheFolder().isEmpty());

    QTemporaryDir dir;
    warming->adoptApplicationSupport(dir.filePath("support"));
    // The first adoption wins: this second call changes nothing, so the folder checked below still
    // lies under "support".
    warming->adoptApplicationSupport(dir.filePath("elsewhere"));
    EXPECT_EQ(warming->cacheFolder(), dir.filePath("support/ZelkCore/Waveforms"));

    const QString stem = testsupport::writeTone(dir.filePath("song/Drums.wav"), 2.0);
    bool asked = false;
    warming->prefetch(dir.filePath("song/Song.als"), [&] {
        asked = true;
        return QStringList { stem };
    });
    // The warm-up may still be running when prefetch returns. Without this wait the count below
    // could run ahead of the file, and the lambda could still be using asked and stem.
    ASSERT_TRUE(WaveformPeaks::waitForPrefetches(20000));
    EXPECT_TRUE(asked);
    EXPECT_EQ(QDir(warming->cacheFolder()).entryList({ "wf-*.peaks" }, QDir::Files).size(), 1);
}
