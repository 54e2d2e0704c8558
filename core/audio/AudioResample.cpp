/*
 * Converts audio from one sample rate to another through libsoxr, reading from a file or from a
 * vector. Each conversion makes one resampler, passes the signal to feed() in order, in blocks of
 * at most chunkFrames frames, then calls feed() once more with a null input. That last call brings
 * out the tail soxr still holds; without it the end of the signal would be missing. Equal rates
 * bypass soxr. The stereo window is cut from the file, brought to two channels and only then
 * resampled.
 */
#include "audio/AudioResample.h"

#include "audio/AudioFile.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

namespace AudioResample {

namespace {

// Signed, so it compares directly with the int64_t frame counts below.
constexpr int64_t maxFrames = int64_t(std::numeric_limits<uint32_t>::max());
// Counted in frames, not floats: a stereo block holds twice as many samples.
constexpr size_t chunkFrames = 65536;

struct SoxrDeleter {
    void operator()(soxr_t s) const { soxr_delete(s); }
};
using Soxr = std::unique_ptr<std::remove_pointer_t<soxr_t>, SoxrDeleter>;

Soxr makeResampler(double from, double to, unsigned channels = 1)
{
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    soxr_error_t error = nullptr;
    soxr_t s = soxr_create(from, to, channels, &error, &io, &quality, &runtime);
    if (error) {
        soxr_delete(s);
        return nullptr;
    }
    return Soxr(s);
}

// Feeds `count` samples (none: the flush) and appends what comes out; false on an error or when
// the output would pass the frame limit.
// Counts are in frames of `channels` samples.
bool feed(soxr_t s, const float* in, size_t count, double ratio, std::vector<float>& out, size_t channels = 1)
{
    // Sized on this input, within bounds: a longer output just takes more rounds.
    const double wanted = double(std::max<size_t>(count, 1)) * ratio + 1024;
    // From 44100 to 48000 Hz a full block of 65536 frames wants about 71331 + 1024, so 72355
    // frames of buffer; a flush counts as one frame and gets 1025. The clamp comes before the
    // cast, so an extreme ratio cannot ask for a huge buffer.
    std::vector<float> buffer(size_t(std::clamp(wanted, 1024.0, double(1 << 20))) * channels);
    const size_t bufferFrames = buffer.size() / channels;
    size_t used = 0;
    while (true) {
        size_t consumed = 0;
        size_t produced = 0;
        // A null input tells soxr that the signal has ended, so it is kept for the last call on a
        // resampler.
        const bool flushing = in == nullptr;
        if (soxr_process(s, flushing ? nullptr : in + used * channels, flushing ? 0 : count - used, &consumed, buffer.data(),
                bufferFrames, &produced))
            return false;
        // soxr may take only part of what it is offered; the next round goes on from here.
        used += consumed;
        out.insert(out.end(), buffer.begin(), buffer.begin() + std::ptrdiff_t(produced * channels));
        if (int64_t(out.size() / channels) > maxFrames)
            return false;
        // Input left over, or a full output buffer, means more to come.
        if (flushing ? produced == 0 : (used >= count && produced < bufferFrames))
            return true;
    }
}

bool allFinite(const float* samples, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (!std::isfinite(samples[i]))
            return false;
    return true;
}

} // namespace

std::optional<std::vector<float>> firstChannel(const QString& path, double rate)
{
    // Written as a negation so that NaN is refused along with zero and negative rates.
    if (!(rate > 0))
        return std::nullopt;
    const std::unique_ptr<AudioFile> file = AudioFile::open(path);
    if (!file)
        return std::nullopt;
    const AudioFile::Format& format = file->format();
    if (!(format.sampleRate > 0) || format.frames < 1 || format.frames > maxFrames)
        return std::nullopt;
    const double ratio = rate / format.sampleRate;
    // Refuses early what feed() would refuse only after much work: 3,000,000,000 frames from 44100
    // to 96000 Hz would become about 6.5 billion.
    if (double(format.frames) * ratio > double(maxFrames))
        return std::nullopt;
    const bool same = format.sampleRate == rate;
    Soxr resampler;
    if (!same && !(resampler = makeResampler(format.sampleRate, rate)))
        return std::nullopt;

    std::vector<float> out;
    // A header may state far more than the file holds: the reserve stays modest.
    out.reserve(size_t(std::min(double(format.frames) * ratio + 16, double(1 << 24))));
    std::vector<float> chunk(chunkFrames);
    int64_t total = 0;
    while (true) {
        const int64_t got = file->readFirstChannel(chunk.data(), int64_t(chunk.size()));
        if (got <= 0)
            break;
        total += got;
        // Counted again because the header's frame count need not match what is read. The finite
        // check comes before the resampler, whose filter would spread one NaN over neighbouring
        // samples.
        if (total > maxFrames || !allFinite(chunk.data(), size_t(got)))
            return std::nullopt;
        if (same)
            out.insert(out.end(), chunk.begin(), chunk.begin() + got);
        else if (!feed(resampler.get(), chunk.data(), size_t(got), ratio, out))
            return std::nullopt;
    }
    // The loop ends the same way at the end of the file and on a read error, so the reader has to
    // be asked which it was; otherwise a cut-off signal would pass as whole.
    if (file->firstChannelFailed() || total == 0)
        return std::nullopt;
    if (!same && !feed(resampler.get(), nullptr, 0, ratio, out))
        return std::nullopt;
    return out;
}

std::optional<std::vector<float>> resample(const std::vector<float>& samples, double from, double to)
{
    if (!(from > 0) || !(to > 0))
        return std::nullopt;
    if (from == to)
        return samples;
    const Soxr resampler = makeResampler(from, to);
    if (!resampler)
        return std::nullopt;
    const double ratio = to / from;
    std::vector<float> out;
    out.reserve(size_t(double(samples.size()) * ratio) + 16);
    for (size_t at = 0; at < samples.size(); at += chunkFrames) {
        // The last block is shorter: 150000 samples go in as 65536, 65536 and 18928.
        const size_t n = std::min(chunkFrames, samples.size() - at);
        if (!feed(resampler.get(), samples.data() + at, n, ratio, out))
            return std::nullopt;
    }
    if (!feed(resampler.get(), nullptr, 0, ratio, out))
        return std::nullopt;
    return out;
}

std::optional<std::vector<float>> toStereo(const std::vector<float>& interleaved, int channels)
{
    if (channels < 1)
        return std::nullopt;
    const size_t n = size_t(channels);
    // Whole frames only: 7 floats in 2 channels make 3 frames, and the odd one is dropped.
    const size_t frames = interleaved.size() / n;
    std::vector<float> out(frames * 2);
    for (size_t f = 0; f < frames; ++f) {
        const float* frame = interleaved.data() + f * n;
        out[2 * f] = frame[0];
        out[2 * f + 1] = channels == 1 ? frame[0] : frame[1];
    }
    return out;
}

std::optional<std::vector<float>> resampleInterleaved(const std::vector<float>& samples, int channels, double from, double to)
{
    if (!(from > 0) || !(to > 0) || channels < 1)
        return std::nullopt;
    if (from == to)
        return samples;
    // One resampler carries all the channels, which keeps them aligned with each other.
    const Soxr resampler = makeResampler(from, to, unsigned(channels));
    if (!resampler)
        return std::nullopt;
    const size_t n = size_t(channels);
    const size_t frames = samples.size() / n;
    const double ratio = to / from;
    std::vector<float> out;
    // samples.size() already counts every channel, so only the spare 16 frames are multiplied by
    // n.
    out.reserve(size_t(double(samples.size()) * ratio) + 16 * n);
    // `at` counts frames here, hence the `at * n` to reach the block's first sample.
    for (size_t at = 0; at < frames; at += chunkFrames) {
        const size_t count = std::min(chunkFrames, frames - at);
        if (!feed(resampler.get(), samples.data() + at * n, count, ratio, out, n))
            return std::nullopt;
    }
    if (!feed(resampler.get(), nullptr, 0, ratio, out, n))
        return std::nullopt;
    return out;
}

std::optional<std::vector<float>> stereoWindow(const QString& path, int64_t start, int64_t count, double rate)
{
    if (start < 0 || count <= 0 || !(rate > 0))
        return std::nullopt;
    const std::unique_ptr<AudioFile> file = AudioFile::open(path);
    if (!file)
        return std::nullopt;
    return stereoWindow(*file, start, count, rate);
}

// `start` and `count` are in frames at the file's own rate: 48000 frames of a 48000 Hz file asked
// for at 24000 Hz give about 24000.
std::optional<std::vector<float>> stereoWindow(AudioFile& file, int64_t start, int64_t count, double rate)
{
    if (start < 0 || count <= 0 || !(rate > 0))
        return std::nullopt;
    const AudioFile::Format& format = file.format();
    if (!(format.sampleRate > 0) || format.channels < 1)
        return std::nullopt;
    // With 1000 frames, a start of 900 and a count of 500, 100 are left and taken; a start past
    // the end leaves 0. This also keeps start + take within the file's stated length.
    const int64_t left = std::max<int64_t>(format.frames - start, 0);
    const int64_t take = std::min(count, left);
    if (take <= 0)
        return std::nullopt;
    std::optional<std::vector<float>> frames = file.readFloat(start, take);
    if (!frames || frames->empty())
        return std::nullopt;
    // Silenced rather than refused, unlike in firstChannel(), so a bad sample does not cost the
    // whole window; done before the resampler can spread it.
    for (float& sample : *frames)
        if (!std::isfinite(sample))
            sample = 0;
    std::optional<std::vector<float>> stereo = toStereo(*frames, format.channels);
    if (!stereo)
        return std::nullopt;
    return resampleInterleaved(*stereo, 2, format.sampleRate, rate);
}

} // namespace AudioResample
