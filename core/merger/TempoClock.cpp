/*
 * Turns a list of tempo points into steps that carry the running seconds up to each one, then
 * answers conversions from that table. Beat to seconds is a binary search plus one multiplication;
 * seconds to beat has no formula of its own and searches over the forward conversion, so the two
 * agree. The free functions build a clock for a single call.
 */
#include "merger/TempoClock.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ALSMerger {

namespace {

constexpr double kDefaultSecondsPerBeat = 0.5;
constexpr double kSearchLimit = 1e9;
constexpr int kHalvings = 64;

double stepSeconds(double from, double to, double bpm)
{
    return to > from && bpm > 0 ? (to - from) * 60 / bpm : 0;
}

} // namespace

TempoClock::TempoClock(const std::vector<std::pair<double, double>>& points) : m_hasPoints(!points.empty())
{
    for (const auto& [beat, bpm] : points) {
        if (beat >= 0)
            m_steps.push_back({ beat, bpm, 0 });
        if (std::isfinite(beat))
            m_pointBeats.push_back(beat);
    }
    // Stable, so of several points on one beat the last given sets the tempo after it; the earlier
    // ones span no beats and add no seconds.
    std::stable_sort(m_steps.begin(), m_steps.end(), [](const Step& a, const Step& b) { return a.beat < b.beat; });
    std::sort(m_pointBeats.begin(), m_pointBeats.end());
    if (!m_steps.empty() && m_steps.front().beat > 0)
        m_steps.insert(m_steps.begin(), Step { 0, m_steps.front().bpm, 0 });
    // Summed in the same order as a walk from beat 0 would, so each result is the same number.
    for (size_t i = 1; i < m_steps.size(); ++i)
        m_steps[i].seconds = m_steps[i - 1].seconds + stepSeconds(m_steps[i - 1].beat, m_steps[i].beat, m_steps[i - 1].bpm);
}

double TempoClock::secondsAtBeat(double beat) const
{
    if (std::isnan(beat))
        return 0;
    // Also reached when all points lie before beat 0. Negative beats then give negative seconds,
    // while with steps they give 0.
    if (m_steps.empty())
        return beat * kDefaultSecondsPerBeat;
    if (beat <= 0)
        return 0;
    // The last step that starts before the beat; the first one starts at 0.
    auto after = std::lower_bound(m_steps.begin(), m_steps.end(), beat, [](const Step& s, double b) { return s.beat < b; });
    // Cannot underflow: the first step is at 0 and the beat is above 0. With 120 bpm at 0 and 60
    // at 4, beat 6 takes step 1: 2 s + 2 s = 4 s.
    const size_t i = size_t(after - m_steps.begin()) - 1;
    const double end = i + 1 < m_steps.size() ? m_steps[i + 1].beat : std::numeric_limits<double>::max();
    const Step& step = m_steps[i];
    return step.seconds + stepSeconds(step.beat, std::min(beat, end), step.bpm);
}

double TempoClock::beatAtSeconds(double seconds) const
{
    if (!(seconds > 0))
        return 0;
    double hi = 1;
    // Doubling ends at 2^30, the first power of two past the limit, so seconds that are never
    // reached (a last tempo of 0) still end the loop.
    while (secondsAtBeat(hi) < seconds && hi < kSearchLimit)
        hi *= 2;
    double lo = 0;
    for (int i = 0; i < kHalvings; ++i) {
        const double mid = (lo + hi) / 2;
        if (secondsAtBeat(mid) < seconds)
            lo = mid;
        else
            hi = mid;
    }
    return (lo + hi) / 2;
}

std::span<const double> TempoClock::pointBeatsBetween(double from, double to) const
{
    auto first = std::upper_bound(m_pointBeats.begin(), m_pointBeats.end(), from);
    // Searching from the first result keeps the span empty, not reversed, when `to` is not above
    // `from`. The span points into the clock and must not outlive it.
    auto last = std::lower_bound(first, m_pointBeats.end(), to);
    return { first, last };
}

double secondsAtBeat(const std::vector<std::pair<double, double>>& points, double beat)
{
    return TempoClock(points).secondsAtBeat(beat);
}

double beatAtSeconds(const std::vector<std::pair<double, double>>& points, double seconds)
{
    return TempoClock(points).beatAtSeconds(seconds);
}

} // namespace ALSMerger
