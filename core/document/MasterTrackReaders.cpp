/*
 * Finds the tempo, meter and locator data of a Live set and turns it into event lists ordered by
 * beat. The readers in TemplateSongBuilder start at LiveSet; those for tempo and meter collect the
 * elements in one walk with findTimingElements, then let tempoEventsOf and meterEventsOf work on
 * what was found. An envelope belongs to a parameter when its PointeeId equals the Id of the
 * parameter's AutomationTarget. The reader in ALSMerger looks only inside the main track and hands
 * back the Events elements instead of values. mayHoldTimingElements works on raw text, before
 * there is a tree.
 */
#include "document/MasterTrackReaders.h"

#include "document/TimeSignature.h"
#include "document/TimedOrder.h"
#include "document/TrackElements.h"
#include "foundation/Numbers.h"
#include "foundation/Text.h"

#include <cctype>
#include <cmath>
#include <string_view>

namespace TemplateSongBuilder {

namespace {

// Event times: missing, unreadable, negative or NaN become 0 (Live's -63072000 lands at 0).
double eventTime(const XMLElement& event)
{
    // NaN needs its own test: it compares false with everything, so t < 0 would let it through,
    // and the sorts by beat need times that can be ordered.
    double t = tressom::doubleOrZero(event.attributeOrNull("Time"));
    if (std::isnan(t) || t < 0)
        return 0;
    return t;
}

// Whether the envelope drives the automation target with that Id.
bool envelopeTargets(const XMLElement& envelope, std::string_view id)
{
    const char* pointee = envelope.element("EnvelopeTarget/PointeeId").attributeOrNull("Value");
    // The null test must come first, as comparing a string_view with a null pointer is undefined.
    return pointee && id == pointee;
}

// What the meter and tempo readers look for below LiveSet, found in one walk: on a built set of
// a million elements every walk counts.
struct TimingElements {
    // The first Tempo element.
    XMLElement tempo;
    // The first TimeSignature with arranger events, and the first with Manual and AutomationTarget.
    XMLElement meterArranger;
    // Tested apart from meterArranger, so one TimeSignature may fill both fields or two different
    // ones may.
    XMLElement meterWithTarget;
    // Every AutomationEnvelope, in document order.
    std::vector<XMLElement> envelopes;
    // Every Locator, in document order, when asked for.
    std::vector<XMLElement> locators;
};

// The order of the walk decides which element counts as the first. The first Tempo is taken
// whether or not it has events or a target; a TimeSignature is passed over until one meets the
// condition. Without withLocators the locators stay empty, which a caller can't tell from a set
// that has none.
TimingElements findTimingElements(const XMLElement& liveSet, bool withLocators = false)
{
    TimingElements found;
    liveSet.forEachElement([&](const XMLElement& e) {
        const char* name = e.name();
        if (xml_detail::nameIs(name, "AutomationEnvelope")) {
            found.envelopes.push_back(e);
        } else if (withLocators && xml_detail::nameIs(name, "Locator")) {
            found.locators.push_back(e);
        } else if (xml_detail::nameIs(name, "Tempo")) {
            if (!found.tempo)
                found.tempo = e;
        } else if (xml_detail::nameIs(name, "TimeSignature")) {
            // The field is tested before the lookup, so once it is filled later TimeSignature
            // elements cost no search for events.
            if (!found.meterArranger && e.element("ArrangerAutomation/Events/EnumEvent"))
                found.meterArranger = e;
            if (!found.meterWithTarget && e.firstChild("Manual") && e.firstChild("AutomationTarget"))
                found.meterWithTarget = e;
        }
    });
    return found;
}

// The named, timed locators among the Locator elements, by beat; "error" reads as "Section".
std::vector<LocatorEntry> locatorEntriesOf(const std::vector<XMLElement>& locators)
{
    // A locator with no time, an unreadable time or an empty name is left out rather than given a
    // default.
    std::vector<LocatorEntry> out;
    for (const XMLElement& locator : locators) {
        const char* timeText = locator.firstChild("Time").attributeOrNull("Value");
        if (!timeText)
            continue;
        std::optional<double> beat = tressom::parseDouble(std::string_view(timeText));
        if (!beat)
            continue;
        const char* nameText = locator.firstChild("Name").attributeOrNull("Value");
        if (!nameText || !*nameText)
            continue;
        QString name = tressom::trimSpacesTabs(tressom::qs(nameText));
        // Compared after trimming and without regard to case, so " Error " is renamed too.
        if (name.compare(QLatin1String("error"), Qt::CaseInsensitive) == 0)
            name = QStringLiteral("Section");
        out.push_back({ *beat, name });
    }
    sortCuesByBeat(out);
    return out;
}

// automationEnvelopeOf over envelopes already collected.
XMLElement envelopeAmong(const XMLElement& parameter, const std::vector<XMLElement>& envelopes)
{
    // Without an Id nothing can point at the parameter, so the result is an empty element. If
    // several envelopes match, the first in document order wins.
    const char* id = parameter.firstChild("AutomationTarget").attributeOrNull("Id");
    if (!id)
        return {};
    for (const XMLElement& envelope : envelopes)
        if (envelopeTargets(envelope, id))
            return envelope;
    return {};
}

// Gives the points where the meter changes, with the first one reaching back to beat 0. Values 5,
// 5 and 7 at beats 4, 8 and 12 lose the repeat at 8, then gain a 5 at 0: the result is 5 at 0, 5
// at 4 and 7 at 12. So the first two entries can hold the same value.
std::vector<MeterEvent> meterEventsOf(const TimingElements& found)
{
    std::vector<MeterEvent> out;
    // Arranger events win wherever they stand.
    XMLElement container;
    // Once a TimeSignature with arranger events is found, the envelope is not tried, even if none
    // of those events can be read.
    if (found.meterArranger) {
        container = found.meterArranger.element("ArrangerAutomation/Events");
    } else {
        if (!found.meterWithTarget)
            return out;
        XMLElement envelope = envelopeAmong(found.meterWithTarget, found.envelopes);
        if (!envelope)
            return out;
        container = envelope.element("Automation/Events");
        if (!container)
            return out;
    }

    std::vector<MeterEvent> events;
    for (const XMLElement& event : container.children("EnumEvent")) {
        const char* value = event.attributeOrNull("Value");
        if (!value)
            continue;
        std::optional<int64_t> v = tressom::parseInt64(std::string_view(value));
        if (!v)
            continue;
        events.push_back({ eventTime(event), *v });
    }
    // Sorting has to come before the loop below, which drops an event only when it repeats the
    // value of the one kept before it.
    sortPointsByBeat(events);
    for (const MeterEvent& e : events)
        if (out.empty() || out.back().value != e.value)
            out.push_back(e);
    if (!out.empty() && out.front().time > 0)
        out.insert(out.begin(), MeterEvent { 0, out.front().value });
    return out;
}

// Takes the tempo from the first source that yields something: arranger events, then the envelope
// that drives the parameter, then the Manual value. The list is reduced as in meterEventsOf, while
// the optional curve is built from the full set of points.
std::vector<TempoEvent> tempoEventsOf(const TimingElements& found, TempoCurve* curve = nullptr)
{
    std::vector<TempoEvent> out;
    const XMLElement& tempo = found.tempo;
    if (!tempo)
        return out;

    std::vector<XMLElement> eventElements;
    if (XMLElement arranger = tempo.element("ArrangerAutomation/Events"))
        eventElements = arranger.children("FloatEvent");
    // Unlike the meter, an arranger lane that exists but has no FloatEvent still falls through to
    // the envelope.
    if (eventElements.empty())
        if (XMLElement envelope = envelopeAmong(tempo, found.envelopes))
            eventElements = envelope.descendants("FloatEvent");

    std::vector<TempoEvent> events;
    for (const XMLElement& event : eventElements) {
        const char* value = event.attributeOrNull("Value");
        if (!value)
            continue;
        std::optional<double> bpm = tressom::parseDouble(std::string_view(value));
        if (!bpm)
            continue;
        events.push_back({ eventTime(event), *bpm });
    }
    sortTempoPointsByBeat(events);
    // The curve is made before repeats are dropped. Of 120 at 0, 120 at 16 and 140 at 32, the list
    // keeps only the first and last, which no longer tells that 120 held until 16.
    if (curve) {
        std::vector<std::pair<double, double>> points;
        points.reserve(events.size());
        for (const TempoEvent& e : events)
            points.push_back({ e.time, e.bpm });
        *curve = tempoCurveOf(points);
    }
    for (const TempoEvent& e : events)
        if (out.empty() || !(out.back().bpm == e.bpm))
            out.push_back(e);
    if (!out.empty() && out.front().time > 0)
        out.insert(out.begin(), TempoEvent { 0, out.front().bpm });

    // Reached with an empty list when there were no events or none had a readable value; a Manual
    // value must be above zero to count.
    if (out.empty()) {
        if (const char* manual = tempo.firstChild("Manual").attributeOrNull("Value")) {
            std::optional<double> bpm = tressom::parseDouble(std::string_view(manual));
            if (bpm && *bpm > 0)
                out.push_back({ 0, *bpm });
        }
    }
    // Keeps list and curve in step: when the tempo came from Manual there were no points to build
    // a curve from, so it gets that one tempo at beat 0.
    if (curve && curve->empty() && !out.empty())
        *curve = { { out.front().time, out.front().bpm } };
    return out;
}

} // namespace

// A cheap test on text that errs towards true: it matches tags as plain text and does not parse,
// so true means only that such an element may be there.
bool mayHoldTimingElements(std::string_view text)
{
    // The start tags of an element of that name, the name's end checked.
    const auto starts = [&](std::string_view name, auto&& each) {
        const std::string open = "<" + std::string(name);
        for (size_t at = text.find(open); at != std::string_view::npos; at = text.find(open, at + 1)) {
            const size_t end = at + open.size();
            // The character after the name keeps longer names out: "<Tempo>" and "<Tempo " count,
            // "<TempoX" does not.
            if (end < text.size() && (text[end] == '>' || text[end] == '/' || std::isspace(static_cast<unsigned char>(text[end]))))
                if (each(end))
                    return true;
        }
        return false;
    };
    const auto any = [](size_t) { return true; };
    if (starts("Tempo", any) || starts("AutomationEnvelope", any))
        return true;
    // A TimeSignature whose content holds a target, or another TimeSignature that might.
    return starts("TimeSignature", [&](size_t from) {
        // With no closing tag, find gives npos and substr cuts the huge count down to the rest of
        // the text. The first closing tag found may belong to a nested TimeSignature, which is why
        // a nested start tag alone is enough for true below.
        const std::string_view rest = text.substr(from, text.find("</TimeSignature>", from) - from);
        return rest.find("<AutomationTarget") != std::string_view::npos || rest.find("<TimeSignature") != std::string_view::npos;
    });
}

// Same rule as envelopeAmong, but walks the scope itself, for callers without a collected list.
XMLElement automationEnvelopeOf(const XMLElement& parameter, const XMLElement& scope)
{
    const char* id = parameter.firstChild("AutomationTarget").attributeOrNull("Id");
    if (!id)
        return {};
    XMLElement found;
    scope.forEachDescendant("AutomationEnvelope", [&](const XMLElement& envelope) {
        if (envelopeTargets(envelope, id)) {
            found = envelope;
            // False ends the walk, so the first match is the one returned.
            return false;
        }
        return true;
    });
    return found;
}

std::vector<MeterEvent> readMeterEvents(const XMLElement& root)
{
    XMLElement liveSet = root.firstChild("LiveSet");
    return liveSet ? meterEventsOf(findTimingElements(liveSet)) : std::vector<MeterEvent> {};
}

// One walk serves all the lists, where calling readTempoEvents, readMeterEvents and readLocators
// in turn would walk the set three times. A root without a LiveSet gives empty lists.
TempoAndMeterEvents readTempoAndMeterEvents(const XMLElement& root, bool withLocators)
{
    XMLElement liveSet = root.firstChild("LiveSet");
    if (!liveSet)
        return {};
    const TimingElements found = findTimingElements(liveSet, withLocators);
    TempoAndMeterEvents events;
    events.tempo = tempoEventsOf(found, &events.tempoCurve);
    events.meter = meterEventsOf(found);
    if (withLocators)
        events.locators = locatorEntriesOf(found.locators);
    return events;
}

// One label for each event, in the order given; repeats are not dropped here.
std::vector<MeterLabelEvent> meterEventLabels(const std::vector<MeterEvent>& events)
{
    std::vector<MeterLabelEvent> out;
    out.reserve(events.size());
    for (const MeterEvent& e : events)
        out.push_back({ e.time, TimeSignature::fromLiveEncoded(e.value).description() });
    return out;
}

std::vector<LocatorEntry> readLocators(const XMLElement& root)
{
    XMLElement liveSet = root.firstChild("LiveSet");
    if (!liveSet)
        return {};
    return locatorEntriesOf(liveSet.descendants("Locator"));
}

std::vector<TempoEvent> readTempoEvents(const XMLElement& root)
{
    XMLElement liveSet = root.firstChild("LiveSet");
    return liveSet ? tempoEventsOf(findTimingElements(liveSet)) : std::vector<TempoEvent> {};
}

} // namespace TemplateSongBuilder

namespace ALSMerger {

// An empty element in the result stands for a lane that was not found. Envelopes of the main track
// are tried first, matched by target and then by the kind of event they hold; the arranger lanes
// at the end are read only if that finds neither tempo nor meter.
MasterLanes masterTempoAndMeterEvents(const XMLElement& root)
{
    XMLElement liveSet = root.firstChild("LiveSet");
    if (!liveSet)
        return {};
    const XMLElement main = mainTrackOf(liveSet);
    if (!main)
        return {};

    if (XMLElement envelopes = main.element("AutomationEnvelopes/Envelopes")) {
        // The Id of the automation target of the main track's own parameter.
        auto parameterTarget = [&](const char* parameter) -> std::optional<std::string> {
            // The mixer is looked for under DeviceChain first, then under MasterChain.
            XMLElement p = main.element(std::string("DeviceChain/Mixer/") + parameter);
            if (!p)
                p = main.element(std::string("MasterChain/Mixer/") + parameter);
            return p.firstChild("AutomationTarget").attributeValue("Id");
        };
        const std::optional<std::string> tempoTarget = parameterTarget("Tempo");
        const std::optional<std::string> meterTarget = parameterTarget("TimeSignature");

        XMLElement tempoByTarget, meterByTarget, tempoByKind, meterByKind;
        for (const XMLElement& envelope : envelopes.children("AutomationEnvelope")) {
            XMLElement events = envelope.element("Automation/Events");
            if (!events)
                continue;
            std::optional<std::string> pointee = envelope.element("EnvelopeTarget/PointeeId").attributeValue("Value");
            // Both optionals must hold a value before they are compared: two empty ones would
            // count as equal and match an envelope without a pointee to a parameter without a
            // target.
            if (pointee && tempoTarget && *pointee == *tempoTarget && !tempoByTarget)
                tempoByTarget = events;
            if (pointee && meterTarget && *pointee == *meterTarget && !meterByTarget)
                meterByTarget = events;
            // No test for an earlier find here, so the last envelope with such an event is kept,
            // while a match by target keeps the first.
            if (events.firstChild("FloatEvent"))
                tempoByKind = events;
            if (events.firstChild("EnumEvent"))
                meterByKind = events;
        }
        // The kind of event alone could take a volume or device lane for the tempo.
        XMLElement tempo = tempoByTarget ? tempoByTarget : tempoByKind;
        XMLElement meter = meterByTarget ? meterByTarget : meterByKind;
        // A tempo found here ends the search, even when the meter beside it is empty.
        if (tempo)
            return { tempo, meter };
        if (meter)
            return { XMLElement(), meter };
    }

    auto olderLane = [&](const char* parameter) -> XMLElement {
        if (XMLElement e = main.element(std::string("MasterChain/Mixer/") + parameter + "/ArrangerAutomation/Events"))
            return e;
        // If the direct path has no events, the first element of that name anywhere below the main
        // track is tried, and only that one.
        XMLElement p = main.firstDescendant(parameter);
        return p ? p.element("ArrangerAutomation/Events") : XMLElement();
    };
    return { olderLane("Tempo"), olderLane("TimeSignature") };
}

} // namespace ALSMerger
