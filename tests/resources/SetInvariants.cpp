/*
 * Checks the structure of a parsed Live set and gathers what it finds as lines of text, leaving
 * the document untouched. setInvariants first makes sure LiveSet stands where the rest expects it,
 * then passes one Report through the track checks and the master checks, so the lines come out in
 * that order. Scene and return counts are taken from the set itself and become the expected
 * lengths of the slot and send lists. mergeBasePreconditions is a separate, looser check with its
 * own Report, and it accepts the master track under either version's name.
 */
#include "SetInvariants.h"

#include "document/TrackElements.h"

#include <map>
#include <string_view>

namespace resourcechecks {

namespace {

// Collects problems instead of stopping at the first, so one run shows them all. The text stays
// empty as long as add is not called.
struct Report {
    std::string text;
    void add(const std::string& problem) { text += problem + "\n"; }
};

// Falls back to the element name in angle brackets, such as <AudioTrack>, so a track without a
// name can still be told apart in a message.
std::string nameOf(const XMLElement& track)
{
    return ALSMerger::effectiveName(track).value_or(std::string("<") + track.name() + ">");
}

// Ids of a list's children must be their positions.
void expectPositions(Report& report, const XMLElement& list, std::string_view child, size_t count, const std::string& where)
{
    // Takes the children of the given name and passes over any others in the list.
    const std::vector<XMLElement> items = list.children(child);
    // A wrong length does not end the check: the Ids of the items that are there are tested as
    // well.
    if (items.size() != count)
        report.add(where + ": " + std::to_string(items.size()) + " " + std::string(child) + ", expected " + std::to_string(count));
    for (size_t i = 0; i < items.size(); ++i) {
        // A missing Id differs from every position, so it is reported too, as "(none)". With Ids 0
        // and 2 the first item passes and the second is reported as item 1 with Id 2.
        if (items[i].attributeValue("Id") != std::to_string(i))
            report.add(where + ": " + std::string(child) + " " + std::to_string(i) + " has Id " + items[i].attributeValue("Id").value_or("(none)"));
    }
}

// Runs the per-track rules in document order. The number of scenes fixes the length of the slot
// lists and the number of return tracks fixes the length of the send lists.
void tracks(Report& report, const XMLElement& liveSet, LiveVersion version)
{
    const XMLElement tracks = liveSet.firstChild("Tracks");
    const size_t scenes = liveSet.firstChild("Scenes").children("Scene").size();
    const size_t returns = tracks.children("ReturnTrack").size();
    // The expected count was taken from this same list, so what this call really tests is the Ids.
    // The next call compares two different lists, the SendsPre entries against the return tracks.
    expectPositions(report, liveSet.firstChild("Scenes"), "Scene", scenes, "Scenes");
    expectPositions(report, liveSet.firstChild("SendsPre"), "SendPreBool", returns, "SendsPre");

    // Set by the first return track and not cleared again, so each later track of another kind is
    // reported, not just the first.
    bool returnsStarted = false;
    for (const XMLElement& track : tracks.childElements()) {
        const std::string where = nameOf(track);
        const std::string kind = track.name();
        // Compares the two optional values, so a track with one of the names missing counts as a
        // difference.
        if (track.value("Name/EffectiveName") != track.value("Name/UserName"))
            report.add(where + ": user name differs from the effective name");
        if (!track.firstChild("Color"))
            report.add(where + ": no colour");
        if (kind == "ReturnTrack")
            returnsStarted = true;
        else if (returnsStarted)
            report.add(where + ": after a return track");

        expectPositions(report, track.element("DeviceChain/Mixer/Sends"), "TrackSendHolder", returns, where + " sends");
        for (const XMLElement& holder : track.element("DeviceChain/Mixer/Sends").children("TrackSendHolder")) {
            // The enabling flag of a send holder has a different element name in each version, so
            // a set carrying the other version's name fails.
            const char* flag = version == LiveVersion::live12 ? "EnabledByUser" : "Active";
            if (!holder.firstChild(flag))
                report.add(where + ": send holder without " + flag);
        }
        if (!track.element("DeviceChain/Mixer/Speaker/Manual") || !track.element("DeviceChain/AudioOutputRouting/Target"))
            report.add(where + ": no speaker or output routing");

        // Audio and MIDI tracks carry a slot per scene in two lists, the main sequencer's and the
        // freeze sequencer's; both have to match or the rows no longer line up with the scenes.
        if (kind == "AudioTrack" || kind == "MidiTrack") {
            expectPositions(report, track.element("DeviceChain/MainSequencer/ClipSlotList"), "ClipSlot", scenes, where + " clip slots");
            expectPositions(report, track.element("DeviceChain/FreezeSequencer/ClipSlotList"), "ClipSlot", scenes, where + " freeze slots");
            // Arrangement clips sit under Sample on an audio track and under ClipTimeable on a
            // MIDI track, so the container is looked up by kind.
            const char* container = kind == "AudioTrack" ? "DeviceChain/MainSequencer/Sample/ArrangerAutomation/Events"
                                                         : "DeviceChain/MainSequencer/ClipTimeable/ArrangerAutomation/Events";
            if (!track.element(container))
                report.add(where + ": no arrangement container");
        }
        if (kind == "MidiTrack" && track.element("DeviceChain/MainSequencer/MidiControllers").childElements().size() != 131)
            report.add(where + ": not 131 MIDI controller targets");
        // A group keeps its row per scene in Slots, not in a ClipSlotList, and its freeze list has
        // to be empty where an audio or MIDI track's is full.
        if (kind == "GroupTrack") {
            expectPositions(report, track.firstChild("Slots"), "GroupTrackSlot", scenes, where + " group slots");
            if (!track.element("DeviceChain/FreezeSequencer/ClipSlotList").children("ClipSlot").empty())
                report.add(where + ": group freeze slots not empty");
        }
        // The tempo and meter readers take the first such elements below LiveSet: none may
        // stand inside a track.
        track.forEachDescendant("Tempo", [&](const XMLElement&) { report.add(where + ": holds a Tempo element"); });
        // A TimeSignature element counts as a meter parameter when it has both Manual and
        // AutomationTarget. Others of that name lack one of the two and are let through.
        track.forEachDescendant("TimeSignature", [&](const XMLElement& e) {
            if (e.firstChild("Manual") && e.firstChild("AutomationTarget"))
                report.add(where + ": holds a meter parameter");
        });
        track.forEachDescendant("IsContentSelectedInDocument", [&](const XMLElement& e) {
            if (e.attributeValue("Value") == std::optional<std::string>("true"))
                report.add(where + ": content selected");
        });
    }
}

// Checks the master track: its element name, fixed target Ids, initial tempo and meter lanes and
// empty device chain.
void master(Report& report, const XMLElement& liveSet, LiveVersion version)
{
    const char* own = version == LiveVersion::live12 ? "MainTrack" : "MasterTrack";
    const char* other = version == LiveVersion::live12 ? "MasterTrack" : "MainTrack";
    // Everything after this reads from the one master element, so a wrong number of them ends the
    // check here instead of adding a string of follow-on problems.
    if (liveSet.children(own).size() != 1 || !liveSet.children(other).empty()) {
        report.add(std::string("not exactly one ") + own + " and no " + other);
        return;
    }
    const XMLElement main = liveSet.firstChild(own);
    // The automation target Ids every set Live writes uses.
    const std::map<std::string, std::string> targets { { "Pan/AutomationTarget", "3" }, { "Volume/AutomationTarget", "5" },
        { "Tempo/AutomationTarget", "8" }, { "Tempo/ModulationTarget", "9" }, { "TimeSignature/AutomationTarget", "10" },
        { "CrossFade/AutomationTarget", "13" } };
    for (const auto& [path, id] : targets) {
        // Ids are compared as text, and a missing element or Id is reported like a wrong one.
        if (main.element("DeviceChain/Mixer/" + path).attributeValue("Id") != id)
            report.add("master " + path + " Id is not " + id);
    }
    if (!main.element("DeviceChain/Mixer/Tempo/Manual") || !main.element("DeviceChain/Mixer/TimeSignature/Manual"))
        report.add("master tempo or meter without Manual");

    int tempoLanes = 0;
    int meterLanes = 0;
    // Sorts the envelopes by the type of event they hold and tests the target afterwards, so a
    // tempo lane pointing at the wrong Id is reported as such. An envelope with neither type is
    // passed over.
    for (const XMLElement& envelope : main.element("AutomationEnvelopes/Envelopes").children("AutomationEnvelope")) {
        const XMLElement events = envelope.element("Automation/Events");
        const std::string pointee = envelope.value("EnvelopeTarget/PointeeId").value_or("");
        // Counts children of any type, so a second event fails the lane even if its type is
        // different.
        const std::vector<XMLElement> all = events.childElements();
        if (!events.children("FloatEvent").empty()) {
            ++tempoLanes;
            if (pointee != "8" || all.size() != 1 || all[0].attributeValue("Time") != "-63072000" || all[0].attributeValue("Id") != "0")
                report.add("tempo lane is not one initial event on target 8");
        }
        if (!events.children("EnumEvent").empty()) {
            ++meterLanes;
            // The value 201 is how 4/4 is stored in an EnumEvent. Time and value are compared as
            // exact text.
            if (pointee != "10" || all.size() != 1 || all[0].attributeValue("Time") != "-63072000"
                || all[0].attributeValue("Value") != "201")
                report.add("meter lane is not one initial 4/4 event on target 10");
        }
    }
    // Catches a missing lane as well as a doubled one, neither of which the tests inside the loop
    // can see.
    if (tempoLanes != 1 || meterLanes != 1)
        report.add("not exactly one tempo lane and one meter lane");
    if (!main.element("DeviceChain/DeviceChain/Devices").childElements().empty())
        report.add("devices on the master");
}

} // namespace

std::string setInvariants(const ALSDocument& document, LiveVersion version)
{
    Report report;
    const XMLElement root = document.root();
    const XMLElement liveSet = document.liveSet();
    // The order of the two tests matters: front() is reached only once a LiveSet has been found.
    // The text is returned at once because both checks below start from that element.
    if (!liveSet || root.childElements().front() != liveSet)
        return "LiveSet is not the root's first child\n";
    tracks(report, liveSet, version);
    master(report, liveSet, version);
    return report.text;
}

// Tests what a merge reads from its base and leaves out the stricter template rules such as fixed
// Ids, event counts and track order.
std::string mergeBasePreconditions(const ALSDocument& document)
{
    Report report;
    const XMLElement liveSet = document.liveSet();
    if (!document.root() || !liveSet || !liveSet.firstChild("Tracks") || !liveSet.element("Locators/Locators"))
        report.add("no root, LiveSet, Tracks or Locators/Locators");
    // The lanes are the main track's envelopes holding float (tempo) and enum (meter) events.
    XMLElement main = liveSet.firstChild("MainTrack");
    // Takes no version argument, so it tries the Live 12 name first and then the Live 11 one.
    if (!main)
        main = liveSet.firstChild("MasterTrack");
    // The flags build up over all envelopes, so the two lanes can come in either order and further
    // envelopes do not matter.
    bool tempo = false;
    bool meter = false;
    for (const XMLElement& envelope : main.element("AutomationEnvelopes/Envelopes").children("AutomationEnvelope")) {
        const XMLElement events = envelope.element("Automation/Events");
        tempo = tempo || events.firstChild("FloatEvent");
        meter = meter || events.firstChild("EnumEvent");
    }
    if (!tempo || !meter)
        report.add("no tempo lane or no meter lane");
    return report.text;
}

} // namespace resourcechecks
