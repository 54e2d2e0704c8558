#pragma once
// Audio clips for the clip-fitting and native-tempo tests: warped clips at 120 bpm with their
// markers, and readers of what the passes leave.
#include "document/XMLElement.h"
#include "foundation/Numbers.h"
#include "support/LiveSetBuilder.h"
#include "support/TrackLookups.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace audiofixtures {

// A warped clip from `start` to `end` playing its sample at 120 bpm from its first second.
inline testsupport::ClipSpec warpedClip(double start, double end, const std::string& path = {})
{
    testsupport::ClipSpec c = testsupport::ClipSpec::at(start, end - start);
    c.warpMarkers = { { 0, 0 }, { (end - start) / 2, end - start } };
    c.path = path;
    return c;
}

// An unwarped clip from `start` to `end`: its loop is in seconds of the sample.
inline testsupport::ClipSpec unwarpedClip(double start, double end, const std::string& path = {})
{
    testsupport::ClipSpec c = testsupport::ClipSpec::at(start, end - start);
    c.warped = false;
    c.loopEnd = (end - start) / 2;
    c.path = path;
    return c;
}

inline double number(const std::optional<std::string>& text)
{
    return text ? tressom::parseFiniteDouble(text->c_str()).value_or(-999) : -999;
}

// The audio clips of the track's arrangement.
inline std::vector<XMLElement> audioClipsOf(const XMLElement& track)
{
    return track.element("DeviceChain/MainSequencer/Sample/ArrangerAutomation/Events").children("AudioClip");
}

// (CurrentStart, CurrentEnd) of the track's arrangement clips.
inline std::vector<std::pair<double, double>> audioClipSpans(const XMLElement& track)
{
    std::vector<std::pair<double, double>> out;
    for (const XMLElement& c : audioClipsOf(track))
        out.emplace_back(number(c.value("CurrentStart")), number(c.value("CurrentEnd")));
    return out;
}

// The Value of one of the clip's Fades children ("-" when missing).
inline std::string fadeValue(const XMLElement& clip, const char* name)
{
    return clip.firstChild("Fades").firstChild(name).attributeValue("Value").value_or("-");
}

// (SecTime, BeatTime) of the clip's markers in document order.
inline std::vector<std::pair<double, double>> markerTimes(const XMLElement& clip)
{
    std::vector<std::pair<double, double>> out;
    for (const XMLElement& m : clip.firstChild("WarpMarkers").children("WarpMarker"))
        out.emplace_back(number(m.attributeValue("SecTime")), number(m.attributeValue("BeatTime")));
    return out;
}

inline std::vector<std::string> markerIds(const XMLElement& clip)
{
    std::vector<std::string> out;
    for (const XMLElement& m : clip.firstChild("WarpMarkers").children("WarpMarker"))
        out.push_back(m.attributeValue("Id").value_or("-"));
    return out;
}

using testsupport::trackByName;

} // namespace audiofixtures
