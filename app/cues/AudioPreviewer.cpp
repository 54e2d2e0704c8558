/*
 * Turns a start and a duration in seconds into a range of file frames, has just that range decoded
 * and resampled, and hands it to the shared sink. Each check that fails ends play early, with the
 * former preview already stopped.
 */
#include "cues/AudioPreviewer.h"

#include "common/PreviewSink.h"
#include "audio/AudioFile.h"
#include "audio/AudioResample.h"

#include <algorithm>
#include <cstdint>
#include <cmath>

AudioPreviewer::AudioPreviewer(std::shared_ptr<PreviewSink> sink)
    : m_sink(std::move(sink))
{
}

void AudioPreviewer::play(const QString& url, double start, double duration)
{
    stop();
    if (!m_sink)
        return;
    const std::unique_ptr<AudioFile> file = AudioFile::open(url);
    if (!file)
        return;
    const double rate = file->format().sampleRate;
    // Written this way round to refuse NaN as well.
    if (!(rate > 0))
        return;
    // At 48000 Hz a start of 1.5 s is frame 72000.
    const double first = std::floor(std::max(start, 0.0) * rate);
    const double wanted = std::floor(std::max(duration, 0.02) * rate);
    // Tested as doubles, since casting NaN or an out-of-range value to int64_t is undefined.
    if (!std::isfinite(first) || !std::isfinite(wanted) || first > double(INT64_MAX / 2) || wanted > double(INT64_MAX / 2))
        return;
    const int64_t left = std::max<int64_t>(file->format().frames - int64_t(first), 0);
    const int64_t count = std::min<int64_t>(int64_t(wanted), left);
    if (count <= 0)
        return;
    std::optional<std::vector<float>> frames = AudioResample::stereoWindow(*file, int64_t(first), count, PreviewSink::sampleRate);
    if (!frames || frames->empty())
        return;
    m_sink->play(std::move(*frames));
}

void AudioPreviewer::stop()
{
    if (m_sink && m_sink->isPlaying())
        m_sink->stop();
}

bool AudioPreviewer::isPlaying() const { return m_sink && m_sink->isPlaying(); }
