#include "merger/Placement.h"

#include "document/ALSDocument.h"
#include "document/ElementIds.h"
#include "document/ElementPieces.h"
#include "document/MergeTypes.h"
#include "document/SetTitles.h"
#include "document/TrackElements.h"
#include "foundation/Numbers.h"
#include "foundation/Text.h"
#include "merger/ClipSlots.h"
#include "merger/MergePasses.h"
#include "merger/PlacementKeys.h"
#include "merger/TempoLanes.h"
#include "merger/TrackNames.h"
#include "merger/TrackRoutings.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace ALSMerger {

using tressom::qs;

namespace {

using tressom::kSameBeat;
// Clips that start within half a beat after a song's end still belong to it.
constexpr double kDropSlack = 0.5;

void setValueAttribute(XMLElement element, const std::string& value)
{
    element.setAttribute("Value", value);
}

std::string timeText(double t)
{
    return tressom::formatNumberKeepingPoint(t);
}

bool isClip(const XMLElement& e)
{
    return e.is("AudioClip") || e.is("MidiClip");
}

// Every arrangement clip inside the element (clips under an ArrangerAutomation element).
template <class F>
void forEachArrangementClip(const XMLElement& element, F&& visit)
{
    element.forEachDescendant("ArrangerAutomation", [&](const XMLElement& automation) {
        automation.forEachElement([&](const XMLElement& e) {
            if (isClip(e))
                visit(e);
        });
    });
}

// Every event of the track's own automation lanes (mixer and device parameters alike).
template <class F>
void forEachTrackAutomationEvent(const XMLElement& track, F&& visit)
{
    for (const XMLElement& envelope : track.element("AutomationEnvelopes/Envelopes").children("AutomationEnvelope"))
        for (const XMLElement& event : envelope.element("Automation/Events").childElements())
            visit(event);
}

// A clip of `track` goes to the shift's clips once for each ArrangerAutomation around it, as
// forEachArrangementClip meets it; one inside slots is marked, as fitting them may take it out.
void noteArrangementClip(TrackShifts& shifts, const XMLElement& clip, const XMLElement& track)
{
    size_t noted = 0;
    bool inSlots = false;
    for (XMLElement up = clip.parent(); up && up.node() != track.node(); up = up.parent()) {
        if (up.is("ArrangerAutomation")) {
            shifts.clips.push_back(clip);
            ++noted;
        } else if (up.is("ClipSlotList") || up.is("Slots")) {
            inSlots = true;
        }
    }
    shifts.clipsInSlots = shifts.clipsInSlots || (noted && inSlots);
}

// The arrangement clips a song's end drops, and those it ends.
struct ClipEndings {
    std::vector<XMLElement> doomed;
    std::vector<XMLElement> ending;
};

void noteClipEnding(ClipEndings& out, const XMLElement& clip, double limit)
{
    const std::optional<double> start = childNumber(clip, "CurrentStart");
    const std::optional<double> end = childNumber(clip, "CurrentEnd");
    // A clip starting at the end keeps its half beat of slack only when it ends within it; one
    // that plays on from there is the next song's time.
    if (start && (*start > limit + kDropSlack || (*start >= limit - kSameBeat && end && *end > limit + kDropSlack + kSameBeat))) {
        out.doomed.push_back(clip);
        return;
    }
    if (start && end && *start < limit - kSameBeat && *end > limit + kSameBeat)
        out.ending.push_back(clip);
}

ClipEndings foundClipEndings(const std::vector<XMLElement>& clips, double limit)
{
    ClipEndings out;
    for (const XMLElement& clip : clips)
        noteClipEnding(out, clip, limit);
    return out;
}

void endOrDropClips(const ClipEndings& found, double limit)
{
    for (const XMLElement& clip : found.ending)
        endClipAt(clip, limit);
    // A clip met twice (inside two ArrangerAutomation elements) goes once.
    std::unordered_set<const void*> gone;
    for (const XMLElement& clip : found.doomed)
        if (gone.insert(clip.node().internal_object()).second)
            if (XMLElement parent = clip.parent())
                parent.node().remove_child(clip.node());
}

std::vector<XMLElement> innerLocators(const XMLElement& locators)
{
    return locators.children("Locator");
}

// The song's name for locators: its own name, even an empty one, else the derived one.
QString songNameOf(const SongSpec& spec)
{
    return spec.name ? *spec.name : songDisplayName(spec);
}

QString locatorName(const XMLElement& locator)
{
    return qs(locator.firstChild("Name").attributeValue("Value").value_or(std::string()));
}

void rewriteInfoTags(const std::vector<XMLElement>& locators, const std::optional<QString>& key)
{
    for (const XMLElement& locator : locators) {
        XMLElement name = locator.firstChild("Name");
        std::optional<std::string> value = name.attributeValue("Value");
        if (value && value->find("{INFO}") != std::string::npos)
            setValueAttribute(name, tressom::ss(replaceInfoTag(qs(*value), key)));
    }
}

bool isCountOffName(const QString& name)
{
    return tressom::trimSpacesTabs(name).compare(QLatin1String("Count Off"), Qt::CaseInsensitive) == 0;
}

bool isCountOff(const XMLElement& locator)
{
    return isCountOffName(locatorName(locator));
}

// Renames the count-off locator after the song and its key.
void nameCountOff(XMLElement locator, const SongSpec& spec)
{
    const QString name = songNameOf(spec);
    const QString tagged = keyTaggedName(spec.key, name).value_or(name);
    XMLElement nameElement = locator.firstChild("Name");
    if (!nameElement)
        nameElement = locator.addChild("Name");
    setValueAttribute(nameElement, tressom::ss(tressom::xmlSafe(tagged)));
}

double initialTempo(const SongTimeline& timeline)
{
    return tempoPoints(timeline.tempoEvents).front().second;
}

std::optional<double> largestEnd(const std::vector<XMLElement>& clips, double tempo)
{
    std::optional<double> best;
    for (double end : clipEnds(clips, tempo))
        if (!best || end > *best)
            best = end;
    return best;
}

// Every song begins at a title locator and ends at a SONG END: the regions of the built set,
// its retitle and Live mode find songs only by them. A song that brings either keeps its own.
// The title goes before the song's locators, so it is the first one at the song's start.
void markSongStartAndEnd(XMLElement baseLocators, const std::vector<XMLElement>& songLocators, const SongSpec& spec,
    double start, double end, int64_t& counter)
{
    // A locator whose time does not read marks nothing on the timeline.
    bool hasTitle = false;
    bool hasEnd = false;
    for (const XMLElement& locator : songLocators) {
        if (!tressom::parseFiniteDouble(locator.firstChild("Time").attributeOrNull("Value")))
            continue;
        hasTitle = hasTitle || SetTitles::isTitleLocatorName(locatorName(locator));
        hasEnd = hasEnd || isSongEndLocator(locator);
    }
    if (!hasTitle)
        addLocator(baseLocators, songLocators.empty() ? XMLElement() : songLocators.front(), start,
            tressom::ss(songTitleText(spec)), counter);
    if (!hasEnd)
        addSongEndLocator(baseLocators, end, counter);
}

} // namespace

SongTimeline readSongTimeline(const XMLElement& root)
{
    SongTimeline timeline;
    XMLElement liveSet = root.firstChild("LiveSet");
    if (!liveSet)
        return timeline;

    std::optional<double> lastLocator;
    for (const XMLElement& locator : innerLocators(liveSet.element("Locators/Locators"))) {
        std::optional<double> time = childNumber(locator, "Time");
        if (!time || !locator.firstChild("Name").attributeOrNull("Value"))
            continue;
        lastLocator = std::max(lastLocator.value_or(*time), *time);
        timeline.songEnd = timeline.songEnd || isSongEndLocator(locator);
    }
    // The music: clips that play, on tracks that are not control lanes.
    const auto playedEnd = [](const XMLElement& clip) -> std::optional<double> {
        if (clip.firstChild("Disabled").attributeValue("Value") == std::optional<std::string>("true"))
            return std::nullopt;
        return childNumber(clip, "CurrentEnd");
    };
    std::optional<double> music;
    for (const XMLElement& track : liveSet.firstChild("Tracks").childElements()) {
        if (!isAudioOrMidi(track))
            continue;
        if (isControlTrackName(qs(effectiveName(track).value_or(std::string()))))
            continue;
        for (const XMLElement& clip : arrangerEventsOf(track).childElements())
            if (isClip(clip))
                if (const std::optional<double> e = playedEnd(clip))
                    music = std::max(music.value_or(*e), *e);
    }
    timeline.musicEnd = std::max(music.value_or(0), 0.0);
    if (timeline.songEnd) {
        timeline.end = *lastLocator;
    } else {
        if (!music)
            forEachArrangementClip(liveSet, [&](const XMLElement& clip) {
                if (const std::optional<double> e = playedEnd(clip))
                    music = std::max(music.value_or(*e), *e);
            });
        timeline.end = std::max({ 0.0, lastLocator.value_or(0), music.value_or(0) });
    }

    MasterLanes lanes = masterTempoAndMeterEvents(root);
    timeline.tempoEvents = readLaneEvents(lanes.tempo, "FloatEvent");
    timeline.meterEvents = sortedEvents(readLaneEvents(lanes.meter, "EnumEvent"));
    // A set without tempo or meter automation (hand-edited ones exist) plays at its main track's
    // own values; without them the song would take the previous song's tempo and meter.
    if (timeline.tempoEvents.empty())
        if (std::optional<std::string> manual = manualMixerValue(liveSet, "Tempo"))
            timeline.tempoEvents.push_back({ initialEventTime, *manual });
    if (timeline.meterEvents.empty())
        if (std::optional<std::string> manual = manualMixerValue(liveSet, "TimeSignature"))
            timeline.meterEvents.push_back({ initialEventTime, *manual });
    if (!timeline.meterEvents.empty())
        timeline.lastMeter = timeline.meterEvents.back().value;
    return timeline;
}

std::optional<double> clipCurrentStart(const XMLElement& clip)
{
    return childNumber(clip, "CurrentStart");
}

std::vector<double> clipStarts(const std::vector<XMLElement>& clips)
{
    std::vector<double> out;
    for (const XMLElement& clip : clips)
        if (std::optional<double> s = clipCurrentStart(clip))
            out.push_back(*s);
    return out;
}

std::optional<double> clipEndBeat(const XMLElement& clip, double tempo)
{
    std::optional<double> start = childNumber(clip, "CurrentStart");
    std::optional<double> end = childNumber(clip, "CurrentEnd");
    if (!start || !end)
        return std::nullopt;
    if (clip.firstChild("IsWarped").attributeValue("Value") == std::optional<std::string>("true"))
        return end;
    // An unwarped clip's span is read as seconds.
    return *start + tempo * (*end - *start) / 60.0;
}

std::vector<double> clipEnds(const std::vector<XMLElement>& clips, double tempo)
{
    std::vector<double> out;
    for (const XMLElement& clip : clips)
        if (std::optional<double> e = clipEndBeat(clip, tempo))
            out.push_back(*e);
    return out;
}

std::vector<XMLElement> allAudioClips(const std::vector<XMLElement>& elements)
{
    // Each element is read on a worker; the lists join in the elements' order.
    const auto found = collectPerElement(elements, [](const XMLElement& element) {
        std::vector<XMLElement> clips;
        if (element.is("AudioClip"))
            clips.push_back(element);
        element.forEachDescendant("AudioClip", [&](const XMLElement& clip) { clips.push_back(clip); });
        return clips;
    });
    std::vector<XMLElement> out;
    for (const std::vector<XMLElement>& clips : found)
        out.insert(out.end(), clips.begin(), clips.end());
    return out;
}

bool isControlTrackName(const QString& name)
{
    static const char* const words[] = { "CLICK", "GUIDE", "TEMPO", "TIME SIG", "TIMESIG", "SECTION", "SONG TITLE", "SONG NAME" };
    const QString upper = name.toUpper();
    for (const char* word : words)
        if (upper.contains(QLatin1String(word)))
            return true;
    return false;
}

bool isSongEndLocator(const XMLElement& locator)
{
    return locatorName(locator).toUpper() == QLatin1String("SONG END");
}

bool hasSongEndLocator(const std::vector<XMLElement>& locators)
{
    return std::any_of(locators.begin(), locators.end(), isSongEndLocator);
}

XMLElement earliestLocator(const std::vector<XMLElement>& locators)
{
    XMLElement best;
    double bestTime = 0;
    for (const XMLElement& locator : locators) {
        const char* text = locator.firstChild("Time").attributeOrNull("Value");
        const double time = tressom::parseFiniteDouble(text ? text : "0").value_or(0);
        if (!best || time < bestTime) {
            best = locator;
            bestTime = time;
        }
    }
    return best;
}

void shiftClip(XMLElement clip, double offset)
{
    if (std::optional<double> time = tressom::parseFiniteDouble(clip.attributeOrNull("Time")))
        clip.setAttribute("Time", timeText(*time + offset));
    for (const char* child : { "CurrentStart", "CurrentEnd" }) {
        XMLElement e = clip.firstChild(child);
        if (std::optional<double> v = tressom::parseFiniteDouble(e.attributeOrNull("Value")))
            setValueAttribute(e, timeText(*v + offset));
    }
}

void shiftTrackClips(const XMLElement& element, double offset)
{
    forEachArrangementClip(element, [&](const XMLElement& clip) { shiftClip(clip, offset); });
}

namespace {

// An automation event's Time moved by the offset; nothing for an unreadable one, or for the
// initial event, which holds the value before the first change wherever the lane starts.
std::optional<std::string> movedEventTime(std::string_view time, double offset)
{
    const std::optional<double> t = tressom::parseDouble(time);
    if (!t || !std::isfinite(*t) || *t == initialEventTime)
        return std::nullopt;
    return timeText(*t + offset);
}

} // namespace

void shiftAutomationEvent(XMLElement event, double offset)
{
    if (const char* time = event.attributeOrNull("Time"))
        if (std::optional<std::string> moved = movedEventTime(time, offset))
            event.setAttribute("Time", *moved);
}

void shiftTrackAutomation(const XMLElement& track, double offset)
{
    forEachTrackAutomationEvent(track, [&](const XMLElement& event) { shiftAutomationEvent(event, offset); });
}

void shiftHeldAutomationTimes(HeldChildren& held, double offset)
{
    for (HeldSlot& slot : held.places) {
        if (slot.kind != HeldSlot::Kind::time)
            continue;
        HeldDigits digits;
        if (std::optional<std::string> moved = movedEventTime(held.value(slot, digits), offset))
            held.setValue(slot, *moved);
    }
}

namespace {

// planElementOffset for an element whose name is read already.
void planNamedElementOffset(const XMLElement& element, const char* name, int64_t idOffset, std::vector<AttributeEdit>& edits)
{
    planIdOffset(element, name, idOffset, edits);
    if (xml_detail::nameIs(name, "Target"))
        planTrackRoutingOffset(element, idOffset, edits);
}

} // namespace

void planElementOffset(const XMLElement& element, int64_t idOffset, std::vector<AttributeEdit>& edits)
{
    planNamedElementOffset(element, element.name(), idOffset, edits);
}

TrackShifts planTrackShifts(const XMLElement& track, int64_t idOffset)
{
    TrackShifts shifts;
    // One walk for the Ids, routings, slot lists and arrangement clips (each clip once for each
    // ArrangerAutomation it lies in, as forEachArrangementClip meets it); each edit is of an
    // attribute no other touches. Each element's name is read once, compared as read.
    planIdOffset(track, idOffset, shifts.edits);
    track.forEachElement([&](const XMLElement& e) {
        const char* name = e.name();
        planNamedElementOffset(e, name, idOffset, shifts.edits);
        if (xml_detail::nameIs(name, "ClipSlotList"))
            shifts.slotLists.push_back(e);
        else if (xml_detail::nameIs(name, "AudioClip") || xml_detail::nameIs(name, "MidiClip"))
            noteArrangementClip(shifts, e, track);
    });
    forEachTrackAutomationEvent(track, [&](const XMLElement& event) { shifts.automationEvents.push_back(event); });
    return shifts;
}

void shiftTracks(const std::vector<XMLElement>& block, int64_t idOffset, double start, int64_t sceneCount, bool live12,
                 std::optional<double> dropAfter)
{
    // The tracks are read on a few threads for what shifting their Ids, routings and clips
    // writes; the writes follow on this thread. Each edit reads and writes an attribute no other
    // one touches, so the order between them is free.
    const std::vector<TrackShifts> shifts
        = collectPerElement(block, [&](const XMLElement& track) { return planTrackShifts(track, idOffset); });
    for (size_t k = 0; k < block.size(); ++k) {
        applyAttributeEdits(shifts[k].edits);
        for (const XMLElement& clip : shifts[k].clips)
            shiftClip(clip, start);
        for (const XMLElement& event : shifts[k].automationEvents)
            shiftAutomationEvent(event, start);
        // Slot Ids count from 0 again after the shift.
        fitClipSlots(block[k], shifts[k].slotLists, sceneCount, live12);
    }
    if (!dropAfter)
        return;
    // The clips the walk found stand for another walk, unless fitting the slots may have taken
    // one of them out.
    for (size_t k = 0; k < block.size(); ++k) {
        if (shifts[k].clipsInSlots)
            dropClipsAfter({ block[k] }, *dropAfter);
        else
            endOrDropClips(foundClipEndings(shifts[k].clips, *dropAfter), *dropAfter);
    }
}

void dropClipsAfter(const std::vector<XMLElement>& elements, double limit)
{
    // The clips to drop or end are found on a few threads, element by element, and changed here
    // in order.
    const auto found = collectPerElement(elements, [&](const XMLElement& element) {
        ClipEndings out;
        element.forEachDescendant("ArrangerAutomation", [&](const XMLElement& automation) {
            for (const char* kind : { "AudioClip", "MidiClip" })
                automation.forEachDescendant(kind, [&](const XMLElement& clip) { noteClipEnding(out, clip, limit); });
        });
        return out;
    });
    for (const ClipEndings& f : found)
        endOrDropClips(f, limit);
}

std::optional<QString> cutAtSongEndWarning(const SongTimeline& timeline, const QString& song)
{
    if (!timeline.songEnd || !(timeline.musicEnd > timeline.end + kDropSlack))
        return std::nullopt;
    // Bars counted in the song's own meter, bar 1 at its beat 0.
    const auto barAt = [&](double beat) {
        int64_t bar = 1;
        double from = 0;
        std::string meter = "201";
        for (const TimedValue& e : timeline.meterEvents) {
            const double at = std::max(e.time, 0.0);
            if (at > beat)
                break;
            const double length = barLengthOfMeter(meter);
            bar += int64_t(std::ceil((at - from) / length - 1e-9));
            from = at;
            meter = e.value;
        }
        return bar + int64_t(std::floor((beat - from) / barLengthOfMeter(meter) + 1e-9));
    };
    const int64_t first = barAt(timeline.end);
    const int64_t last = barAt(timeline.musicEnd - kSameBeat);
    const QString bars = first == last ? QStringLiteral("bar %1").arg(first) : QStringLiteral("bars %1–%2").arg(first).arg(last);
    return QStringLiteral("%1: its music runs on past its SONG END; %2 cut there").arg(song, bars);
}

void cutTrackClipsAt(const XMLElement& track, double beat)
{
    XMLElement events = arrangerEventsOf(track);
    if (!events)
        return;
    for (const XMLElement& clip : events.childElements()) {
        std::optional<double> start = childNumber(clip, "CurrentStart");
        std::optional<double> end = childNumber(clip, "CurrentEnd");
        if (!start || !end)
            continue;
        if (*start >= beat - kSameBeat)
            events.node().remove_child(clip.node());
        else if (*end > beat + kSameBeat)
            endClipAt(clip, beat);
    }
}

void endClipAt(const XMLElement& clip, double beat)
{
    setValueAttribute(clip.firstChild("CurrentEnd"), timeText(beat));
}

void cutControlLanesAt(const XMLElement& tracks, double beat)
{
    for (const XMLElement& track : tracks.childElements()) {
        if (!(track.is("AudioTrack") || track.is("MidiTrack")) || trackGroupId(track) != "-1")
            continue;
        std::optional<std::string> name = effectiveName(track);
        if (name && isControlTrackName(qs(*name)))
            cutTrackClipsAt(track, beat);
    }
}

double barLengthOfMeter(const std::string& meter)
{
    // One rule for every value that gives no usable bar: unreadable, outside Live's range, or
    // decoding to a bar of 0 beats or less (-98 to -1 have a numerator of 0 or below). A gap
    // counted in such bars would not move the song, or would move it backwards.
    constexpr double fallback = 4;
    std::optional<int64_t> value = tressom::parseInt64(std::string_view(meter));
    const int64_t v = value.value_or(201);
    if (v < -98 || v > 6335)
        return fallback;
    const int64_t numerator = v % 99 + 1;
    const double denominator = std::ldexp(1.0, int(v / 99));
    const double length = double(numerator) * 4.0 / denominator;
    return std::isfinite(length) && length > 0 ? length : fallback;
}

double placeSong(Timeline& timeline, int songIndex, const SongTransition& transition, bool firstOnTemplate,
                 bool crossfadeEveryOverlap)
{
    const double cursor = timeline.cursor;
    const double bar = barLengthOfMeter(timeline.previousMeter);
    double start = 0;
    if (!firstOnTemplate) {
        switch (transition.kind()) {
        case SongTransition::Kind::gap:
            start = cursor + double(transition.bars()) * bar;
            break;
        case SongTransition::Kind::autoLink:
            start = cursor;
            break;
        case SongTransition::Kind::overlap:
            start = std::max(cursor - double(std::max<int64_t>(transition.bars(), 0)) * bar, 0.0);
            break;
        }
    }
    if (songIndex > 0)
        timeline.songStarts.push_back(start);
    if (start < cursor - kSameBeat) {
        timeline.overlapStarts.push_back(start);
        if (transition.kind() == SongTransition::Kind::overlap && (transition.crossfade() || crossfadeEveryOverlap))
            timeline.crossfades.emplace_back(start, cursor - start);
    }
    return start;
}

XMLElement addSongEndLocator(XMLElement locators, double beat, int64_t& counter)
{
    return addLocator(locators, XMLElement(), beat, "SONG END", counter);
}

XMLElement addLocator(XMLElement locators, const XMLElement& before, double beat, const std::string& name, int64_t& counter)
{
    XMLElement locator = before ? XMLElement(locators.node().insert_child_before("Locator", before.node()))
                                : XMLElement(locators.node().append_child("Locator"));
    locator.setAttribute("Id", nextId(counter));
    locator.addChild("LomId").setAttribute("Value", "0");
    locator.addChild("Time").setAttribute("Value", timeText(beat));
    locator.addChild("Name").setAttribute("Value", name);
    locator.addChild("Annotation").setAttribute("Value", "");
    locator.addChild("IsSongStart").setAttribute("Value", "false");
    return locator;
}

QString songTitleText(const SongSpec& spec)
{
    // Only the key: the set build's retitle writes the braces part the title settings ask for.
    const SongTitleFields keyOnly(false, true, false, false);
    return tressom::xmlSafe(SetTitles::cleanTitle(songDisplayName(spec)) + QLatin1Char(' ')
        + SetTitles::composeTitle(std::nullopt, spec.key, std::nullopt, std::nullopt, spec.isClickLoop, {}, keyOnly));
}

XMLElement ensureLocators(XMLElement liveSet)
{
    if (!liveSet)
        return {};
    XMLElement outer = liveSet.firstChild("Locators");
    if (!outer) {
        // Where Live writes it, so that the set reads as one Live saved.
        const XMLElement next = liveSet.firstChild("DetailClipKeyMidis");
        outer = next ? XMLElement(liveSet.node().insert_child_before("Locators", next.node())) : liveSet.addChild("Locators");
    }
    return outer.childOrNew("Locators");
}

void copySongLocators(ALSDocument& base, XMLElement baseLocators, const XMLElement& songRoot, const SongSpec& spec,
                      const SongTimeline& timeline, double start, const std::vector<XMLElement>& endClips,
                      int64_t& counter)
{
    std::vector<XMLElement> copies;
    std::vector<double> times;
    // The names as the song had them: the count-off rule reads these, not the rewritten ones.
    std::vector<QString> names;
    for (const XMLElement& locator : innerLocators(songRoot.element("LiveSet/Locators/Locators"))) {
        XMLElement copy = base.copyIn(locator);
        names.push_back(locatorName(locator));
        copy.setAttribute("Id", nextId(counter));
        XMLElement time = copy.firstChild("Time");
        std::optional<double> t = tressom::parseFiniteDouble(time.attributeOrNull("Value"));
        if (t)
            setValueAttribute(time, timeText(start + *t));
        baseLocators.append(copy);
        copies.push_back(copy);
        times.push_back(t.value_or(0));
    }
    transposeLocatorKeys(copies, spec.semitones);
    rewriteInfoTags(copies, spec.key);

    if (!copies.empty()) {
        size_t earliest = 0;
        for (size_t i = 1; i < copies.size(); ++i)
            if (times[i] < times[earliest])
                earliest = i;
        if (isCountOffName(names[earliest])) {
            nameCountOff(copies[earliest], spec);
            const double beat = largestEnd(allAudioClips(endClips), initialTempo(timeline)).value_or(start + timeline.end);
            addSongEndLocator(baseLocators, beat, counter);
            return;
        }
    }
    markSongStartAndEnd(baseLocators, copies, spec, start, start + timeline.end, counter);
}

void applyBaseSongLocators(XMLElement baseLocators, const XMLElement& tracks, const SongSpec& spec,
                           const SongTimeline& timeline, int64_t& counter)
{
    const std::vector<XMLElement> locators = innerLocators(baseLocators);
    rewriteInfoTags(locators, spec.key);
    XMLElement earliest = earliestLocator(locators);
    if (!earliest || !isCountOff(earliest)) {
        markSongStartAndEnd(baseLocators, locators, spec, 0, timeline.end, counter);
        return;
    }
    nameCountOff(earliest, spec);
    if (hasSongEndLocator(innerLocators(baseLocators)))
        return;
    const double beat = largestEnd(allAudioClips(tracks.childElements()), initialTempo(timeline)).value_or(timeline.end);
    addSongEndLocator(baseLocators, beat, counter);
}

} // namespace ALSMerger
