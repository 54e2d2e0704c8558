/*
 * Builds the tempo and meter automation of the merged set's main track. The lanes are made sure to
 * exist, each song's events are then appended shifted to the song's start, and a final tidy sorts
 * the lane and thins out events on the same beat. Appending ignores time order, so a lane is only
 * in order after that tidy. Events are read into lists whose values stay text, and the tempo a
 * song ends with is returned so that the next song can carry it on.
 */
#include "merger/TempoLanes.h"

#include "document/ElementIds.h"
#include "document/TrackElements.h"
#include "foundation/Numbers.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace ALSMerger {

namespace {

using tressom::kSameBeat;

// The initial event is known by its exact time, without tolerance; a missing or unreadable time
// does not match.
bool isInitialTime(const char* text)
{
    std::optional<double> t = tressom::parseFiniteDouble(text);
    return t && *t == initialEventTime;
}

void appendEvent(XMLElement events, const char* name, const std::string& id, double time, const std::string& value)
{
    pugi::xml_node e = events.node().append_child(name);
    e.append_attribute("Id").set_value(id.c_str());
    e.append_attribute("Time").set_value(tressom::formatNumberKeepingPoint(time).c_str());
    e.append_attribute("Value").set_value(value.c_str());
}

std::vector<XMLElement> childrenNamed(const XMLElement& events, const char* name)
{
    return events.children(name);
}

void removeNode(const XMLElement& e)
{
    e.node().parent().remove_child(e.node());
}

// The mixer sits under either of two device chain names, so both paths are tried.
XMLElement mixerParameter(const XMLElement& main, const char* parameter)
{
    XMLElement p = main.element(std::string("DeviceChain/Mixer/") + parameter);
    return p ? p : main.element(std::string("MasterChain/Mixer/") + parameter);
}

// A new envelope of the main track driving the parameter; its Events element, or nothing.
XMLElement addParameterLane(const XMLElement& main, const char* parameter)
{
    // The envelope refers to its parameter by this Id. Without one nothing is created, so no
    // half-made envelope stays behind.
    const std::optional<std::string> target = mixerParameter(main, parameter).firstChild("AutomationTarget").attributeValue("Id");
    if (!target)
        return {};
    XMLElement automationEnvelopes = main.firstChild("AutomationEnvelopes");
    if (!automationEnvelopes) {
        // Where Live keeps it: before the track's group reference.
        XMLElement before = main.firstChild("TrackGroupId");
        automationEnvelopes = XMLElement(before ? main.node().insert_child_before("AutomationEnvelopes", before.node())
                                                : main.node().append_child("AutomationEnvelopes"));
    }
    XMLElement envelopes = automationEnvelopes.childOrNew("Envelopes");
    XMLElement envelope = envelopes.addChild("AutomationEnvelope");
    // The new envelope is already counted, hence the minus one: after two existing envelopes it
    // gets Id 2.
    envelope.setAttribute("Id", std::to_string(envelopes.children("AutomationEnvelope").size() - 1));
    envelope.addChild("EnvelopeTarget").addChild("PointeeId").setAttribute("Value", *target);
    XMLElement automation = envelope.addChild("Automation");
    XMLElement events = automation.addChild("Events");
    XMLElement view = automation.addChild("AutomationTransformViewState");
    view.addChild("IsTransformPending").setAttribute("Value", "false");
    view.addChild("TimeAndValueTransforms");
    return events;
}

// The lane of the parameter, made when missing and given its initial event when it has no event.
XMLElement laneWithInitialEvent(const XMLElement& liveSet, XMLElement lane, const char* parameter, const char* eventName)
{
    // The manual value is what the parameter holds without automation, so it seeds the initial
    // event. Without it the lane is returned as it came, possibly empty.
    const std::optional<std::string> manual = manualMixerValue(liveSet, parameter);
    if (!manual)
        return lane;
    if (!lane)
        lane = addParameterLane(mainTrackOf(liveSet), parameter);
    // Checked again because making the lane can fail. A lane that already has an event of this
    // kind is not touched.
    if (lane && !lane.firstChild(eventName))
        setInitialEventValue(lane, eventName, *manual);
    return lane;
}

} // namespace

std::optional<std::string> manualMixerValue(const XMLElement& liveSet, const char* parameter)
{
    return mixerParameter(mainTrackOf(liveSet), parameter).firstChild("Manual").attributeValue("Value");
}

MasterLanes ensureMasterLanes(const XMLElement& root)
{
    const MasterLanes found = masterTempoAndMeterEvents(root);
    const XMLElement liveSet = root.firstChild("LiveSet");
    if (!liveSet || !mainTrackOf(liveSet))
        return found;
    const XMLElement tempo = laneWithInitialEvent(liveSet, found.tempo, "Tempo", "FloatEvent");
    const XMLElement meter = laneWithInitialEvent(liveSet, found.meter, "TimeSignature", "EnumEvent");
    // An initial event added to an existing lane leaves the handles equal, and they still show it;
    // only a newly made lane needs the second read.
    if (tempo == found.tempo && meter == found.meter)
        return found;
    // Read again as every later reader will find them.
    return masterTempoAndMeterEvents(root);
}

void setInitialEventValue(XMLElement events, const char* name, std::string_view value)
{
    if (!events)
        return;
    for (const XMLElement& e : childrenNamed(events, name))
        if (isInitialTime(e.attributeOrNull("Time"))) {
            XMLElement(e).setAttribute("Value", value);
            return;
        }
    // Put in front, so the initial event also comes first in document order.
    pugi::xml_node e = events.node().prepend_child(name);
    e.append_attribute("Id").set_value("0");
    e.append_attribute("Time").set_value(tressom::formatNumberKeepingPoint(initialEventTime).c_str());
    e.append_attribute("Value").set_value(std::string(value).c_str());
}

// Makes a list that starts at beat 0 and has one tempo per beat. An event at 0 overrides the
// initial one: initial 100, 120 at 0 and 90 at 8 give (0, 120), (8, 90).
TempoPoints tempoPoints(const EventList& events)
{
    double initial = 120;
    for (const TimedValue& e : events)
        if (e.time == initialEventTime) {
            initial = tressom::parseFiniteDouble(e.value.c_str()).value_or(120);
            break;
        }
    std::map<double, double> later;
    for (const TimedValue& e : events) {
        if (!(e.time >= 0))
            continue;
        // The last readable event of a time wins, so a jump written as two events on one beat
        // counts with its new tempo.
        if (std::optional<double> bpm = tressom::parseFiniteDouble(e.value.c_str()))
            later[e.time] = *bpm;
    }
    if (auto zero = later.find(0.0); zero != later.end()) {
        initial = zero->second;
        later.erase(zero);
    }
    TempoPoints points { { 0.0, initial } };
    for (const auto& [time, bpm] : later)
        points.emplace_back(time, bpm);
    return points;
}

EventList sortedEvents(const EventList& events)
{
    EventList out = events;
    std::stable_sort(out.begin(), out.end(), [](const TimedValue& a, const TimedValue& b) { return a.time < b.time; });
    return out;
}

// The value on reaching the beat: of several events there the first in time order wins. With 100
// and then 140 both at 16, beat 16 gives 100 and beat 17 gives 140. The initial event is passed
// over, so the result is empty when nothing else lies at or before the beat.
std::optional<std::string> eventValueAt(const EventList& events, double beat)
{
    EventList timed;
    for (const TimedValue& e : events)
        if (e.time != initialEventTime)
            timed.push_back(e);
    timed = sortedEvents(timed);
    for (const TimedValue& e : timed)
        if (std::abs(e.time - beat) <= kSameBeat)
            return e.value;
    std::optional<std::string> before;
    for (const TimedValue& e : timed)
        if (e.time < beat - kSameBeat)
            before = e.value;
    return before;
}

std::optional<LatestEvent> latestEventAtOrBefore(const XMLElement& event, size_t index, double beat,
                                                 const std::string& fallback)
{
    std::optional<double> time = tressom::parseFiniteDouble(event.attributeOrNull("Time"));
    if (!time || *time > beat + kSameBeat)
        return std::nullopt;
    const char* value = event.attributeOrNull("Value");
    return LatestEvent { *time, index, value ? std::string(value) : fallback };
}

// Unlike eventValueAt, this counts the initial event and takes the last of several events on one
// time, the value after a jump. The lane need not be sorted, since times are compared and not
// positions.
std::string tempoInForceAt(const XMLElement& lane, double beat, const std::string& fallback)
{
    std::optional<LatestEvent> best;
    size_t index = 0;
    for (const XMLElement& e : childrenNamed(lane, "FloatEvent")) {
        if (std::optional<LatestEvent> r = latestEventAtOrBefore(e, index, beat, fallback))
            if (!best || r->time >= best->time)
                best = std::move(r);
        ++index;
    }
    return best ? best->value : fallback;
}

// Unreadable times and NaN count as 0; a NaN would break the ordering that the sort in tidyLane
// relies on.
double eventTime(const XMLElement& event)
{
    double t = tressom::doubleOrZero(event.attributeOrNull("Time"));
    return std::isnan(t) ? 0.0 : t;
}

void dropEventsAfter(XMLElement events, const char* name, double t)
{
    // The children are collected into a list first, so removing nodes does not disturb the loop.
    for (const XMLElement& e : childrenNamed(events, name))
        if (eventTime(e) > t + kSameBeat)
            removeNode(e);
}

// Cuts the lane at t, where keepFirst spares the first event on t in document order. With events
// at 16, 32 (100), 32 (140) and 40, a cut at 32 leaves 16 and 32 (100), or only 16 without
// keepFirst.
void trimLaneAt(XMLElement events, const char* name, bool keepFirst, double t)
{
    bool keptOne = false;
    for (const XMLElement& e : childrenNamed(events, name)) {
        const double time = eventTime(e);
        if (time > t + kSameBeat) {
            removeNode(e);
        } else if (std::abs(time - t) <= kSameBeat) {
            if (keepFirst && !keptOne)
                keptOne = true;
            else
                removeNode(e);
        }
    }
}

// The song's opening tempo is its initial event, else its first timed event, else the tempo
// carried from before. `songEnd` is in the song's own beats, as it is compared with events not yet
// shifted.
std::string addSongTempo(XMLElement lane, XMLElement liveSet, const EventList& songEvents, double start,
                         double songEnd, bool firstOnTemplate, const std::string& carriedTempo, int64_t& counter)
{
    EventList timed;
    for (const TimedValue& e : songEvents)
        if (e.time >= 0)
            timed.push_back(e);
    timed = sortedEvents(timed);

    std::optional<std::string> songTempo;
    for (const TimedValue& e : songEvents)
        if (e.time == initialEventTime) {
            songTempo = e.value;
            break;
        }
    if (!songTempo && !timed.empty())
        songTempo = timed.front().value;
    const std::string tempo = songTempo.value_or(carriedTempo);

    // The first song takes over the template's initial event and manual tempo, so both agree with
    // it from the start.
    if (firstOnTemplate) {
        setInitialEventValue(lane, "FloatEvent", tempo);
        XMLElement manual = liveSet.element("MainTrack/DeviceChain/Mixer/Tempo/Manual");
        if (!manual)
            manual = liveSet.element("MasterTrack/DeviceChain/Mixer/Tempo/Manual");
        if (manual)
            manual.setAttribute("Value", tempo);
    } else {
        // Read before the appends below, which would otherwise be found as the tempo in force. The
        // two events on the start make a jump: without the old value, the tempo would ramp from
        // the previous event up to the song. Old must come before new, as the later stable sort
        // keeps their order. A song of 140 at beat 64 after 120 gives 120 and 140, both at 64.
        const std::string old = tempoInForceAt(lane, start, carriedTempo);
        appendEvent(lane, "FloatEvent", nextId(counter), start, old);
        appendEvent(lane, "FloatEvent", nextId(counter), start, tempo);
    }
    for (const TimedValue& e : timed)
        appendEvent(lane, "FloatEvent", nextId(counter), start + e.time, e.value);
    // Falls back to the opening tempo when the song has no timed event at or before its end.
    return eventValueAt(songEvents, songEnd).value_or(tempo);
}

// A later song cannot have an initial event of its own in the shared lane, so it becomes an
// ordinary event on the song's start. Other events are shifted: beat 8 of a song at 64 lands on
// 72.
void addSongMeter(XMLElement lane, const EventList& songMeterEvents, double start, bool firstOnTemplate,
                  int64_t& counter)
{
    for (const TimedValue& e : sortedEvents(songMeterEvents)) {
        const bool initial = e.time == initialEventTime;
        if (initial && firstOnTemplate)
            setInitialEventValue(lane, "EnumEvent", e.value);
        else
            appendEvent(lane, "EnumEvent", nextId(counter), initial ? start : start + e.time, e.value);
    }
}

void tidyLane(XMLElement events, const char* name)
{
    if (!events)
        return;
    // The lane is rebuilt from the songs' events of its kind; anything else a song left in it
    // stands in that song's own time and would run backwards once the events are sorted.
    for (const XMLElement& e : events.childElements())
        if (!e.is(name))
            removeNode(e);
    std::vector<XMLElement> all = childrenNamed(events, name);
    std::vector<std::pair<double, XMLElement>> keyed;
    keyed.reserve(all.size());
    for (const XMLElement& e : all)
        keyed.emplace_back(eventTime(e), e);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    std::vector<XMLElement> kept;
    for (size_t i = 0; i < keyed.size();) {
        size_t j = i;
        // Only exactly equal times form a group; events that are merely close stay separate.
        while (j + 1 < keyed.size() && keyed[j + 1].first == keyed[i].first)
            ++j;
        kept.push_back(keyed[i].second);
        // The first and last of a group are enough to describe a jump. 120, 130 and 140 on one
        // beat become 120 and 140; when first and last have the same value text, one event is
        // left.
        if (j > i && keyed[i].second.attributeValue("Value") != keyed[j].second.attributeValue("Value"))
            kept.push_back(keyed[j].second);
        i = j + 1;
    }
    // Nodes are told apart by their address in the document, sorted so that long lanes are checked
    // by binary search.
    std::vector<const void*> keep;
    for (const XMLElement& e : kept)
        keep.push_back(e.node().internal_object());
    std::sort(keep.begin(), keep.end());
    for (const XMLElement& e : all)
        if (!std::binary_search(keep.begin(), keep.end(), e.node().internal_object()))
            removeNode(e);
    // Each move puts the node at the end, so going through the kept events in time order leaves
    // the lane sorted.
    for (const XMLElement& e : kept)
        events.node().append_move(e.node());
}

// Events come in document order, not sorted by time; one without a readable time or without a
// value is skipped.
EventList readLaneEvents(const XMLElement& events, const char* name)
{
    EventList out;
    if (!events)
        return out;
    for (const XMLElement& e : childrenNamed(events, name)) {
        std::optional<double> time = tressom::parseFiniteDouble(e.attributeOrNull("Time"));
        const char* value = e.attributeOrNull("Value");
        if (time && value)
            out.push_back({ *time, value });
    }
    return out;
}

} // namespace ALSMerger
