#pragma once
// The master track's tempo and meter lanes: finding them, reading and cutting them, carrying
// each song's tempo and meter changes into the built set at the song's start, and the final
// tidy that leaves a clean step at every song start.
#include "document/MasterTrackReaders.h"
#include "document/XMLElement.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ALSMerger {

// Live keeps a lane's value before its first change as an event at this time.
inline constexpr double initialEventTime = -63072000.0;

// One lane event as the song readers return it: its time in beats and its Value text.
struct TimedValue {
    double time = 0;
    std::string value;
    friend bool operator==(const TimedValue&, const TimedValue&) = default;
};
using EventList = std::vector<TimedValue>;

// (beat, beats per minute), ascending by beat, the first point always at beat 0.
using TempoPoints = std::vector<std::pair<double, double>>;

// Sets the initial event's Value, or inserts one (Id "0", Time "-63072000.0") as first child.
void setInitialEventValue(XMLElement events, const char* name, std::string_view value);

// The song's tempo points: (0, initial tempo) then each later change (a later event at the same
// time replaces an earlier one); an event at beat 0 gives the initial tempo.
TempoPoints tempoPoints(const EventList& events);
// Stable by time.
EventList sortedEvents(const EventList& events);
// The value at the beat (an event within 1e-6 of it first), else the last one before it; the
// initial event does not count.
std::optional<std::string> eventValueAt(const EventList& events, double beat);

struct LatestEvent {
    double time = 0;
    size_t index = 0;
    std::string value;
};
// The event's (time, index, value or fallback) when its readable time is at or before the beat.
std::optional<LatestEvent> latestEventAtOrBefore(const XMLElement& event, size_t index, double beat,
                                                 const std::string& fallback);
// The tempo in force at the beat over a lane's FloatEvents: the last event (by time, then by
// document order) at or before the beat, else the fallback.
std::string tempoInForceAt(const XMLElement& lane, double beat, const std::string& fallback);

// The Time attribute; missing or unreadable counts as 0.
double eventTime(const XMLElement& event);
// Removes every `name` child after t + 1e-6.
void dropEventsAfter(XMLElement events, const char* name, double t);
// Removes every `name` child after t and those at t (except the first one there when keepFirst).
void trimLaneAt(XMLElement events, const char* name, bool keepFirst, double t);

// Writes one song's tempo into the built set's lane. The first song on a template sets the
// initial tempo (and the main track's Tempo Manual below `liveSet`); every other song writes a
// step at `start` (the tempo in force there, then its own). Its later changes follow, shifted by
// `start`. Returns the tempo in force at the song's end (the next carried tempo).
std::string addSongTempo(XMLElement lane, XMLElement liveSet, const EventList& songEvents, double start,
                         double songEnd, bool firstOnTemplate, const std::string& carriedTempo, int64_t& counter);
// Writes one song's meter events (sorted) into the built set's lane at `start`.
void addSongMeter(XMLElement lane, const EventList& songMeterEvents, double start, bool firstOnTemplate,
                  int64_t& counter);

// Sorts the lane's `name` children by time (stable) and keeps of each run of equal times its
// first event, plus its last one when their values differ; other elements are dropped.
void tidyLane(XMLElement events, const char* name);

// The Manual Value of a mixer parameter ("Tempo", "TimeSignature") of the LiveSet's main track
// (MainTrack, else MasterTrack).
std::optional<std::string> manualMixerValue(const XMLElement& liveSet, const char* parameter);
// The base set's lanes, made where the main track has none (or one without events): an envelope
// driving its own Tempo or TimeSignature parameter with one initial event at the parameter's
// Manual value, as Live saves a set whose tempo never changes. A lane stays missing when the
// parameter, its automation target or its Manual value is missing.
MasterLanes ensureMasterLanes(const XMLElement& root);

// Every `name` child of a lane with a readable Time and a Value, in document order.
EventList readLaneEvents(const XMLElement& events, const char* name);

} // namespace ALSMerger
