/*
 * Turns a list of stems into one array of peak magnitudes and keeps it in memory and on disk.
 * `peaks` tries the memory table, then the cache file, and on a miss has `filePeaks` read each
 * stem on the stem pool and merges the results bin by bin. `prefetch` runs the same path on a
 * separate single-thread pool, so a later call finds the result ready. The two keys differ: the
 * memory key is made from the paths and the bin count, the file name also from sizes and times.
 * The memory table is shared by the whole process and guarded by one mutex.
 */
#include "audio/WaveformPeaks.h"

#include "audio/AudioFile.h"
#include "foundation/Files.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cmath>
#include <cstring>
#include <memory>

namespace WaveformPeaks {

namespace {

// Frames per read in `filePeaks`; a read that returns fewer ends its loop.
constexpr int64_t blockFrames = 65536;
// More channels than any stem has; a header claiming more is not read.
constexpr int maximumChannels = 64;

struct SharedState {
    // Guards `memory`; it is held for a lookup or an insert, not while stems are read.
    QMutex lock;
    QHash<quint64, std::vector<float>> memory;
};

SharedState& shared()
{
    // The object is never deleted, so a warm-up still running at process exit finds the mutex and
    // table alive.
    static SharedState* state = new SharedState;
    return *state;
}

// The warm-ups: one at a time, at low priority. Made once and never torn down, so a warm-up
// still running when the process ends does not hold up its exit.
QThreadPool& warmUpQueue()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setObjectName(QStringLiteral("ZelkUI.waveforms"));
        p->setMaxThreadCount(1);
        p->setThreadPriority(QThread::LowPriority);
        p->setExpiryTimeout(-1);
        return p;
    }();
    return *pool;
}

// The stems of one call are read here, never on a caller's pool, so a caller that waits for
// them never waits on work queued behind itself.
QThreadPool& stemPool()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setObjectName(QStringLiteral("ZelkUI.waveformStems"));
        p->setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
        return p;
    }();
    return *pool;
}

// Both cache keys go through this, so the order in which a caller lists the stems does not matter.
QStringList sortedPaths(const QStringList& stems)
{
    QStringList sorted = stems;
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

// The largest magnitude among the samples; not-a-number never wins. Works on the bit patterns:
// with the sign cleared, non-negative floats order as their integers do, and a pattern above
// infinity's is a NaN.
float largestMagnitude(const float* samples, size_t count)
{
    constexpr uint32_t magnitudeMask = 0x7fffffffu;
    constexpr uint32_t infinity = 0x7f800000u;
    uint32_t largest = 0;
    size_t i = 0;
#if defined(__SSE2__)
    // Cleared of their sign the patterns fit a signed compare; four lanes at a time.
    const __m128i mask = _mm_set1_epi32(int(magnitudeMask));
    const __m128i inf = _mm_set1_epi32(int(infinity));
    __m128i acc = _mm_setzero_si128();
    for (; i + 4 <= count; i += 4) {
        __m128i m = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + i)), mask);
        // Lanes above infinity's pattern are NaNs and become 0, which cannot beat the maximum so
        // far.
        m = _mm_andnot_si128(_mm_cmpgt_epi32(m, inf), m);
        const __m128i greater = _mm_cmpgt_epi32(m, acc);
        // SSE2 has no 32-bit integer maximum, so the larger value of each lane is picked with the
        // comparison mask.
        acc = _mm_or_si128(_mm_and_si128(greater, m), _mm_andnot_si128(greater, acc));
    }
    alignas(16) uint32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), acc);
    for (uint32_t lane : lanes)
        largest = lane > largest ? lane : largest;
#endif
    // Takes the last one to three samples after the vector loop, or the whole range without SSE2.
    // For -1.0 the bits 0xbf800000 become 0x3f800000, which is 1.0.
    for (; i < count; ++i) {
        uint32_t bits = 0;
        std::memcpy(&bits, samples + i, sizeof bits);
        uint32_t m = bits & magnitudeMask;
        m = m > infinity ? 0 : m;
        largest = m > largest ? m : largest;
    }
    float out = 0;
    std::memcpy(&out, &largest, sizeof out);
    return out;
}

} // namespace

int binCount(double duration)
{
    const double raw = std::floor(14.0 * duration);
    // 60 seconds give 840 and are raised to 1800, 200 seconds give 2800, 500 seconds give 7000 and
    // are cut to 6000. Clamping before the conversion keeps a huge duration within `int`.
    return int(std::clamp(raw, 1800.0, 6000.0));
}

double duration(const QStringList& stems)
{
    double longest = 0;
    for (const QString& stem : stems) {
        // A stem that does not open is passed over, and the others still decide the length.
        auto file = AudioFile::open(stem);
        if (!file)
            continue;
        const AudioFile::Format& format = file->format();
        if (!(format.sampleRate > 0) || format.frames < 1)
            continue;
        longest = std::max(longest, double(format.frames) / format.sampleRate);
    }
    return longest;
}

// Streams the file block by block and keeps the largest magnitude per bin over all channels.
// Unusable input gives `count` zeros rather than an error, so the stem simply adds nothing when
// `peaks` merges it.
std::vector<float> filePeaks(const QString& path, int count, double duration)
{
    std::vector<float> result(size_t(std::max(count, 0)), 0.0f);
    if (count < 1)
        return result;
    auto file = AudioFile::open(path);
    if (!file)
        return result;
    const AudioFile::Format& format = file->format();
    const int64_t length = format.frames;
    const int channels = format.channels;
    const double rate = format.sampleRate;
    // The negated comparisons also turn away NaN, which would pass a plain `<= 0` test.
    if (length < 1 || channels < 1 || channels > maximumChannels || !(rate > 0) || !(duration > 0) || !std::isfinite(duration))
        return result;
    std::vector<float> buffer(size_t(blockFrames) * size_t(channels));
    // The envelope's length in frames of this file, so stems of different sample rates line up in
    // time. Ten seconds at 48000 Hz are 480000 frames, or about 266.7 per bin with 1800 bins.
    const double span = duration * rate;
    const double bins = double(count);
    int64_t position = 0;
    while (position < length) {
        const int64_t read = file->readFrames(buffer.data(), blockFrames);
        if (read <= 0)
            break;
        int64_t i = 0;
        while (i < read) {
            const int64_t t = position + i;
            // With those numbers frame 1000 lands at 3.75, so in bin 3. That bin ends at frame
            // 1067 (1066.7 rounded up), and 67 frames are measured in one go.
            const double binAt = double(t) / span * bins;
            // Frames at or past `duration` have no bin; without this `k` would run past the end of
            // `result`.
            if (!(binAt < bins))
                break;
            const int64_t k = int64_t(binAt);
            const int64_t binEnd = int64_t(std::ceil(double(k + 1) / bins * span));
            // A bin may straddle two blocks. It is cut at the block's end here, and the next block
            // adds the rest through the maximum below.
            const int64_t end = std::min(position + read, binEnd);
            const int64_t m = end - t;
            // Rounding can place the bin's end at or before `t`. Stepping one frame keeps the loop
            // moving.
            if (m < 1) {
                ++i;
                continue;
            }
            const float a = largestMagnitude(buffer.data() + size_t(i) * size_t(channels), size_t(m) * size_t(channels));
            result[size_t(k)] = std::max(result[size_t(k)], a);
            i += m;
        }
        position += read;
        if (read < blockFrames)
            break;
    }
    return result;
}

// Uses file names without their folders, so stems moved elsewhere with the same size and time keep
// their cache file. One 1000-byte stem changed at second 5 gives `v1|1800|drums.wav:1000:5;`. A
// missing stem is written with 0 for both numbers.
QString cacheKeyText(const QStringList& stems, int count)
{
    QString text = QStringLiteral("v1|") + QString::number(count) + QLatin1Char('|');
    for (const QString& stem : sortedPaths(stems)) {
        const QFileInfo info(stem);
        qint64 size = 0;
        qint64 seconds = 0;
        if (info.exists()) {
            size = info.size();
            const QDateTime modified = info.lastModified();
            // Whole seconds, the fraction dropped.
            if (modified.isValid())
                seconds = modified.toMSecsSinceEpoch() / 1000;
        }
        text += info.fileName() + QLatin1Char(':') + QString::number(size) + QLatin1Char(':') + QString::number(seconds)
            + QLatin1Char(';');
    }
    return text;
}

uint64_t fnv1a(const QByteArray& bytes)
{
    uint64_t hash = 0xcbf29ce484222325ull;
    for (const char c : bytes) {
        // Through `uint8_t` first: where `char` is signed, a byte above 127 would otherwise set
        // the upper bits of the hash as well.
        hash ^= uint64_t(uint8_t(c));
        hash *= 0x100000001b3ull;
    }
    return hash;
}

std::optional<QString> cacheFile(const QStringList& stems, int count, const QString& cacheFolder)
{
    if (cacheFolder.isEmpty())
        return std::nullopt;
    const uint64_t hash = fnv1a(cacheKeyText(stems, count).toUtf8());
    // A folder that cannot be made shows as a failed write later.
    QDir().mkpath(cacheFolder);
    return QDir(cacheFolder).filePath(QStringLiteral("wf-") + QString::number(hash, 16) + QStringLiteral(".peaks"));
}

std::optional<std::vector<float>> readCacheFile(const QString& file, int count)
{
    if (count < 1)
        return std::nullopt;
    // A cache of another size is no cache of these peaks: it is not read whole.
    const std::optional<QByteArray> bytes = tressom::readFile(file, qint64(count) * 4);
    // The exact size is what keeps the index `4 * i + 3` below within the data.
    if (!bytes || bytes->size() != qsizetype(count) * 4)
        return std::nullopt;
    std::vector<float> values(static_cast<size_t>(count));
    const auto* data = reinterpret_cast<const unsigned char*>(bytes->constData());
    for (int i = 0; i < count; ++i) {
        // Built byte by byte in little-endian order, the order `peaks` writes, so the file does
        // not depend on the machine. The bytes 00 00 80 3f give 0x3f800000, which is 1.0.
        const uint32_t bits = uint32_t(data[4 * i]) | uint32_t(data[4 * i + 1]) << 8 | uint32_t(data[4 * i + 2]) << 16
            | uint32_t(data[4 * i + 3]) << 24;
        std::memcpy(&values[size_t(i)], &bits, 4);
    }
    return values;
}

uint64_t memoryKey(const QStringList& stems, int count)
{
    QByteArray text = QByteArray::number(count);
    for (const QString& stem : sortedPaths(stems)) {
        // The zero byte keeps the paths apart; without it `a`, `bc` and `ab`, `c` would give the
        // same key.
        text += '\0';
        text += stem.toUtf8();
    }
    return fnv1a(text);
}

std::vector<float> peaks(const QStringList& stems, int count, const QString& cacheFolder, double duration)
{
    if (count < 1)
        return {};
    if (stems.isEmpty())
        return std::vector<float>(size_t(count), 0.0f);

    SharedState& state = shared();
    const quint64 key = memoryKey(stems, count);
    {
        // Released before the slow part. Two calls that miss the same key at once both compute it,
        // and the later insert replaces the earlier one.
        QMutexLocker locker(&state.lock);
        const auto hit = state.memory.constFind(key);
        if (hit != state.memory.constEnd())
            return *hit;
    }
    if (const std::optional<QString> file = cacheFile(stems, count, cacheFolder)) {
        if (std::optional<std::vector<float>> stored = readCacheFile(*file, count)) {
            QMutexLocker locker(&state.lock);
            state.memory.insert(key, *stored);
            return *stored;
        }
    }

    if (!(duration > 0) || !std::isfinite(duration))
        duration = WaveformPeaks::duration(stems);
    // These zeros are not cached, so a later call tries the stems again.
    if (!(duration > 0) || !std::isfinite(duration))
        return std::vector<float>(size_t(count), 0.0f);

    // Every stem on the stem pool; each merges its bins into the result under this call's lock.
    auto result = std::make_shared<std::vector<float>>(size_t(count), 0.0f);
    auto merge = std::make_shared<QMutex>();
    auto done = std::make_shared<QSemaphore>(0);
    for (const QString& stem : stems) {
        stemPool().start([stem, count, duration, result, merge, done] {
            // Read outside the merge lock, so stems are decoded side by side and only the short
            // merge waits.
            const std::vector<float> own = filePeaks(stem, count, duration);
            {
                QMutexLocker locker(merge.get());
                for (size_t k = 0; k < own.size(); ++k)
                    (*result)[k] = std::max((*result)[k], own[k]);
            }
            done->release();
        });
    }
    // Takes one permit per stem, so it returns once each job has merged. From here on `result` is
    // read without the merge lock.
    done->acquire(int(stems.size()));

    // The stems' sizes and times are read again: a stem written meanwhile gets a new name.
    if (const std::optional<QString> file = cacheFile(stems, count, cacheFolder)) {
        QByteArray bytes(qsizetype(count) * 4, Qt::Uninitialized);
        auto* out = reinterpret_cast<unsigned char*>(bytes.data());
        for (int i = 0; i < count; ++i) {
            uint32_t bits = 0;
            std::memcpy(&bits, &(*result)[size_t(i)], 4);
            // Lowest byte first, matching `readCacheFile`.
            out[4 * i] = uint8_t(bits);
            out[4 * i + 1] = uint8_t(bits >> 8);
            out[4 * i + 2] = uint8_t(bits >> 16);
            out[4 * i + 3] = uint8_t(bits >> 24);
        }
        // A failed write leaves the peaks in memory only.
        tressom::writeFileAtomically(*file, bytes);
    }
    QMutexLocker locker(&state.lock);
    state.memory.insert(key, *result);
    return *result;
}

// Fills the caches and discards the returned peaks. `stemsSource` is called on the warm-up thread,
// so whatever it captures must still be valid there and then.
void prefetch(std::function<QStringList()> stemsSource, const QString& cacheFolder)
{
    if (!stemsSource)
        return;
    warmUpQueue().start([stemsSource = std::move(stemsSource), cacheFolder] {
        const QStringList stems = stemsSource();
        if (stems.isEmpty())
            return;
        const double d = duration(stems);
        // Passing `d` on saves `peaks` from opening the stems a second time to measure them.
        if (d > 0 && std::isfinite(d))
            peaks(stems, binCount(d), cacheFolder, d);
    });
}

// A negative time waits without limit, as `QThreadPool::waitForDone` does.
bool waitForPrefetches(int milliseconds)
{
    return warmUpQueue().waitForDone(milliseconds);
}

} // namespace WaveformPeaks
