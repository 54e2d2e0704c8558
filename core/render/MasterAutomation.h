#pragma once
// The master tempo and meter automation of a render: rebuilt along the plan so the value heard at
// every output beat is the one of the source beat playing there; click-loop windows with a tempo
// or meter of their own write it as a step.
#include "document/XMLElement.h"
#include "render/RenderPlan.h"

#include <optional>
#include <string>
#include <vector>

namespace ArrangementRenderer {

// A master automation event at a beat of the song (initial events far before beat 0 are none).
struct TimedPoint {
    double time = 0;
    XMLElement el;
};

// Rebuilds the events of the master envelope of "Tempo" or "TimeSignature"; a set without that
// envelope is left alone.
void rewriteMasterAutomation(XMLElement root, const Plan& plan, const char* parameterName);
// "Tempo", then "TimeSignature", as a render does: the same result as the two calls, with one search
// for the highest Id outside the master track instead of two of the whole document.
void rewriteMasterAutomation(XMLElement root, const Plan& plan);

// A copy of the first point's event (else of the first initial event) at `time` with `value`,
// kept unattached in `holder`; nothing without a template.
std::optional<XMLElement> makeAutomationEvent(double time, const std::string& value,
    const std::vector<TimedPoint>& points, const std::vector<XMLElement>& initialEvents, pugi::xml_document& holder);

} // namespace ArrangementRenderer
