// m4a, aac, mp3 and whatever libsndfile refuses, through FFmpeg.
#include "audio/AudioReaders.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
}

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
