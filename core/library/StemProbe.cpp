/*
 * Measures audio files: their length, their sample rate and the last moment they are still loud.
 * Each function opens the file itself and answers with nothing when it cannot be opened; the cache
 * spares repeated opening when only the length is wanted.
 */
#include "library/StemProbe.h"

#include "audio/AudioFile.h"
#include "foundation/Numbers.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <vector>

namespace StemProbe {

std::optional<Info> info(const QString& path)
{
    std::unique_ptr<AudioFile> file = AudioFile::open(path);
    if (!file)
        return std::nullopt;
    std::optional<double> seconds = file->duration();
    // Written as a negated comparison, so a length that is not a number fails it as well.
    if (!seconds || !std::isfinite(*seconds) || !(*seconds > 0))
        return std::nullopt;
    return Info { *seconds, file->format().sampleRate };
}

std::optional<double> duration(const QString& path)
{
    std::unique_ptr<AudioFile> file = AudioFile::open(path);
    return file ? file->duration() : std::nullopt;
}

// Takes the peak of each window of the first channel, then searches backwards for the last one
// above the ratio times the loudest peak. The result is the start of that window in seconds, not
// its end.
std::optional<double> lastLoudTime(const QString& path, float ratio, double windowSeconds)
{
    constexpr int64_t readFrames = 262144;
    std::unique_ptr<AudioFile> file = AudioFile::open(path);
    if (!file)
        return std::nullopt;
    const double rate = file->format().sampleRate;
    const int64_t length = file->format().frames;
    if (!(rate > 0) || length <= 0)
        return std::nullopt;
    std::vector<float> buffer(readFrames);
    // At 48000 Hz a window of 0.01 s is 480 frames; at least one frame keeps the loop below
    // advancing.
    const int64_t hop = std::max<int64_t>(1, tressom::saturatingInt64(windowSeconds * rate));

    struct Window {
        int64_t start;
        float peak;
    };
    std::vector<Window> windows;
    // The cap limits only the memory reserved ahead; the list can still grow past it.
    windows.reserve(size_t(std::min<int64_t>(length / hop + 1, int64_t(1) << 24)));
    for (int64_t position = 0; position < length;) {
        const int64_t got = file->readFirstChannel(buffer.data(), readFrames);
        if (got <= 0)
            break;
        // Windows start afresh with each block read, so the last one may be short: 262144 frames
        // make 546 windows of 480 and one of 64.
        for (int64_t offset = 0; offset < got; offset += hop) {
            const int64_t end = std::min(got, offset + hop);
            float peak = 0;
            for (int64_t i = offset; i < end; ++i) {
                const float sample = buffer[size_t(i)];
                // A sample that is not a number or not finite counts as silence.
                if (std::isfinite(sample))
                    peak = std::max(peak, std::fabs(sample));
            }
            windows.push_back({ position + offset, peak });
        }
        position += got;
    }

    float loudest = 0;
    for (const Window& w : windows)
        loudest = std::max(loudest, w.peak);
    // A silent file has no loud moment, and its threshold would be zero.
    if (!(loudest > 0))
        return std::nullopt;
    const float threshold = ratio * loudest;
    // The comparison is strict, so a ratio of 1 or more finds nothing.
    for (auto w = windows.rbegin(); w != windows.rend(); ++w)
        if (w->peak > threshold)
            return double(w->start) / rate;
    return std::nullopt;
}

std::optional<double> DurationCache::duration(const QString& path)
{
    const QFileInfo file(path);
    // The canonical path resolves links, so a file reached by several spellings is opened once.
    QString key = file.canonicalFilePath();
    // A file that is not there has no canonical path; its own spelling keeps it apart.
    if (key.isEmpty())
        key = QDir::cleanPath(file.absoluteFilePath());
    auto known = m_lengths.constFind(key);
    if (known != m_lengths.constEnd())
        return *known;
    ++m_opened;
    const std::optional<double> length = StemProbe::duration(path);
    // Failures are remembered too, so an unreadable file is not tried again by this cache.
    m_lengths.insert(key, length);
    return length;
}

} // namespace StemProbe
