/*
 * Keeps the session grid consistent: each track's clip slot lists should hold as many slots as the
 * set has scenes, numbered from 0. Scenes are made first, either from nothing with a count voted
 * by the existing lists or by growing to a given count, and the tracks are then trimmed or padded
 * to match. New elements are copies of constant XML templates parsed once. A read-only check
 * mirrors the fitting, so its branches must change together with those of the fitting code. Small
 * setters for child values, used by the clip passes too, close the file.
 */
#include "merger/ClipSlots.h"

#include "document/ElementIds.h"

#include <charconv>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace ALSMerger {

namespace {

// The Id of 0 is a placeholder: prepareScenes and growScenes replace it with one from the shared
// counter right after copying.
constexpr const char* kSceneTemplate = R"(<Scene Id="0">
	<FollowAction>
		<FollowTime Value="4" />
		<IsLinked Value="true" />
		<LoopIterations Value="1" />
		<FollowActionA Value="4" />
		<FollowActionB Value="0" />
		<FollowChanceA Value="100" />
		<FollowChanceB Value="0" />
		<JumpIndexA Value="1" />
		<JumpIndexB Value="1" />
		<FollowActionEnabled Value="false" />
	</FollowAction>
	<Name Value="" />
	<Annotation Value="" />
	<Color Value="-1" />
	<Tempo Value="120" />
	<IsTempoEnabled Value="false" />
	<TimeSignatureId Value="201" />
	<IsTimeSignatureEnabled Value="false" />
	<LomId Value="0" />
	<ClipSlotsListWrapper LomId="0" />
</Scene>)";

constexpr const char* kClipSlotTemplate = R"(<ClipSlot Id="0">
	<LomId Value="0" />
	<ClipSlot>
		<Value />
	</ClipSlot>
	<HasStop Value="true" />
	<NeedRefreeze Value="true" />
</ClipSlot>)";

constexpr const char* kGroupSlotTemplate = R"(<GroupTrackSlot Id="0">
	<LomId Value="0" />
</GroupTrackSlot>)";

// A constant template parsed once; nothing when it does not parse.
struct Template {
    explicit Template(const char* text)
    {
        // parse_default drops whitespace-only text, so the indentation of the literal does not end
        // up in the copies.
        ok = doc.load_string(text, pugi::parse_default).status == pugi::status_ok;
    }
    pugi::xml_document doc;
    bool ok = false;
};

// Appends a fresh copy of the template as the parent's last child.
XMLElement appendFromTemplate(XMLElement parent, const Template& t)
{
    // The empty element returned here tells callers that nothing was added; fitList needs that to
    // stop padding.
    if (!t.ok || !parent)
        return {};
    // append_copy copies deeply into the parent's document, so the shared template stays
    // unchanged.
    return XMLElement(parent.node().append_copy(t.doc.document_element()));
}

const Template& sceneTemplate()
{
    static const Template t(kSceneTemplate);
    return t;
}

const Template& clipSlotTemplate()
{
    static const Template t(kClipSlotTemplate);
    return t;
}

const Template& groupSlotTemplate()
{
    static const Template t(kGroupSlotTemplate);
    return t;
}

void removeElement(const XMLElement& e)
{
    e.node().parent().remove_child(e.node());
}

void numberFromZero(std::vector<XMLElement>& elements)
{
    for (size_t i = 0; i < elements.size(); ++i)
        elements[i].setAttribute("Id", std::to_string(i));
}

// Trims to n, pads to n from the template (unless `pad` is false), numbers from 0.
void fitList(XMLElement list, const char* childName, const Template& t, size_t n, bool pad)
{
    std::vector<XMLElement> items = list.children(childName);
    while (items.size() > n) {
        // Removing from the back keeps the first n slots and their clips. The handle is dropped at
        // once because its node is gone.
        removeElement(items.back());
        items.pop_back();
    }
    while (pad && items.size() < n) {
        XMLElement added = appendFromTemplate(list, t);
        // A template that did not parse adds nothing; without the break the loop would never end.
        if (!added)
            break;
        items.push_back(added);
    }
    // Renumbers the kept items too, so gaps or duplicates among the old Ids disappear.
    numberFromZero(items);
}

// Live writes a freeze list right under FreezeSequencer; one with a sequencer in between is a
// freeze list all the same, as the Live 11 check counts it.
bool isFreezeList(const XMLElement& list, const XMLElement& track)
{
    // The climb ends at the track, so a FreezeSequencer further out does not count.
    for (XMLElement e = list.parent(); e && !(e == track); e = e.parent())
        if (e.is("FreezeSequencer"))
            return true;
    return false;
}

} // namespace

namespace {

// Whether fitList would change the list: too many items, too few to pad, or Ids not 0, 1, 2….
bool listFits(const XMLElement& list, const char* childName, const Template& t, size_t n, bool pad)
{
    size_t count = 0;
    char digits[24];
    for (XMLElement item = list.firstChild(childName); item; item = item.nextElement()) {
        if (!item.is(childName))
            continue;
        if (count >= n)
            return false;
        const char* id = item.attributeOrNull("Id");
        // to_chars writes no terminator, hence the explicit length in the comparison. Ids are
        // compared as text, so "01" does not pass for 1.
        const auto end = std::to_chars(digits, digits + sizeof digits, count).ptr;
        if (!id || std::string_view(id) != std::string_view(digits, size_t(end - digits)))
            return false;
        ++count;
    }
    // A short list counts as fitting when the template is unusable, since fitList could not
    // lengthen it either.
    return !(pad && t.ok && count < n);
}

} // namespace

// Tells without editing whether fitClipSlots would leave the track as it is. A null track and a
// ReturnTrack fit by definition, because fitClipSlots skips both.
bool clipSlotsFit(const XMLElement& track, int64_t sceneCount, bool live12)
{
    if (!track || track.is("ReturnTrack"))
        return true;
    // A negative scene count is treated as 0; converted directly it would become a huge size.
    const size_t n = sceneCount > 0 ? size_t(sceneCount) : 0;
    const bool isGroup = track.is("GroupTrack");
    bool fits = true;
    track.forEachDescendant("ClipSlotList", [&](const XMLElement& list) {
        // A group's freeze lists are never padded. For Live 12 they may hold up to n slots,
        // otherwise they must be empty.
        if (isFreezeList(list, track) && isGroup)
            fits = listFits(list, "ClipSlot", clipSlotTemplate(), live12 ? n : 0, false);
        else
            fits = listFits(list, "ClipSlot", clipSlotTemplate(), n, true);
        return fits;
    });
    if (fits && isGroup)
        if (XMLElement groupSlots = track.firstChild("Slots"))
            fits = listFits(groupSlots, "GroupTrackSlot", groupSlotTemplate(), n, true);
    return fits;
}

void fitClipSlots(XMLElement track, int64_t sceneCount, bool live12)
{
    // The lists are gathered before any is edited, so the walk does not run over slots being added
    // or removed.
    if (track)
        fitClipSlots(track, track.descendants("ClipSlotList"), sceneCount, live12);
}

// For callers that already hold the track's lists. They must lie below this track, since the
// freeze test climbs from each list up to it.
void fitClipSlots(XMLElement track, const std::vector<XMLElement>& lists, int64_t sceneCount, bool live12)
{
    if (!track || track.is("ReturnTrack"))
        return;
    size_t n = sceneCount > 0 ? size_t(sceneCount) : 0;
    bool isGroup = track.is("GroupTrack");
    for (XMLElement list : lists) {
        bool freezeList = isFreezeList(list, track);
        if (freezeList && isGroup) {
            // Without live12 the target is 0, which empties the list: three slots become none.
            fitList(list, "ClipSlot", clipSlotTemplate(), live12 ? n : 0, false);
        } else {
            fitList(list, "ClipSlot", clipSlotTemplate(), n, true);
        }
    }
    if (isGroup)
        if (XMLElement groupSlots = track.firstChild("Slots"))
            fitList(groupSlots, "GroupTrackSlot", groupSlotTemplate(), n, true);
}

// The slot count that the most lists share. Empty lists have no vote, and with no votes at all the
// answer is 1, so a set gets at least one scene.
int64_t mostCommonSlotCount(const XMLElement& tracks)
{
    std::unordered_map<size_t, size_t> tally;
    // The map's iteration order is unspecified; this order makes ties come out the same each time.
    std::vector<size_t> firstSeen;
    tracks.forEachDescendant("ClipSlotList", [&](const XMLElement& list) {
        size_t count = 0;
        for (pugi::xml_node c = list.node().first_child(); c; c = c.next_sibling())
            if (c.type() == pugi::node_element && std::strcmp(c.name(), "ClipSlot") == 0)
                ++count;
        if (count == 0)
            return;
        if (tally[count]++ == 0)
            firstSeen.push_back(count);
    });
    size_t best = 0, bestTally = 0;
    // The strict comparison lets the count seen first win a tie: lists of 8, 4, 4 and 8 slots give
    // 8.
    for (size_t count : firstSeen)
        if (tally[count] > bestTally) {
            best = count;
            bestTally = tally[count];
        }
    return bestTally == 0 ? 1 : int64_t(best);
}

// Returns the set's scene count, creating scenes only when there are none. Existing scenes are
// returned as counted, without touching any slots.
int64_t prepareScenes(XMLElement liveSet, int64_t& counter, bool live12)
{
    XMLElement scenes = liveSet.firstChild("Scenes");
    if (scenes) {
        size_t existing = scenes.children("Scene").size();
        if (existing > 0)
            return int64_t(existing);
    }
    XMLElement tracks = liveSet.firstChild("Tracks");
    int64_t sceneCount = mostCommonSlotCount(tracks);
    if (!scenes)
        scenes = liveSet.addChild("Scenes");
    for (int64_t i = 0; i < sceneCount; ++i)
        if (XMLElement scene = appendFromTemplate(scenes, sceneTemplate()))
            scene.setAttribute("Id", nextId(counter));
    // Only audio and MIDI tracks are fitted here; growScenes also fits group tracks.
    for (XMLElement track : tracks.childElements())
        if (track.is("AudioTrack") || track.is("MidiTrack"))
            fitClipSlots(track, sceneCount, live12);
    return sceneCount;
}

// Adds scenes up to sceneCount and never removes any. From 3 scenes to 5, two are appended and
// every list is fitted to 5.
void growScenes(XMLElement liveSet, int64_t sceneCount, int64_t& counter, bool live12)
{
    XMLElement scenes = liveSet.firstChild("Scenes");
    if (!scenes)
        scenes = liveSet.addChild("Scenes");
    const int64_t existing = int64_t(scenes.children("Scene").size());
    // With enough scenes already, the slots are left alone too, even where they do not match.
    if (existing >= sceneCount)
        return;
    for (int64_t i = existing; i < sceneCount; ++i)
        if (XMLElement scene = appendFromTemplate(scenes, sceneTemplate()))
            scene.setAttribute("Id", nextId(counter));
    for (XMLElement track : liveSet.firstChild("Tracks").childElements())
        if (track.is("AudioTrack") || track.is("MidiTrack") || track.is("GroupTrack"))
            fitClipSlots(track, sceneCount, live12);
}

// The highest position, counted from 1, that holds a clip in any of the track's lists: clips in
// the second and fifth slots give 5, no clips give 0. Fewer scenes than this would cut clips off
// when the lists are trimmed.
int64_t slotsInUse(const XMLElement& track)
{
    int64_t used = 0;
    track.forEachDescendant("ClipSlotList", [&](const XMLElement& list) {
        int64_t position = 0;
        for (const XMLElement& slot : list.children("ClipSlot")) {
            ++position;
            // The clip sits in the Value of a second ClipSlot nested inside the slot of the list.
            const XMLElement value = slot.firstChild("ClipSlot").firstChild("Value");
            if (value && (value.firstChild("MidiClip") || value.firstChild("AudioClip")))
                used = std::max(used, position);
        }
    });
    return used;
}

// Creates the child when it is missing. A null element is ignored, so callers may pass the result
// of a failed lookup.
void setChildValue(XMLElement element, const char* name, std::string_view value)
{
    if (!element)
        return;
    XMLElement child = element.firstChild(name);
    if (!child)
        child = element.addChild(name);
    child.setAttribute("Value", value);
}

// Writes a zero-length fade-in flagged as not default; fitZone uses it on the incoming clip of a
// crossfade, where only the outgoing clip gets a fade length.
void setDefaultFadeIn(XMLElement element)
{
    setChildValue(element, "FadeInLength", "0");
    setChildValue(element, "CrossfadeInState", "1");
    setChildValue(element, "IsDefaultFadeIn", "false");
    setChildValue(element, "ClipFadesAreInitialized", "true");
}

} // namespace ALSMerger
