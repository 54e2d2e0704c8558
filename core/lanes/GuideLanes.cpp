/*
 * Turns a set's tracks into lanes of timed clips. readGuideLanes takes one track per guide marker
 * through readGuideLaneCues, then appends what readCustomLanes finds, reduced to beat, name and
 * length. readCustomLanes gathers more per clip: the keys that hold notes, and the envelopes whose
 * target is one of the track's MIDI controllers. Unreadable clips and points are skipped rather
 * than failing the read, and the results are ordered by beat.
 */
#include "lanes/GuideLanes.h"

#include "document/TimedOrder.h"
#include "document/TrackLookup.h"
#include "foundation/Numbers.h"
#include "foundation/Text.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

using namespace tressom;

namespace TemplateSongBuilder {

namespace {

std::optional<double> numberValue(const XMLElement& element, const char* child)
{
    // A missing child, a missing Value and unreadable text all end as nothing, so callers need a
    // single test.
    const char* text = element.firstChild(child).attributeOrNull("Value");
    if (!text)
        return std::nullopt;
    return parseDouble(std::string_view(text));
}

std::vector<XMLElement> trackElements(const XMLElement& root)
{
    const XMLElement tracks = root.firstChild("LiveSet").firstChild("Tracks");
    if (!tracks)
        return {};
    return tracks.childElements();
}

// Matches by the end of the element name, so both MidiClip and AudioClip count.
bool isClipElement(const XMLElement& e) { return std::string_view(e.name()).ends_with("Clip"); }

template <class T>
void stableSortByBeat(std::vector<T>& items)
{
    sortByBeat(items);
}

} // namespace

const QStringList& controlLaneNames()
{
    // readCustomLanes compares these as case-sensitive prefixes, so "CLICK 2" is a control lane
    // while "click" is not. The three guide names are all needed, since "+LOOPGUIDE" does not
    // begin with "+GUIDE".
    static const QStringList names { QStringLiteral("SONG TITLE"), QStringLiteral("TEMPO"), QStringLiteral("TIME SIG"),
        QStringLiteral("CLICK"), QStringLiteral("SECTIONS +CC"), QStringLiteral("+GUIDE"), QStringLiteral("+LOOPGUIDE"),
        QStringLiteral("+JUMPGUIDE") };
    return names;
}

const QStringList& guideLaneMarkers()
{
    static const QStringList markers { QStringLiteral("+GUIDE"), QStringLiteral("+LOOPGUIDE"), QStringLiteral("+JUMPGUIDE") };
    return markers;
}

QString firstNameWord(const QString& text)
{
    // "+GUIDE Lead" gives "+GUIDE"; a text of spaces has no word and is returned unchanged.
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return words.isEmpty() ? text : words.front();
}

std::vector<LaneCue> readGuideLaneCues(const XMLElement& track)
{
    std::vector<LaneCue> cues;
    const XMLElement events = track.arrangerEvents();
    if (!events)
        return cues;
    for (const XMLElement& clip : events.childElements()) {
        if (!isClipElement(clip))
            continue;
        const std::optional<double> start = numberValue(clip, "CurrentStart");
        if (!start)
            continue;
        // Guide clips are cues by name, so an unnamed clip is dropped here, whereas
        // readCustomLanes keeps one.
        const QString name = qs(clip.firstChild("Name").attributeOrNull("Value"));
        if (name.isEmpty())
            continue;
        // A clip without an end gets a quarter beat, and the floor below covers short or reversed
        // ones: 16 to 16.1 becomes length 0.25, as does an end before the start.
        const double end = numberValue(clip, "CurrentEnd").value_or(*start + 0.25);
        cues.push_back(LaneCue { *start, name, std::max(end - *start, 0.25) });
    }
    stableSortByBeat(cues);
    return cues;
}

std::optional<ReadCCPoint> readCCPoint(const XMLElement& floatEvent)
{
    const char* timeText = floatEvent.attributeOrNull("Time");
    const std::optional<double> time = timeText ? parseDouble(std::string_view(timeText)) : std::nullopt;
    // Written as a negated comparison so that a NaN time is refused together with times at or
    // below -1000.
    if (!time || !(*time > -1000))
        return std::nullopt;
    const char* valueText = floatEvent.attributeOrNull("Value");
    const std::optional<double> value = valueText ? parseDouble(std::string_view(valueText)) : std::nullopt;
    // A value that is not finite has no place on a 0-127 lane.
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    ReadCCPoint point;
    const char* curveText = floatEvent.attributeOrNull("CurveControl1Y");
    const std::optional<double> curveControl = curveText ? parseDouble(std::string_view(curveText)) : std::nullopt;
    // Maps the control value so that one third is a straight 0 and each 0.22 is one unit: about
    // 0.553 gives 1, and 1.0 gives 3.03, held to 3. Without a readable control the curve stays 0.
    if (curveControl && !std::isnan(*curveControl))
        point.curve = std::clamp((*curveControl - 0.3333333333333333) / 0.22, -3.0, 3.0);
    // Rounds before limiting: 63.5 becomes 64, and 127.6 becomes 128 and then 127.
    point.value = std::clamp<int64_t>(saturatingInt64(std::round(*value)), 0, 127);
    // Times between -1000 and 0 move to the start of the clip instead of being lost: -2 becomes 0.
    point.beat = *time >= 0 ? *time : 0;
    return point;
}

std::vector<std::pair<QString, std::vector<ReadCustomClip>>> readCustomLanes(const XMLElement& root)
{
    std::vector<std::pair<QString, std::vector<ReadCustomClip>>> lanes;
    for (const XMLElement& track : trackElements(root)) {
        if (!track.is("MidiTrack"))
            continue;
        // Trimmed before the prefix tests, so leading blanks cannot hide a control lane's name.
        const QString name = trimSpacesTabs(trackName(track));
        if (name.isEmpty() || name.contains(QStringLiteral("+LYRICS")))
            continue;
        if (std::any_of(controlLaneNames().begin(), controlLaneNames().end(), [&](const QString& p) { return name.startsWith(p); }))
            continue;
        const XMLElement events = track.arrangerEvents();
        if (!events)
            continue;

        // Envelope target Id -> controller number.
        std::map<std::string, int64_t> controllers;
        if (const XMLElement midiControllers = track.firstDescendant("MidiControllers")) {
            static const std::string_view prefix = "ControllerTargets.";
            for (const XMLElement& target : midiControllers.childElements()) {
                const std::string_view element = target.name();
                if (!element.starts_with(prefix))
                    continue;
                // The number follows the prefix in the element name: "ControllerTargets.66" is
                // controller 64 after the 2 is taken off. Entries without a number or an Id cannot
                // be matched to an envelope and are left out.
                const std::optional<int64_t> number = parseInt64(element.substr(prefix.size()));
                const char* id = target.attributeOrNull("Id");
                if (!number || !id)
                    continue;
                controllers[id] = *number - 2;
            }
        }

        std::vector<ReadCustomClip> clips;
        for (const XMLElement& clipElement : events.childElements()) {
            if (!isClipElement(clipElement))
                continue;
            const std::optional<double> start = numberValue(clipElement, "CurrentStart");
            if (!start)
                continue;
            const double end = numberValue(clipElement, "CurrentEnd").value_or(*start + 0.25);
            ReadCustomClip clip;
            clip.beat = *start;
            clip.length = std::max(end - *start, 0.25);
            clip.name = qs(clipElement.firstChild("Name").attributeOrNull("Value"));
            clipElement.forEachDescendant("KeyTrack", [&](const XMLElement& keyTrack) {
                // Key tracks without notes are passed over, so the clip lists just the keys it
                // plays.
                if (!keyTrack.firstDescendant("MidiNoteEvent"))
                    return;
                const char* key = keyTrack.firstChild("MidiKey").attributeOrNull("Value");
                if (auto number = key ? parseInt64(std::string_view(key)) : std::nullopt)
                    clip.notes.push_back(*number);
            });
            if (const XMLElement envelopes = clipElement.element("Envelopes/Envelopes")) {
                for (const XMLElement& envelope : envelopes.children("ClipEnvelope")) {
                    const std::optional<std::string> target = envelope.value("EnvelopeTarget/PointeeId");
                    if (!target || controllers.empty())
                        continue;
                    auto controller = controllers.find(*target);
                    // An envelope aimed at anything other than one of this track's controllers is
                    // ignored.
                    if (controller == controllers.end())
                        continue;
                    ReadCCLane lane;
                    lane.controller = controller->second;
                    for (const XMLElement& event : envelope.element("Automation/Events").children("FloatEvent"))
                        if (auto point = readCCPoint(event))
                            lane.points.push_back(*point);
                    stableSortByBeat(lane.points);
                    // The lane is kept even when none of its events gave a point.
                    clip.ccLanes.push_back(std::move(lane));
                }
            }
            clips.push_back(std::move(clip));
        }
        // A track without readable clips gives no lane at all, whereas a guide lane is listed even
        // without cues.
        if (clips.empty())
            continue;
        stableSortByBeat(clips);
        lanes.emplace_back(name, std::move(clips));
    }
    return lanes;
}

std::vector<ArrangementLane> readGuideLanes(const XMLElement& root)
{
    std::vector<ArrangementLane> lanes;
    if (!root.firstChild("LiveSet"))
        return lanes;
    const std::vector<XMLElement> tracks = trackElements(root);
    // The outer loop runs over the markers, so lanes come out in marker order whatever the track
    // order.
    for (const QString& marker : guideLaneMarkers()) {
        for (const XMLElement& track : tracks) {
            const QString name = trackName(track);
            if (!name.startsWith(marker))
                continue;
            lanes.push_back(ArrangementLane { firstNameWord(name), readGuideLaneCues(track), false });
            // Further tracks with the same marker are passed over, and they do not return as
            // custom lanes because readCustomLanes refuses the guide prefixes.
            break;
        }
    }
    for (auto& [name, clips] : readCustomLanes(root)) {
        ArrangementLane lane { name, {}, true };
        // Notes and controller lanes are dropped here; callers needing them use readCustomLanes
        // directly.
        for (const ReadCustomClip& clip : clips)
            lane.cues.push_back(LaneCue { clip.beat, clip.name, clip.length });
        lanes.push_back(std::move(lane));
    }
    return lanes;
}

} // namespace TemplateSongBuilder
