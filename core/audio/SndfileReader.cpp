// WAV, AIFF, FLAC and OGG through libsndfile, and new files written through it.
#include "audio/AudioReaders.h"

#include <QFile>
#include <QString>

#include <sndfile.h>

#include <algorithm>
#include <limits>
#include <type_traits>
#include <vector>

namespace audio_detail {

namespace {

// Owns the libsndfile handle and closes it on destruction. The range reads seek to their own
// start, while `readFirstChannel` and `readFrames` go on from wherever the handle stands, so a
// range read between two streaming reads moves the point where the next one starts. The two
// streaming methods also share one failure flag.
class SndfileSource final : public AudioFile::Source {
public:
    SndfileSource(SNDFILE* file, const SF_INFO& info) : m_file(file)
    {
        m_format.sampleRate = info.samplerate;
        m_format.channels = info.channels;
        m_format.frames = info.frames;
        m_format.sndfileFormat = info.format;
    }
    ~SndfileSource() override { sf_close(m_file); }

    AudioFile::Reader reader() const override { return AudioFile::Reader::sndfile; }
    const AudioFile::Format& format() const override { return m_format; }

    std::optional<std::vector<int32_t>> readInt(int64_t start, int64_t count) override
    {
        // The `sf_readf_` calls count frames, not single samples, which is why `read` sizes the
        // buffer by channels but passes on the bare frame count.
        return read<int32_t>(start, count, [this](int32_t* into, sf_count_t frames) { return sf_readf_int(m_file, into, frames); });
    }
    std::optional<std::vector<float>> readFloat(int64_t start, int64_t count) override
    {
        return read<float>(start, count, [this](float* into, sf_count_t frames) { return sf_readf_float(m_file, into, frames); });
    }
    int64_t readFirstChannel(float* out, int64_t frames) override
    {
        // The flag is not reset, so after one damaged read the later streaming calls give 0
        // frames.
        if (m_firstChannelFailed)
            return 0;
        const int channels = m_format.channels > 0 ? m_format.channels : 1;
        sf_count_t got = 0;
        if (channels == 1) {
            got = std::max<sf_count_t>(0, sf_readf_float(m_file, out, frames));
        } else {
            // Interleaved frames land in one buffer that grows to the largest read asked for.
            if (m_interleaved.size() < size_t(frames) * size_t(channels))
                m_interleaved.resize(size_t(frames) * size_t(channels));
            got = std::max<sf_count_t>(0, sf_readf_float(m_file, m_interleaved.data(), frames));
            // The first channel sits at every `channels`-th sample: in a stereo file frame 3 is
            // taken from index 6.
            for (sf_count_t f = 0; f < got; ++f)
                out[f] = m_interleaved[size_t(f) * size_t(channels)];
        }
        // A short read before the stated end is damage, not the end of the file.
        if (got < frames && (sf_error(m_file) != SF_ERR_NO_ERROR || sf_seek(m_file, 0, SEEK_CUR) < m_format.frames))
            m_firstChannelFailed = true;
        return got;
    }
    bool firstChannelFailed() const override { return m_firstChannelFailed; }
    // Writes whole interleaved frames, so `out` needs room for `frames` times the channel count,
    // where `readFirstChannel` needs room for `frames` floats.
    int64_t readFrames(float* out, int64_t frames) override
    {
        if (m_firstChannelFailed || m_format.channels < 1)
            return 0;
        const sf_count_t got = std::max<sf_count_t>(0, sf_readf_float(m_file, out, frames));
        // A short read before the stated end is damage; a header that promises more frames than
        // the file holds ends here too.
        if (got < frames && (sf_error(m_file) != SF_ERR_NO_ERROR || sf_seek(m_file, 0, SEEK_CUR) < m_format.frames))
            m_firstChannelFailed = true;
        return got;
    }
    bool framesFailed() const override { return m_firstChannelFailed; }

private:
    // Only the asked range is held; the count is cut at the end of the file first.
    template <class Sample, class ReadFrames>
    std::optional<std::vector<Sample>> read(int64_t start, int64_t count, ReadFrames readFrames)
    {
        const int64_t channels = m_format.channels;
        // A start exactly at the end passes and gives an empty vector; a start beyond it is
        // refused.
        if (channels < 1 || start > m_format.frames)
            return std::nullopt;
        // With 1000 frames in the file, a start of 900 and a count of 200 leave 100 frames to
        // read.
        count = std::min(count, m_format.frames - start);
        // Divides before the product is formed below, so `count * channels` cannot overflow.
        if (count > std::numeric_limits<int64_t>::max() / channels)
            return std::nullopt;
        if (sf_seek(m_file, start, SEEK_SET) < 0)
            return std::nullopt;
        std::vector<Sample> samples(size_t(count * channels));
        const sf_count_t got = readFrames(samples.data(), count);
        // All or nothing: a short read drops the samples already read, unlike the streaming
        // methods, which return the frames they got.
        if (got != count)
            return std::nullopt;
        return samples;
    }

    SNDFILE* m_file;
    AudioFile::Format m_format;
    std::vector<float> m_interleaved;
    bool m_firstChannelFailed = false;
};

// Returns frames written, the unit the caller compares with. Types other than `float` take the
// integer call.
template <class Sample>
sf_count_t writeFrames(SNDFILE* file, const std::vector<Sample>& samples, sf_count_t frames)
{
    if constexpr (std::is_same_v<Sample, float>)
        return sf_writef_float(file, samples.data(), frames);
    else
        return sf_writef_int(file, samples.data(), frames);
}

} // namespace

// Sets `tooManyChannels` only when the channel limit is the reason, so the caller can tell that
// case from a file that did not open. The pointer is written without a check and must not be null.
std::unique_ptr<AudioFile::Source> openWithSndfile(const QByteArray& path, int* tooManyChannels)
{
    SF_INFO info {};
    SNDFILE* file = sf_open(path.constData(), SFM_READ, &info);
    if (!file)
        return nullptr;
    if (info.channels > AudioFile::maxChannels) {
        // No source owns the handle yet, so it has to be closed here.
        sf_close(file);
        *tooManyChannels = info.channels;
        return nullptr;
    }
    return std::make_unique<SndfileSource>(file, info);
}

bool canWriteWithSndfile(const AudioFile::WriteSettings& settings)
{
    SF_INFO info {};
    info.format = settings.sndfileFormat;
    info.samplerate = settings.sampleRate;
    info.channels = settings.channels;
    return settings.sampleRate > 0 && settings.channels > 0 && sf_format_check(&info);
}

// Both checks come before the file is opened for writing, because opening truncates: refused
// settings leave an existing file as it was. Once opened, a failed write or close removes the
// file.
template <class Sample>
bool writeWithSndfile(const QByteArray& path, const AudioFile::WriteSettings& settings, const std::vector<Sample>& samples, QString* error)
{
    const auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (!canWriteWithSndfile(settings))
        return fail(QStringLiteral("these audio settings cannot be written"));
    // The settings check above has already refused a channel count below 1, so the remainder is
    // defined. Seven samples for two channels are refused.
    if (samples.size() % size_t(settings.channels) != 0)
        return fail(QStringLiteral("the frames do not fill every channel"));
    SF_INFO info {};
    info.format = settings.sndfileFormat;
    info.samplerate = settings.sampleRate;
    info.channels = settings.channels;
    SNDFILE* file = sf_open(path.constData(), SFM_WRITE, &info);
    // Without a handle, libsndfile reports the error of the last failed open.
    if (!file)
        return fail(QString::fromUtf8(sf_strerror(nullptr)));
    // Floats beyond full scale are clipped, not wrapped around.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    const sf_count_t frames = sf_count_t(samples.size() / size_t(settings.channels));
    const bool written = writeFrames(file, samples, frames) == frames;
    // The text is fetched before closing, since the handle is gone afterwards.
    const QString why = written ? QString() : QString::fromUtf8(sf_strerror(file));
    // Closing can still fail while the last data and the header are written, so its result counts
    // too.
    const bool closed = sf_close(file) == 0;
    if (!written || !closed) {
        QFile::remove(QFile::decodeName(path));
        return fail(written ? QStringLiteral("the audio file could not be closed") : why);
    }
    return true;
}

// The template body lives in this source file, so each sample type that callers use needs an
// instantiation here.
template bool writeWithSndfile(const QByteArray&, const AudioFile::WriteSettings&, const std::vector<int32_t>&, QString*);
template bool writeWithSndfile(const QByteArray&, const AudioFile::WriteSettings&, const std::vector<float>&, QString*);

} // namespace audio_detail
