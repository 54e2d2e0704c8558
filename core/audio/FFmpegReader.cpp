// m4a, aac, mp3 and whatever libsndfile refuses, through FFmpeg.
#include "audio/AudioReaders.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
}

#include <limits>
#include <mutex>

namespace audio_detail {

namespace {

// FFmpeg logs to stderr by default; a probe of a bad file must stay silent.
void quietLog()
{
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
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
// padding; decoded only when neither states one.
int64_t streamFrames(AVFormatContext* context, int streamIndex, int rate)
{
    const AVStream* stream = context->streams[streamIndex];
    int64_t frames = 0;
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        frames = av_rescale_q(stream->duration, stream->time_base, AVRational { 1, rate });
    else if (context->duration != AV_NOPTS_VALUE && context->duration > 0)
        frames = av_rescale(context->duration, rate, AV_TIME_BASE);
    else
        return decodedFrames(context, streamIndex);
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

class FFmpegSource final : public AudioFile::Source {
public:
    FFmpegSource(AVFormatContext* context, int streamIndex) : m_context(context), m_streamIndex(streamIndex)
    {
        const AVCodecParameters* parameters = context->streams[streamIndex]->codecpar;
        m_format.sampleRate = parameters->sample_rate;
        m_format.channels = parameters->ch_layout.nb_channels;
        if (parameters->sample_rate > 0)
            m_format.frames = streamFrames(context, streamIndex, parameters->sample_rate);
    }
    ~FFmpegSource() override { avformat_close_input(&m_context); }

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

private:
    AVFormatContext* m_context;
    int m_streamIndex;
    AudioFile::Format m_format;
};

} // namespace

std::unique_ptr<AudioFile::Source> openWithFFmpeg(const QByteArray& path)
{
    quietLog();
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, path.constData(), nullptr, nullptr) < 0)
        return nullptr;
    if (avformat_find_stream_info(context, nullptr) < 0) {
        avformat_close_input(&context);
        return nullptr;
    }
    const int index = av_find_best_stream(context, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0) {
        avformat_close_input(&context);
        return nullptr;
    }
    return std::make_unique<FFmpegSource>(context, index);
}

} // namespace audio_detail
