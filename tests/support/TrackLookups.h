#pragma once
// Tracks of a loaded set found by name, and what tests read of a track or element: names, values,
// clip spans, send levels.
#include "document/ALSDocument.h"
#include "lanes/LoadedSet.h"

#include <QString>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testsupport {

// The Value attribute of the element at the path, "-" when there is none.
std::string valueText(const XMLElement& element, std::string_view path);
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
// The first track of the set whose name, as the core reads a track's name, is `name`.
XMLElement trackCalled(const ALSDocument& set, const QString& name);
XMLElement trackCalled(const TemplateSongBuilder::LoadedSet& set, const QString& name);
std::vector<XMLElement> tracksNamed(const ALSDocument& set, const std::string& name);
// Effective names of the children of LiveSet/Tracks, in order.
std::vector<std::string> trackNames(const ALSDocument& set);
// (CurrentStart, CurrentEnd) of the track's arrangement clips, in order.
std::vector<std::pair<std::string, std::string>> clipSpans(const XMLElement& track);
// The elements of the track's first arrangement lane (ArrangerAutomation/Events), in order.
std::vector<XMLElement> firstLaneClips(const XMLElement& track);
// MidiKey values of every KeyTrack of the track, in order.
std::vector<std::string> midiKeys(const XMLElement& track);
// Send/Manual values of the track's sends.
std::vector<std::string> sendLevels(const XMLElement& track);

} // namespace testsupport
