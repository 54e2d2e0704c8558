#pragma once
// A song's timing skeleton read from a loaded set: meter events, their labels, locators and
// tempo events. The readers search by element name below LiveSet, so MasterTrack (Live 11) and
// MainTrack (Live 12) sets read alike.
#include "document/TempoCurve.h"
#include "document/XMLElement.h"

#include <QString>
#include <cstdint>
#include <string_view>
#include <vector>

namespace TemplateSongBuilder {

struct MeterEvent {
    double time = 0; // beats
    int64_t value = 201; // Live's encoded meter
    friend bool operator==(const MeterEvent&, const MeterEvent&) = default;
};

struct MeterLabelEvent {
    double beat = 0;
    QString label;
    friend bool operator==(const MeterLabelEvent&, const MeterLabelEvent&) = default;
};

struct TempoEvent {
    double time = 0; // beats
    double bpm = 120;
    friend bool operator==(const TempoEvent&, const TempoEvent&) = default;
};

struct LocatorEntry {
    double beat = 0;
    QString name;
    friend bool operator==(const LocatorEntry&, const LocatorEntry&) = default;
};

// Meter changes ascending by time, runs of one meter collapsed, starting at beat 0.
std::vector<MeterEvent> readMeterEvents(const XMLElement& root);
// "4/4" style labels of the events' meters, same order and beats.
std::vector<MeterLabelEvent> meterEventLabels(const std::vector<MeterEvent>& events);
// Locators ascending by beat; names trimmed, "error" renamed "Section".
std::vector<LocatorEntry> readLocators(const XMLElement& root);
// Tempo changes ascending by time starting at beat 0; the Manual tempo when there are none.
std::vector<TempoEvent> readTempoEvents(const XMLElement& root);

struct TempoAndMeterEvents {
    std::vector<TempoEvent> tempo;
    // The same events as Live plays them, ramps kept (tempoCurveOf of them); the Manual tempo
    // when there are none.
    TempoCurve tempoCurve;
    std::vector<MeterEvent> meter;
    // Filled only when asked for.
    std::vector<LocatorEntry> locators;
};
// readTempoEvents and readMeterEvents (and readLocators when asked) from one walk of the set.
TempoAndMeterEvents readTempoAndMeterEvents(const XMLElement& root, bool withLocators = false);

// Whether elements held as text (a device list's) may hold what readTempoAndMeterEvents and the
// readers above look for: a Tempo, an AutomationEnvelope or a TimeSignature with a target. A
// tree whose lists are held reads as the whole tree only when each list that may is put back.
bool mayHoldTimingElements(std::string_view text);

// The automation envelope below `scope` whose EnvelopeTarget/PointeeId Value equals the Id of
// the parameter's first AutomationTarget; nothing when any link is missing.
XMLElement automationEnvelopeOf(const XMLElement& parameter, const XMLElement& scope);

} // namespace TemplateSongBuilder

namespace ALSMerger {

// The Events elements of the master tempo and meter lanes; either may be missing.
struct MasterLanes {
    XMLElement tempo;
    XMLElement meter;
};

// The lanes of the set's main track (MainTrack, else MasterTrack). The envelopes that drive the
// track's own Tempo and TimeSignature parameters are taken first; only a lane not found that way
// falls back to the last envelope holding events of its kind, and with neither kind found, the
// older MasterChain/Mixer layout is read.
MasterLanes masterTempoAndMeterEvents(const XMLElement& root);

} // namespace ALSMerger
