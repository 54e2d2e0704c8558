/*
 * Finds where cue recordings occur in a guide recording by comparing log-mel frames. Each
 * recording is loaded at 16 kHz and passed through melFrames(), cues being trimmed first;
 * fingerprintOf() adds running energy sums to the guide's frames. match() then slides each
 * template over the guide, scores the positions and keeps the best ones that lie far enough apart.
 * matchSamples() and matchTemplates() wrap these steps for files. The only shared state is the
 * analysis tables, built once on first use and read-only afterwards.
 */
#include "sound/GuideCueMatcher.h"

#include "audio/AudioResample.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <numbers>

namespace GuideCueMatcher {

namespace {

// Four independent vector chains (16 lanes): a single running sum would make every add wait on
// the one before it, and the compiler may not reorder float adds on its own.
using Lanes = float __attribute__((vector_size(16)));

float dot(const float* a, const float* b, size_t n)
{
    Lanes s0 = {}, s1 = {}, s2 = {}, s3 = {};
    size_t i = 0;
    auto load = [](const float* p) {
        Lanes v;
        std::memcpy(&v, p, sizeof v);
        return v;
    };
    // A 40-value frame takes two rounds of 16 here and two of 4 below; the scalar loop serves only
    // lengths that are not a multiple of 4.
    for (; i + 16 <= n; i += 16) {
        s0 += load(a + i) * load(b + i);
        s1 += load(a + i + 4) * load(b + i + 4);
        s2 += load(a + i + 8) * load(b + i + 8);
        s3 += load(a + i + 12) * load(b + i + 12);
    }
    for (; i + 4 <= n; i += 4)
        s0 += load(a + i) * load(b + i);
    const Lanes s = (s0 + s1) + (s2 + s3);
    float sum = (s[0] + s[1]) + (s[2] + s[3]);
    for (; i < n; ++i)
        sum += a[i] * b[i];
    return sum;
}

// The one-time values: the window, the FFT plan and the filter bank with each band's bins.
struct Analysis {
    std::vector<float> window;
    // Never destroyed: it serves every transform until the process ends.
    fftwf_plan plan = nullptr;
    std::vector<int> binPoints;
    std::vector<float> bank; // bands x powerBins
    std::vector<std::pair<int, int>> bandBins; // [first, end) of each band's nonzero weights
};

double melOf(double f) { return 2595.0 * std::log10(1.0 + f / 700.0); }

const Analysis& analysis()
{
    static Analysis a;
    static std::once_flag once;
    // call_once makes concurrent first callers wait for finished tables, and keeps this plan from
    // being made twice at once, since FFTW's planner is not thread-safe.
    std::call_once(once, [] {
        a.window.resize(frameLength);
        // Dividing by frameLength, not frameLength - 1, makes the window periodic: 0 at n = 0, its
        // peak of 1.633 at n = 256, and no second zero at the end.
        for (int n = 0; n < frameLength; ++n)
            a.window[size_t(n)] = float(0.8165 * (1.0 - std::cos(2.0 * std::numbers::pi * n / frameLength)));

        // Planned by estimate, never by timing, so every run takes the same arithmetic.
        float* in = fftwf_alloc_real(frameLength);
        fftwf_complex* out = fftwf_alloc_complex(powerBins);
        // The plan outlives these scratch arrays. It may run on other arrays only if they are
        // aligned alike, which is why FftBuffers also takes its memory from FFTW.
        a.plan = fftwf_plan_dft_r2c_1d(frameLength, in, out, FFTW_ESTIMATE);
        fftwf_free(in);
        fftwf_free(out);

        const double low = melOf(50.0);
        const double high = melOf(8000.0);
        // Points evenly spaced in mel from 50 to 8000 Hz, turned back into Hz and floored to bins.
        // The first is 50 * 513 / 16000 = 1.6, so bin 1; the last is 256.5, so bin 256.
        for (int j = 0; j < bands + 2; ++j) {
            const double m = low + j * (high - low) / (bands + 1);
            const double f = 700.0 * (std::pow(10.0, m / 2595.0) - 1.0);
            a.binPoints.push_back(int(std::floor(f * (frameLength + 1) / sampleRate)));
        }
        a.bank.assign(size_t(bands) * powerBins, 0.0f);
        // Band r rises from point r to point r + 1 and falls to point r + 2, so neighbouring bands
        // overlap. Band 0 has the points 1, 3 and 4: bin 1 weighs 0, bin 2 0.5 and bin 3 1.
        for (int r = 0; r < bands; ++r) {
            const int l = a.binPoints[size_t(r)];
            const int c = a.binPoints[size_t(r) + 1];
            const int h = a.binPoints[size_t(r) + 2];
            float* row = a.bank.data() + size_t(r) * powerBins;
            for (int k = l; k < c && k < powerBins; ++k)
                row[k] = float(double(k - l) / std::max(c - l, 1));
            for (int k = c; k < h && k < powerBins; ++k)
                row[k] = float(double(h - k) / std::max(h - c, 1));
            // melFrames() sums over these ranges alone; the clamp keeps them inside the power
            // bins.
            a.bandBins.emplace_back(std::clamp(l, 0, powerBins), std::clamp(h, 0, powerBins));
        }
    });
    return a;
}

// Work arrays for one caller. Threads can transform at the same time because each has its own
// buffers and shares only the plan. Copying is barred, as two owners would free the same memory.
struct FftBuffers {
    float* in = fftwf_alloc_real(frameLength);
    fftwf_complex* out = fftwf_alloc_complex(powerBins);
    ~FftBuffers()
    {
        fftwf_free(in);
        fftwf_free(out);
    }
    FftBuffers() = default;
    FftBuffers(const FftBuffers&) = delete;
    FftBuffers& operator=(const FftBuffers&) = delete;
};

// Windows the frame and transforms it into the 257 power bins. FFTW gives the plain DFT; the
// analysis works on twice that (the packed real FFT's scale), so the power is 4·|X[k]|².
void power(const Analysis& a, FftBuffers& buffers, const float* frame, float* bins)
{
    for (int n = 0; n < frameLength; ++n)
        buffers.in[n] = frame[n] * a.window[size_t(n)];
    fftwf_execute_dft_r2c(a.plan, buffers.in, buffers.out);
    for (int k = 0; k < powerBins; ++k) {
        // With X[k] = 3 + 4i the parts become 6 and 8 and the power 100, which is 4 * 25.
        const float re = 2.0f * buffers.out[k][0];
        const float im = 2.0f * buffers.out[k][1];
        bins[k] = re * re + im * im;
    }
}

} // namespace

std::optional<std::vector<float>> loadMono16k(const QString& path)
{
    return AudioResample::firstChannel(path, sampleRate);
}

std::vector<float> trimSilence(const std::vector<float>& samples)
{
    float peak = 0;
    for (float x : samples)
        peak = std::max(peak, std::fabs(x));
    // A peak above 0 also guarantees that both loops below stop: for finite samples, the peak
    // itself exceeds 3 % of the peak.
    if (samples.empty() || !(peak > 0))
        return samples;
    const float threshold = 0.03f * peak;
    size_t first = 0;
    while (!(std::fabs(samples[first]) > threshold))
        ++first;
    size_t last = samples.size() - 1;
    while (!(std::fabs(samples[last]) > threshold))
        --last;
    return std::vector<float>(samples.begin() + std::ptrdiff_t(first), samples.begin() + std::ptrdiff_t(last) + 1);
}

std::vector<float> melFrames(const std::vector<float>& input)
{
    const Analysis& a = analysis();
    std::vector<float> padded;
    const std::vector<float>* samples = &input;
    // Padding also protects the unsigned subtraction in the frame count, which would wrap for
    // fewer than 512 samples.
    if (input.size() < size_t(frameLength)) {
        padded = input;
        padded.resize(frameLength, 0.0f);
        samples = &padded;
    }
    // One second, 16000 samples, gives 1 + 15488 / 160 = 97 frames; the division rounds down.
    const size_t frames = 1 + (samples->size() - frameLength) / hop;
    std::vector<float> mel(frames * bands, 0.0f);
    FftBuffers buffers;
    std::vector<float> bins(powerBins);
    for (size_t f = 0; f < frames; ++f) {
        power(a, buffers, samples->data() + f * hop, bins.data());
        float* out = mel.data() + f * bands;
        // Summed in double: 40 equal values then give back exactly their own mean.
        double sum = 0;
        for (int b = 0; b < bands; ++b) {
            const float* row = a.bank.data() + size_t(b) * powerBins;
            float e = 0;
            for (int k = a.bandBins[size_t(b)].first; k < a.bandBins[size_t(b)].second; ++k)
                e += row[k] * bins[size_t(k)];
            // The small addend keeps the logarithm finite for silence. All bands of a silent frame
            // are then equal, and removing the mean leaves exact zeros, a frame without energy.
            out[b] = std::log(e + 1e-6f);
            sum += out[b];
        }
        const float mean = float(sum / bands);
        // Removing the mean takes out loudness: doubling the samples adds about 1.39 to every
        // band, wherever the addend is negligible, and that cancels here.
        for (int b = 0; b < bands; ++b)
            out[b] -= mean;
    }
    return mel;
}

// These two return references to the process-wide tables, which stay valid and unchanged until
// exit.
const std::vector<int>& melBinPoints() { return analysis().binPoints; }

const std::vector<float>& melFilterBank() { return analysis().bank; }

// Reads frameLength samples from the pointer, so the caller must supply at least that many.
std::vector<float> powerSpectrum(const float* frame)
{
    FftBuffers buffers;
    std::vector<float> bins(powerBins);
    power(analysis(), buffers, frame, bins.data());
    return bins;
}

std::optional<GuideFingerprint> fingerprintOf(std::vector<float> mel)
{
    // The upper limit keeps the frame count, and the count plus one, within int.
    if (mel.size() < minGuideValues || mel.size() / bands > size_t(std::numeric_limits<int>::max() - 1))
        return std::nullopt;
    GuideFingerprint g;
    g.frames = int(mel.size() / bands);
    // Drops values left over from an incomplete last frame, so mel holds exactly frames * bands
    // values.
    mel.resize(size_t(g.frames) * bands);
    g.mel = std::move(mel);
    g.prefix.assign(size_t(g.frames) + 1, 0.0);
    for (int f = 0; f < g.frames; ++f) {
        const float* frame = g.mel.data() + size_t(f) * bands;
        // The energy of frames p up to p + t is then one subtraction, prefix[p + t] - prefix[p],
        // however long the template is.
        g.prefix[size_t(f) + 1] = g.prefix[size_t(f)] + double(dot(frame, frame, bands));
    }
    g.engFloorPerFrame = g.prefix[size_t(g.frames)] / g.frames * 0.05;
    return g;
}

std::optional<GuideFingerprint> fingerprint(const QString& path)
{
    const std::optional<std::vector<float>> samples = loadMono16k(path);
    if (!samples)
        return std::nullopt;
    return fingerprintOf(melFrames(*samples));
}

std::vector<std::pair<int, int>> searchRanges(const QString& name, int templateFrames, int guideFrames, const Windows* windows)
{
    // Positions are start frames at which the template still fits whole: 60 frames in a guide of
    // 1000 give 941, numbered 0 to 940.
    const int positions = guideFrames - templateFrames + 1;
    if (positions <= 0)
        return {};
    const auto entry = windows ? windows->constFind(name) : Windows::const_iterator();
    // An empty window list searches everything, whereas a list whose windows all prove unusable
    // searches nothing.
    if (!windows || windows->isEmpty() || entry == windows->cend() || entry->empty())
        return { { 0, positions } };
    // Clamped while still a double: casting an out-of-range value to int is undefined.
    auto position = [&](double seconds, double add) {
        // Windows bound where a cue starts, not where it ends. The end frame is included by adding
        // 1: 1.5 to 2.0 s becomes [150, 201).
        return int(std::clamp(std::trunc(seconds * sampleRate / hop) + add, 0.0, double(positions)));
    };
    std::vector<std::pair<int, int>> ranges;
    for (const auto& [start, end] : *entry) {
        if (std::isnan(start) || std::isnan(end))
            continue;
        const int lo = position(start, 0);
        // A window whose end lies before its start collapses to an empty range and is left out.
        const int hi = std::max(lo, position(end, 1));
        if (hi > lo)
            ranges.emplace_back(lo, hi);
    }
    return ranges;
}

std::vector<Detection> match(const GuideFingerprint& guide, const std::vector<CueTemplate>& templates,
    const Windows* windows, float threshold, double minSpacing, const Progress& progress)
{
    std::vector<Detection> detections;
    const int n = guide.frames;
    // Spacing in frames, from 1 to the guide's length, so the cast to int is in range: 0.5 s gives
    // 50. A value that is not a number counts as 1.
    const double spacingFrames = std::isnan(minSpacing) ? 1.0 : std::trunc(std::clamp(minSpacing * sampleRate / hop, 1.0, double(std::max(n, 1))));
    const int minDistance = std::max(1, int(spacingFrames));
    const int count = int(templates.size());
    for (int index = 0; index < count; ++index) {
        const CueTemplate& t = templates[size_t(index)];
        const size_t frames = t.mel.size() / bands;
        // The template must be strictly shorter than the guide; one of equal length is skipped.
        if (t.mel.size() >= minTemplateValues && frames < size_t(n)) {
            const int tf = int(frames);
            const size_t values = frames * bands;
            const float energy = dot(t.mel.data(), t.mel.data(), values);
            if (double(energy) / tf > guide.engFloorPerFrame) {
                const int positions = n - tf + 1;
                std::vector<float> scores(size_t(positions), 0.0f);
                const double templateNorm = std::sqrt(std::max(1e-9, double(energy)));
                // Lower limit for the guide's energy under the template. Without it, a nearly
                // silent stretch would be divided by almost nothing and could score high by
                // chance.
                const double floor = tf * guide.engFloorPerFrame;
                for (const auto& [lo, hi] : searchRanges(t.name, tf, n, windows)) {
                    // searchRanges() caps hi at positions, so p + tf never passes the guide's last
                    // frame. Overlapping windows only compute the same score again.
                    for (int p = lo; p < hi; ++p) {
                        const float d = dot(guide.mel.data() + size_t(p) * bands, t.mel.data(), values);
                        const double eg = guide.prefix[size_t(p + tf)] - guide.prefix[size_t(p)];
                        const float score = float(double(d) / (std::sqrt(std::max(eg, floor)) * templateNorm));
                        // Rounding can lift a perfect match slightly above 1, hence the cap.
                        // Negative scores are kept.
                        scores[size_t(p)] = std::min(1.0f, score);
                    }
                }
                // Only the positions that can be accepted are sorted; with a threshold at or below
                // 0 the unsearched zeros are among them.
                std::vector<int> order;
                for (int p = 0; p < positions; ++p)
                    if (scores[size_t(p)] >= threshold)
                        order.push_back(p);
                // Best score first, and for equal scores the earlier position, because the sort is
                // stable and the positions were gathered in ascending order.
                std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return scores[size_t(a)] > scores[size_t(b)]; });
                // With 60 template frames and a spacing of 50 the distance is 60: after a hit at
                // frame 100, frame 159 is refused and 160 allowed.
                const int distance = std::max(minDistance, tf);
                std::vector<int> accepted;
                // Going from best to worst, a strong hit suppresses its weaker neighbours. Only
                // hits of this template compete; different cues may be found at the same time.
                for (int p : order) {
                    bool apart = true;
                    for (int q : accepted)
                        if (std::abs(p - q) < distance) {
                            apart = false;
                            break;
                        }
                    if (!apart)
                        continue;
                    accepted.push_back(p);
                    // Frames turn into seconds by 160 / 16000, so position 150 is 1.5 s.
                    detections.push_back({ t.name, double(p) * hop / sampleRate, scores[size_t(p)], double(tf) * hop / sampleRate });
                }
            }
        }
        if (progress)
            progress(index + 1, count);
    }
    // Hits were gathered by template and score; detections at the same time keep the order of
    // their templates.
    std::stable_sort(detections.begin(), detections.end(), [](const Detection& a, const Detection& b) { return a.seconds < b.seconds; });
    return detections;
}

std::optional<std::vector<float>> templateMel(const QString& path)
{
    const std::optional<std::vector<float>> samples = loadMono16k(path);
    if (!samples)
        return std::nullopt;
    // Trimming keeps silence around the spoken cue from becoming part of the pattern. Three frames
    // need 512 + 2 * 160 = 832 samples, so a cue trimmed to less than 52 ms gives nothing.
    std::vector<float> mel = melFrames(trimSilence(*samples));
    if (mel.size() < minTemplateValues)
        return std::nullopt;
    return mel;
}

std::vector<Detection> matchSamples(const QString& guide, const std::vector<std::pair<QString, QString>>& samples,
    float threshold, double minSpacing, const Progress& progress)
{
    std::vector<CueTemplate> templates;
    // Unusable files are dropped here, so the count passed to progress covers only the templates
    // that were made.
    for (const auto& [name, file] : samples)
        if (std::optional<std::vector<float>> mel = templateMel(file))
            templates.push_back({ name, std::move(*mel) });
    return matchTemplates(guide, templates, threshold, minSpacing, progress);
}

std::vector<Detection> matchTemplates(const QString& guide, const std::vector<CueTemplate>& templates, float threshold,
    double minSpacing, const Progress& progress)
{
    // When the guide is unusable this returns before matching, and progress is never called.
    const std::optional<GuideFingerprint> print = fingerprint(guide);
    if (!print)
        return {};
    return match(*print, templates, nullptr, threshold, minSpacing, progress);
}

} // namespace GuideCueMatcher
