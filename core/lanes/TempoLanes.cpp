#include "lanes/TempoLanes.h"

#include "document/BuildError.h"
#include "document/MasterTrackReaders.h"
#include "document/TimeSignature.h"
#include "document/TimedOrder.h"
#include "document/TrackLookup.h"
#include "foundation/Numbers.h"
#include "lanes/LoadedSet.h"
#include "document/TrackElements.h"

#include <cmath>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace TemplateSongBuilder {

namespace {

// Where Live starts a parameter's automation: far before the song.
constexpr double kAutomationStart = -63072000;

void detachChildElements(ALSDocument& doc, const XMLElement& parent)
{
    for (const XMLElement& child : parent.childElements())
        doc.detach(child);
}

// The master tempo: the first Tempo element of the set.
XMLElement masterTempo(const XMLElement& root)
{
    return root.firstChild("LiveSet").firstDescendant("Tempo");
}

// A master parameter and its envelope's Automation/Events, found in one walk of the set instead of
// one walk for the parameter and another for its envelope: both stand after every track.
struct MasterParameter {
    XMLElement parameter;
    XMLElement events;
};

// `isParameter` picks the parameter: the first match below LiveSet; the envelope is the first
// AutomationEnvelope of the whole document that targets the parameter's automation Id.
template <class IsParameter>
MasterParameter findMasterParameter(const XMLElement& root, const char* name, IsParameter&& isParameter)
{
    MasterParameter found;
    if (!root)
        return found;
    const XMLElement liveSet = root.firstChild("LiveSet");
    std::vector<XMLElement> envelopes;
    auto visit = [&](const XMLElement& e, bool inLiveSet) {
        if (e.is("AutomationEnvelope"))
            envelopes.push_back(e);
        else if (inLiveSet && !found.parameter && e.is(name) && isParameter(e))
            found.parameter = e;
    };
    for (const XMLElement& child : root.childElements()) {
        visit(child, false);
        const bool inLiveSet = child == liveSet;
        child.forEachElement([&](const XMLElement& e) { visit(e, inLiveSet); });
    }
    if (!found.parameter)
        return found;
    const char* id = found.parameter.firstChild("AutomationTarget").attributeOrNull("Id");
    if (!id)
        return found;
    for (const XMLElement& envelope : envelopes) {
        const char* pointee = envelope.element("EnvelopeTarget/PointeeId").attributeOrNull("Value");
        if (pointee && std::string_view(id) == pointee) {
            found.events = envelope.element("Automation/Events");
            break;
        }
    }
    return found;
}

// The master tempo and the master meter, found in one walk that also hands every other element
// of the document to `alsoVisit`, each as findMasterParameter would find it.
struct MasterParameters {
    MasterParameter tempo;
    MasterParameter timeSignature;
};

bool isMasterTimeSignature(const XMLElement& ts)
{
    return ts.firstChild("Manual") && ts.firstChild("AutomationTarget");
}

template <class AlsoVisit>
MasterParameters findMasterParameters(const XMLElement& root, AlsoVisit&& alsoVisit)
{
    MasterParameters found;
    if (!root)
        return found;
    const XMLElement liveSet = root.firstChild("LiveSet");
    std::vector<XMLElement> envelopes;
    auto visit = [&](const XMLElement& e, bool inLiveSet) {
        if (e.is("AutomationEnvelope")) {
            envelopes.push_back(e);
            return;
        }
        alsoVisit(e);
        if (!inLiveSet)
            return;
        if (!found.tempo.parameter && e.is("Tempo"))
            found.tempo.parameter = e;
        else if (!found.timeSignature.parameter && e.is("TimeSignature") && isMasterTimeSignature(e))
            found.timeSignature.parameter = e;
    };
    for (const XMLElement& child : root.childElements()) {
        visit(child, false);
        const bool inLiveSet = child == liveSet;
        child.forEachElement([&](const XMLElement& e) { visit(e, inLiveSet); });
    }
    for (MasterParameter* master : { &found.tempo, &found.timeSignature }) {
        if (!master->parameter)
            continue;
        const char* id = master->parameter.firstChild("AutomationTarget").attributeOrNull("Id");
        if (!id)
            continue;
        for (const XMLElement& envelope : envelopes) {
            const char* pointee = envelope.element("EnvelopeTarget/PointeeId").attributeOrNull("Value");
            if (pointee && std::string_view(id) == pointee) {
                master->events = envelope.element("Automation/Events");
                break;
            }
        }
    }
    return found;
}

MasterParameter masterTempoParameter(const XMLElement& root)
{
    return findMasterParameter(root, "Tempo", [](const XMLElement&) { return true; });
}

MasterParameter masterTimeSignatureParameter(const XMLElement& root)
{
    return findMasterParameter(root, "TimeSignature", isMasterTimeSignature);
}

// Replaces the element children of an envelope's events by (time, value) events numbered from 0.
void writeEvents(ALSDocument& doc, const XMLElement& events, const char* eventName,
    const std::vector<std::pair<double, std::string>>& timesAndValues)
{
    detachChildElements(doc, events);
    int64_t id = 0;
    for (const auto& [time, value] : timesAndValues) {
        XMLElement event = XMLElement(events).addChild(eventName);
        event.setAttribute("Id", std::to_string(id++));
        event.setAttribute("Time", xmlNumber(time));
        event.setAttribute("Value", value);
    }
}

template <class Point>
std::vector<Point> finitePoints(const std::vector<Point>& points)
{
    std::vector<Point> out;
    out.reserve(points.size());
    for (const Point& point : points)
        if (std::isfinite(point.first) && std::isfinite(double(point.second)))
            out.push_back(point);
    return out;
}

// The tempo points to write: the finite ones, else one point at 0 with the tempo when that is finite.
std::vector<TempoPoint> tempoPointsOrDefault(const std::vector<TempoPoint>& points, double tempo)
{
    std::vector<TempoPoint> used = finitePoints(points);
    if (used.empty() && std::isfinite(tempo))
        used.push_back({ 0, tempo });
    return used;
}

std::vector<MeterPoint> meterPointsOrDefault(const std::vector<MeterPoint>& points)
{
    std::vector<MeterPoint> used = finitePoints(points);
    if (used.empty())
        used.push_back({ 0, TimeSignature {}.liveEncoded() });
    return used;
}

// The control track's arrangement clip container; a track without one fails with its name.
XMLElement clipContainerOf(const XMLElement& track, const QString& name)
{
    const XMLElement container = track.arrangerEvents();
    if (!container)
        throw BuildError::clipContainerNotFound(name);
    return container;
}

// One clip per segment, numbered from 1: segment i runs from point i's beat to the next point's
// beat, the last one to the end beat. Segments that are empty, run backwards or have no finite
// end make no clip and use no number. `make` builds the clip of (point, start, end).
template <class Point, class Make>
void appendSegmentClips(const XMLElement& container, const std::vector<Point>& points, double endBeat, Make&& make)
{
    int64_t id = 1;
    for (size_t i = 0; i < points.size(); ++i) {
        const double start = points[i].first;
        const double end = i + 1 < points.size() ? points[i + 1].first : endBeat;
        if (!(start < end) || !std::isfinite(end))
            continue;
        XMLElement clip = make(points[i], start, end);
        clip.setAttribute("Id", std::to_string(id++));
        XMLElement(container).append(clip);
    }
}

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

void setMasterTempoOf(const XMLElement& master, double tempo)
{
    if (!std::isfinite(tempo))
        return;
    ALSMerger::setExistingValue(master, "Manual", xmlNumber(tempo));
}

void writeTempoAutomationOf(ALSDocument& doc, const XMLElement& events, const std::vector<TempoPoint>& points,
    double endBeat, double tempo, TempoShape shape = TempoShape::steps)
{
    const std::vector<TempoPoint> used = tempoPointsOrDefault(points, tempo);
    if (!events || used.empty())
        return;
    std::vector<std::pair<double, std::string>> out;
    out.reserve(used.size() * 2 + 1);
    out.emplace_back(kAutomationStart, xmlNumber(used.front().second));
    if (shape == TempoShape::curve) {
        // Every point as it stands: a ramp is two events at different beats, a step two at one;
        // the first is written too, so a ramp from it starts there.
        for (const TempoPoint& point : used)
            out.emplace_back(point.first, xmlNumber(point.second));
        if (std::isfinite(endBeat) && endBeat > used.back().first)
            out.emplace_back(endBeat, xmlNumber(used.back().second));
        writeEvents(doc, events, "FloatEvent", out);
        return;
    }
    // Two events at one beat: the change is a step, never a ramp.
    for (size_t k = 1; k < used.size(); ++k) {
        out.emplace_back(used[k].first, xmlNumber(used[k - 1].second));
        out.emplace_back(used[k].first, xmlNumber(used[k].second));
    }
    if (std::isfinite(endBeat))
        out.emplace_back(endBeat, xmlNumber(used.back().second));
    writeEvents(doc, events, "FloatEvent", out);
}

void writeTimeSigAutomationOf(ALSDocument& doc, const XMLElement& events, const std::vector<MeterPoint>& points)
{
    const std::vector<MeterPoint> used = finitePoints(points);
    if (!events || used.empty())
        return;
    std::vector<std::pair<double, std::string>> out;
    out.reserve(used.size());
    out.emplace_back(kAutomationStart, std::to_string(used.front().second));
    for (size_t k = 1; k < used.size(); ++k)
        out.emplace_back(used[k].first, std::to_string(used[k].second));
    writeEvents(doc, events, "EnumEvent", out);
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

XMLElement paletteClip(const XMLElement& track, const char* clipElementName)
{
    return track.element("DeviceChain/MainSequencer/ClipSlotList").firstDescendant(clipElementName);
}

XMLElement makeTempoClip(ALSDocument& doc, const XMLElement& palette, double tempo, double start, double end)
{
    XMLElement clip = doc.copyIn(palette);
    const std::string startText = xmlNumber(start);
    clip.setAttribute("Time", startText);
    ALSMerger::setExistingValue(clip, "CurrentStart", startText);
    ALSMerger::setExistingValue(clip, "CurrentEnd", xmlNumber(end));
    ALSMerger::setExistingValue(clip, "Name", bpmLabel(tempo));
    // One beat of the palette's sample lasts 1.875 s at 1 BPM. A tempo of 0 or one that is no
    // number (a corrupt set) has no such time: the markers keep theirs.
    if (std::isfinite(tempo) && tempo > 0) {
        const std::string secTime = tressom::formatNumberKeepingPoint(1.875 / tempo);
        clip.forEachDescendant("WarpMarker", [&](const XMLElement& marker) {
            const char* beatText = marker.attributeOrNull("BeatTime");
            const std::optional<double> beat = beatText ? tressom::parseDouble(std::string_view(beatText)) : std::nullopt;
            if (beat && *beat != 0)
                XMLElement(marker).setAttribute("SecTime", secTime);
        });
    }
    ALSMerger::setExistingValue(clip, "IsSongTempoLeader", "true");
    return clip;
}

namespace {

// The TEMPO clips, one per tempo segment (with `clips`); returns the points written.
std::vector<TempoPoint> writeTempoClips(LoadedSet& set, const std::vector<TempoPoint>& points, bool clips, double endBeat, double tempo)
{
    ALSDocument& doc = set.doc();
    const XMLElement track = set.trackNamed(QStringLiteral("TEMPO"));
    const XMLElement container = clipContainerOf(track, QStringLiteral("TEMPO"));
    const XMLElement palette = paletteClip(track, "AudioClip");
    if (!palette)
        throw BuildError::clipContainerNotFound(QStringLiteral("TEMPO palette clip"));

    detachChildElements(doc, container);
    const std::vector<TempoPoint> used = tempoPointsOrDefault(points, tempo);
    if (clips)
        appendSegmentClips(container, used, endBeat, [&](const TempoPoint& point, double start, double end) {
            return makeTempoClip(doc, palette, point.second, start, end);
        });
    return used;
}

// The master meter and its automation, then the TIME SIG clips.
void writeTimeSigTrack(LoadedSet& set, const MasterParameter& master, const std::vector<MeterPoint>& points, bool clips, double endBeat)
{
    ALSDocument& doc = set.doc();
    const std::vector<MeterPoint> used = meterPointsOrDefault(points);
    writeTimeSigAutomationOf(doc, master.events, used);
    ALSMerger::setExistingValue(master.parameter, "Manual", std::to_string(used.front().second));

    const XMLElement track = set.trackNamed(QStringLiteral("TIME SIG"));
    const XMLElement container = clipContainerOf(track, QStringLiteral("TIME SIG"));
    const XMLElement palette = paletteClip(track, "MidiClip");
    if (!palette)
        return;

    detachChildElements(doc, container);
    if (!clips)
        return;
    appendSegmentClips(container, used, endBeat, [&](const MeterPoint& point, double start, double end) {
        XMLElement clip = doc.copyIn(palette);
        const std::string startText = xmlNumber(start);
        clip.setAttribute("Time", startText);
        ALSMerger::setExistingValue(clip, "CurrentStart", startText);
        ALSMerger::setExistingValue(clip, "CurrentEnd", xmlNumber(end));
        const std::string length = xmlNumber(end - start);
        ALSMerger::setExistingValue(clip, "Loop/LoopEnd", length);
        ALSMerger::setExistingValue(clip, "Loop/OutMarker", length);
        ALSMerger::setExistingValue(clip, "Name", TimeSignature::fromLiveEncoded(point.second).description().toStdString());
        return clip;
    });
}

} // namespace

void LoadedSet::fillTempoTrack(const std::vector<TempoPoint>& points, bool clips, double endBeat, double tempo)
{
    const std::vector<TempoPoint> used = writeTempoClips(*this, points, clips, endBeat, tempo);
    // The master tempo is looked up once: each lookup walks every track before the master.
    const MasterParameter master = masterTempoParameter(doc().root());
    setMasterTempoOf(master.parameter, tempo);
    writeTempoAutomationOf(doc(), master.events, used, endBeat, tempo);
    relinkSampleRef();
}

void LoadedSet::fillTempoAndTimeSigTracks(const std::vector<TempoPoint>& tempoPoints, bool tempoClips, double tempo,
    const std::vector<MeterPoint>& meterPoints, bool meterClips, double endBeat, TempoShape shape)
{
    const std::vector<TempoPoint> used = writeTempoClips(*this, tempoPoints, tempoClips, endBeat, tempo);
    // One walk where the two fills would make three: both master parameters and the sample paths.
    // What the tempo writes after it (values and FloatEvents of the tempo envelope) changes
    // nothing the meter lookup or the sample paths read, so each finds what its own walk would.
    const MasterParameters masters = findMasterParameters(doc().root(), [](const XMLElement& e) {
        if (e.is("FileRef"))
            relinkTemplateFileRef(e);
    });
    setMasterTempoOf(masters.tempo.parameter, tempo);
    writeTempoAutomationOf(doc(), masters.tempo.events, used, endBeat, tempo, shape);
    writeTimeSigTrack(*this, masters.timeSignature, meterPoints, meterClips, endBeat);
}

void LoadedSet::setMasterTempo(double tempo)
{
    setMasterTempoOf(masterTempo(doc().root()), tempo);
}

void LoadedSet::writeTempoAutomation(const std::vector<TempoPoint>& points, double endBeat, double tempo)
{
    writeTempoAutomationOf(doc(), masterTempoParameter(doc().root()).events, points, endBeat, tempo);
}

void LoadedSet::fillTimeSigTrack(const std::vector<MeterPoint>& points, bool clips, double endBeat)
{
    // Looked up once, as the master tempo is.
    writeTimeSigTrack(*this, masterTimeSignatureParameter(doc().root()), points, clips, endBeat);
}

void LoadedSet::writeTimeSigAutomation(const std::vector<MeterPoint>& points)
{
    writeTimeSigAutomationOf(doc(), masterTimeSignatureParameter(doc().root()).events, points);
}

} // namespace TemplateSongBuilder
