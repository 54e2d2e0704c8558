#pragma once
// One waveform envelope for a song: a fixed number of bins over the longest stem, each the
// largest sample magnitude any stem has in that stretch. Reading every stem takes seconds, so
// envelopes are kept in memory for the life of the process and in small files named after the
// stems' names, sizes and times, which lapse by themselves when a stem changes.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace WaveformPeaks {

// Where every caller keeps the files, inside the application's support folder.
inline const QString cacheFolderName = QStringLiteral("ZelkCore/Waveforms");

// Fourteen bins a second, at least 1800 and at most 6000; for finite durations above 0.
int binCount(double duration);

// The longest stem in seconds; 0 when none opens with a rate above 0.
double duration(const QStringList& stems);

// The envelope of the stems with `count` bins spanning `duration` seconds (worked out from the
// stems when not above 0), through the memory cache and the cache file in `cacheFolder` (no
// file when the folder is empty). Slow on a miss; safe from any thread at once.
std::vector<float> peaks(const QStringList& stems, int count, const QString& cacheFolder, double duration);

// Queues a warm-up on the one warm-up thread and returns at once; the stems source runs there.
void prefetch(std::function<QStringList()> stemsSource, const QString& cacheFolder);
// Waits until every queued warm-up has run; false when the time ran out.
bool waitForPrefetches(int milliseconds);

// One stem's envelope: `count` bins over `duration` seconds (a shorter file fills the first).
std::vector<float> filePeaks(const QString& file, int count, double duration);
// The text the file name is hashed from: "v1|N|" and "name:size:seconds;" per stem by path.
QString cacheKeyText(const QStringList& stems, int count);
// 64-bit FNV-1a of the bytes.
uint64_t fnv1a(const QByteArray& bytes);
// "wf-<hash>.peaks" in the folder (made when missing); none for an empty folder.
std::optional<QString> cacheFile(const QStringList& stems, int count, const QString& cacheFolder);
// The file's floats when it holds exactly `count` of them.
std::optional<std::vector<float>> readCacheFile(const QString& file, int count);
// Any stem order gives the same key; sizes and times are not part of it.
uint64_t memoryKey(const QStringList& stems, int count);

} // namespace WaveformPeaks
