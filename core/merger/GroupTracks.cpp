/*
 * Builds group tracks from generated XML templates, moves tracks into and out of groups through
 * their group id and output routing, and reorders the track list. The template text is generated
 * once per Live version and parsed anew for every group, which then gets its own Id, name, slots
 * and shifted inner Ids. Top-level ordering takes two steps: readBaseOrder records the wanted
 * sequence as names, and orderTopLevelBlocks later applies it to the tracks then present. Sorting
 * control tracks by a name list is separate from that. Apart from the two cached templates, all
 * functions work directly on the tree passed in.
 */
#include "merger/GroupTracks.h"

#include "document/ALSDocument.h"
#include "document/ElementIds.h"
#include "document/TrackElements.h"
#include "foundation/Text.h"
#include "merger/OutputRouting.h"
#include "merger/PlacementKeys.h"
#include "merger/TrackSets.h"

#include <algorithm>
#include <limits>
#include <mutex>

namespace ALSMerger {

using tressom::qs;
using tressom::ss;

namespace {

// Writes the group-track template of one Live version. Items marked live12 exist only there;
// where the forms differ in an Id, the Live 11 one is given beside it.
class TemplateWriter {
public:
    explicit TemplateWriter(bool live12) : live12(live12) {}

    // Callable only on an rvalue because the buffer is moved out at the end, so a writer yields
    // one template. The order of the calls is the order of the child elements.
    std::string text() &&
    {
        // This placeholder and the two under Name are overwritten in the parsed tree by
        // makeGroupTrack, so the text itself is never searched or patched.
        open("GroupTrack", live12 ? R"(Id="__GROUP_ID__" SelectedToolPanel="7" SelectedTransformationName="" SelectedGeneratorName="")"
                                  : R"(Id="__GROUP_ID__")");
        value("LomId", "0");
        value("LomIdView", "0");
        value("IsContentSelectedInDocument", "false");
        value("PreferredContentViewMode", "0");
        open("TrackDelay");
        value("Value", "0");
        value("IsValueSampleBased", "false");
        close("TrackDelay");
        open("Name");
        value("EffectiveName", "__GROUP_NAME__");
        value("UserName", "__GROUP_NAME__");
        value("Annotation", "");
        value("MemorizedFirstClipName", "");
        close("Name");
        value("Color", live12 ? "69" : "7");
        open("AutomationEnvelopes");
        empty("Envelopes");
        close("AutomationEnvelopes");
        value("TrackGroupId", "-1");
        value("TrackUnfolded", "true");
        lomWrapper("DevicesListWrapper");
        lomWrapper("ClipSlotsListWrapper");
        if (live12) {
            lomWrapper("ArrangementClipsListWrapper");
            lomWrapper("TakeLanesListWrapper");
        }
        value("ViewData", "{}");
        open("TakeLanes");
        empty("TakeLanes");
        value("AreTakeLanesFolded", "true");
        close("TakeLanes");
        value("LinkedTrackGroupId", "-1");
        // Stays empty here because the slot count differs per merge; makeGroupTrack adds the
        // GroupTrackSlot children.
        empty("Slots");
        if (live12)
            value("Freeze", "false");
        open("DeviceChain");
        deviceChainHead();
        mixer();
        // A second DeviceChain inside the first: the outer one holds routings, mixer and freeze
        // sequencer, the inner one the devices. The path DeviceChain/Mixer/Sends in setSendLevels
        // goes through the outer one.
        open("DeviceChain");
        empty("Devices");
        empty("SignalModulations");
        close("DeviceChain");
        freezeSequencer();
        close("DeviceChain");
        close("GroupTrack");
        return std::move(out);
    }

private:
    // Open elements are not tracked. Each caller must close the same names in reverse order, or
    // the text is not well-formed XML and makeGroupTrack has nothing to parse. Attributes are
    // copied as they stand, quotes included.
    void open(const char* name, const char* attributes = nullptr)
    {
        out += '<';
        out += name;
        if (attributes) {
            out += ' ';
            out += attributes;
        }
        out += '>';
    }
    void close(const char* name)
    {
        out += "</";
        out += name;
        out += '>';
    }
    void empty(const char* name)
    {
        out += '<';
        out += name;
        out += " />";
    }
    // The value is written unescaped, which suits the fixed texts used here. Text from outside,
    // such as a group name, has to be set on the parsed element instead.
    void value(const char* name, const char* v)
    {
        out += '<';
        out += name;
        out += " Value=\"";
        out += v;
        out += "\" />";
    }
    void lomWrapper(const char* name)
    {
        out += '<';
        out += name;
        out += " LomId=\"0\" />";
    }
    // X #n: an Id and one LockEnvelope child.
    void target(const char* name, int live12Id, int live11Id)
    {
        out += '<';
        out += name;
        out += " Id=\"";
        out += std::to_string(live12 ? live12Id : live11Id);
        out += "\">";
        value("LockEnvelope", "0");
        close(name);
    }
    void minMax(const char* name, const char* lo, const char* hi)
    {
        open(name);
        value("Min", lo);
        value("Max", hi);
        close(name);
    }
    void switchParameter(const char* name, int live12Id, int live11Id)
    {
        open(name);
        value("LomId", "0");
        value("Manual", "true");
        target("AutomationTarget", live12Id, live11Id);
        minMax("MidiCCOnOffThresholds", "64", "127");
        close(name);
    }
    // The Ids are grouped by version, not by target: a12 and b12 are the automation and modulation
    // Ids for Live 12, a11 and b11 those for Live 11. Pan therefore gets 216168 and 216169 in Live
    // 12, 22398 and 22399 in Live 11.
    void range(const char* name, const char* manual, const char* lo, const char* hi, int a12, int b12, int a11, int b11)
    {
        open(name);
        value("LomId", "0");
        value("Manual", manual);
        minMax("MidiControllerRange", lo, hi);
        target("AutomationTarget", a12, a11);
        target("ModulationTarget", b12, b11);
        close(name);
    }
    void mpe()
    {
        open("MpeSettings");
        value("ZoneType", "0");
        value("FirstNoteChannel", "1");
        value("LastNoteChannel", "15");
        close("MpeSettings");
        if (live12)
            value("MpePitchBendUsesTuning", "true");
    }
    void routing(const char* name, const char* target, const char* upper, const char* lower)
    {
        open(name);
        value("Target", target);
        value("UpperDisplayString", upper);
        value("LowerDisplayString", lower);
        mpe();
        close(name);
    }
    void deviceChainHead()
    {
        open("AutomationLanes");
        // The repeated name is intended: the outer element holds the lane list of the same name
        // plus the folded state, as TakeLanes does above.
        open("AutomationLanes");
        open("AutomationLane", R"(Id="0")");
        value("SelectedDevice", "1");
        value("SelectedEnvelope", "4");
        value("IsContentSelectedInDocument", "false");
        value("LaneHeight", "51");
        close("AutomationLane");
        close("AutomationLanes");
        value("AreAdditionalAutomationLanesFolded", "false");
        close("AutomationLanes");
        open("ClipEnvelopeChooserViewState");
        value("SelectedDevice", "0");
        value("SelectedEnvelope", "0");
        value("PreferModulationVisible", "false");
        close("ClipEnvelopeChooserViewState");
        routing("AudioInputRouting", "AudioIn/External/S0", "Ext. In", "1/2");
        routing("MidiInputRouting", "MidiIn/External.All/-1", "Ext: All Ins", "");
        routing("AudioOutputRouting", "AudioOut/None", "Sends Only", "");
        routing("MidiOutputRouting", "MidiOut/None", "None", "");
    }
    // The part Mixer and FreezeSequencer share up to their own items.
    void deviceHead(int on12, int on11, int pointee12, int pointee11, const char* lastTimeable)
    {
        value("LomId", "0");
        value("LomIdView", "0");
        value("IsExpanded", "true");
        if (live12)
            value("BreakoutIsExpanded", "false");
        switchParameter("On", on12, on11);
        value("ModulationSourceCount", "0");
        lomWrapper("ParametersListWrapper");
        out += "<Pointee Id=\"" + std::to_string(live12 ? pointee12 : pointee11) + "\" />";
        value("LastSelectedTimeableIndex", lastTimeable);
        value("LastSelectedClipEnvelopeIndex", "0");
        open("LastPresetRef");
        empty("Value");
        close("LastPresetRef");
        empty("LockedScripts");
        value("IsFolded", "false");
        value("ShouldShowPresetName", "true");
        value("UserName", "");
        value("Annotation", "");
        open("SourceContext");
        empty("Value");
        close("SourceContext");
        if (live12) {
            value("MpePitchBendUsesTuning", "true");
            value("ViewData", "{}");
        }
    }
    void mixer()
    {
        open("Mixer");
        // From here to the end of freezeSequencer each target and Pointee Id occurs once per
        // version; Live 12 uses 216163 to 216186 without gaps. A new target needs a number that
        // its version does not use yet.
        deviceHead(216163, 22395, 216164, 22396, "4");
        open("Sends");
        open("TrackSendHolder", R"(Id="0")");
        // The send starts at the top of its range, 1, with kSendOff as the bottom; setSendLevels
        // switches between these same two values.
        range("Send", "1", kSendOff, "1", 216165, 216166, 22613, 22614);
        value(live12 ? "EnabledByUser" : "Active", "true");
        close("TrackSendHolder");
        close("Sends");
        switchParameter("Speaker", 216167, 22397);
        value("SoloSink", "false");
        value("PanMode", "0");
        range("Pan", "0", "-1", "1", 216168, 216169, 22398, 22399);
        range("SplitStereoPanL", "-1", "-1", "1", 216170, 216171, 22400, 22401);
        range("SplitStereoPanR", "1", "-1", "1", 216172, 216173, 22402, 22403);
        range("Volume", "1", kSendOff, "1.99526238", 216174, 216175, 22404, 22405);
        // Live 11 spells this element with an extra t.
        value(live12 ? "ViewStateSessionTrackWidth" : "ViewStateSesstionTrackWidth", "93");
        open("CrossFadeState");
        value("LomId", "0");
        value("Manual", "1");
        target("AutomationTarget", 216176, 22406);
        if (live12)
            minMax("MidiControllerRange", "0", "2");
        close("CrossFadeState");
        lomWrapper("SendsListWrapper");
        close("Mixer");
    }
    void freezeSequencer()
    {
        open("FreezeSequencer");
        deviceHead(216177, 22407, 216178, 22408, "0");
        if (live12) {
            open("ClipSlotList");
            // Ids run from 0 to 339 whatever slotCount makeGroupTrack is given, since that count
            // only concerns the Slots element. Fitting this list to the scenes is left to
            // fitClipSlots.
            for (int i = 0; i < 340; ++i) {
                out += "<ClipSlot Id=\"" + std::to_string(i) + "\">";
                value("LomId", "0");
                open("ClipSlot");
                empty("Value");
                close("ClipSlot");
                value("HasStop", "true");
                close("ClipSlot");
            }
            close("ClipSlotList");
        } else {
            empty("ClipSlotList");
        }
        value("MonitoringEnum", "1");
        if (live12)
            value("KeepRecordMonitoringLatency", "true");
        open("Sample");
        open("ArrangerAutomation");
        empty("Events");
        open("AutomationTransformViewState");
        value("IsTransformPending", "false");
        empty("TimeAndValueTransforms");
        close("AutomationTransformViewState");
        close("ArrangerAutomation");
        close("Sample");
        target("VolumeModulationTarget", 216179, 22409);
        target("TranspositionModulationTarget", 216180, 22410);
        // The 0 given as the Live 11 Id is only a filler: the condition keeps it from being
        // written. The same holds for the two ComplexPro targets below.
        if (live12)
            target("TransientEnvelopeModulationTarget", 216181, 0);
        target("GrainSizeModulationTarget", 216182, 22411);
        target("FluxModulationTarget", 216183, 22412);
        target("SampleOffsetModulationTarget", 216184, 22413);
        if (live12) {
            target("ComplexProFormantsModulationTarget", 216185, 0);
            target("ComplexProEnvelopeModulationTarget", 216186, 0);
        }
        value("PitchViewScrollPosition", "-1073741824");
        value("SampleOffsetModulationScrollPosition", "-1073741824");
        open("Recorder");
        value("IsArmed", "false");
        value("TakeCounter", "1");
        close("Recorder");
        close("FreezeSequencer");
    }

    bool live12;
    std::string out;
};

// A track without a name counts as having an empty one, so nameless tracks match each other when
// ordered.
QString nameOf(const XMLElement& e)
{
    return qs(effectiveName(e).value_or(std::string()));
}

} // namespace

// Both texts are built on the first call, whichever version is asked for. Initialisation of local
// statics is thread-safe, and the returned reference stays valid until the program ends.
const std::string& groupTrackTemplate(LiveVersion version)
{
    static const std::string live12 = TemplateWriter(true).text();
    static const std::string live11 = TemplateWriter(false).text();
    return version == LiveVersion::live12 ? live12 : live11;
}

// The new group keeps the template's TrackGroupId of -1 and its "Sends Only" output, so nesting or
// routing it is up to the caller. The id must be unique among the tracks, as members refer to it
// through their TrackGroupId.
XMLElement makeGroupTrack(ALSDocument& into, const QString& name, int64_t slotCount, LiveVersion version,
                          const std::string& id, int64_t idBase)
{
    XMLElement group = into.parseElement(groupTrackTemplate(version));
    if (!group)
        throw DocumentError(DocumentError::Kind::parse, "The group track template could not be parsed.");
    // The shift comes before the group's own Id is written, so the caller's id goes in exactly as
    // given.
    offsetIds(group, idBase);
    group.setAttribute("Id", id);
    XMLElement nameElement = group.firstChild("Name");
    std::string text = ss(tressom::xmlSafe(name));
    if (XMLElement effective = nameElement.firstChild("EffectiveName"))
        effective.setAttribute("Value", text);
    if (XMLElement user = nameElement.firstChild("UserName"))
        user.setAttribute("Value", text);
    // Zero or a negative count leaves Slots empty; a count of 3 gives slots with Ids 0, 1 and 2.
    if (slotCount > 0)
        if (XMLElement groupSlots = group.firstChild("Slots"))
            for (int64_t m = 0; m < slotCount; ++m) {
                XMLElement slot = groupSlots.addChild("GroupTrackSlot");
                slot.setAttribute("Id", std::to_string(m));
                slot.addChild("LomId").setAttribute("Value", "0");
            }
    return group;
}

// The group id is written before the routing is looked up, so a track without an
// AudioOutputRouting still joins the group. LowerDisplayString keeps whatever it held.
void assignToGroup(XMLElement track, const std::string& groupId)
{
    setTrackGroupId(track, groupId);
    XMLElement routing = track.firstDescendant("AudioOutputRouting");
    if (!routing)
        return;
    routing.setValue("Target", "AudioOut/GroupTrack");
    routing.setValue("UpperDisplayString", "Group");
}

// The reverse of assignToGroup, except that LowerDisplayString is cleared too, so no text from an
// earlier output remains beside "Main".
void ungroupToMain(XMLElement track)
{
    setTrackGroupId(track, "-1");
    XMLElement routing = track.firstDescendant("AudioOutputRouting");
    if (!routing)
        return;
    routing.setValue("Target", "AudioOut/Main");
    routing.setValue("UpperDisplayString", "Main");
    routing.setValue("LowerDisplayString", "");
}

// Holders are counted by position, not by their Id. With three holders and index 1 the levels
// become off, 1, off. An index past the end switches every send off, as allOff does regardless of
// the index.
void setSendLevels(const XMLElement& track, int64_t index, bool allOff)
{
    XMLElement sends = track.element("DeviceChain/Mixer/Sends");
    int64_t i = 0;
    for (const XMLElement& holder : sends.children("TrackSendHolder")) {
        XMLElement manual = holder.firstChild("Send").firstChild("Manual");
        if (manual)
            manual.setAttribute("Value", !allOff && i == index ? "1" : kSendOff);
        // Counted even when the holder has no Manual element, so later holders keep their
        // positions.
        ++i;
    }
}

// Members feed the first return at full level with their other sends off, while the groups have
// all sends off and so add no signal of their own. With fewer than two returns nothing changes.
void sendGroupMembersToFirstReturn(const std::vector<XMLElement>& elements, int64_t returnCount)
{
    if (returnCount < 2)
        return;
    for (const XMLElement& e : elements) {
        if (e.is("GroupTrack")) {
            routeToSendsOnly(e);
            setSendLevels(e, 0, true);
        } else if (isAudioOrMidi(e) && outputTarget(e) == QLatin1String("AudioOut/GroupTrack")) {
            // Reached only by tracks still routed into their group; a member with another output
            // keeps its routing and send levels.
            routeToSendsOnly(e);
            setSendLevels(e, 0, false);
        }
    }
}

// Stores names instead of elements, so the order outlives changes to the track list, but a track
// renamed afterwards no longer matches its entry. Returns and grouped tracks are left out, as they
// have no place of their own in the order.
BaseOrder readBaseOrder(const XMLElement& tracks)
{
    BaseOrder order;
    for (const XMLElement& child : tracks.childElements())
        if (!child.is("ReturnTrack") && trackGroupId(child) == "-1")
            order.emplace_back(child.is("GroupTrack"), nameOf(child));
    return order;
}

// Example: the base order is Drums, a group, Bass, and the list now holds Bass, New, Drums and
// groups G1 and G2. The result is Drums, G1, G2, Bass, New, followed by the returns. Names of
// groups in the base order are not compared.
void orderTopLevelBlocks(XMLElement tracks, const BaseOrder& baseOrder)
{
    if (baseOrder.empty() || !tracks)
        return;
    std::vector<Block> blocks;
    // A block is a top-level track with everything after it up to the next one, so nested groups
    // travel with their parent. This relies on members directly following their group; a stray
    // member would move with whichever block precedes it.
    for (const XMLElement& child : tracks.childElements()) {
        if (blocks.empty() || trackGroupId(child) == "-1")
            blocks.push_back({ child.is("GroupTrack"), child.is("ReturnTrack"), nameOf(child), { child } });
        else
            blocks.back().els.push_back(child);
    }
    // These lists point into blocks, which must not grow from here on, as reallocation would leave
    // the pointers dangling.
    std::vector<const Block*> plain, groups, returns;
    for (const Block& b : blocks)
        (b.isGroup ? groups : b.isReturn ? returns : plain).push_back(&b);

    std::vector<const Block*> result;
    bool groupsPlaced = false;
    for (const auto& entry : baseOrder) {
        // A named copy: clang 14 cannot capture a structured binding in the lambda below.
        const bool isGroup = entry.first;
        const auto& name = entry.second;
        if (isGroup) {
            // The first group entry places all groups together in their current order; later group
            // entries add nothing.
            if (!groupsPlaced) {
                result.insert(result.end(), groups.begin(), groups.end());
                groupsPlaced = true;
            }
            continue;
        }
        auto it = std::find_if(plain.begin(), plain.end(), [&](const Block* b) { return b->name == name; });
        if (it != plain.end()) {
            result.push_back(*it);
            // A placed block is taken out, so with duplicate names each base entry claims the next
            // one and no block is placed twice.
            plain.erase(it);
        }
    }
    // What is left matched no base entry, such as newly added tracks, and keeps its current order.
    result.insert(result.end(), plain.begin(), plain.end());
    if (!groupsPlaced)
        result.insert(result.end(), groups.begin(), groups.end());
    result.insert(result.end(), returns.begin(), returns.end());
    // Appending an element already in the list moves it to the end.
    for (const Block* b : result)
        for (const XMLElement& e : b->els)
            tracks.append(e);
}

// Matching is exact and case-sensitive, and a name listed twice counts at its first position.
// Unnamed and unlisted tracks get the largest value and so sort last.
int64_t nameOrderIndex(const XMLElement& track, const QStringList& names)
{
    std::optional<std::string> name = effectiveName(track);
    if (!name)
        return std::numeric_limits<int64_t>::max();
    qsizetype index = names.indexOf(qs(*name));
    return index < 0 ? std::numeric_limits<int64_t>::max() : int64_t(index);
}

// With names Click, Guide and tracks Guide, Other, Click the ranks are 1, maximum and 0, giving
// Click, Guide, Other. Groups, their members and returns are not sorted.
void orderControlTracks(XMLElement tracks, const QStringList& names)
{
    std::vector<XMLElement> candidates;
    for (const XMLElement& child : tracks.childElements())
        if (isUngroupedAudioOrMidiTrack(child))
            candidates.push_back(child);
    if (candidates.size() < 2)
        return;
    std::vector<std::pair<int64_t, XMLElement>> ranked;
    for (const XMLElement& c : candidates)
        ranked.emplace_back(nameOrderIndex(c, names), c);
    // The sort must be stable: all unlisted tracks share one rank and would otherwise lose their
    // order among themselves.
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    bool same = true;
    for (size_t i = 0; i < candidates.size(); ++i)
        if (ranked[i].second != candidates[i]) {
            same = false;
            break;
        }
    if (same)
        return;
    // Anchor: the element before the first candidate (nothing: the front of the list), found
    // before any candidate moves.
    XMLElement anchor = candidates.front().previousElement();
    while (anchor && std::find(candidates.begin(), candidates.end(), anchor) != candidates.end())
        anchor = anchor.previousElement();
    // Only the first track is placed by the anchor; each later one goes behind its predecessor.
    // The candidates thus end up side by side where the first of them stood, and tracks that were
    // between them follow after.
    XMLElement previous;
    for (const auto& [rank, track] : ranked) {
        if (previous)
            tracks.insertAfter(track, previous);
        else if (anchor)
            tracks.insertAfter(track, anchor);
        else
            tracks.prepend(track);
        previous = track;
    }
}

} // namespace ALSMerger
