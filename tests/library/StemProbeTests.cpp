#include "library/StemProbe.h"
#include "support/TestAudio.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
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
