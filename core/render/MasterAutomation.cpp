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

// One lane's rewrite: its events as found, the points it copies from, and the events it makes.
struct LaneRewrite {
    LaneRewrite(const Plan& plan, bool tempo)
        : plan(plan)
        , tempo(tempo)
    {
        holder.append_child("Holder");
    }

    const Plan& plan;
    const bool tempo;
    std::vector<XMLElement> events;
    // Events before the song (the value in force at its start), and the timed points by time.
    std::vector<XMLElement> initialEvents;
    std::vector<TimedPoint> points;
    std::optional<std::string> initialValue;
    // Holds the events made until they are copied into the lane.
    pugi::xml_document holder;
    std::vector<Entry> output;
    // The value the previous window set, when it was an override.
    std::optional<std::string> lastOverride;
};

void splitEvents(LaneRewrite& lane)
{
    for (const XMLElement& event : lane.events) {
        const std::optional<double> time = tressom::parseDouble(event.attributeValue("Time").value_or(""));
        if (!time)
            continue;
        if (*time < initialEventLimit)
            lane.initialEvents.push_back(event);
        else
            lane.points.push_back({ *time, event });
    }
    std::stable_sort(lane.points.begin(), lane.points.end(), [](const TimedPoint& a, const TimedPoint& b) { return a.time < b.time; });
    lane.initialValue = lane.initialEvents.empty() ? std::nullopt : valueOf(lane.initialEvents.front());
}

// Nothing to rewrite without timed points, unless an override steps from the initial value.
bool laneNeedsRewrite(const LaneRewrite& lane)
{
    const bool anyOverride = std::any_of(lane.plan.segments.begin(), lane.plan.segments.end(),
        [&](const Segment& s) { return overrideText(s, lane.tempo).has_value(); });
    return !lane.points.empty() || (anyOverride && !lane.initialEvents.empty());
}

// A new event at the chunk's front or back.
void addFresh(LaneRewrite& lane, std::vector<Entry>& chunk, bool front, double time, const std::string& value)
{
    if (std::optional<XMLElement> e = makeAutomationEvent(time, value, lane.points, lane.initialEvents, lane.holder)) {
        const Entry entry { time, *e, true };
        front ? void(chunk.insert(chunk.begin(), entry)) : chunk.push_back(entry);
    }
}

// A window whose value is overridden steps to it from whatever was in force.
void addOverride(LaneRewrite& lane, const Segment& segment, const std::string& text)
{
    std::vector<Entry> chunk;
    const std::optional<std::string> prev
        = lane.lastOverride ? lane.lastOverride : !lane.output.empty() ? valueOf(lane.output.back().el) : lane.initialValue;
    if (!prev) {
        addFresh(lane, chunk, false, segment.dstStart, text);
    } else if (*prev != text) {
        addFresh(lane, chunk, false, segment.dstStart, *prev);
        addFresh(lane, chunk, false, segment.dstStart, text);
    }
    lane.output.insert(lane.output.end(), chunk.begin(), chunk.end());
    lane.lastOverride = text;
}

// The value reached at the previous window's source end: what the output holds at this
// window's start after a copy window (within a ramp, where the copied ramp was cut).
std::optional<std::string> heldBeforeWindow(const LaneRewrite& lane, size_t i)
{
    const std::optional<std::string> held = valueUntil(lane.points, lane.plan.segments[i - 1].srcEnd, lane.tempo);
    return held ? held : lane.initialValue;
}

// The value in force where the window starts, where no point of its own stands there.
void openWindow(LaneRewrite& lane, size_t i, size_t from, std::vector<Entry>& chunk)
{
    const Segment& segment = lane.plan.segments[i];
    if (from != lane.points.size() && near(lane.points[from].time, segment.srcStart))
        return;
    std::optional<std::string> v = valueFrom(lane.points, segment.srcStart, lane.tempo);
    // Before the song's first timed event its initial value is in force; a window starting
    // there restates it where a copy window before left another value (a repeated verse
    // after a faster bridge would otherwise ramp from the bridge's tempo).
    if (!v && i > 0 && !lane.lastOverride && lane.initialValue && !sameValue(heldBeforeWindow(lane, i), lane.initialValue))
        v = lane.initialValue;
    if (v)
        addFresh(lane, chunk, false, segment.dstStart, *v);
}

// The window's own points, moved to where it plays.
void copyPoints(LaneRewrite& lane, const Segment& segment, bool last, size_t from, std::vector<Entry>& chunk)
{
    for (size_t k = from; k < lane.points.size(); ++k) {
        const double t = lane.points[k].time;
        if (last ? t > segment.srcEnd : t >= segment.srcEnd - sameBeat)
            break;
        std::optional<XMLElement> copy = appendParsed(XMLElement(lane.holder.document_element()), xmlTextOf(lane.points[k].el));
        if (!copy)
            continue;
        const double time = t + (segment.dstStart - segment.srcStart);
        copy->setAttribute("Time", tressom::formatNumberKeepingPoint(time));
        chunk.push_back({ time, *copy, false });
    }
}

// A tempo ramp running across the window's end is cut there at its value, else the copy
// would ramp on towards whatever the output holds next.
void cutRampAtEnd(LaneRewrite& lane, const Segment& segment, bool last, std::vector<Entry>& chunk)
{
    if (!lane.tempo || !std::isfinite(segment.srcEnd))
        return;
    const size_t after = firstPointFrom(lane.points, segment.srcEnd);
    if (after > 0 && after < lane.points.size() && !(last && near(lane.points[after].time, segment.srcEnd))) {
        const std::optional<std::string> end = valueUntil(lane.points, segment.srcEnd, true);
        if (end && !sameValue(end, valueOf(lane.points[after - 1].el)))
            addFresh(lane, chunk, false, segment.dstStart + (segment.srcEnd - segment.srcStart), *end);
    }
}

// The window's start steps from what the window before left: a copied value or an override.
void joinPrevious(LaneRewrite& lane, size_t i, std::vector<Entry>& chunk)
{
    const Segment& segment = lane.plan.segments[i];
    const double dst = segment.dstStart;
    if (!lane.lastOverride) {
        if (i > 0 && !chunk.empty() && near(chunk.front().time, dst)) {
            const std::optional<std::string> held = heldBeforeWindow(lane, i);
            if (held && !sameValue(valueOf(chunk.front().el), held))
                addFresh(lane, chunk, true, dst, *held);
        }
        return;
    }
    if (chunk.empty() || !near(chunk.front().time, dst)) {
        std::optional<std::string> v = valueFrom(lane.points, segment.srcStart, lane.tempo);
        if (!v)
            v = lane.initialValue;
        if (v)
            addFresh(lane, chunk, true, dst, *v);
    }
    if (!chunk.empty() && valueOf(chunk.front().el) != lane.lastOverride)
        addFresh(lane, chunk, true, dst, *lane.lastOverride);
}

void addCopyWindow(LaneRewrite& lane, size_t i)
{
    const Segment& segment = lane.plan.segments[i];
    const bool last = i + 1 == lane.plan.segments.size();
    const size_t from = firstPointFrom(lane.points, segment.srcStart);
    std::vector<Entry> chunk;
    openWindow(lane, i, from, chunk);
    copyPoints(lane, segment, last, from, chunk);
    cutRampAtEnd(lane, segment, last, chunk);
    joinPrevious(lane, i, chunk);
    lane.output.insert(lane.output.end(), chunk.begin(), chunk.end());
    lane.lastOverride.reset();
}

// The output less the made events that change nothing.
std::vector<Entry> keptEntries(const std::vector<Entry>& output, bool tempo)
{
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
    return kept;
}

// The highest Id in use, from which the lane's new events count on.
int64_t highestIdInUse(XMLElement root, std::optional<int64_t>* outsideMaster)
{
    if (!outsideMaster)
        return ALSMerger::highestId(root);
    const XMLElement master = masterTrackOf(root);
    if (!*outsideMaster)
        *outsideMaster = highestIdOutside(root, master);
    return std::max(**outsideMaster, ALSMerger::highestId(master));
}

// The lane's timed events give way to the kept ones; its initial events stay.
void replaceLaneEvents(XMLElement root, XMLElement parent, const LaneRewrite& lane, const std::vector<Entry>& kept,
    std::optional<int64_t>* outsideMaster)
{
    std::set<pugi::xml_node> initialNodes;
    for (const XMLElement& initial : lane.initialEvents)
        initialNodes.insert(initial.node());
    for (const XMLElement& event : lane.events)
        if (!initialNodes.contains(event.node()))
            parent.node().remove_child(event.node());
    // Moved rather than kept in place: the initial events come after the parent's other children.
    for (const XMLElement& initial : lane.initialEvents)
        parent.node().append_move(initial.node());
    int64_t id = highestIdInUse(root, outsideMaster);
    for (const Entry& e : kept) {
        XMLElement added(parent.node().append_copy(e.el.node()));
        added.setAttribute("Id", std::to_string(++id));
    }
}

void rewriteLane(XMLElement root, const Plan& plan, const char* parameterName, std::optional<int64_t>* outsideMaster)
{
    LaneRewrite lane(plan, std::strcmp(parameterName, "Tempo") == 0);
    lane.events = SectionSplice::masterEnvelopeEvents(root, parameterName);
    if (lane.events.empty())
        return;
    XMLElement parent = lane.events.front().parent();
    if (!parent)
        return;
    splitEvents(lane);
    if (!laneNeedsRewrite(lane))
        return;
    for (size_t i = 0; i < plan.segments.size(); ++i) {
        if (const std::optional<std::string> text = overrideText(plan.segments[i], lane.tempo))
            addOverride(lane, plan.segments[i], *text);
        else
            addCopyWindow(lane, i);
    }
    replaceLaneEvents(root, parent, lane, keptEntries(lane.output, lane.tempo), outsideMaster);
}

} // namespace

} // namespace ArrangementRenderer
