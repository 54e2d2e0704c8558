/*
 * Turns a recorded click into a tempo map in two stages. detectOnsets reduces the audio to one
 * peak level per hop and takes the sharp rises as click times. tempoPoints and averageBPM then
 * work on those times alone and never touch the file: the first splits them into runs of even
 * spacing, the second measures from the first click to the last. analyze runs the stages in that
 * order, and dominantBPM can weigh the resulting points. No state is kept between calls.
 */
#include "render/ClickTempoMapper.h"

#include "audio/AudioFile.h"
#include "audio/PeakEnvelope.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace ClickTempoMapper {

namespace {

constexpr double kMinimumBPM = 20;
constexpr double kMaximumBPM = 400;
constexpr double kFallbackBPM = 120;
constexpr double kSnapBPM = 0.005;

// The tempo that spaces clicks i to k evenly. Four gaps over 2 seconds give 4 * 60 / 2 = 120 for
// quarters and 60 for eighths. Clicks at practically the same time give the fallback, as the
// division would blow up.
double clampedTempo(const std::vector<double>& t, size_t i, size_t k, double a)
{
    const double span = t[k] - t[i];
    if (span <= 1e-6)
        return kFallbackBPM;
    return std::clamp(double(k - i) * 60.0 * a / span, kMinimumBPM, kMaximumBPM);
}

} // namespace

const std::vector<Subdivision>& allSubdivisions()
{
    static const std::vector<Subdivision> all { Subdivision::quarter, Subdivision::eighth };
    return all;
}

QString rawValue(Subdivision subdivision)
{
    return subdivision == Subdivision::quarter ? QStringLiteral("quarter") : QStringLiteral("eighth");
}

// The match is exact, so "Quarter" or an empty string gives nothing.
std::optional<Subdivision> subdivisionFromRawValue(const QString& raw)
{
    for (Subdivision s : allSubdivisions())
        if (rawValue(s) == raw)
            return s;
    return std::nullopt;
}

double beats(Subdivision subdivision)
{
    return subdivision == Subdivision::quarter ? 1.0 : 0.5;
}

Analysis analyze(const QString& path, Subdivision subdivision)
{
    Analysis analysis;
    analysis.onsets = detectOnsets(path, hopSeconds, minimumGapSeconds, fluxThreshold, levelThreshold);
    analysis.tempoPoints = tempoPoints(analysis.onsets, subdivision, toleranceSeconds);
    analysis.averageBPM = averageBPM(analysis.onsets, subdivision);
    return analysis;
}

std::vector<double> detectOnsets(const QString& path, double hopSeconds, double minimumGapSeconds, float fluxThreshold,
    float levelThreshold)
{
    const std::unique_ptr<AudioFile> file = AudioFile::open(path);
    if (!file)
        return {};
    const double rate = file->format().sampleRate;
    if (!(rate > 0) || file->format().frames <= 0)
        return {};
    // A hop is a whole number of frames, and its duration is worked out again from that number. At
    // 44100 Hz, 0.005 s is 220.5 frames, cut to 220; using 0.005 for the times would make them
    // drift further with each hop.
    const int64_t hop = std::max<int64_t>(1, int64_t(hopSeconds * rate));
    const double hopTime = double(hop) / rate;

    const std::vector<float> envelope = AudioEnvelope::firstChannelPeaks(*file, hop, readBlockFrames);
    const size_t hops = envelope.size();
    if (hops < 3)
        return {};
    const float loudest = *std::max_element(envelope.begin(), envelope.end());
    if (!(loudest > 0))
        return {};
    std::vector<float> flux(hops);
    // The first hop has no predecessor, so its level counts as a rise from silence and a click at
    // the very start is found.
    flux[0] = envelope[0];
    for (size_t i = 1; i < hops; ++i)
        flux[i] = std::max(0.0f, envelope[i] - envelope[i - 1]);
    const float largestRise = *std::max_element(flux.begin(), flux.end());
    if (!(largestRise > 0))
        return {};

    // Both thresholds are relative to this recording, so a quiet click track is judged like a loud
    // one.
    const float riseNeeded = fluxThreshold * largestRise;
    const float levelNeeded = levelThreshold * loudest;
    const size_t gap = size_t(std::max<long long>(1, std::llround(minimumGapSeconds / hopTime)));
    std::vector<double> onsets;
    size_t j = 0;
    while (j < hops) {
        if (flux[j] >= riseNeeded && envelope[j] >= levelNeeded) {
            const size_t end = std::min(j + gap, hops);
            // The first hop over the thresholds may only be the foot of the attack, so the
            // strongest rise within the gap is taken as the click.
            const size_t peak = size_t(std::max_element(flux.begin() + ptrdiff_t(j), flux.begin() + ptrdiff_t(end)) - flux.begin());
            onsets.push_back(double(peak) * hopTime);
            // Skipping a full gap from the peak keeps any two onsets at least that far apart and
            // stops one click's tail from counting as another.
            j = peak + gap;
        } else {
            ++j;
        }
    }
    return onsets;
}

std::vector<TempoPoint> tempoPoints(const std::vector<double>& t, Subdivision subdivision, double tolerance)
{
    const size_t n = t.size();
    if (n < 2)
        return {};
    const double a = beats(subdivision);
    std::vector<TempoPoint> points;
    size_t i = 0;
    // Where the tempo map puts click i, which can differ slightly from its recorded time t[i]
    // after a segment was snapped to a whole tempo.
    double anchor = t[0];
    while (true) {
        // Grow the segment while every click inside fits the even grid from its first click.
        // Each step re-checks the clicks inside: quadratic in one segment's clicks.
        size_t c = i + 1;
        // Two clicks always fit, so the test begins with the third. The grid is drawn through
        // clicks i and k, which is why only those in between are compared.
        for (size_t k = i + 2; k < n; ++k) {
            const double g = clampedTempo(t, i, k, a);
            bool fits = true;
            for (size_t m = i + 1; m < k && fits; ++m)
                fits = std::fabs(t[m] - (t[i] + double(m - i) * a * 60.0 / g)) <= tolerance;
            if (!fits)
                break;
            c = k;
        }
        const double g = clampedTempo(t, i, c, a);
        const double h = std::round(g);
        bool snapped = false;
        // 119.996 may become 120, while 119.99 is too far off and stays.
        if (h != g && std::fabs(h - g) <= kSnapBPM) {
            snapped = true;
            // Measured from the anchor, not from t[i], so that the small errors of successive
            // snapped segments add up here and are refused once they pass the tolerance.
            for (size_t m = i; m <= c && snapped; ++m)
                snapped = std::fabs(t[m] - (anchor + double(m - i) * a * 60.0 / h)) <= tolerance;
        }
        const double tempo = snapped ? h : g;
        points.push_back(TempoPoint { double(i) * a, tempo });
        // An unsnapped segment brings the anchor back to the recorded click.
        anchor = snapped ? anchor + double(c - i) * a * 60.0 / h : t[c];
        if (c >= n - 1)
            break;
        // Neighbouring segments share their boundary click. As c is at least i + 1, the loop
        // always moves on.
        i = c;
    }
    return points;
}

double averageBPM(const std::vector<double>& onsets, Subdivision subdivision)
{
    if (onsets.size() < 2 || !(onsets.front() < onsets.back()))
        return kFallbackBPM;
    const double bpm = double(onsets.size() - 1) * beats(subdivision) * 60.0 / (onsets.back() - onsets.front());
    return roundBPM(std::clamp(bpm, kMinimumBPM, kMaximumBPM));
}

std::optional<double> dominantBPM(const std::vector<TempoPoint>& points, double endBeat)
{
    if (points.empty())
        return std::nullopt;
    // Ascending tempi, so the first of equal totals is the smaller tempo.
    std::map<double, double> beatsPerTempo;
    for (size_t p = 0; p < points.size(); ++p) {
        // The last point lasts to endBeat, or for no beats if endBeat lies before it. Points at
        // beat 0 (120) and beat 8 (100) with endBeat 12 give 120 eight beats and 100 four, so 120
        // wins.
        const double length = p + 1 < points.size() ? points[p + 1].beat - points[p].beat
                                                    : std::max(endBeat, points[p].beat) - points[p].beat;
        // Rounding first lets 119.997 and 120 share one total.
        beatsPerTempo[roundBPM(points[p].bpm)] += length;
    }
    auto best = beatsPerTempo.begin();
    for (auto it = beatsPerTempo.begin(); it != beatsPerTempo.end(); ++it)
        if (it->second > best->second)
            best = it;
    return best->first;
}

// 119.996 gives 120; 127.994 is 0.006 from 128 and gives 127.99.
double roundBPM(double bpm)
{
    const double whole = std::round(bpm);
    if (std::fabs(bpm - whole) <= kSnapBPM)
        return whole;
    return std::round(bpm * 100.0) / 100.0;
}

} // namespace ClickTempoMapper
