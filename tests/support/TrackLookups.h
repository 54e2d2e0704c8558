#pragma once
// Tracks of a loaded set found by name, and what tests read of a track: names, clip spans, send
// levels.
#include "document/ALSDocument.h"

#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// LiveSet/Tracks of the set.
XMLElement tracksElement(const ALSDocument& set);
// Name/EffectiveName of a track (or device chain), "?" when it has none.
std::string effectiveNameOf(const XMLElement& element);
// effectiveNameOf each element, in order.
std::vector<std::string> effectiveNames(const std::vector<XMLElement>& elements);
// The first track (of any kind, groups and returns included) with that effective name, of the
// given element name when `kind` is set.
XMLElement trackNamed(const ALSDocument& set, const std::string& name, const char* kind = nullptr);
// The first child of a Tracks element with that effective name; empty when none.
XMLElement trackByName(const XMLElement& tracks, const std::string& name);
std::vector<XMLElement> tracksNamed(const ALSDocument& set, const std::string& name);
// Effective names of the children of LiveSet/Tracks, in order.
std::vector<std::string> trackNames(const ALSDocument& set);
// (CurrentStart, CurrentEnd) of the track's arrangement clips, in order.
std::vector<std::pair<std::string, std::string>> clipSpans(const XMLElement& track);
// The elements of the track's first arrangement lane (ArrangerAutomation/Events), in order.
std::vector<XMLElement> clipsOf(const XMLElement& track);
// MidiKey values of every KeyTrack of the track, in order.
std::vector<std::string> midiKeys(const XMLElement& track);
// Send/Manual values of the track's sends.
std::vector<std::string> sendLevels(const XMLElement& track);

} // namespace testsupport
