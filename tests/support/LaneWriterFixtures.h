#pragma once
// Small fixtures of the lane-writer tests: lane contents as short texts ("start-end name" per
// arrangement clip), a clip's XML text and placed sections of hand-made plans.
#include "document/XMLElement.h"
#include "render/RenderPlan.h"

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// The first child of LiveSet/Tracks with exactly that name; empty when none.
XMLElement trackNamedIn(const XMLElement& root, const std::string& name);
// "CurrentStart-CurrentEnd Name" of each clip of the track's arrangement, in lane order.
std::vector<std::string> laneClipTexts(const XMLElement& track);
// The XML text of a one-clip MIDI lane's clip, from start to end with that name.
std::string midiClipXml(double start, double end, const std::string& name);
// A placed section of a hand-made plan (srcBeat -1: not from the source).
ArrangementRenderer::PlacedSection placedSection(const char* name, int64_t mapIndex, double beat, double endBeat,
    double srcBeat = -1);

} // namespace testsupport
