/*
 * Finds the spoken phrases of a recording from its loudness, and cuts a time range out into a new
 * audio file. detectPhrases reduces the first channel to one peak per window, then walks the peaks
 * and opens or closes a phrase as they rise above or stay below a level. sliceFrames and
 * writeSlice both turn seconds into frames through sliceOf, so the count told beforehand is the
 * length asked for when writing. Nothing is kept between calls: each opens the file anew. A source
 * that cannot be opened gives detectPhrases an empty result, but makes the other two throw.
 */
#include "sound/GuideSlicer.h"

#include <QFileInfo>

#include "audio/AudioFile.h"
#include "audio/PeakEnvelope.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace GuideSlicer {

namespace {

constexpr int64_t chunkFrames = 262144;

struct Slice {
    int64_t first = 0;
    int64_t frames = 0;
};

// At 48000 Hz, 1.5 to 2.0 seconds becomes first frame 72000 and 24000 frames; in a file of 80000
// frames only 8000 are left to take.
Slice sliceOf(const AudioFile& file, double start, double end)
{
    const AudioFile::Format& format = file.format();
    // Tested first because a NaN passes through the clamps below. The negated comparison also
    // refuses a rate that is itself NaN.
    if (std::isnan(start) || std::isnan(end) || !(format.sampleRate > 0))
        return {};
    // Clamped as doubles: converting an out-of-range value to an integer is undefined.
    const double rate = format.sampleRate;
    const double from = std::max(start, 0.0);
    const double first = std::min(std::trunc(from * rate), double(format.frames));
    // The length counts from the clamped start: -1 to 2 seconds gives two seconds, not three. An
    // end before the start gives 0.
    const double count = std::clamp(std::trunc((end - from) * rate), 0.0, double(std::numeric_limits<uint32_t>::max()));
    const int64_t firstFrame = int64_t(first);
    return { firstFrame, std::min(int64_t(count), format.frames - firstFrame) };
}

} // namespace

// Both texts go into one arg call, so a path that itself contains "%2" is not filled in with the
// reason.
WriteError::WriteError(const QString& p, const QString& r)
    : std::runtime_error(QStringLiteral("\u201C%1\u201D: %2").arg(p, r).toStdString()), path(p), reason(r)
{
}

std::vector<Phrase> detectPhrases(const QString& url, double minSilence, double minPhrase, double margin, float threshold,
    double window)
{
    const std::unique_ptr<AudioFile> file = AudioFile::open(url);
    if (!file)
        return {};
    const double rate = file->format().sampleRate;
    const int64_t length = file->format().frames;
    if (!(rate > 0) || length <= 0 || !std::isfinite(window) || !std::isfinite(minSilence))
        return {};
    // 0.02 seconds at 44100 Hz is 882 frames. A window shorter than two frames becomes one frame,
    // and one longer than the file covers all of it.
    const double windowFramesReal = std::trunc(std::clamp(window * rate, 0.0, double(length)));
    const int64_t windowFrames = windowFramesReal < 2 ? 1 : int64_t(windowFramesReal);

    const std::vector<float> envelope = AudioEnvelope::firstChannelPeaks(*file, windowFrames, chunkFrames);

    float loudest = 0;
    for (float e : envelope)
        loudest = std::max(loudest, e);
    if (envelope.empty() || !(loudest > 0))
        return {};

    // Taken from the whole number of frames, not from the window asked for; otherwise the lost
    // fraction would add up and phrase times would drift along the file.
    const double windowSeconds = double(windowFrames) / rate;
    const double silence = std::round(minSilence / windowSeconds);
    // 0.18 seconds over 0.02 second windows is 9, so the tenth quiet window in a row ends a
    // phrase. The upper clamp is a count the scan cannot reach, so a huge minSilence never splits.
    const int64_t limit = int64_t(std::clamp(silence, -1.0, double(envelope.size()) + 1));
    const float level = float(threshold * loudest);
    const double duration = double(length) / rate;

    std::vector<Phrase> phrases;
    // `end` is the window after the last one. The minimum length is tested after widening: a
    // single 0.02 second window with 0.04 margins makes 0.10 seconds and is dropped at a minimum
    // of 0.12.
    auto record = [&](size_t first, size_t end) {
        const double start = std::max(0.0, double(first) * windowSeconds - margin);
        const double stop = std::min(duration, double(end) * windowSeconds + margin);
        if (stop - start >= minPhrase)
            phrases.push_back({ start, stop });
    };
    bool open = false;
    size_t first = 0;
    int64_t quiet = 0;
    for (size_t i = 0; i < envelope.size(); ++i) {
        const bool loud = envelope[i] > level;
        if (!open) {
            if (loud) {
                open = true;
                first = i;
                quiet = 0;
            }
            continue;
        }
        if (loud) {
            quiet = 0;
            continue;
        }
        if (++quiet > limit) {
            // The end is the first window of the quiet run: closing at window 30 after 10 quiet
            // ones gives 21.
            record(first, i - size_t(quiet) + 1);
            open = false;
        }
    }
    // A phrase still open here runs to the file's end, with any short quiet tail included.
    if (open)
        record(first, envelope.size());
    return phrases;
}

int64_t sliceFrames(const QString& source, double start, double end)
{
    const std::unique_ptr<AudioFile> file = AudioFile::open(source);
    if (!file)
        throw WriteError(source, QStringLiteral("the audio file could not be opened"));
    return sliceOf(*file, start, end).frames;
}

void writeSlice(const QString& source, const QString& destination, double start, double end)
{
    // The container follows the destination's extension; anything else is refused before a
    // file is opened or written.
    const QString extension = QFileInfo(destination).suffix().toLower();
    const bool aiff = extension == QLatin1String("aif") || extension == QLatin1String("aiff");
    if (!aiff && extension != QLatin1String("wav"))
        throw WriteError(destination,
            extension.isEmpty() ? QStringLiteral("a slice is written as .wav or .aif, and this name has no extension")
                                : QStringLiteral("a slice is written as .wav or .aif, not .%1").arg(extension));
    const std::unique_ptr<AudioFile> file = AudioFile::open(source);
    if (!file)
        throw WriteError(source, QStringLiteral("the audio file could not be opened"));
    const Slice slice = sliceOf(*file, start, end);
    // Returns before the writer is called, so a file already at the destination stays as it is.
    if (slice.frames <= 0)
        return;
    const AudioFile::Format& format = file->format();
    const int rate = int(std::lround(format.sampleRate));
    const AudioFile::WriteSettings settings = aiff ? AudioFile::aiff24(rate, format.channels) : AudioFile::wav24(rate, format.channels);
    QString error;
    bool written = false;
    // PCM samples go over as integers, so a 24-bit or 16-bit source keeps its exact values.
    if (file->isIntegerPCM()) {
        const std::optional<std::vector<int32_t>> frames = file->readInt(slice.first, slice.frames);
        if (!frames)
            throw WriteError(source, QStringLiteral("the audio could not be read"));
        written = AudioFile::write(destination, settings, *frames, &error);
    } else {
        const std::optional<std::vector<float>> frames = file->readFloat(slice.first, slice.frames);
        if (!frames)
            throw WriteError(source, QStringLiteral("the audio could not be read"));
        written = AudioFile::write(destination, settings, *frames, &error);
    }
    // A failed read names the source; a failed write names the destination, with the text the
    // writer left in `error`.
    if (!written)
        throw WriteError(destination, error);
}

} // namespace GuideSlicer
