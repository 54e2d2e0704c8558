/*
 * Builds a tempo curve from raw events and converts between beats and seconds along it.
 * tempoCurveOf filters, sorts and thins the events; the other functions rely on its result,
 * ascending beats with positive finite tempos, and do not check it again. They walk neighbouring
 * points as segments: different beats make a ramp or a hold, equal beats a step that takes no
 * time. rampSeconds and rampBeats are the two directions of one integral, so the seconds and beat
 * conversions undo each other up to rounding.
 */
#include "document/TempoCurve.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace TemplateSongBuilder {

namespace {

using Point = std::pair<double, double>;

// Seconds across `beats` of a ramp from bpm `from` to bpm `to`: the integral of 60 / tempo.
double rampSeconds(double from, double to, double beats)
{
    if (beats == 0)
        return 0;
    // For nearly equal tempos the formula below would divide by a difference close to zero, so the
    // ramp counts as a hold.
    if (std::abs(to - from) <= 1e-12 * std::max(from, to))
        return 60 * beats / from;
    // From 60 to 120 bpm over 4 beats this gives 4 * ln 2, about 2.77 seconds, between the 4
    // seconds at 60 and the 2 seconds at 120.
    return 60 * beats / (to - from) * std::log(to / from);
}

// Beats of a ramp from `from` that changes by `slope` bpm a beat, `seconds` after its start.
double rampBeats(double from, double slope, double seconds)
{
    if (std::abs(slope) <= 1e-12 * from)
        return seconds * from / 60;
    // Solves rampSeconds for the beats: 2.77 seconds from 60 bpm at a slope of 15 gives back 4
    // beats. expm1 keeps its precision where the exponent is tiny, as on a very flat ramp.
    return from * std::expm1(seconds * slope / 60) / slope;
}

double between(const Point& a, const Point& b, double beat)
{
    // Two points at one beat span nothing to interpolate, so the value after the step is taken and
    // a division by zero avoided.
    if (!(b.first > a.first))
        return b.second;
    const double t = std::clamp((beat - a.first) / (b.first - a.first), 0.0, 1.0);
    return a.second + (b.second - a.second) * t;
}

// The index of the last point at or before the beat; none before the first.
std::ptrdiff_t lastAtOrBefore(const TempoCurve& curve, double beat)
{
    // upper_bound passes every point at the beat itself, so on a step the index is that of the
    // later point.
    const auto it = std::upper_bound(curve.begin(), curve.end(), beat, [](double b, const Point& p) { return b < p.first; });
    return std::ptrdiff_t(it - curve.begin()) - 1;
}

} // namespace

TempoCurve tempoCurveOf(const std::vector<std::pair<double, double>>& events)
{
    std::vector<Point> points;
    points.reserve(events.size() + 1);
    for (const auto& [time, bpm] : events)
        if (std::isfinite(bpm) && bpm > 0)
            points.push_back({ time > 0 && std::isfinite(time) ? time : 0.0, bpm });
    // The sort has to be stable: the given order of events at one beat decides which tempo comes
    // before the step and which after.
    std::stable_sort(points.begin(), points.end(), [](const Point& a, const Point& b) { return a.first < b.first; });

    TempoCurve curve;
    curve.reserve(points.size() + 1);
    if (!points.empty() && points.front().first > 0)
        curve.push_back({ 0, points.front().second });
    for (const Point& p : points) {
        // With 100, 90 and 120 at one beat, 90 is pushed after 100 and then overwritten by 120. A
        // hold is thinned the same way but keeps its last point, because a following ramp starts
        // there and not at the hold's beginning.
        const size_t n = curve.size();
        // Of points at one beat the first and the last count: the value before and after the step.
        if (n >= 2 && curve[n - 1].first == p.first && curve[n - 2].first == p.first) {
            curve.back() = p;
        } else if (n >= 2 && curve[n - 1].second == p.second && curve[n - 2].second == p.second) {
            // The middle of a hold.
            curve.back() = p;
        } else if (n >= 1 && curve[n - 1] == p) {
            continue;
        } else {
            curve.push_back(p);
        }
        // A step back to the value before it is no step.
        const size_t m = curve.size();
        if (m >= 2 && curve[m - 1].first == curve[m - 2].first && curve[m - 1].second == curve[m - 2].second)
            curve.pop_back();
    }
    // A last point that repeats the tempo before it changes nothing: the last tempo holds anyway.
    while (curve.size() >= 2 && curve.back().second == curve[curve.size() - 2].second)
        curve.pop_back();
    return curve;
}

double tempoCurveBpmAt(const TempoCurve& curve, double beat)
{
    if (curve.empty())
        return 120;
    const std::ptrdiff_t i = lastAtOrBefore(curve, beat);
    if (i < 0)
        return curve.front().second;
    if (size_t(i) + 1 == curve.size())
        return curve.back().second;
    return between(curve[size_t(i)], curve[size_t(i) + 1], beat);
}

double tempoCurveSeconds(const TempoCurve& curve, double beat)
{
    if (curve.empty())
        return beat * 60 / 120;
    // The first tempo holds before the first point.
    if (beat <= curve.front().first)
        return beat * 60 / curve.front().second;
    // Time up to the first point runs at the first tempo. tempoCurveBeatAt starts from the same
    // amount, which keeps the two functions inverse.
    double seconds = curve.front().first * 60 / curve.front().second;
    for (size_t i = 0; i + 1 < curve.size(); ++i) {
        const Point& a = curve[i];
        const Point& b = curve[i + 1];
        if (!(b.first > a.first))
            continue;
        // When the beat lies inside this segment, only the part up to it is integrated, ending at
        // the tempo the ramp has reached there.
        const double end = std::min(beat, b.first);
        seconds += rampSeconds(a.second, between(a, b, end), end - a.first);
        if (beat <= b.first)
            return seconds;
    }
    return seconds + (beat - curve.back().first) * 60 / curve.back().second;
}

double tempoCurveBeatAt(const TempoCurve& curve, double seconds)
{
    if (curve.empty())
        return seconds * 120 / 60;
    double elapsed = curve.front().first * 60 / curve.front().second;
    if (seconds <= elapsed)
        return seconds * curve.front().second / 60;
    for (size_t i = 0; i + 1 < curve.size(); ++i) {
        const Point& a = curve[i];
        const Point& b = curve[i + 1];
        if (!(b.first > a.first))
            continue;
        const double span = rampSeconds(a.second, b.second, b.first - a.first);
        // The target lies in this segment, so the time left after the earlier ones is turned back
        // into beats from its start.
        if (seconds <= elapsed + span)
            return a.first + rampBeats(a.second, (b.second - a.second) / (b.first - a.first), seconds - elapsed);
        elapsed += span;
    }
    return curve.back().first + (seconds - elapsed) * curve.back().second / 60;
}

std::vector<std::pair<double, double>> tempoCurveSteps(const TempoCurve& curve, double piece)
{
    std::vector<Point> steps;
    // A point at the beat of the last one replaces it, and a tempo equal to the one already held
    // adds nothing. Together they keep one point per change.
    const auto add = [&steps](double beat, double bpm) {
        if (!steps.empty() && steps.back().first == beat)
            steps.pop_back();
        if (steps.empty() || steps.back().second != bpm)
            steps.push_back({ beat, bpm });
    };
    const double length = piece > 0 ? piece : 0.25;
    for (size_t i = 0; i + 1 < curve.size(); ++i) {
        const Point& a = curve[i];
        const Point& b = curve[i + 1];
        if (!(b.first > a.first))
            continue;
        if (a.second == b.second) {
            add(a.first, a.second);
            continue;
        }
        const double span = b.first - a.first;
        // A ramp of 1 beat at the default length gives 4 pieces. Past the cap of 4096 the pieces
        // grow longer than asked instead of more numerous.
        const int64_t pieces = int64_t(std::clamp(std::ceil(span / length), 1.0, 4096.0));
        for (int64_t k = 0; k < pieces; ++k) {
            const double from = a.first + span * double(k) / double(pieces);
            // The last piece takes the ramp's end as it stands, so rounding cannot leave a gap or
            // an overlap at the next point.
            const double to = k + 1 == pieces ? b.first : a.first + span * double(k + 1) / double(pieces);
            const double seconds = rampSeconds(between(a, b, from), between(a, b, to), to - from);
            // The held tempo comes from the piece's duration, not from the mean of its ends: 60 to
            // 120 bpm over 4 beats as one piece gives about 86.6 bpm, where the mean of 90 would
            // finish too early.
            add(from, (to - from) * 60 / seconds);
        }
    }
    if (!curve.empty())
        add(curve.back().first, curve.back().second);
    return steps;
}

TempoCurve tempoCurveUntil(const TempoCurve& curve, double beat)
{
    TempoCurve out;
    for (const Point& p : curve)
        if (p.first < beat)
            out.push_back(p);
    // The tempo arriving at the beat: a step there is not taken.
    double arriving = curve.empty() ? 120 : curve.front().second;
    if (!out.empty()) {
        // The copied points are the leading points of the curve, so this index fits both lists.
        // The next curve point is the first at or after the beat, and for a step at the beat that
        // is the tempo before it.
        const size_t i = out.size() - 1;
        arriving = i + 1 < curve.size() ? between(curve[i], curve[i + 1], beat) : curve[i].second;
    }
    out.push_back({ beat, arriving });
    return out;
}

} // namespace TemplateSongBuilder
