/*
 * Low-level edits to a Live set's XML tree, with the time and meter arithmetic that supplies their
 * values. Elements are handed over as light handles, so writing through a copy changes the tree
 * itself. Renumbering gathers the Ids of a subtree, gives each one that is not a list Id a fresh
 * number, then repoints references inside that same subtree. The beat functions first reduce a
 * tempo map to ordered segments and then walk them in seconds, with a plain tempo as the fallback.
 * No state is kept between calls; a caller adding locators carries the counter itself.
 */
#include "library/ElementWriters.h"

#include "document/ElementIds.h"
#include "document/TrackLookup.h"
#include "foundation/Numbers.h"
#include "foundation/Text.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>

namespace MultiTracksImporter {

bool isListIdElement(std::string_view name)
{
    return name == "ClipSlot" || name == "GroupTrackSlot" || name == "TrackSendHolder" || name == "ExpressionLane"
        || name == "AutomationLane";
}

namespace {

// To a multiple of 0.001 beat, halves away from zero.
double toMilliBeat(double beat)
{
    return std::round(beat * 1000) / 1000;
}

// NaN times are dropped before the predicate is asked, so a predicate need not consider them.
template <class Keep>
Events eventsWhere(const Events& events, Keep keep)
{
    Events kept;
    for (const Event& e : events)
        if (!std::isnan(e.time) && keep(e.time))
            kept.push_back(e);
    return kept;
}

} // namespace

std::string numberText(double value)
{
    return tressom::formatNumber(value);
}

std::string locatorTimeText(double value)
{
    return tressom::formatNumberKeepingPoint(value);
}

std::vector<XMLElement> idElements(const XMLElement& element)
{
    std::vector<XMLElement> out;
    if (!element)
        return out;
    // An explicit stack instead of recursion, so deep nesting costs no call depth. The order
    // decides who gets which number: for A with children B and C, all with Ids and the first free
    // one 51, A becomes 51, C 52 and B 53.
    std::vector<XMLElement> stack { element };
    while (!stack.empty()) {
        XMLElement e = stack.back();
        stack.pop_back();
        if (e.attributeOrNull("Id"))
            out.push_back(e);
        for (const XMLElement& child : e.childElements())
            stack.push_back(child);
    }
    return out;
}

void assignFreshIds(const std::vector<XMLElement>& elements, const XMLElement& root)
{
    // An empty function tests false, so the walk calls no visitor.
    assignFreshIds(elements, root, nullptr);
}

void assignFreshIds(const std::vector<XMLElement>& elements, const XMLElement& root,
    const std::function<void(const XMLElement&)>& alsoVisit)
{
    // The highest Id and the set's NextPointeeId in one walk: on a large set each walk counts.
    const XMLElement liveSet = root ? root.firstChild("LiveSet") : XMLElement();
    // Stays empty when there is no root or no NextPointeeId inside LiveSet; the Ids are still
    // renumbered, but no counter is written back.
    XMLElement next;
    int64_t highest = 0;
    auto noteId = [&](const XMLElement& e) {
        if (const char* id = e.attributeOrNull("Id"))
            if (const std::optional<int64_t> value = tressom::parseInt64(std::string_view(id)); value && *value > highest)
                highest = *value;
    };
    // Without a root nothing is counted and the numbering starts at 1.
    if (root) {
        noteId(root);
        for (const XMLElement& child : root.childElements()) {
            noteId(child);
            if (alsoVisit)
                alsoVisit(child);
            const bool inLiveSet = child == liveSet;
            child.forEachElement([&](const XMLElement& e) {
                noteId(e);
                if (alsoVisit)
                    alsoVisit(e);
                // The first one met inside LiveSet counts; an element of that name elsewhere under
                // the root is ignored.
                if (inLiveSet && !next && e.is("NextPointeeId"))
                    next = e;
            });
        }
    }
    int64_t promised = 0;
    if (next)
        if (const char* value = next.attributeOrNull("Value"))
            promised = tressom::parseInt64(std::string_view(value)).value_or(0);
    // Both bounds are needed, since either can lag behind the other. With highest Id 50 and
    // NextPointeeId 40, two elements get 51 and 52, and NextPointeeId ends at 53.
    int64_t fresh = std::max(highest, promised) + 1;

    for (const XMLElement& element : elements) {
        // One map for each given element: two copies of one source carry the same old Ids, and a
        // shared map would point the references of one copy into the other.
        std::unordered_map<std::string, std::string> renumbered;
        for (XMLElement e : idElements(element)) {
            // Skipped before the map is filled, so a reference that happens to hold the same
            // number as a list Id is not changed on its account.
            if (isListIdElement(e.name()))
                continue;
            const std::string text = std::to_string(fresh++);
            // The old Id must be read as the key before the next line overwrites it.
            renumbered[e.attributeOrNull("Id")] = text;
            e.setAttribute("Id", text);
        }
        if (renumbered.empty())
            continue;
        // Runs only after the whole subtree is renumbered, because a reference may name an element
        // that comes later in the walk. A value not in the map points outside the subtree and
        // stays as it is.
        auto repoint = [&](XMLElement e) {
            if (!ALSMerger::isReferenceElementName(e.name()))
                return;
            const char* value = e.attributeOrNull("Value");
            if (!value)
                return;
            const auto it = renumbered.find(value);
            if (it != renumbered.end())
                e.setAttribute("Value", it->second);
        };
        repoint(element);
        element.forEachElement(repoint);
    }
    if (next)
        next.setAttribute("Value", std::to_string(fresh));
}

bool setFileRef(const XMLElement& element, const QString& relativePath, const QString& path, int64_t fileSize,
                const std::optional<QString>& relativePathType)
{
    const std::string type = relativePathType ? tressom::ss(tressom::xmlSafe(*relativePathType)) : std::string();
    bool cleaned = false;
    element.forEachDescendant("FileRef", [&](XMLElement fileRef) {
        // The call stands left of the "or" so that it runs for every FileRef; the other way round,
        // the first cleaned path would stop the remaining ones from being written.
        cleaned = TemplateSongBuilder::writeFileRefLocation(fileRef, relativePath, path, fileSize) || cleaned;
        if (!relativePathType)
            return;
        XMLElement typeElement = fileRef.firstChild("RelativePathType");
        if (!typeElement)
            typeElement = fileRef.addChild("RelativePathType");
        typeElement.setAttribute("Value", type);
    });
    return cleaned;
}

// Two units meet here: the clip's place on the timeline is in beats, its loop in seconds because
// it is unwarped. A 60-second file at 120 BPM and 44100 Hz has CurrentEnd 120, LoopEnd 60 and
// DefaultDuration 2646000.
void configureAudioClip(const XMLElement& element, const QString& clipName, int64_t color, double endBeat,
                        double durationSeconds, double sampleRate)
{
    const XMLElement clip = element.firstDescendant("AudioClip");
    if (!clip)
        return;
    const std::string end = numberText(endBeat);
    const std::string length = numberText(durationSeconds);
    setExistingValue(clip, "CurrentStart", "0");
    setExistingValue(clip, "CurrentEnd", end);
    setExistingValue(clip, "Loop/LoopStart", "0");
    setExistingValue(clip, "Loop/LoopEnd", length);
    setExistingValue(clip, "Loop/StartRelative", "0");
    setExistingValue(clip, "Loop/HiddenLoopStart", "0");
    setExistingValue(clip, "Loop/HiddenLoopEnd", length);
    setExistingValue(clip, "Loop/LoopOn", "false");
    setExistingValue(clip, "IsWarped", "false");
    // Saturating: an absurd rate or length must not overflow into a wrong frame count.
    setExistingValue(clip, "SampleRef/DefaultDuration", std::to_string(tressom::saturatingInt64(std::round(durationSeconds * sampleRate))));
    setExistingValue(clip, "SampleRef/DefaultSampleRate", std::to_string(tressom::saturatingInt64(sampleRate)));
    // Clip names come from file names; characters XML cannot hold would make the set unreadable.
    setExistingValue(clip, "Name", tressom::ss(tressom::xmlSafe(clipName)));
    setExistingValue(clip, "Color", std::to_string(color));
}

// The time is written exactly as given, so the caller chooses its number format. The counter is
// not compared with Ids already in the list; the caller must start it above them.
void addLocator(const std::string& time, const QString& name, const XMLElement& locators, int64_t& counter)
{
    XMLElement locator = XMLElement(locators).addChild("Locator");
    locator.setAttribute("Id", std::to_string(counter++));
    locator.addChild("LomId").setAttribute("Value", "0");
    locator.addChild("Time").setAttribute("Value", time);
    locator.addChild("Name").setAttribute("Value", tressom::ss(tressom::xmlSafe(name)));
    locator.addChild("Annotation").setAttribute("Value", "");
    locator.addChild("IsSongStart").setAttribute("Value", "false");
}

std::optional<double> beatAtSeconds(const Events& tempoMap, double seconds)
{
    if (tempoMap.empty())
        return std::nullopt;
    // By beat, at or below 0 as 0; a later point at the same beat replaces an earlier one.
    std::map<double, double> byBeat;
    // Points before 0 all fall on beat 0, where the last in input order wins: (-4, 100) then (0,
    // 120) leaves 120.
    for (const Event& point : tempoMap)
        byBeat[point.time > 0 ? point.time : 0.0] = point.value;
    Events points;
    points.reserve(byBeat.size() + 1);
    // A map that starts later has its first tempo carried back to beat 0, so the segments cover
    // the time from 0 seconds.
    if (byBeat.begin()->first > 0)
        points.push_back({ 0, byBeat.begin()->second });
    for (const auto& [beat, tempo] : byBeat)
        points.push_back({ beat, tempo });

    // The second at which the current segment begins. With (0, 120) and (8, 60), the first segment
    // ends at 8 * 60 / 120 = 4 seconds, so 6 seconds falls at beat 8 + (6 - 4) * 60 / 60 = 10.
    double start = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        const double beat = points[i].time;
        const double tempo = points[i].value;
        // Skipping leaves the start time unchanged and avoids a division by zero. If the last
        // point has tempo 0, a time past the segments before it finds no beat.
        if (tempo == 0)
            continue;
        // The last segment runs for ever, forwards only.
        const bool last = i + 1 == points.size();
        const double end = last ? (tempo > 0 ? INFINITY : -INFINITY) : start + (points[i + 1].time - beat) * 60 / tempo;
        if (seconds <= end)
            return toMilliBeat(beat + (seconds - start) * tempo / 60);
        start = end;
    }
    return std::nullopt;
}

std::optional<double> beatAtSecondsOrTempo(const Events& tempoMap, std::optional<double> tempo, double seconds,
                                           double defaultTempo)
{
    // Written as a negation so that NaN is turned away too.
    if (!(seconds > 0))
        return std::nullopt;
    if (std::optional<double> beat = beatAtSeconds(tempoMap, seconds))
        return beat;
    return toMilliBeat(seconds * tempo.value_or(defaultTempo) / 60);
}

double beatsPerBar(const std::optional<std::string>& timeSignatureId)
{
    const std::optional<int64_t> id = timeSignatureId ? tressom::parseInt64(std::string_view(*timeSignatureId)) : std::nullopt;
    if (!id)
        return 4;
    // Ids come in blocks of 99, one for each denominator 2^k from 1 to 32, with the numerator
    // counted from 1 inside the block. Numerators stop at 32, so at most one k fits: for 302, k =
    // 0 to 2 give 303, 204 and 105, and k = 3 gives 6, hence 4 * 6 / 8 = 3.
    for (int k = 0; k <= 5; ++k) {
        const int64_t numerator = *id - 99 * k + 1;
        if (numerator >= 1 && numerator <= 32)
            return double(4 * numerator) / double(int64_t(1) << k);
    }
    return 4;
}

bool isTopLevelMidiTrack(const XMLElement& element)
{
    if (!element.is("MidiTrack"))
        return false;
    const char* group = element.firstChild("TrackGroupId").attributeOrNull("Value");
    return group && std::string_view(group) == "-1";
}

// Together with eventsAfterZero this splits the events without loss, NaN times aside;
// eventsBeforeZero with eventsAfterZero leaves out those exactly at 0.
Events eventsAtOrBeforeZero(const Events& events)
{
    return eventsWhere(events, [](double time) { return time <= 0; });
}

Events eventsBeforeZero(const Events& events)
{
    return eventsWhere(events, [](double time) { return time < 0; });
}

Events eventsAfterZero(const Events& events)
{
    return eventsWhere(events, [](double time) { return time > 0; });
}

} // namespace MultiTracksImporter
