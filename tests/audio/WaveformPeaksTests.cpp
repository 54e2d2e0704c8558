// Waveform envelopes of a song's stems, the memory cache and the cache files.
#include "audio/WaveformPeaks.h"

#include "foundation/Files.h"
#include "support/TestAudio.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <set>

using namespace WaveformPeaks;

namespace {

// A mono 16-bit WAV at 100 frames a second holding one level throughout.
QString levelStem(const QString& path, double seconds, float level, int rate = 100)
{
    // Rounding keeps a product such as 59.999999 from losing a frame; 60 seconds at the default
    // rate are 6000 frames.
    return testsupport::writeFrames(path, rate, 1, int64_t(std::llround(seconds * rate)), [level](int64_t, int) { return level; });
}

// Sets the time in milliseconds since the epoch, so tests can choose the seconds that enter a
// cache key. A failed assertion leaves only this helper, not the calling test.
void setModified(const QString& path, qint64 msecs)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::fromMSecsSinceEpoch(msecs), QFileDevice::FileModificationTime));
}

// Cuts or extends the file without touching its header, which then promises a different length.
void resize(const QString& path, qint64 size)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.resize(size));
}

QByteArray floatsBytes(const std::vector<float>& values)
{
    // Four bytes a value in the machine's own order, the form the cache files are compared in. The
    // byte array makes its own copy, so it may outlive the vector.
    return QByteArray(reinterpret_cast<const char*>(values.data()), qsizetype(values.size() * 4));
}

} // namespace

TEST(WaveformPeaks, BinCountFollowsTheDuration)
{
    // The cases fit 14 bins a second, held between 1800 and 6000: 300 seconds give 4200, 100 would
    // give 1400 and are raised, 600 would give 8400 and are cut.
    const std::vector<std::pair<double, int>> cases { { 100, 1800 }, { 300, 4200 }, { 600, 6000 }, { 128.57, 1800 }, { 1e6, 6000 } };
    for (const auto& [seconds, bins] : cases)
        EXPECT_EQ(binCount(seconds), bins) << seconds;
}

TEST(WaveformPeaks, ShortStemFillsOnlyTheLeadingBinsOfTheLongest)
{
    QTemporaryDir dir;
    const QString shortStem = levelStem(dir.filePath("Short.wav"), 60, 0.9f);
    const QString longStem = levelStem(dir.filePath("Long.wav"), 200, 0.3f);
    // The longest stem sets the time scale for the whole set.
    const double d = duration({ shortStem, longStem });
    EXPECT_DOUBLE_EQ(d, 200);
    const int n = binCount(d);
    ASSERT_EQ(n, 2800);
    const std::vector<float> values = peaks({ shortStem, longStem }, n, dir.filePath("cache"), d);
    ASSERT_EQ(values.size(), 2800u);
    // The short stem covers 60 of 200 seconds, and 0.3 of 2800 bins is 840. From bin 840 on only
    // the quieter, longer stem is left.
    for (int k = 0; k < n; ++k)
        ASSERT_NEAR(values[size_t(k)], k < 840 ? 0.9 : 0.3, 1e-3) << "bin " << k;
}

TEST(WaveformPeaks, LoudestSampleOfAnyStemAndChannelWins)
{
    QTemporaryDir dir;
    // Enough frames that every bin holds some.
    const QString quiet = levelStem(dir.filePath("a/Quiet.wav"), 10, 0.3f, 8000);
    const QString loud = levelStem(dir.filePath("a/Loud.wav"), 10, 0.7f, 8000);
    // The louder channel is negative, so the test passes only if magnitudes are compared and the
    // channels are not averaged.
    const QString stereo = testsupport::writeFrames(dir.filePath("b/Stereo.wav"), 100, 2, 1000,
        [](int64_t, int channel) { return channel == 0 ? -0.9f : 0.4f; });
    // The last of 65,537 frames is the only loud one; it lands in the last bin.
    const QString tail = testsupport::writeFrames(dir.filePath("c/Tail.wav"), 8000, 1, 65537,
        [](int64_t frame, int) { return frame == 65536 ? 0.5f : 0.0f; });

    // Not-a-number never wins; infinity is the largest magnitude there is.
    const QString odd = testsupport::writeFrames(dir.filePath("d/Odd.wav"), 100, 1, 1000,
        [](int64_t frame, int) { return frame == 3 ? std::numeric_limits<float>::quiet_NaN() : frame == 900 ? -std::numeric_limits<float>::infinity() : -0.25f; },
        true);
    // A hundred bins over ten seconds hold ten frames each, so frame 3 falls in bin 0 and frame
    // 900 in bin 90. Bin 0 shows the 0.25 of its other frames.
    const std::vector<float> oddPeaks = filePeaks(odd, 100, 10);
    EXPECT_EQ(oddPeaks[0], 0.25f);
    EXPECT_EQ(oddPeaks[90], std::numeric_limits<float>::infinity());

    // A duration of 0 leaves it to the function to find the length from the stems, and the empty
    // folder keeps cache files out of it.
    const std::vector<float> mixed = peaks({ quiet, loud }, 1800, QString(), 0);
    EXPECT_NEAR(mixed.front(), 0.7, 1e-3);
    EXPECT_NEAR(mixed.back(), 0.7, 1e-3);
    EXPECT_NEAR(peaks({ stereo }, 1800, QString(), 0)[900], 0.9, 1e-3);
    const std::vector<float> last = peaks({ tail }, 1800, QString(), 0);
    EXPECT_NEAR(last.back(), 0.5, 1e-3);
    // The bin before the last must stay silent, or the loud frame has spread or landed too early.
    EXPECT_EQ(last[1798], 0.0f);
}

TEST(WaveformPeaks, KeyTextFileNameAndHash)
{
    // Cache file names are built from this hash, so a changed result would leave stored envelopes
    // unfound.
    EXPECT_EQ(fnv1a(QByteArray()), 0xcbf29ce484222325ull);
    EXPECT_EQ(fnv1a(QByteArray("a")), 0xaf63dc4c8601ec8cull);

    QTemporaryDir dir;
    const QString drums = dir.filePath("a/Drums.wav");
    const QString bass = dir.filePath("a/Bass.wav");
    QDir().mkpath(dir.filePath("a"));
    for (const auto& [path, size] : { std::pair { drums, 700 }, std::pair { bass, 900 } }) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'x'));
    }
    // The key holds whole seconds, cut and not rounded: 3900 ms appears as 3, and 61000 ms as 61.
    setModified(drums, 3900);
    setModified(bass, 61000);

    // Entries are sorted by file name and read name, size, seconds. The order in which stems are
    // passed must not matter, or one song would get several cache files.
    const QString expected = QStringLiteral("v1|1800|Bass.wav:900:61;Drums.wav:700:3;");
    EXPECT_EQ(cacheKeyText({ drums, bass }, 1800), expected);
    EXPECT_EQ(cacheKeyText({ bass, drums }, 1800), expected);
    const QString folder = dir.filePath("support/ZelkCore/Waveforms");
    const auto file = cacheFile({ drums, bass }, 1800, folder);
    ASSERT_TRUE(file);
    EXPECT_EQ(*file, folder + "/wf-" + QString::number(fnv1a(expected.toUtf8()), 16) + ".peaks");
    EXPECT_EQ(cacheFile({ bass, drums }, 1800, folder), file);
    // Asking for the file name has already created the folder, parents included.
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(memoryKey({ drums, bass }, 1800), memoryKey({ bass, drums }, 1800));
    // The bin count is part of the key; otherwise a request for another resolution would get a
    // vector of the wrong length.
    EXPECT_NE(memoryKey({ drums, bass }, 1800), memoryKey({ drums, bass }, 1801));
    // Without a folder there is no cache file to name.
    EXPECT_FALSE(cacheFile({ drums }, 1800, QString()));
}

TEST(WaveformPeaks, CacheFileOfTheRightSizeIsUsedAndAWrongOneRewritten)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("Waveforms");

    // A right file answers without a stem being opened: these stems do not exist at all.
    const QStringList ghosts { dir.filePath("g/One.wav"), dir.filePath("g/Two.wav") };
    const auto ghostFile = cacheFile(ghosts, 1800, folder);
    ASSERT_TRUE(ghostFile);
    std::vector<float> stored(1800, 0.25f);
    // One uneven bin shows that the stored values themselves come back and not some flat default.
    stored[7] = 0.75f;
    ASSERT_TRUE(tressom::writeFileAtomically(*ghostFile, floatsBytes(stored)));
    // With no stem to read and no duration given, these values can come only from the file.
    EXPECT_EQ(peaks(ghosts, 1800, folder, 0), stored);

    // Four bytes too many: computed again and written at 4 × N.
    const QString stem = levelStem(dir.filePath("s/Drums.wav"), 20, 0.5f);
    const auto file = cacheFile({ stem }, 1800, folder);
    ASSERT_TRUE(file);
    // 7204 bytes where 1800 bins need 7200. The size is what marks a cache file as unusable.
    ASSERT_TRUE(tressom::writeFileAtomically(*file, QByteArray(1800 * 4 + 4, '\0')));
    const std::vector<float> values = peaks({ stem }, 1800, folder, 0);
    EXPECT_NEAR(values[100], 0.5, 1e-3);
    EXPECT_EQ(QFileInfo(*file).size(), 1800 * 4);
    EXPECT_EQ(readCacheFile(*file, 1800), values);
    // The same 7200 bytes are refused for 1801 bins, which would need 7204.
    EXPECT_FALSE(readCacheFile(*file, 1801));
}

TEST(WaveformPeaks, TouchedStemKeepsItsPeaksInMemoryUnderANewFileName)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("Waveforms");
    const QString stem = levelStem(dir.filePath("Bass.wav"), 20, 0.5f);
    const std::vector<float> first = peaks({ stem }, 1800, folder, 0);
    const auto before = cacheFile({ stem }, 1800, folder);

    // The new level leaves the file's size unchanged, so only the modification time can tell the
    // two versions apart in the file key.
    levelStem(stem, 20, 0.2f);
    // Five seconds ahead, because the key counts whole seconds and a rewrite within the same
    // second would keep the old name.
    setModified(stem, QDateTime::currentMSecsSinceEpoch() + 5000);
    // The key in memory takes no account of the modification time, so the old 0.5 envelope is
    // returned although the stem now holds 0.2.
    EXPECT_EQ(peaks({ stem }, 1800, folder, 0), first);
    const auto after = cacheFile({ stem }, 1800, folder);
    ASSERT_TRUE(before && after);
    EXPECT_NE(*before, *after);
    // The earlier cache file is left in place and not cleaned up by the new name.
    EXPECT_TRUE(QFileInfo::exists(*before));
}

TEST(WaveformPeaks, EmptyAndUnreadableInput)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("Waveforms");
    // Zero bins give an empty vector, while a missing stem list still gives the full number of
    // zeros.
    EXPECT_TRUE(peaks({ dir.filePath("x.wav") }, 0, folder, 10).empty());
    EXPECT_EQ(peaks({}, 1800, folder, 10), std::vector<float>(1800, 0.0f));
    // Neither call above may create the cache folder.
    EXPECT_FALSE(QFileInfo::exists(folder));

    // Garbage, a rate of 0 and a truncated file beside a good stem.
    const QString good = levelStem(dir.filePath("s/Good.wav"), 10, 0.4f);
    QFile garbage(dir.filePath("s/Garbage.wav"));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write(QByteArray(5000, '\x7f'));
    garbage.close();
    QFile noRate(dir.filePath("s/NoRate.wav"));
    ASSERT_TRUE(noRate.open(QIODevice::WriteOnly));
    noRate.write(testsupport::pcmWavBytes(0, 1, 100));
    noRate.close();
    const std::vector<float> alone = peaks({ good }, 1800, QString(), 0);
    const std::vector<float> together = peaks({ good, garbage.fileName(), noRate.fileName() }, 1800, QString(), 0);
    // Unreadable stems add nothing and do not fail the set. The results are compared exactly, so
    // they must not shift the time scale either.
    EXPECT_EQ(together, alone);
    EXPECT_NEAR(alone[10], 0.4, 1e-3);

    // The header promises ten seconds; the file ends after about four.
    const QString lying = levelStem(dir.filePath("t/Lying.wav"), 10, 0.6f);
    // A 44-byte header and 400 frames of two bytes: four seconds at 100 frames a second.
    resize(lying, 44 + 2 * 400);
    // 1800 bins over the promised ten seconds are 180 a second, so the sound stops near bin 720.
    // Bin 10 lies well before that and bin 1700 well after it.
    const std::vector<float> cut = filePeaks(lying, 1800, 10);
    EXPECT_NEAR(cut[10], 0.6, 1e-3);
    EXPECT_EQ(cut[1700], 0.0f);

    // No duration: zeros, nothing written.
    EXPECT_EQ(peaks({ garbage.fileName() }, 1800, folder, 0), std::vector<float>(1800, 0.0f));
    // The listing is also empty when the folder was never made.
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
}

TEST(WaveformPeaks, UnwritableFolderKeepsPeaksInMemory)
{
    QTemporaryDir dir;
    QFile blocker(dir.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A folder inside a plain file cannot be made, whoever runs the test.
    const QString folder = dir.filePath("blocker/ZelkCore/Waveforms");
    const QString stem = levelStem(dir.filePath("Keys.wav"), 10, 0.5f);
    const std::vector<float> values = peaks({ stem }, 1800, folder, 0);
    EXPECT_NEAR(values[5], 0.5, 1e-3);
    // With the stem deleted and no cache file possible, only memory can answer the second call.
    QFile::remove(stem);
    EXPECT_EQ(peaks({ stem }, 1800, folder, 0), values);
}

TEST(WaveformPeaks, AacStemIsRead)
{
    QTemporaryDir dir;
    const std::optional<QString> m4a = testsupport::writeAacM4a(dir.filePath("Lead.m4a"), 3, 44100, 1.5);
    if (!m4a)
        GTEST_SKIP() << "no AAC encoder in this FFmpeg";
    // Measured first and passed on, since encoder padding may make the file slightly longer than
    // three seconds.
    const double d = duration({ *m4a });
    EXPECT_NEAR(d, 3, 0.05);
    const std::vector<float> values = peaks({ *m4a }, 1800, QString(), d);
    // Three seconds over 1800 bins are 600 a second: bin 300 is at 0.5 seconds, inside the sound,
    // and bin 1500 at 2.5, in the silent part.
    EXPECT_GT(values[300], 0.1f);
    EXPECT_LT(values[1500], 0.01f);
}

TEST(WaveformPeaks, WarmUpsRunOneAtATimeOffTheCallersThread)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("Waveforms");
    // The jobs hold these by reference, so they must be finished before the values are checked.
    std::atomic<int> running { 0 };
    std::atomic<int> most { 0 };
    std::atomic<int> ran { 0 };
    QMutex threadsLock;
    std::set<Qt::HANDLE> threads;
    QStringList stems;
    for (int i = 0; i < 5; ++i)
        stems << levelStem(dir.filePath(QStringLiteral("w/Stem%1.wav").arg(i)), 5, 0.1f * float(i + 1));
    for (int i = 0; i < 5; ++i) {
        prefetch(
            [&, stem = stems[i]] {
                // Counted up on entry and down before returning, so two jobs that overlap would
                // see 2 here.
                const int now = ++running;
                most = std::max(most.load(), now);
                {
                    // A set is not safe for writing from several threads, and the test may not
                    // assume the single thread it is meant to prove.
                    QMutexLocker locker(&threadsLock);
                    threads.insert(QThread::currentThreadId());
                }
                // Holds each job long enough for an overlap to show if a second worker existed.
                QThread::msleep(20);
                --running;
                ++ran;
                return QStringList { stem };
            },
            folder);
    }
    // Once this returns, the set of threads can be read without the lock.
    ASSERT_TRUE(waitForPrefetches(20000));
    EXPECT_EQ(ran.load(), 5);
    EXPECT_EQ(most.load(), 1);
    EXPECT_EQ(threads.size(), 1u);
    EXPECT_EQ(threads.count(QThread::currentThreadId()), 0u);
    // The stems have different names and so different keys, which gives one file each.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 5);
}
