// WAV, AIFF, FLAC and OGG through libsndfile.
#include "audio/AudioReaders.h"

#include <sndfile.h>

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

private:
    SNDFILE* m_file;
    AudioFile::Format m_format;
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
