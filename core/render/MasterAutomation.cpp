#include "render/MasterAutomation.h"

#include "document/ElementIds.h"
#include "document/SectionSplice.h"
#include "foundation/Numbers.h"
#include "render/ClipWindows.h"
#include "render/CopiedElements.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

namespace ArrangementRenderer {

namespace {

// Live keeps the value in force before the song at a far negative time.
constexpr double initialEventLimit = -1'000'000;

struct Entry {
    double time = 0;
    XMLElement el;
    bool fresh = false;
};

std::optional<std::string> valueOf(const XMLElement& el)
{
    return el.attributeValue("Value");
}

// The points at or before the beat (within the tolerance) end here.
size_t pointsUpTo(const std::vector<TimedPoint>& points, double beat)
{
    return size_t(std::upper_bound(points.begin(), points.end(), beat + sameBeat,
                      [](double b, const TimedPoint& p) { return b < p.time; })
        - points.begin());
}

// The first point not before the beat (within the tolerance).
size_t firstPointFrom(const std::vector<TimedPoint>& points, double beat)
{
    return size_t(std::lower_bound(points.begin(), points.end(), beat - sameBeat,
                      [](const TimedPoint& p, double b) { return p.time < b; })
        - points.begin());
}

std::optional<std::string> overrideText(const Segment& segment, bool tempo)
{
    if (tempo && segment.tempoOverride)
        return tressom::formatNumberKeepingPoint(*segment.tempoOverride);
    if (!tempo && segment.meterOverride)
        return std::to_string(segment.meterOverride->liveEncoded());
    return std::nullopt;
}

bool near(double a, double b) { return std::abs(a - b) <= sameBeat; }

// Values compare as numbers where both read as one: an interpolated "108.0" is the "108" of an event.
bool sameValue(const std::optional<std::string>& a, const std::optional<std::string>& b)
{
    if (a && b) {
        const std::optional<double> x = tressom::parseDouble(*a);
        const std::optional<double> y = tressom::parseDouble(*b);
        if (x && y)
            return std::abs(*x - *y) <= 1e-9 * std::max({ 1.0, std::abs(*x), std::abs(*y) });
    }
    return a == b;
}

// The value at `beat` on the line from point `a` to the later point `b`: tempo ramps linearly in
// beats between events at different beats. A point at the beat gives its own text.
std::optional<std::string> valueBetween(const TimedPoint& a, const TimedPoint& b, double beat)
{
    if (near(beat, a.time))
        return valueOf(a.el);
    if (near(beat, b.time))
        return valueOf(b.el);
    const std::optional<double> from = tressom::parseDouble(valueOf(a.el).value_or(""));
    const std::optional<double> to = tressom::parseDouble(valueOf(b.el).value_or(""));
    // An unreadable end, or a flat line, holds the earlier text.
    if (!from || !to || *from == *to || !(b.time > a.time))
        return valueOf(a.el);
    return tressom::formatNumberKeepingPoint(*from + (*to - *from) * (beat - a.time) / (b.time - a.time));
}

// The value in force at the beat, after a step there; none before the first point. Tempo ramps
// towards the next point; the meter only steps.
std::optional<std::string> valueFrom(const std::vector<TimedPoint>& points, double beat, bool ramps)
{
    const size_t end = pointsUpTo(points, beat);
    if (end == 0)
        return std::nullopt;
    if (!ramps || end == points.size())
        return valueOf(points[end - 1].el);
    return valueBetween(points[end - 1], points[end], beat);
}

// The value reached just before the beat, before a step there; none before the first point.
std::optional<std::string> valueUntil(const std::vector<TimedPoint>& points, double beat, bool ramps)
{
    const size_t from = firstPointFrom(points, beat);
    if (from == 0)
        return std::nullopt;
    if (!ramps || from == points.size())
        return valueOf(points[from - 1].el);
    return valueBetween(points[from - 1], points[from], beat);
}

// Where the master envelope lookup finds the envelopes.
XMLElement masterTrackOf(const XMLElement& root)
{
    const XMLElement liveSet = root.firstChild("LiveSet");
    const XMLElement track = liveSet.firstChild("MasterTrack");
    return track ? track : liveSet.firstChild("MainTrack");
}

// The highest Id of the document outside `inner`: each ancestor's own Id and every subtree beside
// the path up to the root.
int64_t highestIdOutside(const XMLElement& root, const XMLElement& inner)
{
    int64_t best = 0;
    XMLElement child = inner;
    for (XMLElement parent = inner.parent(); parent; child = parent, parent = parent.parent()) {
        best = std::max(best, elementId(parent).value_or(0));
        for (const XMLElement& sibling : parent.childElements())
            if (sibling != child)
                best = std::max(best, ALSMerger::highestId(sibling));
        if (parent == root)
            break;
    }
    return best;
}

// `outsideMaster` caches the highest Id outside the master track across the lanes of one render;
// without it the whole document is searched.
void rewriteLane(XMLElement root, const Plan& plan, const char* parameterName, std::optional<int64_t>* outsideMaster);

} // namespace

std::optional<XMLElement> makeAutomationEvent(double time, const std::string& value,
    const std::vector<TimedPoint>& points, const std::vector<XMLElement>& initialEvents, pugi::xml_document& holder)
{
    const XMLElement templateEvent = !points.empty() ? points.front().el
        : !initialEvents.empty()                   ? initialEvents.front()
                                                   : XMLElement();
    if (!templateEvent)
        return std::nullopt;
    std::optional<XMLElement> event = appendParsed(XMLElement(holder.document_element()), xmlTextOf(templateEvent));
    if (!event)
        return std::nullopt;
    event->setAttribute("Time", tressom::formatNumberKeepingPoint(time));
    event->setAttribute("Value", value);
    return event;
}

void rewriteMasterAutomation(XMLElement root, const Plan& plan, const char* parameterName)
{
    rewriteLane(root, plan, parameterName, nullptr);
}

void rewriteMasterAutomation(XMLElement root, const Plan& plan)
{
    // Neither lane changes anything outside the master track, so one search of the rest serves both.
    std::optional<int64_t> outsideMaster;
    rewriteLane(root, plan, "Tempo", &outsideMaster);
    rewriteLane(root, plan, "TimeSignature", &outsideMaster);
}

namespace {

void rewriteLane(XMLElement root, const Plan& plan, const char* parameterName, std::optional<int64_t>* outsideMaster)
{
    const std::vector<XMLElement> events = SectionSplice::masterEnvelopeEvents(root, parameterName);
    if (events.empty())
        return;
    XMLElement parent = events.front().parent();
    if (!parent)
        return;
    const bool tempo = std::strcmp(parameterName, "Tempo") == 0;

    std::vector<XMLElement> initialEvents;
    std::vector<TimedPoint> points;
    for (const XMLElement& event : events) {
        const std::optional<double> time = tressom::parseDouble(event.attributeValue("Time").value_or(""));
        if (!time)
            continue;
        if (*time < initialEventLimit)
            initialEvents.push_back(event);
        else
            points.push_back({ *time, event });
    }
    std::stable_sort(points.begin(), points.end(), [](const TimedPoint& a, const TimedPoint& b) { return a.time < b.time; });

    const bool anyOverride = std::any_of(plan.segments.begin(), plan.segments.end(),
        [&](const Segment& s) { return overrideText(s, tempo).has_value(); });
    if (points.empty() && !(anyOverride && !initialEvents.empty()))
        return;

    pugi::xml_document holder;
    holder.append_child("Holder");
    const std::optional<std::string> initialValue
        = initialEvents.empty() ? std::nullopt : valueOf(initialEvents.front());
    auto fresh = [&](std::vector<Entry>& chunk, bool front, double time, const std::string& value) {
        if (std::optional<XMLElement> e = makeAutomationEvent(time, value, points, initialEvents, holder)) {
            const Entry entry { time, *e, true };
            front ? void(chunk.insert(chunk.begin(), entry)) : chunk.push_back(entry);
        }
    };

    std::optional<std::string> lastOverride;
    std::vector<Entry> output;
    for (size_t i = 0; i < plan.segments.size(); ++i) {
        const Segment& segment = plan.segments[i];
        const double dst = segment.dstStart;
        std::vector<Entry> chunk;
        if (const std::optional<std::string> text = overrideText(segment, tempo)) {
            const std::optional<std::string> prev
                = lastOverride ? lastOverride : !output.empty() ? valueOf(output.back().el) : initialValue;
            if (!prev) {
                fresh(chunk, false, dst, *text);
            } else if (*prev != *text) {
                fresh(chunk, false, dst, *prev);
                fresh(chunk, false, dst, *text);
            }
            output.insert(output.end(), chunk.begin(), chunk.end());
            lastOverride = text;
            continue;
        }

        // The value reached at the previous window's source end: what the output holds at this
        // window's start after a copy window (within a ramp, where the copied ramp was cut).
        const auto heldBeforePrevious = [&]() -> std::optional<std::string> {
            const std::optional<std::string> held = valueUntil(points, plan.segments[i - 1].srcEnd, tempo);
            return held ? held : initialValue;
        };

        const size_t from = firstPointFrom(points, segment.srcStart);
        if (from == points.size() || !near(points[from].time, segment.srcStart)) {
            std::optional<std::string> v = valueFrom(points, segment.srcStart, tempo);
            // Before the song's first timed event its initial value is in force; a window starting
            // there restates it where a copy window before left another value (a repeated verse
            // after a faster bridge would otherwise ramp from the bridge's tempo).
            if (!v && i > 0 && !lastOverride && initialValue && !sameValue(heldBeforePrevious(), initialValue))
                v = initialValue;
            if (v)
                fresh(chunk, false, dst, *v);
        }
        const bool last = i + 1 == plan.segments.size();
        for (size_t k = from; k < points.size(); ++k) {
            const double t = points[k].time;
            if (last ? t > segment.srcEnd : t >= segment.srcEnd - sameBeat)
                break;
            std::optional<XMLElement> copy
                = appendParsed(XMLElement(holder.document_element()), xmlTextOf(points[k].el));
            if (!copy)
                continue;
            const double time = t + (dst - segment.srcStart);
            copy->setAttribute("Time", tressom::formatNumberKeepingPoint(time));
            chunk.push_back({ time, *copy, false });
        }
        // A tempo ramp running across the window's end is cut there at its value, else the copy
        // would ramp on towards whatever the output holds next.
        if (tempo && std::isfinite(segment.srcEnd)) {
            const size_t after = firstPointFrom(points, segment.srcEnd);
            if (after > 0 && after < points.size() && !(last && near(points[after].time, segment.srcEnd))) {
                const std::optional<std::string> end = valueUntil(points, segment.srcEnd, true);
                if (end && !sameValue(end, valueOf(points[after - 1].el)))
                    fresh(chunk, false, dst + (segment.srcEnd - segment.srcStart), *end);
            }
        }

        if (!lastOverride) {
            if (i > 0 && !chunk.empty() && near(chunk.front().time, dst)) {
                const std::optional<std::string> held = heldBeforePrevious();
                if (held && !sameValue(valueOf(chunk.front().el), held))
                    fresh(chunk, true, dst, *held);
            }
        } else {
            if (chunk.empty() || !near(chunk.front().time, dst)) {
                std::optional<std::string> v = valueFrom(points, segment.srcStart, tempo);
                if (!v)
                    v = initialValue;
                if (v)
                    fresh(chunk, true, dst, *v);
            }
            if (!chunk.empty() && valueOf(chunk.front().el) != lastOverride)
                fresh(chunk, true, dst, *lastOverride);
        }
        output.insert(output.end(), chunk.begin(), chunk.end());
        lastOverride.reset();
    }

    std::vector<Entry> kept;
    for (size_t k = 0; k < output.size(); ++k) {
        const Entry& e = output[k];
        if (!e.fresh || kept.empty()) {
            kept.push_back(e);
            continue;
        }
        const Entry& l = kept.back();
        if (valueOf(e.el) == valueOf(l.el)) {
            if (near(l.time, e.time))
                continue;
            // Still kept as the first half of a step; a tempo also where a ramp starts from it
            // (without it the ramp would start at the earlier event).
            const bool needed = k + 1 < output.size() && (tempo || near(output[k + 1].time, e.time))
                && !sameValue(valueOf(output[k + 1].el), valueOf(e.el));
            if (!needed)
                continue;
        }
        if (!l.fresh && near(l.time, e.time))
            continue;
        kept.push_back(e);
    }

    std::set<pugi::xml_node> initialNodes;
    for (const XMLElement& initial : initialEvents)
        initialNodes.insert(initial.node());
    for (const XMLElement& event : events)
        if (!initialNodes.contains(event.node()))
            parent.node().remove_child(event.node());
    // Moved rather than kept in place: the initial events come after the parent's other children.
    for (const XMLElement& initial : initialEvents)
        parent.node().append_move(initial.node());
    int64_t id = 0;
    if (outsideMaster) {
        const XMLElement master = masterTrackOf(root);
        if (!*outsideMaster)
            *outsideMaster = highestIdOutside(root, master);
        id = std::max(**outsideMaster, ALSMerger::highestId(master));
    } else {
        id = ALSMerger::highestId(root);
    }
    for (const Entry& e : kept) {
        XMLElement added(parent.node().append_copy(e.el.node()));
        added.setAttribute("Id", std::to_string(++id));
    }
}

} // namespace

} // namespace ArrangementRenderer
