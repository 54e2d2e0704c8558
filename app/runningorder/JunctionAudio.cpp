/*
 * Prepares the sound heard across a transition: the end of one song and the start of the next. The
 * window's lengths follow from the earlier song's meter and tempo and the transition; load then
 * opens the stems, finds where the earlier song ends, mixes each window to one stereo buffer and
 * shifts its pitch. Positions stay in each file's own rate until mixDown converts the sums. A file
 * that can't be opened or read is skipped, so the others still sound.
 */
#include "JunctionAudio.h"

#include "audio/AudioResample.h"
#include "library/StemLocator.h"
#include "merger/SongReaders.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <future>
#include <map>

namespace JunctionAudio {

namespace {

// Frames a file holds at `seconds` of its own rate, truncated; -1 when that is not a usable
// position (negative, not finite, or past any file).
int64_t fileFrames(double seconds, double rate)
{
    // The range is checked before the cast, since casting a NaN or an oversized double to an
    // integer is undefined. Callers skip a file whose start gives -1 and raise a length of -1 to
    // 0, which skips it too.
    const double frames = std::trunc(seconds * rate);
    if (!std::isfinite(frames) || frames < 0 || frames > double(std::numeric_limits<int64_t>::max() / 4))
        return -1;
    return int64_t(frames);
}

} // namespace

double barLength(const Song& earlier)
{
    double quarters = 4;
    // The bar is counted in quarter notes: 6/8 gives 6 * 4 / 8 = 3 quarters, which at 120 bpm last
    // 1.5 seconds.
    if (earlier.timeSignature && earlier.timeSignature->numerator >= 1 && earlier.timeSignature->denominator >= 1)
        quarters = double(earlier.timeSignature->numerator) * 4.0 / double(earlier.timeSignature->denominator);
    const double tempo = earlier.bpm && std::isfinite(*earlier.bpm) && *earlier.bpm > 0 ? *earlier.bpm : 120.0;
    double bar = quarters * 60.0 / tempo;
    // A tempo just above zero can push the division to infinity; the 4/4 bar is tried next, then a
    // fixed 2 seconds, so the result is finite.
    if (!std::isfinite(bar))
        bar = 4 * 60.0 / tempo;
    return std::isfinite(bar) ? bar : 2.0;
}

Window window(const Song& earlier, const SongTransition& transition)
{
    Window w;
    w.bar = barLength(earlier);
    // The offset is where the later song starts, measured from the earlier song's end: positive
    // after a gap, negative in an overlap.
    double offset = 0;
    switch (transition.kind()) {
    case SongTransition::Kind::gap:
        offset = double(transition.bars()) * w.bar;
        break;
    case SongTransition::Kind::overlap:
        offset = -double(std::max<int64_t>(transition.bars(), 0)) * w.bar;
        break;
    case SongTransition::Kind::autoLink:
        break;
    }
    // With 2-second bars, an overlap of 2 gives offset -4, earlier 7, later 8, leadIn 3 and
    // stopDelay 11.6. A gap of 1 gives offset 2, earlier 3, later 4, leadIn 5 and stopDelay 9.6.
    const double overlap = offset <= 0 ? -offset : 0;
    w.earlier = 3 + overlap;
    w.later = overlap + 4;
    w.leadIn = std::max(offset + w.earlier, 0.0);
    // The preview lasts until the excerpt that ends later is over, plus 0.6 seconds.
    w.stopDelay = std::max(w.earlier, w.leadIn + w.later) + 0.6;
    return w;
}

int64_t framesAt(double seconds)
{
    // Far beyond any preview: the position is never reached, whatever is added to it.
    constexpr int64_t never = std::numeric_limits<int64_t>::max() / 4;
    const double frames = std::trunc(seconds * sampleRate);
    // NaN has to be caught here, because it would fail the comparison with the upper limit as well
    // and reach the cast.
    if (std::isnan(frames) || frames <= 0)
        return 0;
    if (frames >= double(never))
        return never;
    return int64_t(frames);
}

Files openFiles(const QStringList& paths)
{
    Files files;
    for (const QString& path : paths)
        if (auto file = AudioFile::open(path))
            files.push_back(std::move(file));
    return files;
}

double peakLevel(Files& files, double start, double length)
{
    double peak = 0;
    for (auto& file : files) {
        const double rate = file->format().sampleRate;
        const int64_t total = file->format().frames;
        const int64_t from = fileFrames(start, rate);
        if (from < 0 || from >= total)
            continue;
        // A window running past the file's end is cut to the frames that remain.
        const int64_t count = std::min(total - from, std::max<int64_t>(fileFrames(length, rate), 0));
        if (count <= 0)
            continue;
        const auto samples = file->readFloat(from, count);
        if (!samples)
            continue;
        for (float s : *samples)
            if (std::isfinite(s))
                peak = std::max(peak, double(std::fabs(s)));
    }
    return peak;
}

double audibleEnd(Files& files, double threshold, double search)
{
    double longest = 0;
    for (auto& file : files)
        if (const auto seconds = file->duration())
            longest = std::max(longest, *seconds);
    if (!(longest > 0))
        return 0;
    const double floor = std::max(longest - search, 0.0);
    // For a longest file of 200 seconds and a search of 150, windows start at 199, 198 and so on
    // down to 51. If the one at 180 is the first loud one, the result is 181. A file of one second
    // or less gets no window and counts to its end.
    for (double t = longest - 1; t > floor; t -= 1)
        if (peakLevel(files, t, 1) > threshold)
            return std::min(t + 1, longest);
    return longest;
}

float bufferPeak(const std::vector<float>& samples)
{
    float peak = 0;
    for (float s : samples)
        if (std::isfinite(s))
            peak = std::max(peak, std::fabs(s));
    return peak;
}

std::optional<std::vector<float>> mixDown(Files& files, double start, double length)
{
    int64_t frames = framesAt(length);
    if (frames == 0 || files.empty())
        return std::nullopt;
    // Past every file's end the window is silence, which the sink plays without storing: a
    // huge overlap cannot ask for more memory than the stems themselves hold.
    int64_t held = 0;
    for (auto& file : files) {
        const double rate = file->format().sampleRate;
        const int64_t from = fileFrames(start, rate);
        // Rounding up keeps the last partial frame: 96001 frames left at 48 kHz become 88200.9, so
        // 88201 are held.
        if (rate > 0 && from >= 0 && from < file->format().frames)
            held = std::max(held, int64_t(std::ceil(double(file->format().frames - from) * sampleRate / rate)));
    }
    frames = std::min(frames, held);
    std::vector<float> out(size_t(frames) * 2, 0.0f);
    // Stems of one rate are summed at that rate and converted once: the conversion is linear, so
    // the sum is the same, for one resampler run per rate instead of one per stem.
    std::map<double, std::vector<float>> byRate;
    for (auto& file : files) {
        const double rate = file->format().sampleRate;
        const int64_t total = file->format().frames;
        const int64_t from = fileFrames(start, rate);
        if (rate <= 0 || from < 0 || from >= total)
            continue;
        const int64_t count = std::min(total - from, std::max<int64_t>(fileFrames(length, rate), 0));
        if (count < 1)
            continue;
        const auto stereo = AudioResample::stereoWindow(*file, from, count, rate);
        if (!stereo)
            continue;
        std::vector<float>& sum = byRate[rate];
        // The sum grows to its longest stem; a shorter one adds only to the beginning and leaves
        // the rest as it is.
        if (sum.size() < stereo->size())
            sum.resize(stereo->size(), 0.0f);
        for (size_t i = 0; i < stereo->size(); ++i)
            sum[i] += (*stereo)[i];
    }
    for (auto& [rate, sum] : byRate) {
        const auto converted = AudioResample::resampleInterleaved(sum, 2, rate, sampleRate);
        if (!converted)
            continue;
        // The converted length need not equal the window's, so the shorter of the two bounds the
        // loop and any remainder stays silent.
        const size_t n = std::min(out.size(), converted->size());
        for (size_t i = 0; i < n; ++i)
            out[i] += std::isfinite((*converted)[i]) ? (*converted)[i] : 0.0f;
    }
    const float peak = bufferPeak(out);
    // Quiet mixes are raised as well as loud ones lowered: a peak of 1.4 gives a gain of 0.5, a
    // peak of 0.35 a gain of 2. The limit avoids dividing by zero and blowing up near silence.
    if (peak > 0.000001f) {
        const float gain = 0.7f / peak;
        for (float& s : out)
            s *= gain;
    }
    return out;
}

std::vector<float> shiftPitch(std::vector<float> stereo, int64_t semitones)
{
    const size_t frames = stereo.size() / 2;
    if (semitones == 0 || frames == 0)
        return stereo;
    using RubberBand::RubberBandStretcher;
    // The time ratio of 1.0 keeps the speed, and the pitch ratio doubles every 12 semitones: 12
    // gives 2.0, -12 gives 0.5. The clamp keeps it between 1/16 and 16.
    RubberBandStretcher stretcher(sampleRate, 2, RubberBandStretcher::OptionProcessOffline, 1.0,
        std::pow(2.0, double(std::clamp<int64_t>(semitones, -48, 48)) / 12.0));
    stretcher.setExpectedInputDuration(frames);
    constexpr size_t block = 8192;
    stretcher.setMaxProcessSize(block);

    std::vector<float> left(block), right(block);
    float* channels[2] = { left.data(), right.data() };
    auto fill = [&](size_t at, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            left[i] = stereo[(at + i) * 2];
            right[i] = stereo[(at + i) * 2 + 1];
        }
    };
    // Offline mode studies the whole input before any of it is processed, so the same blocks are
    // read twice. The last one must be flagged as final: 20000 frames go in as 8192, 8192 and
    // 3616, and only the third is.
    for (size_t at = 0; at < frames; at += block) {
        const size_t n = std::min(block, frames - at);
        fill(at, n);
        stretcher.study(channels, n, at + n >= frames);
    }

    std::vector<float> out(stereo.size(), 0.0f);
    size_t written = 0;
    std::vector<float> outLeft(block), outRight(block);
    float* outChannels[2] = { outLeft.data(), outRight.data() };
    auto drain = [&] {
        // available() turns negative once all output has been read, so the test is for more than
        // 0.
        for (int available = stretcher.available(); available > 0; available = stretcher.available()) {
            const size_t got = stretcher.retrieve(outChannels, std::min<size_t>(size_t(available), block));
            // Output beyond the excerpt's length is still retrieved but dropped; if too little
            // comes, the zeros already in the buffer remain.
            for (size_t i = 0; i < got && written < frames; ++i, ++written) {
                out[written * 2] = outLeft[i];
                out[written * 2 + 1] = outRight[i];
            }
            if (got == 0)
                break;
        }
    };
    for (size_t at = 0; at < frames; at += block) {
        const size_t n = std::min(block, frames - at);
        fill(at, n);
        stretcher.process(channels, n, at + n >= frames);
        drain();
    }
    drain();
    return out;
}

Excerpts load(const Request& request)
{
    constexpr int stemLimit = 64;
    Files earlierFiles = openFiles(StemLocator::locateStems(request.earlierSet, false, stemLimit));
    Files laterFiles = openFiles(StemLocator::locateStems(request.laterSet, false, stemLimit));

    double end = 0;
    std::optional<double> beats;
    // Locators are positions in beats, useless without a tempo; 128 beats at 120 bpm end at 64
    // seconds. Otherwise the end is sought in the audio.
    if (request.earlierTempo > 0)
        beats = ALSMerger::songLocators(request.earlierSet);
    if (beats && *beats > 0)
        end = *beats * 60.0 / request.earlierTempo;
    else
        end = audibleEnd(earlierFiles, 0.03, 150);

    Excerpts excerpts;
    const Window& w = request.window;
    // A song shorter than its window is read from its start instead of from a negative position.
    excerpts.earlier = mixDown(earlierFiles, std::max(end - w.earlier, 0.0), w.earlier);
    excerpts.later = mixDown(laterFiles, 0, w.later);
    // Shifting after the mix takes one stretcher run per excerpt instead of one per stem.
    shiftBoth(excerpts, request.earlierTranspose, request.laterTranspose);
    return excerpts;
}

void shiftBoth(Excerpts& excerpts, int64_t earlierSemitones, int64_t laterSemitones)
{
    // The two shifts are independent: the earlier one runs beside this thread.
    std::future<void> earlier;
    // The task touches only the earlier excerpt while this thread touches only the later one, so
    // no lock is needed. The launch policy forces a separate thread; a deferred task would not
    // start until get().
    if (excerpts.earlier && earlierSemitones != 0)
        earlier = std::async(std::launch::async, [&] { excerpts.earlier = shiftPitch(std::move(*excerpts.earlier), earlierSemitones); });
    if (excerpts.later)
        excerpts.later = shiftPitch(std::move(*excerpts.later), laterSemitones);
    if (earlier.valid())
        earlier.get();
}

} // namespace JunctionAudio
