// WAV, AIFF, FLAC and OGG through libsndfile.
#include "audio/AudioReaders.h"

#include <sndfile.h>

#include <algorithm>
#include <vector>

namespace audio_detail {

namespace {

class SndfileSource final : public AudioFile::Source {
public:
    SndfileSource(SNDFILE* file, const SF_INFO& info) : m_file(file)
    {
        m_format.sampleRate = info.samplerate;
        m_format.channels = info.channels;
        m_format.frames = info.frames;
    }
    ~SndfileSource() override { sf_close(m_file); }

    AudioFile::Reader reader() const override { return AudioFile::Reader::sndfile; }
    const AudioFile::Format& format() const override { return m_format; }

    int64_t readFirstChannel(float* out, int64_t frames) override
    {
        const int channels = m_format.channels > 0 ? m_format.channels : 1;
        if (channels == 1)
            return std::max<sf_count_t>(0, sf_readf_float(m_file, out, frames));
        // Interleaved frames land in one buffer that grows to the largest read asked for.
        if (m_interleaved.size() < size_t(frames) * size_t(channels))
            m_interleaved.resize(size_t(frames) * size_t(channels));
        const sf_count_t got = std::max<sf_count_t>(0, sf_readf_float(m_file, m_interleaved.data(), frames));
        for (sf_count_t f = 0; f < got; ++f)
            out[f] = m_interleaved[size_t(f) * size_t(channels)];
        return got;
    }

private:
    SNDFILE* m_file;
    AudioFile::Format m_format;
    std::vector<float> m_interleaved;
};

} // namespace

std::unique_ptr<AudioFile::Source> openWithSndfile(const QByteArray& path)
{
    SF_INFO info {};
    SNDFILE* file = sf_open(path.constData(), SFM_READ, &info);
    if (!file)
        return nullptr;
    return std::make_unique<SndfileSource>(file, info);
}

} // namespace audio_detail
