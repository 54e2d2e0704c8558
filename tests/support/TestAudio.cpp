#include "support/TestAudio.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sndfile.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
}

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <vector>

namespace testsupport {

float toneSample(int64_t frame, int sampleRate)
{
    return float(0.5 * std::sin(2 * std::numbers::pi * 440.0 * double(frame) / sampleRate));
}

namespace {

int sndfileFormat(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("flac"))
        return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    if (suffix == QLatin1String("aif") || suffix == QLatin1String("aiff"))
        return SF_FORMAT_AIFF | SF_FORMAT_PCM_16;
    return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
}

// Owns what the m4a writer opens, so every early return closes it.
struct AacWriter {
    AVFormatContext* out = nullptr;
    AVCodecContext* encoder = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    AVStream* stream = nullptr;

    ~AacWriter()
    {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&encoder);
        if (out) {
            if (out->pb)
                avio_closep(&out->pb);
            avformat_free_context(out);
        }
    }

    bool drain()
    {
        while (true) {
            const int got = avcodec_receive_packet(encoder, packet);
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
                return true;
            if (got < 0)
                return false;
            av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
            packet->stream_index = stream->index;
            if (av_interleaved_write_frame(out, packet) < 0)
                return false;
        }
    }
};

} // namespace

QString writeFrames(const QString& path, int sampleRate, int channels, int64_t frames,
                    const std::function<float(int64_t frame, int channel)>& sample, bool floatSamples)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    SF_INFO info {};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = floatSamples ? (SF_FORMAT_WAV | SF_FORMAT_FLOAT) : sndfileFormat(path);
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!file)
        throw std::runtime_error("cannot write test audio " + path.toStdString());
    std::vector<float> samples(size_t(frames * channels));
    for (int64_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            samples[size_t(f * channels + c)] = sample(f, c);
    sf_writef_float(file, samples.data(), frames);
    sf_close(file);
    return path;
}

QString writeTone(const QString& path, double seconds, int sampleRate, int channels)
{
    return writeFrames(path, sampleRate, channels, std::llround(seconds * sampleRate),
                       [sampleRate](int64_t frame, int) { return toneSample(frame, sampleRate); });
}

QByteArray pcmWavBytes(uint32_t sampleRate, int channels, uint32_t frames)
{
    const uint16_t bits = 16;
    const uint32_t dataSize = frames * uint32_t(channels) * (bits / 8);
    QByteArray bytes;
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes.append(char((v >> (8 * i)) & 0xff));
    };
    auto u16 = [&](uint16_t v) {
        bytes.append(char(v & 0xff));
        bytes.append(char(v >> 8));
    };
    bytes.append("RIFF");
    u32(36 + dataSize);
    bytes.append("WAVEfmt ");
    u32(16);
    u16(1);
    u16(uint16_t(channels));
    u32(sampleRate);
    u32(sampleRate * uint32_t(channels) * (bits / 8));
    u16(uint16_t(channels * (bits / 8)));
    u16(bits);
    bytes.append("data");
    u32(dataSize);
    bytes.append(QByteArray(qsizetype(dataSize), '\0'));
    return bytes;
}

std::optional<QString> writeAacM4a(const QString& path, double seconds, int sampleRate)
{
    return writeAacM4a(path, seconds, sampleRate, seconds);
}

std::optional<QString> writeAacM4a(const QString& path, double seconds, int sampleRate, double toneSeconds)
{
    av_log_set_level(AV_LOG_QUIET);
    const AVCodec* codec = avcodec_find_encoder_by_name("aac");
    if (!codec)
        return std::nullopt;
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray name = QFile::encodeName(path);
    AacWriter w;
    if (avformat_alloc_output_context2(&w.out, nullptr, nullptr, name.constData()) < 0 || !w.out)
        return std::nullopt;
    w.stream = avformat_new_stream(w.out, nullptr);
    w.encoder = avcodec_alloc_context3(codec);
    if (!w.stream || !w.encoder)
        return std::nullopt;
    w.encoder->sample_rate = sampleRate;
    w.encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
    w.encoder->bit_rate = 64000;
    w.encoder->time_base = AVRational { 1, sampleRate };
    av_channel_layout_default(&w.encoder->ch_layout, 1);
    if (w.out->oformat->flags & AVFMT_GLOBALHEADER)
        w.encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(w.encoder, codec, nullptr) < 0 || avcodec_parameters_from_context(w.stream->codecpar, w.encoder) < 0)
        return std::nullopt;
    w.stream->time_base = w.encoder->time_base;
    if (avio_open(&w.out->pb, name.constData(), AVIO_FLAG_WRITE) < 0 || avformat_write_header(w.out, nullptr) < 0)
        return std::nullopt;

    w.frame = av_frame_alloc();
    w.packet = av_packet_alloc();
    if (!w.frame || !w.packet)
        return std::nullopt;
    const int64_t total = std::llround(seconds * sampleRate);
    const int frameSize = w.encoder->frame_size > 0 ? w.encoder->frame_size : 1024;
    for (int64_t at = 0; at < total; at += frameSize) {
        av_frame_unref(w.frame);
        w.frame->nb_samples = int(std::min<int64_t>(frameSize, total - at));
        w.frame->format = w.encoder->sample_fmt;
        w.frame->sample_rate = sampleRate;
        if (av_channel_layout_copy(&w.frame->ch_layout, &w.encoder->ch_layout) < 0 || av_frame_get_buffer(w.frame, 0) < 0)
            return std::nullopt;
        float* samples = reinterpret_cast<float*>(w.frame->data[0]);
        const int64_t toneFrames = std::llround(toneSeconds * sampleRate);
        for (int i = 0; i < w.frame->nb_samples; ++i)
            samples[i] = at + i < toneFrames ? toneSample(at + i, sampleRate) : 0.0f;
        w.frame->pts = at;
        if (avcodec_send_frame(w.encoder, w.frame) < 0 || !w.drain())
            return std::nullopt;
    }
    if (avcodec_send_frame(w.encoder, nullptr) < 0 || !w.drain() || av_write_trailer(w.out) < 0)
        return std::nullopt;
    return path;
}

} // namespace testsupport
