/*
 * Converts between beats and seconds where each tempo holds until the next point, without ramps.
 * The factories of TempoMap all end in its constructor, which filters and sorts once so that the
 * queries can take the first point and walk forward without checks. The points are public, so code
 * that changes them must keep them ascending and not empty. The free functions at the end work on
 * plain lists and have their own edge cases.
 */
#include "document/TempoMap.h"

#include "document/LaneToolkit.h"
#include "document/MasterTrackReaders.h"
#include "document/TimedOrder.h"

#include <algorithm>
#include <cmath>

namespace {

// max(bpm, 1) where a NaN tempo counts as 1.
double atLeastOne(double bpm)
{
    return bpm >= 1 ? bpm : 1;
}

} // namespace

TempoMap::TempoMap(std::vector<Point> input, double fallback)
{
    // The tempo is stored as given and raised to 1 only when queried: a point of 0.5 bpm stays 0.5
    // here but plays as 1.
    for (const Point& p : input)
        if (std::isfinite(p.bpm) && p.bpm > 0)
            points.push_back(p);
    // The order of points at one beat survives the sort. The earlier one then spans no time and
    // the later one sets the tempo from there on.
    TemplateSongBuilder::sortByBeat(points);
    if (points.empty())
        points.push_back({ 0, atLeastOne(fallback) });
}

TempoMap TempoMap::constant(double bpm)
{
    // The tempo is also the fallback, so a zero, negative or NaN value is dropped as a point and
    // comes back as 1 bpm.
    return TempoMap({ Point { 0, bpm } }, bpm);
}

TempoMap TempoMap::fromRoot(const XMLElement& root, double fallback)
{
    return fromEvents(TemplateSongBuilder::readTempoEvents(root), fallback);
}

TempoMap TempoMap::fromEvents(const std::vector<TemplateSongBuilder::TempoEvent>& events, double fallback)
{
    std::vector<Point> pts;
    pts.reserve(events.size());
    for (const auto& e : events)
        pts.push_back({ e.time, e.bpm });
    return TempoMap(std::move(pts), fallback);
}

TempoMap TempoMap::read(const QString& path, double fallback)
{
    std::unique_ptr<ALSDocument> doc = TemplateSongBuilder::loadSetQuietly(path);
    if (!doc)
        return TempoMap({}, fallback);
    return fromRoot(doc->root(), fallback);
}

double TempoMap::secondsAtBeat(double beat) const
{
    const Point& first = points.front();
    // Negative beats run back from 0 at the first tempo and give negative seconds.
    if (beat <= 0)
        return beat * 60 / atLeastOne(first.bpm);
    // Counting starts at the first point's beat: with a single point at beat 4 and 120 bpm, beat 6
    // gives 1 second and beat 2 gives 0.
    double seconds = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        double spanStart = points[i].beat;
        if (spanStart >= beat)
            break;
        bool last = i + 1 == points.size();
        double spanEnd = last ? beat : points[i + 1].beat;
        seconds += (std::min(beat, spanEnd) - spanStart) * 60 / atLeastOne(points[i].bpm);
        if (spanEnd >= beat)
            break;
    }
    return seconds;
}

double TempoMap::secondsBetween(double from, double to) const
{
    return secondsAtBeat(to) - secondsAtBeat(from);
}

double TempoMap::bpmAt(double beat) const
{
    double bpm = points.front().bpm;
    // The small tolerance lets a beat that rounding left just short of a change take the new
    // tempo. The loop does not stop at a match, so the last point in reach wins.
    for (const Point& p : points)
        if (p.beat <= beat + 0.000001)
            bpm = p.bpm;
    return atLeastOne(bpm);
}

double TempoMap::beatAtSeconds(double seconds) const
{
    const Point& first = points.front();
    if (seconds <= 0)
        return seconds * atLeastOne(first.bpm) / 60;
    double t = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        double bpm = atLeastOne(points[i].bpm);
        bool last = i + 1 == points.size();
        if (!last) {
            double end = t + (points[i + 1].beat - points[i].beat) * 60 / bpm;
            // A time exactly at the end of a span is still answered from that span, which gives
            // the next point's beat.
            if (end < seconds) {
                t = end;
                continue;
            }
        }
        // With 120 bpm from beat 0 and 60 from beat 8, the first span lasts 4 seconds, so 6
        // seconds gives 8 + 2 * 60 / 60 = beat 10.
        return points[i].beat + (seconds - t) * bpm / 60;
    }
    return 0;
}

namespace TemplateSongBuilder {

double secondsAtBeat(const std::vector<std::pair<double, double>>& input, double beat)
{
    // Callers convert many beats over the same sorted list: only an unsorted list is copied
    // and sorted (a stable sort of a sorted list changes nothing).
    std::vector<std::pair<double, double>> sortedCopy;
    const bool sorted = std::is_sorted(input.begin(), input.end(), [](const auto& a, const auto& b) { return beatLess(a.first, b.first); });
    if (!sorted) {
        sortedCopy = input;
        sortTempoPointsByBeat(sortedCopy);
    }
    const std::vector<std::pair<double, double>>& points = sorted ? input : sortedCopy;
    double clamped = beat > 0 ? beat : 0; // a NaN beat gives 0 too
    if (points.empty())
        return clamped * 60 / 120;
    const auto& first = points.front();
    if (first.first >= beat)
        return clamped * 60 / atLeastOne(first.second);
    double seconds = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        double bpm = atLeastOne(points[i].second);
        // Spans that end before the beat count in full; the first one that does not is counted up
        // to the beat and ends the loop.
        if (i + 1 < points.size() && points[i + 1].first < beat) {
            seconds += (points[i + 1].first - points[i].first) * 60 / bpm;
            continue;
        }
        seconds += (beat - points[i].first) * 60 / bpm;
        break;
    }
    return seconds;
}

double beatAtSeconds(const std::vector<std::pair<double, double>>& points, double seconds)
{
    if (points.empty())
        return 0;
    double remaining = seconds;
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        double bpm = points[i].second;
        // The tempo is not raised to 1 here: at 0.5 bpm a beat takes 120 seconds, where TempoMap
        // would count 60.
        double spanSeconds = (points[i + 1].first - points[i].first) / bpm * 60;
        if (spanSeconds >= remaining)
            return points[i].first + remaining * bpm / 60;
        remaining -= spanSeconds;
    }
    // What is left after all the spans runs on at the last tempo, without an end.
    return points.back().first + remaining * points.back().second / 60;
}

} // namespace TemplateSongBuilder
