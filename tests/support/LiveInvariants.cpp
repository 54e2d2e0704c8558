/*
 * Checks a loaded set against a list of structural rules and collects one text line for each
 * breach. liveInvariantFindings confirms the root first, then runs the rule groups over the same
 * LiveSet element, each adding to one shared Findings. trackRules has to run before idRules,
 * because it fills the set of track Ids against which routing targets are checked. A breach does
 * not stop the other groups, so one run can report several.
 */
#include "support/LiveInvariants.h"

#include "document/ALSDocument.h"
#include "foundation/Numbers.h"

#include <set>
#include <string_view>
#include <vector>

namespace testsupport {

namespace {

struct Findings {
    std::string text;
    void add(const std::string& line) { text += line + "\n"; }
};

// A missing Id and an empty one both come back as the empty text, so callers treat them alike.
std::string idOf(const XMLElement& e)
{
    return e.attributeValue("Id").value_or("");
}

std::string where(const XMLElement& track)
{
    const std::string name = track.value("Name/EffectiveName").value_or("");
    return std::string(track.name()) + " " + idOf(track) + (name.empty() ? "" : " \"" + name + "\"");
}

// Decides by element name which Ids share the pointee number space. The suffix test takes in names
// such as VolumeModulationTarget. PointeeId does not match, which matters because it is a
// reference and idRules handles it in a later branch.
bool isPointee(std::string_view name)
{
    return name == "AutomationTarget" || name == "Pointee" || name.ends_with("ModulationTarget")
        || name.starts_with("ControllerTargets.");
}

// Keeps document order, since the send check compares lists position by position.
std::vector<std::string> childIds(const XMLElement& list, std::string_view child)
{
    std::vector<std::string> ids;
    for (const XMLElement& e : list.children(child))
        ids.push_back(idOf(e));
    return ids;
}

std::string joined(const std::vector<std::string>& ids)
{
    std::string text;
    for (const std::string& id : ids)
        text += (text.empty() ? "" : ",") + id;
    return "[" + text + "]";
}

// The track Id named by a routing target such as "AudioOut/Track.20/TrackIn"; empty when the
// target names no track.
std::string routedTrackId(std::string_view target)
{
    const size_t at = target.find("/Track.");
    if (at == std::string_view::npos)
        return {};
    // Skips the seven characters of "/Track.", then keeps the text up to the next slash, or all of
    // it when no slash follows.
    const std::string_view rest = target.substr(at + 7);
    return std::string(rest.substr(0, rest.find('/')));
}

void trackRules(Findings& findings, const XMLElement& liveSet, std::set<std::string>& trackIds)
{
    const XMLElement tracks = liveSet.firstChild("Tracks");
    if (!tracks) {
        findings.add("no LiveSet/Tracks");
        return;
    }
    // Live 10 keeps its scenes under SceneNames.
    XMLElement scenes = liveSet.firstChild("Scenes");
    if (!scenes)
        scenes = liveSet.firstChild("SceneNames");
    const size_t sceneCount = scenes.children("Scene").size();
    const std::vector<std::string> sendsPre = childIds(liveSet.firstChild("SendsPre"), "SendPreBool");
    const size_t returns = tracks.children("ReturnTrack").size();
    if (sendsPre.size() != returns)
        findings.add("SendsPre holds " + std::to_string(sendsPre.size()) + " entries for " + std::to_string(returns) + " returns");

    // Filled during the walk, so a group counts only for the tracks after it. A group's own Id
    // goes in after its own check, so a group naming itself as parent is reported too.
    std::set<std::string> groupsSoFar;
    for (const XMLElement& track : tracks.childElements()) {
        const std::string id = idOf(track);
        // An empty Id is caught before the insert, so it does not enter trackIds and no routing
        // target can match it.
        if (id.empty() || !trackIds.insert(id).second)
            findings.add(where(track) + ": track Id missing or repeated");

        const std::optional<std::string> group = track.value("TrackGroupId");
        if (!group)
            findings.add(where(track) + ": no TrackGroupId");
        else if (*group != "-1" && !groupsSoFar.count(*group))
            findings.add(where(track) + ": TrackGroupId " + *group + " names no earlier group");
        if (track.is("GroupTrack"))
            groupsSoFar.insert(id);

        // Both lists must agree in count, Ids and order: with SendsPre at [0,1], holders [1,0] are
        // reported. This runs for returns and groups as well as for audio and MIDI tracks.
        const std::vector<std::string> holders = childIds(track.element("DeviceChain/Mixer/Sends"), "TrackSendHolder");
        if (holders != sendsPre)
            findings.add(where(track) + ": send holders " + joined(holders) + " differ from SendsPre " + joined(sendsPre));

        // The path leads to the main sequencer alone, so slots of the freeze sequencer do not
        // count here. Returns are left out of the slot checks.
        if (track.is("AudioTrack") || track.is("MidiTrack")) {
            const size_t slotCount = track.element("DeviceChain/MainSequencer/ClipSlotList").children("ClipSlot").size();
            if (slotCount != sceneCount)
                findings.add(where(track) + ": " + std::to_string(slotCount) + " clip slots for " + std::to_string(sceneCount) + " scenes");
        }
        if (track.is("GroupTrack")) {
            const size_t slotCount = track.element("Slots").children("GroupTrackSlot").size();
            if (slotCount != sceneCount)
                findings.add(where(track) + ": " + std::to_string(slotCount) + " group slots for " + std::to_string(sceneCount) + " scenes");
        }
    }
    for (const char* name : { "MainTrack", "MasterTrack", "PreHearTrack" }) {
        for (const XMLElement& track : liveSet.children(name)) {
            if (track.attributeValue("Id"))
                findings.add(std::string(name) + " carries an Id");
        }
    }
}

void idRules(Findings& findings, const XMLElement& liveSet, const std::set<std::string>& trackIds)
{
    std::set<std::string> pointees;
    int64_t highest = 0;
    std::vector<std::string> references;
    std::vector<std::string> routes;
    // References are collected during the walk and checked after it, because an envelope can name
    // a target that stands later in the document. In sets from LiveSetBuilder, for one, a track's
    // envelopes come before its mixer.
    liveSet.forEachElement([&](const XMLElement& e) {
        const std::string_view name = e.name();
        if (isPointee(name)) {
            const char* id = e.attributeOrNull("Id");
            if (!id) {
                findings.add(std::string(name) + " without an Id");
                return;
            }
            // Uniqueness and lookups compare Ids as text; the highest value is taken from their
            // numbers.
            if (!pointees.insert(id).second)
                findings.add("pointee Id " + std::string(id) + " repeated (" + std::string(name) + ")");
            if (const auto value = tressom::parseInt64(std::string_view(id)))
                highest = std::max(highest, *value);
            else
                findings.add("pointee Id \"" + std::string(id) + "\" is not a number");
        } else if (name == "PointeeId") {
            references.push_back(e.attributeValue("Value").value_or(""));
        } else if (name == "Target") {
            if (std::string track = routedTrackId(e.attributeValue("Value").value_or("")); !track.empty())
                routes.push_back(track);
        }
    });
    // The next Id must be strictly above the highest in use: with 1040 in use, 1040 is reported
    // and 1041 passes. A set without pointees needs just a readable number.
    const std::optional<int64_t> next = tressom::parseInt64(liveSet.value("NextPointeeId").value_or(""));
    if (!next)
        findings.add("no readable NextPointeeId");
    else if (!pointees.empty() && *next <= highest)
        findings.add("NextPointeeId " + std::to_string(*next) + " is not above pointee Id " + std::to_string(highest));
    for (const std::string& reference : references) {
        if (!pointees.count(reference))
            findings.add("PointeeId " + reference + " names no pointee");
    }
    for (const std::string& track : routes) {
        if (!trackIds.count(track))
            findings.add("routing target names track " + track + ", which does not exist");
    }
}

void locatorRules(Findings& findings, const XMLElement& liveSet)
{
    std::set<std::string> ids;
    for (const XMLElement& locator : liveSet.element("Locators/Locators").children("Locator")) {
        // A locator without an Id reads as the empty text, so a second such locator is reported as
        // a repeat.
        if (!ids.insert(idOf(locator)).second)
            findings.add("locator Id " + idOf(locator) + " repeated");
        if (!tressom::parseDouble(locator.value("Time").value_or("")))
            findings.add("locator " + idOf(locator) + " has no numeric Time");
    }
}

void versionRule(Findings& findings, const XMLElement& root, const XMLElement& liveSet)
{
    const std::string minor = root.attributeValue("MinorVersion").value_or("");
    // The release line is the number before the first dot, so "11.0" gives 11. The result is empty
    // when that part is not a number.
    const std::optional<int64_t> line = tressom::parseInt64(std::string_view(minor).substr(0, minor.find('.')));
    const bool mainTrack = bool(liveSet.firstChild("MainTrack"));
    if (!line)
        findings.add("MinorVersion \"" + minor + "\" has no release line");
    else if ((*line >= 12) != mainTrack)
        findings.add("MinorVersion " + minor + (mainTrack ? " with" : " without") + " a MainTrack");
}

} // namespace

std::string liveInvariantFindings(const ALSDocument& document)
{
    Findings findings;
    const XMLElement root = document.root();
    const XMLElement liveSet = document.liveSet();
    // The rule groups all read from the LiveSet element, so a wrong root ends the check with this
    // one finding instead of a trail of follow-on ones.
    if (!root || !root.is("Ableton") || !liveSet || root.childElements().size() != 1)
        return "the root is not one Ableton element holding one LiveSet\n";
    std::set<std::string> trackIds;
    trackRules(findings, liveSet, trackIds);
    idRules(findings, liveSet, trackIds);
    locatorRules(findings, liveSet);
    versionRule(findings, root, liveSet);
    return findings.text;
}

} // namespace testsupport
