// The tests' m4a writer: FFmpeg's AAC encoder in a module of its own, so that only the tests
// that write m4a load FFmpeg.
#include "support/aac/TestAacWriter.h"

#include "support/TestAudio.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
}

#include <algorithm>
#include <cmath>

namespace {

// Owns what the m4a writer opens, so every early return closes it.
struct AacWriter {
    AVFormatContext* out = nullptr;
    AVCodecContext* encoder = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    // Belongs to `out` and is freed with it, so the destructor leaves it alone.
    AVStream* stream = nullptr;

    // Works from any stage of the setup, since the pointers start null and the free functions
    // accept that. The file is closed before its context goes, because freeing the context does
    // not close it.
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

    // Writes out every packet the encoder has ready. EAGAIN means it wants another frame, EOF that
    // it is flushed; both end the loop as success.
    bool drain()
    {
        while (true) {
            const int got = avcodec_receive_packet(encoder, packet);
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
                return true;
            if (got < 0)
                return false;
            // The encoder counts in samples, but writing the header may have given the stream
            // another time base.
            av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
            packet->stream_index = stream->index;
            if (av_interleaved_write_frame(out, packet) < 0)
                return false;
        }
    }
};

// The order matters: the encoder opens first, as the stream's parameters come from it, then the
// header, the frames, the flush and the trailer. A failure part way can leave an unfinished file
// behind.
bool writeAac(const char* name, double seconds, int sampleRate, double toneSeconds)
{
    av_log_set_level(AV_LOG_QUIET);
    const AVCodec* codec = avcodec_find_encoder_by_name("aac");
    if (!codec)
        return false;
    AacWriter w;
    if (avformat_alloc_output_context2(&w.out, nullptr, nullptr, name) < 0 || !w.out)
        return false;
    w.stream = avformat_new_stream(w.out, nullptr);
    w.encoder = avcodec_alloc_context3(codec);
    if (!w.stream || !w.encoder)
        return false;
    w.encoder->sample_rate = sampleRate;
    w.encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
    w.encoder->bit_rate = 64000;
    w.encoder->time_base = AVRational { 1, sampleRate };
    av_channel_layout_default(&w.encoder->ch_layout, 1);
    // Such containers keep the codec's setup data in their header, not in the packets; the encoder
    // must know before it opens.
    if (w.out->oformat->flags & AVFMT_GLOBALHEADER)
        w.encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(w.encoder, codec, nullptr) < 0 || avcodec_parameters_from_context(w.stream->codecpar, w.encoder) < 0)
        return false;
    w.stream->time_base = w.encoder->time_base;
    if (avio_open(&w.out->pb, name, AVIO_FLAG_WRITE) < 0 || avformat_write_header(w.out, nullptr) < 0)
        return false;

    w.frame = av_frame_alloc();
    w.packet = av_packet_alloc();
    if (!w.frame || !w.packet)
        return false;
    const int64_t total = std::llround(seconds * sampleRate);
    const int frameSize = w.encoder->frame_size > 0 ? w.encoder->frame_size : 1024;
    for (int64_t at = 0; at < total; at += frameSize) {
        // Lets go of the last round's buffer, which the encoder may still hold, so each frame gets
        // a fresh one.
        av_frame_unref(w.frame);
        // The last frame may be short: 0.5 s at 44100 is 22050 samples, so 21 frames of 1024 and
        // one of 546.
        w.frame->nb_samples = int(std::min<int64_t>(frameSize, total - at));
        w.frame->format = w.encoder->sample_fmt;
        w.frame->sample_rate = sampleRate;
        if (av_channel_layout_copy(&w.frame->ch_layout, &w.encoder->ch_layout) < 0 || av_frame_get_buffer(w.frame, 0) < 0)
            return false;
        float* samples = reinterpret_cast<float*>(w.frame->data[0]);
        const int64_t toneFrames = std::llround(toneSeconds * sampleRate);
        // Indexed from the start of the file, not of the frame, so the tone runs on unbroken
        // across frames. Mono planar float has all its samples in data[0].
        for (int i = 0; i < w.frame->nb_samples; ++i)
            samples[i] = at + i < toneFrames ? testsupport::toneSample(at + i, sampleRate) : 0.0f;
        w.frame->pts = at;
        if (avcodec_send_frame(w.encoder, w.frame) < 0 || !w.drain())
            return false;
    }
    // The null frame makes the encoder give up the packets it held back. The trailer comes last,
    // as it writes the index that makes the m4a playable.
    if (avcodec_send_frame(w.encoder, nullptr) < 0 || !w.drain() || av_write_trailer(w.out) < 0)
        return false;
    return true;
}

} // namespace

// Exported explicitly, so the function can be found from outside the module even when symbols are
// hidden by default.
__attribute__((visibility("default"))) bool tressomTestWriteAacM4a(const char* path, double seconds, int sampleRate, double toneSeconds)
{
    return writeAac(path, seconds, sampleRate, toneSeconds);
}
