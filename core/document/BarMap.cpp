/*
 * Turns meter events into segments, each holding a start beat, a start bar and a signature, and
 * answers bar and beat questions from them. The constructor does the bar counting once; later
 * lookups pick one segment and calculate from its start. It leaves at least one segment, which the
 * front() calls below rely on. Bar numbers saturate at the int64 limits instead of wrapping.
 */
#include "document/BarMap.h"

#include "document/LaneToolkit.h"
#include "document/MasterTrackReaders.h"
#include "document/TimedOrder.h"
#include "foundation/Numbers.h"

#include <cmath>
#include <limits>

namespace {

constexpr double kSegmentMargin = 0.000001;

// A bar length that gives a usable grid: finite and positive. A zero denominator gives an
// infinite length that would otherwise pass "> 0" and turn positions into NaN.
bool hasGrid(double length)
{
    return std::isfinite(length) && length > 0;
}

int64_t saturatingAdd(int64_t a, int64_t b)
{
    int64_t out;
    if (__builtin_add_overflow(a, b, &out))
        return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return out;
}

} // namespace

double BarMap::Segment::beatsPerBar() const
{
    return double(signature.numerator) * 4.0 / double(signature.denominator);
}

BarMap::BarMap(std::vector<std::pair<double, TimeSignature>> events, double tolerance)
    : tolerance(tolerance)
{
    // Done before the empty check, so a list with only non-finite beats also falls back to 4/4.
    std::erase_if(events, [](const auto& e) { return !std::isfinite(e.first); });
    if (events.empty())
        events.push_back({ 0.0, TimeSignature { 4, 4 } });
    else
        TemplateSongBuilder::sortByBeat(events);

    int64_t counter = 1;
    for (size_t i = 0; i < events.size(); ++i) {
        segments.push_back({ events[i].first, counter, events[i].second });
        if (i + 1 == events.size())
            break;
        double length = segments.back().beatsPerBar();
        // Without a usable bar length no bars can be counted, so the next segment starts at the
        // same bar number.
        if (!hasGrid(length))
            continue;
        // Rounding copes with a change inside a bar: 4/4 from beat 0 and a change at beat 10 give
        // 2.5, rounded to 3, so the new segment starts at bar 4. A change less than half a bar on
        // adds no bar.
        int64_t n = tressom::saturatingInt64(std::round((events[i + 1].first - events[i].first) / length));
        if (n > 0)
            counter = saturatingAdd(counter, n);
    }
}

BarMap BarMap::fromMeterLabels(const std::vector<std::pair<double, QString>>& events, double tolerance)
{
    std::vector<std::pair<double, TimeSignature>> parsed;
    // A label that does not parse is skipped, so the meter before it runs on.
    for (const auto& [beat, label] : events)
        if (std::optional<TimeSignature> ts = TimeSignature::parse(label))
            parsed.push_back({ beat, *ts });
    return BarMap(std::move(parsed), tolerance);
}

BarMap BarMap::fromRoot(const XMLElement& root, double tolerance)
{
    std::vector<std::pair<double, QString>> labels;
    for (const auto& e : TemplateSongBuilder::meterEventLabels(TemplateSongBuilder::readMeterEvents(root)))
        labels.push_back({ e.beat, e.label });
    return fromMeterLabels(labels, tolerance);
}

BarMap BarMap::read(const QString& path, double tolerance)
{
    std::unique_ptr<ALSDocument> doc = TemplateSongBuilder::loadSetQuietly(path);
    if (!doc)
        return BarMap({}, tolerance);
    return fromRoot(doc->root(), tolerance);
}

const BarMap::Segment* BarMap::segmentAt(double beat) const
{
    // Searched from the end so that the latest of several segments at one beat wins. The margin
    // lets a beat a rounding error before a change count as after it. A beat before the first
    // segment finds none.
    for (auto it = segments.rbegin(); it != segments.rend(); ++it)
        if (it->startBeat - kSegmentMargin <= beat)
            return &*it;
    return nullptr;
}

double BarMap::beatAtBar(int64_t bar) const
{
    // Bars before the first segment are extrapolated backwards from it: with 4/4 from beat 0, bar
    // 0 lies at beat -4.
    const Segment* chosen = &segments.front();
    for (auto it = segments.rbegin(); it != segments.rend(); ++it)
        if (it->startBar <= bar) {
            chosen = &*it;
            break;
        }
    double length = chosen->beatsPerBar();
    // An infinite or NaN length would make every bar NaN; any finite length (0 or below
    // included) still gives the plain extrapolation.
    if (!std::isfinite(length))
        return chosen->startBeat;
    return chosen->startBeat + (double(bar) - double(chosen->startBar)) * length;
}

BarMap::Position BarMap::position(double beat) const
{
    const Segment* s = segmentAt(beat);
    if (!s)
        s = &segments.front();
    double length = s->beatsPerBar();
    if (!hasGrid(length))
        return { s->startBar, 0, true };
    double d = beat - s->startBeat;
    double q = d / length;
    Position p;
    // The bar is the one the beat lies in, while the offset is measured to the nearest bar line
    // and may be negative. In 4/4 from beat 0, beat 7.99 is in bar 2 with offset -0.01.
    p.bar = saturatingAdd(s->startBar, tressom::saturatingInt64(std::floor(q)));
    double r = std::round(q);
    p.offset = d - length * r;
    p.isOnBar = std::fabs(p.offset) <= tolerance;
    return p;
}

std::optional<TimeSignature> BarMap::signatureAt(double beat) const
{
    if (const Segment* s = segmentAt(beat))
        return s->signature;
    return std::nullopt;
}

int64_t BarMap::barsBetween(double from, double to) const
{
    int64_t a = position(from).bar;
    int64_t b = position(to).bar;
    if (b <= a)
        return 0;
    // Saturated bar numbers can lie at opposite ends of the int64 range, so the difference is
    // taken in 128 bits.
    __int128 diff = __int128(b) - __int128(a);
    return diff > std::numeric_limits<int64_t>::max() ? std::numeric_limits<int64_t>::max() : int64_t(diff);
}

double BarMap::previousBarLength(double beat) const
{
    int64_t n = position(beat).bar;
    // The check keeps n - 1 from overflowing. The earlier bar is held at 1 or above, so a beat in
    // bar 1 gives length 0.
    int64_t previous = n == std::numeric_limits<int64_t>::min() ? n : n - 1;
    return beatAtBar(n) - beatAtBar(std::max<int64_t>(previous, 1));
}

double BarMap::snappedToBar(double beat) const
{
    Position p = position(beat);
    return p.isOnBar ? beat - p.offset : beat;
}
