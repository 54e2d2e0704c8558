/*
 * Puts one interface over two audio libraries. Opening chooses a reader by file suffix and channel
 * count and wraps it in an object that owns it; from then on the format, read and failure calls go
 * to that reader. Arguments are checked here first, so a reader is not handed a negative position,
 * a null buffer or an empty request for sequential frames. Writing needs no open object: the
 * static functions pass settings and samples straight to libsndfile.
 */
#include "audio/AudioFile.h"

#include "audio/AudioReaders.h"
#include "foundation/Files.h"

#include <QFileInfo>

#include <sndfile.h>
#include <filesystem>

namespace {

// Containers libsndfile does not read (or reads without the encoder's padding): FFmpeg first.
bool isFFmpegFirst(const QString& path)
{
    // Lower-cased so that "Take.MP3" matches too; only the part after the last dot counts.
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("m4a") || suffix == QLatin1String("aac") || suffix == QLatin1String("mp3")
        || suffix == QLatin1String("mp4");
}

} // namespace

AudioFile::AudioFile(std::unique_ptr<Source> source) : m_source(std::move(source)) {}

AudioFile::~AudioFile() = default;

std::unique_ptr<AudioFile> AudioFile::open(const QString& path, QString* error)
{
    if (path.isEmpty())
        return nullptr;
    // Opening a FIFO or a device named like audio would block or never end.
    std::error_code failure;
    // The error_code overload reports a missing or unreadable path as false instead of throwing.
    // Symbolic links are followed, so a link to a regular file passes.
    if (!std::filesystem::is_regular_file(tressom::fsPath(path), failure))
        return nullptr;
    const QByteArray native = tressom::encodeFileName(path);
    std::unique_ptr<Source> source;
    int tooManyChannels = 0;
    if (!isFFmpegFirst(path))
        source = audio_detail::openWithSndfile(native, &tooManyChannels);
    // Runs when libsndfile was skipped or gave nothing, but not when it counted too many channels.
    // A 1024-channel WAV leaves 1024 here, so FFmpeg is not asked to take the same file.
    if (!source && tooManyChannels == 0)
        source = audio_detail::openWithFFmpeg(native, &tooManyChannels);
    if (!source) {
        // Other failures leave *error untouched, so a null result does not imply a message.
        if (tooManyChannels > 0 && error)
            *error = QStringLiteral("not a stem (%1 channels)").arg(tooManyChannels);
        return nullptr;
    }
    // The constructor is private, which std::make_unique could not call.
    return std::unique_ptr<AudioFile>(new AudioFile(std::move(source)));
}

const AudioFile::Format& AudioFile::format() const
{
    return m_source->format();
}

AudioFile::Reader AudioFile::reader() const
{
    return m_source->reader();
}

std::optional<double> AudioFile::duration() const
{
    const Format& f = format();
    // Written as a negated comparison so that a NaN rate is rejected as well.
    if (!(f.sampleRate > 0) || f.frames < 1)
        return std::nullopt;
    return double(f.frames) / f.sampleRate;
}

bool AudioFile::isIntegerPCM() const
{
    if (reader() != Reader::sndfile)
        return false;
    // The mask drops the container and byte order bits: WAV with 24-bit PCM, 0x010003, becomes
    // 0x0003, the same as for AIFF.
    switch (format().sndfileFormat & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_PCM_32:
        return true;
    default:
        return false;
    }
}

std::optional<std::vector<int32_t>> AudioFile::readInt(int64_t start, int64_t count)
{
    if (start < 0 || count < 0)
        return std::nullopt;
    return m_source->readInt(start, count);
}

std::optional<std::vector<float>> AudioFile::readFloat(int64_t start, int64_t count)
{
    if (start < 0 || count < 0)
        return std::nullopt;
    return m_source->readFloat(start, count);
}

bool AudioFile::canWrite(const WriteSettings& settings)
{
    return audio_detail::canWriteWithSndfile(settings);
}

bool AudioFile::write(const QString& path, const WriteSettings& settings, const std::vector<int32_t>& frames, QString* error)
{
    return audio_detail::writeWithSndfile(QFile::encodeName(path), settings, frames, error);
}

bool AudioFile::write(const QString& path, const WriteSettings& settings, const std::vector<float>& frames, QString* error)
{
    return audio_detail::writeWithSndfile(QFile::encodeName(path), settings, frames, error);
}

int64_t AudioFile::readFirstChannel(float* out, int64_t frames)
{
    // This 0 looks like the end of the file; firstChannelFailed() tells damage apart.
    if (!out || frames <= 0)
        return 0;
    return m_source->readFirstChannel(out, frames);
}

bool AudioFile::firstChannelFailed() const
{
    return m_source->firstChannelFailed();
}

int64_t AudioFile::readFrames(float* out, int64_t frames)
{
    if (!out || frames <= 0)
        return 0;
    return m_source->readFrames(out, frames);
}

bool AudioFile::framesFailed() const
{
    return m_source->framesFailed();
}

AudioFile::WriteSettings AudioFile::wav16(int sampleRate, int channels)
{
    return { SF_FORMAT_WAV | SF_FORMAT_PCM_16, sampleRate, channels };
}

AudioFile::WriteSettings AudioFile::wav24(int sampleRate, int channels)
{
    return { SF_FORMAT_WAV | SF_FORMAT_PCM_24, sampleRate, channels };
}

AudioFile::WriteSettings AudioFile::aiff24(int sampleRate, int channels)
{
    // With no byte order flag, libsndfile uses the container's default, which is big-endian for
    // AIFF.
    return { SF_FORMAT_AIFF | SF_FORMAT_PCM_24, sampleRate, channels };
}
