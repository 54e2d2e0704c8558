/*
 * Mixes two interleaved stereo buffers into one stream of PCM, the second entering at a given
 * frame. The constructor fixes the total length, and readData() sums the parts from m_frame
 * onwards, converts them with encode() and advances m_frame. Positions are counted in frames, each
 * holding two samples.
 */
#include "PreviewFrameSource.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

// Any format other than Float is served as Int16, and a negative start becomes 0. The longest end
// wins: a first part of 1000 frames, a second of 500 starting at 800 and a request for 2000 give
// 2000, the last 700 silent.
PreviewFrameSource::PreviewFrameSource(std::vector<float> first, std::vector<float> second, int64_t secondStart, int64_t frames,
    QAudioFormat::SampleFormat format, QObject* parent)
    : QIODevice(parent)
    , m_first(std::move(first))
    , m_second(std::move(second))
    , m_secondStart(std::max<int64_t>(secondStart, 0))
    , m_format(format == QAudioFormat::Float ? QAudioFormat::Float : QAudioFormat::Int16)
{
    int64_t end = int64_t(m_first.size() / 2);
    // A second part that starts beyond reach never plays; its end cannot overflow.
    if (m_secondStart <= std::numeric_limits<int64_t>::max() / 2 - int64_t(m_second.size()))
        end = std::max(end, m_secondStart + int64_t(m_second.size() / 2));
    m_frames = std::max(end, frames);
}

qint64 PreviewFrameSource::bytesAvailable() const
{
    const qint64 bytesPerFrame = m_format == QAudioFormat::Float ? 8 : 4;
    const int64_t left = m_frames - m_frame;
    const qint64 cap = std::numeric_limits<qint32>::max();
    // The frame count is compared with the cap divided by the frame size before multiplying, so
    // the product cannot overflow; longer streams report the 32-bit maximum.
    return std::min<qint64>(left > cap / bytesPerFrame ? cap : left * bytesPerFrame, cap) + QIODevice::bytesAvailable();
}

qint64 PreviewFrameSource::readData(char* data, qint64 maxSize)
{
    const int bytesPerFrame = m_format == QAudioFormat::Float ? 8 : 4;
    // Only whole frames are served: room for 10 bytes of Int16 gives 2 frames, or 8 bytes. Room
    // for less than one frame returns 0, and -1 is kept for the end.
    const int64_t count = std::min<int64_t>(maxSize / bytesPerFrame, m_frames - m_frame);
    if (count <= 0)
        return m_frame >= m_frames ? -1 : 0;
    std::vector<float> mixed(size_t(count) * 2, 0.0f);
    const int64_t firstFrames = int64_t(m_first.size() / 2);
    for (int64_t i = 0; i < count && m_frame + i < firstFrames; ++i) {
        mixed[size_t(i) * 2] = m_first[size_t(m_frame + i) * 2];
        mixed[size_t(i) * 2 + 1] = m_first[size_t(m_frame + i) * 2 + 1];
    }
    const int64_t secondFrames = int64_t(m_second.size() / 2);
    if (m_frame + count > m_secondStart) {
        // Starts where the second part enters this block: with m_frame at 700 and a start of 800,
        // i begins at 100 and reads its frame 0. Samples are added, so overlapping parts sound
        // together.
        for (int64_t i = std::max<int64_t>(m_secondStart - m_frame, 0); i < count; ++i) {
            const int64_t at = m_frame + i - m_secondStart;
            if (at >= secondFrames)
                break;
            mixed[size_t(i) * 2] += m_second[size_t(at) * 2];
            mixed[size_t(i) * 2 + 1] += m_second[size_t(at) * 2 + 1];
        }
    }
    const QByteArray bytes = encode(mixed, m_format);
    std::memcpy(data, bytes.constData(), size_t(bytes.size()));
    m_frame += count;
    return bytes.size();
}

// Non-finite samples become silence in both formats. Float keeps sums beyond 1.0 as they are,
// while Int16 clamps them.
QByteArray PreviewFrameSource::encode(const std::vector<float>& samples, QAudioFormat::SampleFormat format)
{
    QByteArray bytes;
    if (format == QAudioFormat::Float) {
        bytes.resize(qsizetype(samples.size() * sizeof(float)));
        auto* out = reinterpret_cast<float*>(bytes.data());
        for (size_t i = 0; i < samples.size(); ++i)
            out[i] = std::isfinite(samples[i]) ? samples[i] : 0.0f;
        return bytes;
    }
    bytes.resize(qsizetype(samples.size() * sizeof(int16_t)));
    auto* out = reinterpret_cast<int16_t*>(bytes.data());
    for (size_t i = 0; i < samples.size(); ++i) {
        const float s = std::isfinite(samples[i]) ? samples[i] : 0.0f;
        // The clamp matters at full scale: 1.0 scales to 32768, one more than an int16_t holds,
        // and becomes 32767, while -1.0 fits exactly as -32768.
        out[i] = int16_t(std::lround(std::clamp(double(s) * 32768.0, -32768.0, 32767.0)));
    }
    return bytes;
}
