// m4a, aac, mp3 and whatever libsndfile refuses, through FFmpeg.
#include "audio/AudioReaders.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
#include <libswresample/swresample.h>
}

#include <limits>
#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace audio_detail {

namespace {

// FFmpeg logs to stderr by default; a probe of a bad file must stay silent.
void quietLog()
{
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

// The largest channel count the headers state when every audio stream that states one has more
// than a stem; 0 otherwise.
int statedChannelsBeyondAStem(const AVFormatContext* context)
{
    int largest = 0;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVCodecParameters* parameters = context->streams[i]->codecpar;
        if (parameters->codec_type != AVMEDIA_TYPE_AUDIO || parameters->ch_layout.nb_channels <= 0)
            continue;
        if (parameters->ch_layout.nb_channels <= AudioFile::maxChannels)
            return 0;
        largest = std::max(largest, parameters->ch_layout.nb_channels);
    }
    return largest;
}

// Frames counted by decoding the whole stream: for files that state no duration at all.
int64_t decodedFrames(AVFormatContext* context, int streamIndex)
{
    const AVCodecParameters* parameters = context->streams[streamIndex]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
    if (!codec)
        return 0;
    AVCodecContext* decoder = avcodec_alloc_context3(codec);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    int64_t frames = 0;
    auto drain = [&] {
        while (avcodec_receive_frame(decoder, frame) >= 0) {
            frames += frame->nb_samples;
            av_frame_unref(frame);
        }
    };
    if (decoder && packet && frame && avcodec_parameters_to_context(decoder, parameters) >= 0
        && avcodec_open2(decoder, codec, nullptr) >= 0) {
        while (av_read_frame(context, packet) >= 0) {
            if (packet->stream_index == streamIndex && avcodec_send_packet(decoder, packet) >= 0)
                drain();
            av_packet_unref(packet);
        }
        if (avcodec_send_packet(decoder, nullptr) >= 0)
            drain();
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    return frames;
}

// The stream's stated length in frames, else the container's, less the encoder's leading
// padding; decoded only when neither states one, which `decoded` then tells.
int64_t streamFrames(AVFormatContext* context, int streamIndex, int rate, bool& decoded)
{
    const AVStream* stream = context->streams[streamIndex];
    int64_t frames = 0;
    decoded = false;
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        frames = av_rescale_q(stream->duration, stream->time_base, AVRational { 1, rate });
    else if (context->duration != AV_NOPTS_VALUE && context->duration > 0)
        frames = av_rescale(context->duration, rate, AV_TIME_BASE);
    else {
        decoded = true;
        return decodedFrames(context, streamIndex);
    }
    if (stream->codecpar->initial_padding > 0)
        frames -= stream->codecpar->initial_padding;
    return frames;
}

// One sample of a decoded frame as a float in -1...1, whatever the decoder's sample format.
float sampleAt(const AVFrame* frame, int channel, int index, int channels)
{
    const auto format = AVSampleFormat(frame->format);
    const bool planar = av_sample_fmt_is_planar(format);
    const uint8_t* data = planar ? frame->extended_data[channel] : frame->extended_data[0];
    const int at = planar ? index : index * channels + channel;
    switch (av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_U8:
        return (float(data[at]) - 128.0f) / 128.0f;
    case AV_SAMPLE_FMT_S16:
        return float(reinterpret_cast<const int16_t*>(data)[at]) / 32768.0f;
    case AV_SAMPLE_FMT_S32:
        return float(double(reinterpret_cast<const int32_t*>(data)[at]) / 2147483648.0);
    case AV_SAMPLE_FMT_S64:
        return float(double(reinterpret_cast<const int64_t*>(data)[at]) / 9223372036854775808.0);
    case AV_SAMPLE_FMT_FLT:
        return reinterpret_cast<const float*>(data)[at];
    case AV_SAMPLE_FMT_DBL:
        return float(reinterpret_cast<const double*>(data)[at]);
    default:
        return 0.0f;
    }
}
// Decodes one stream from its start and hands out the float samples of its first channel, or
// of every channel interleaved (`channels` of them; 0 keeps the first only). The decoder drops
// the encoder's leading padding the container announces.
class FirstChannelDecoder {
public:
    FirstChannelDecoder(AVFormatContext* context, int streamIndex, int channels = 0)
        : m_context(context), m_streamIndex(streamIndex), m_channels(channels) {}
    ~FirstChannelDecoder()
    {
        swr_free(&m_convert);
        av_frame_free(&m_frame);
        av_packet_free(&m_packet);
        avcodec_free_context(&m_decoder);
    }
    FirstChannelDecoder(const FirstChannelDecoder&) = delete;
    FirstChannelDecoder& operator=(const FirstChannelDecoder&) = delete;

    // False when the stream has no decoder here or cannot be brought back to its start.
    bool open(bool rewind)
    {
        const AVCodecParameters* parameters = m_context->streams[m_streamIndex]->codecpar;
        const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
        if (!codec)
            return false;
        m_decoder = avcodec_alloc_context3(codec);
        m_packet = av_packet_alloc();
        m_frame = av_frame_alloc();
        if (!m_decoder || !m_packet || !m_frame || avcodec_parameters_to_context(m_decoder, parameters) < 0
            || avcodec_open2(m_decoder, codec, nullptr) < 0)
            return false;
        return !rewind || av_seek_frame(m_context, m_streamIndex, 0, AVSEEK_FLAG_BACKWARD) >= 0;
    }

    // Whether decoding stopped on an error rather than at the end of the stream.
    bool failed() const { return m_failed; }

    int64_t read(float* out, int64_t frames)
    {
        int64_t delivered = 0;
        const size_t stride = m_channels > 0 ? size_t(m_channels) : 1;
        while (delivered < frames) {
            if (m_pendingAt < m_pending.size()) {
                const size_t n = std::min((m_pending.size() - m_pendingAt) / stride, size_t(frames - delivered));
                std::memcpy(out + size_t(delivered) * stride, m_pending.data() + m_pendingAt, n * stride * sizeof(float));
                m_pendingAt += n * stride;
                delivered += int64_t(n);
                continue;
            }
            if (m_finished || !nextFrame())
                break;
        }
        return delivered;
    }

private:
    // Decodes the next frame into the pending samples; false at the end or after an error.
    bool nextFrame()
    {
        while (true) {
            const int received = avcodec_receive_frame(m_decoder, m_frame);
            if (received >= 0) {
                const bool converted = takeFrame();
                av_frame_unref(m_frame);
                if (!converted)
                    return fail();
                if (!m_pending.empty())
                    return true;
                continue;
            }
            if (received == AVERROR_EOF)
                return finish();
            if (received != AVERROR(EAGAIN) || m_flushed)
                return fail();
            const int read = av_read_frame(m_context, m_packet);
            if (read < 0) {
                // The end of the file or a read error: what the decoder still holds counts.
                m_flushed = true;
                if (read != AVERROR_EOF)
                    m_failed = true;
                if (avcodec_send_packet(m_decoder, nullptr) < 0)
                    return fail();
                continue;
            }
            const bool ours = m_packet->stream_index == m_streamIndex;
            const int sent = ours ? avcodec_send_packet(m_decoder, m_packet) : 0;
            av_packet_unref(m_packet);
            if (sent < 0)
                return fail();
        }
    }

    bool finish()
    {
        m_finished = true;
        return false;
    }
    bool fail()
    {
        m_failed = true;
        return finish();
    }

    // The frame's first channel as floats, converted by libswresample.
    bool takeFrame()
    {
        m_pending.clear();
        m_pendingAt = 0;
        const int count = m_frame->nb_samples;
        const int channels = m_frame->ch_layout.nb_channels;
        if (count <= 0 || channels <= 0)
            return true;
        if (!m_convert || m_convertFormat != m_frame->format || m_convertChannels != channels
            || m_convertRate != m_frame->sample_rate) {
            swr_free(&m_convert);
            if (swr_alloc_set_opts2(&m_convert, &m_frame->ch_layout, AV_SAMPLE_FMT_FLTP, m_frame->sample_rate,
                    &m_frame->ch_layout, AVSampleFormat(m_frame->format), m_frame->sample_rate, 0, nullptr)
                    < 0
                || swr_init(m_convert) < 0)
                return false;
            m_convertFormat = m_frame->format;
            m_convertChannels = channels;
            m_convertRate = m_frame->sample_rate;
        }
        // Planar float out: one plane per channel, of which only the first is kept.
        m_planes.resize(size_t(channels));
        for (std::vector<float>& plane : m_planes)
            plane.resize(size_t(count));
        m_planePointers.resize(size_t(channels));
        for (int c = 0; c < channels; ++c)
            m_planePointers[size_t(c)] = reinterpret_cast<uint8_t*>(m_planes[size_t(c)].data());
        const int got = swr_convert(m_convert, m_planePointers.data(), count,
                                    const_cast<const uint8_t**>(m_frame->extended_data), count);
        if (got < 0)
            return false;
        if (m_channels <= 0) {
            m_pending.assign(m_planes[0].begin(), m_planes[0].begin() + got);
            return true;
        }
        // A stream whose channel count changes midway is not one the caller can lay out.
        if (channels != m_channels)
            return false;
        m_pending.resize(size_t(got) * size_t(channels));
        for (int f = 0; f < got; ++f)
            for (int c = 0; c < channels; ++c)
                m_pending[size_t(f) * size_t(channels) + size_t(c)] = m_planes[size_t(c)][size_t(f)];
        return true;
    }

    AVFormatContext* m_context;
    int m_streamIndex;
    int m_channels = 0;
    AVCodecContext* m_decoder = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_frame = nullptr;
    SwrContext* m_convert = nullptr;
    int m_convertFormat = -1;
    int m_convertChannels = 0;
    int m_convertRate = 0;
    std::vector<std::vector<float>> m_planes;
    std::vector<uint8_t*> m_planePointers;
    std::vector<float> m_pending;
    size_t m_pendingAt = 0;
    bool m_flushed = false;
    bool m_finished = false;
    bool m_failed = false;
};

class FFmpegSource final : public AudioFile::Source {
public:
    FFmpegSource(AVFormatContext* context, int streamIndex) : m_context(context), m_streamIndex(streamIndex)
    {
        const AVCodecParameters* parameters = context->streams[streamIndex]->codecpar;
        m_format.sampleRate = parameters->sample_rate;
        m_format.channels = parameters->ch_layout.nb_channels;
        // Counting frames by decoding reads the whole stream; samples are then read from the start again.
        if (parameters->sample_rate > 0)
            m_format.frames = streamFrames(context, streamIndex, parameters->sample_rate, m_readPastStart);
    }
    ~FFmpegSource() override
    {
        m_decoder.reset();
        avformat_close_input(&m_context);
    }

    AudioFile::Reader reader() const override { return AudioFile::Reader::ffmpeg; }
    const AudioFile::Format& format() const override { return m_format; }

    // Integers come bit for bit only from libsndfile's PCM.
    std::optional<std::vector<int32_t>> readInt(int64_t, int64_t) override { return std::nullopt; }

    // Decodes from the start (compressed streams cannot be entered at a frame) and keeps only
    // the asked range.
    std::optional<std::vector<float>> readFloat(int64_t start, int64_t count) override
    {
        const AVCodecParameters* parameters = m_context->streams[m_streamIndex]->codecpar;
        const int channels = parameters->ch_layout.nb_channels;
        const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
        if (!codec || channels < 1 || count > std::numeric_limits<int64_t>::max() / channels)
            return std::nullopt;
        if (av_seek_frame(m_context, m_streamIndex, 0, AVSEEK_FLAG_BACKWARD) < 0)
            return std::nullopt;
        // A later first-channel read must bring the stream back to its start.
        m_readPastStart = true;
        AVCodecContext* decoder = avcodec_alloc_context3(codec);
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        std::optional<std::vector<float>> samples;
        if (decoder && packet && frame && avcodec_parameters_to_context(decoder, parameters) >= 0
            && avcodec_open2(decoder, codec, nullptr) >= 0) {
            samples.emplace();
            int64_t position = 0;
            const int64_t end = start + count;
            auto drain = [&] {
                while (position < end && avcodec_receive_frame(decoder, frame) >= 0) {
                    const int frameChannels = frame->ch_layout.nb_channels;
                    for (int i = 0; i < frame->nb_samples && position < end; ++i, ++position)
                        if (position >= start)
                            for (int c = 0; c < channels; ++c)
                                samples->push_back(c < frameChannels ? sampleAt(frame, c, i, frameChannels) : 0.0f);
                    av_frame_unref(frame);
                }
            };
            while (position < end && av_read_frame(m_context, packet) >= 0) {
                if (packet->stream_index == m_streamIndex && avcodec_send_packet(decoder, packet) >= 0)
                    drain();
                av_packet_unref(packet);
            }
            if (position < end && avcodec_send_packet(decoder, nullptr) >= 0)
                drain();
        }
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&decoder);
        return samples;
    }

    int64_t readFirstChannel(float* out, int64_t frames) override
    {
        if (!m_decoder) {
            if (m_failed)
                return 0;
            m_decoder = std::make_unique<FirstChannelDecoder>(m_context, m_streamIndex);
            if (!m_decoder->open(m_readPastStart)) {
                m_decoder.reset();
                m_failed = true;
                return 0;
            }
        }
        return m_decoder->read(out, frames);
    }
    bool firstChannelFailed() const override { return m_failed || (m_decoder && m_decoder->failed()); }

    int64_t readFrames(float* out, int64_t frames) override
    {
        if (!m_decoder) {
            if (m_failed || m_format.channels < 1)
                return 0;
            m_decoder = std::make_unique<FirstChannelDecoder>(m_context, m_streamIndex, m_format.channels);
            if (!m_decoder->open(m_readPastStart)) {
                m_decoder.reset();
                m_failed = true;
                return 0;
            }
        }
        return m_decoder->read(out, frames);
    }
    bool framesFailed() const override { return firstChannelFailed(); }

private:
    AVFormatContext* m_context;
    int m_streamIndex;
    AudioFile::Format m_format;
    bool m_readPastStart = false;
    bool m_failed = false;
    std::unique_ptr<FirstChannelDecoder> m_decoder;
};

} // namespace

std::unique_ptr<AudioFile::Source> openFFmpegSource(const QByteArray& path, int* tooManyChannels)
{
    quietLog();
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, path.constData(), nullptr, nullptr) < 0)
        return nullptr;
    // Probing the streams decodes frames; a header that already states too many channels for
    // every audio stream is refused first.
    if (const int stated = statedChannelsBeyondAStem(context)) {
        avformat_close_input(&context);
        *tooManyChannels = stated;
        return nullptr;
    }
    if (avformat_find_stream_info(context, nullptr) < 0) {
        avformat_close_input(&context);
        return nullptr;
    }
    const int index = av_find_best_stream(context, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0) {
        avformat_close_input(&context);
        return nullptr;
    }
    if (const int channels = context->streams[index]->codecpar->ch_layout.nb_channels; channels > AudioFile::maxChannels) {
        avformat_close_input(&context);
        *tooManyChannels = channels;
        return nullptr;
    }
    return std::make_unique<FFmpegSource>(context, index);
}

} // namespace audio_detail

#ifdef TRESSOM_FFMPEG_MODULE
// The module's one entry, looked up by name when the audio layer loads it.
extern "C" __attribute__((visibility("default"))) AudioFile::Source* tressomOpenFFmpegSource(const QByteArray* path, int* tooManyChannels)
{
    return audio_detail::openFFmpegSource(*path, tooManyChannels).release();
}
#endif
