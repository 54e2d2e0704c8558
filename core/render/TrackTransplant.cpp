#include "render/TrackTransplant.h"

#include "document/ElementIds.h"
#include "document/LiveVersionRules.h"
#include "document/TrackLookup.h"
#include "foundation/Numbers.h"
#include "merger/ClipSlots.h"
#include "merger/Returns.h"
#include "merger/TrackRoutings.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <string_view>

namespace TemplateSongBuilder {

namespace {

// The MIDI container first, then the audio one.
XMLElement clipContainer(const XMLElement& track)
{
    if (XMLElement events = track.element("DeviceChain/MainSequencer/ClipTimeable/ArrangerAutomation/Events"))
        return events;
    return track.element("DeviceChain/MainSequencer/Sample/ArrangerAutomation/Events");
}

void shiftNumber(XMLElement element, const char* attribute, double shift)
{
    if (!element)
        return;
    const std::optional<double> value = tressom::parseFiniteDouble(element.attributeOrNull(attribute));
    if (!value || !std::isfinite(*value + shift))
        return;
    element.setAttribute(attribute, xmlNumber(*value + shift));
}

void shiftClips(const XMLElement& track, double shift)
{
    for (const XMLElement& clip : clipContainer(track).childElements()) {
        shiftNumber(clip, "Time", shift);
        shiftNumber(clip.firstChild("CurrentStart"), "Value", shift);
        shiftNumber(clip.firstChild("CurrentEnd"), "Value", shift);
    }
}

// The largest number the shift moves: Ids, references and the track Ids routings name.
int64_t highestShiftedNumber(const XMLElement& track, bool& namesTracks)
{
    int64_t highest = ALSMerger::highestIdOrReference(track);
    namesTracks = false;
    track.forEachDescendant("Target", [&](const XMLElement& target) {
        if (const std::optional<int64_t> id = ALSMerger::routedTrackId(target.attributeOrNull("Value"))) {
            namesTracks = true;
            highest = std::max(highest, *id);
        }
    });
    return highest;
}

void setEachValue(const XMLElement& track, std::string_view name, std::string_view value)
{
    track.forEachDescendant(name, [&](XMLElement element) { element.setAttribute("Value", value); });
}

} // namespace

bool transplantTrack(XMLElement track, const XMLElement& liveSet, double shift)
{
    XMLElement tracks = liveSet.firstDescendant("Tracks");
    if (!tracks || !track || track.node().root() != liveSet.node().root())
        return false;
    // Only audio and MIDI tracks: a return would need a send on every other track, and a group
    // would arrive without its members, which Live reports as an empty group.
    if (!track.is("AudioTrack") && !track.is("MidiTrack"))
        return false;

    const int64_t highest = ALSMerger::highestId(liveSet);
    bool routesToTracks = false;
    const int64_t ownHighest = highestShiftedNumber(track, routesToTracks);
    int64_t offset = 0;
    int64_t shiftedHighest = 0;
    if (__builtin_add_overflow(highest, 1, &offset) || __builtin_add_overflow(ownHighest, offset, &shiftedHighest))
        return false;

    if (shift != 0)
        shiftClips(track, shift);

    ALSMerger::offsetNonZeroIds(track, offset);
    ALSMerger::offsetTrackRoutings(track, offset);
    setEachValue(track, "LomId", "0");
    track.setValue("TrackGroupId", "-1");
    setEachValue(track, "IsContentSelectedInDocument", "false");

    const int64_t returns = int64_t(tracks.children("ReturnTrack").size());
    const bool live12 = bool(liveSet.firstChild("MainTrack"));
    // Clip scales in the other release's form next to the target's make Live refuse the set, and
    // so do clips naming grooves the target's pool lacks.
    LiveVersionRules::resetScales(track, live12 ? LiveVersion::live12 : LiveVersion::live11);
    const std::set<std::string> grooves = LiveVersionRules::groovePoolIds(liveSet);
    track.forEachDescendant("GrooveId", [&](XMLElement groove) {
        const char* id = groove.attributeOrNull("Value");
        if (id && std::string_view(id) != "-1" && !grooves.contains(id))
            groove.setAttribute("Value", "-1");
    });
    int64_t counter = std::max(highest, ALSMerger::highestId(track));
    ALSMerger::padSends(track, returns, counter);
    // Live saves no track without one send per return: a track from a set without returns
    // gets sends that are off.
    ALSMerger::giveOffSendsIfBare(track, returns, counter, live12);
    int64_t position = 0;
    for (XMLElement holder : track.element("DeviceChain/Mixer/Sends").children("TrackSendHolder"))
        holder.setAttribute("Id", std::to_string(position++));

    // Nor one whose clip slots differ from the scenes; slots are numbered by position, as Live
    // numbers them, whatever the shift made of their Ids. A clip in a slot beyond the scenes
    // brings the scenes it needs, so no clip is cut away.
    int64_t scenes = int64_t(liveSet.firstChild("Scenes").children("Scene").size());
    if (scenes > 0) {
        if (const int64_t used = ALSMerger::slotsInUse(track); used > scenes) {
            ALSMerger::growScenes(liveSet, used, counter, live12);
            scenes = used;
        }
        ALSMerger::fitClipSlots(track, scenes, live12);
    }

    if (const XMLElement firstReturn = tracks.firstChild("ReturnTrack"))
        tracks.insertBefore(track, firstReturn);
    else
        tracks.append(track);

    // Routings to the source set's other tracks now name nothing, or a stranger.
    if (routesToTracks)
        if (const XMLElement root = liveSet.parent())
            ALSMerger::resetDanglingTrackRoutings(root);

    if (XMLElement next = liveSet.firstDescendant("NextPointeeId"))
        next.setAttribute("Value", std::to_string(std::max(highest, ALSMerger::highestId(track)) + 1));
    return true;
}

} // namespace TemplateSongBuilder
