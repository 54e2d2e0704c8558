#include "lanes/TempoLanes.h"

#include "document/MasterTrackReaders.h"
#include "document/TimeSignature.h"
#include "document/TimedOrder.h"
#include "foundation/Numbers.h"

#include <cmath>
#include <string_view>
#include <vector>

namespace TemplateSongBuilder {

namespace {

XMLElement meterSource(const XMLElement& root)
{
    XMLElement liveSet = root.firstChild("LiveSet");
    XMLElement arranger;
    XMLElement master;
    liveSet.forEachDescendant("TimeSignature", [&](const XMLElement& ts) {
        if (!arranger && ts.element("ArrangerAutomation/Events/EnumEvent"))
            arranger = ts;
        if (!master && ts.firstChild("Manual") && ts.firstChild("AutomationTarget"))
            master = ts;
        return !arranger;
    });
    if (arranger)
        return arranger.element("ArrangerAutomation/Events");
    if (master)
        if (XMLElement envelope = automationEnvelopeOf(master, liveSet))
            if (XMLElement events = envelope.element("Automation/Events"))
                return events;
    return ALSMerger::masterTempoAndMeterEvents(root).meter;
}

} // namespace

TimeSigAutomation readTimeSigAutomation(const XMLElement& root)
{
    TimeSigAutomation out;

    if (root.firstChild("LiveSet")) {
        struct Event {
            double time;
            int64_t value;
        };
        std::vector<Event> events;
        if (XMLElement source = meterSource(root)) {
            for (const XMLElement& e : source.children("EnumEvent")) {
                const char* value = e.attributeOrNull("Value");
                std::optional<int64_t> v = value ? tressom::parseInt64(std::string_view(value)) : std::nullopt;
                if (!v)
                    continue;
                double t = tressom::doubleOrZero(e.attributeOrNull("Time"));
                events.push_back({ std::isnan(t) || t < 0 ? 0 : t, *v });
            }
        }
        sortByBeat(events);
        if (!events.empty()) {
            TimeSignature ts = TimeSignature::fromLiveEncoded(events.front().value);
            out.timeSignature = QString::number(ts.numerator) + QLatin1Char(':') + QString::number(ts.denominator);
        }
    }

    const std::vector<TempoEvent> tempo = readTempoEvents(root);
    if (tempo.empty())
        return out;
    const double first = tempo.front().time;
    double opening = tempo.front().bpm;
    for (const TempoEvent& e : tempo)
        if (std::fabs(e.time - first) <= 0.000001)
            opening = e.bpm;
    out.tempo = opening;
    double current = opening;
    for (const TempoEvent& e : tempo) {
        if (!(e.time > first + 0.000001))
            continue;
        if (std::fabs(e.bpm - current) >= 0.000001) {
            ++out.tempoChanges;
            current = e.bpm;
        }
    }
    return out;
}

} // namespace TemplateSongBuilder
