/*
 * Rearranges the track lists of song sets: it splits a song into loose tracks and a group block,
 * lifts chosen tracks out of their groups, folds tracks that share a key into one host and
 * reorders group members. Elements act as handles, so edits reach the document even where an
 * element is passed by value. Consolidation takes two steps over a shared ConsolidationState:
 * consolidateSongTrack fills it track by track, then appendMovedClipsToHosts hands the collected
 * clips over.
 */
#include "merger/TrackSets.h"

#include "document/ALSDocument.h"
#include "document/MergeTypes.h"
#include "foundation/Numbers.h"
#include "foundation/Text.h"
#include "merger/GroupTracks.h"
#include "merger/PlacementKeys.h"
#include "merger/TrackNames.h"
#include "merger/TrackOrder.h"
#include "document/TrackElements.h"

#include <optional>
#include <string_view>
#include <unordered_set>

namespace ALSMerger {

using tressom::qs;

namespace {

} // namespace

SongTrackSets splitSongTracks(const XMLElement& root)
{
    XMLElement tracks = root.firstChild("LiveSet").firstChild("Tracks");
    if (!tracks)
        throw MergeError::badDocument();
    const std::vector<XMLElement> children = tracks.childElements();
    size_t r = children.size();
    for (size_t i = 0; i < children.size(); ++i)
        if (children[i].is("ReturnTrack")) {
            r = i;
            break;
        }
    size_t g = children.size();
    for (size_t i = 0; i < children.size(); ++i)
        if (children[i].is("GroupTrack")) {
            g = i;
            break;
        }
    SongTrackSets sets;
    // Without a group, loose stays empty and the whole song is handled as the block.
    if (g == children.size()) {
        sets.groupBlock.assign(children.begin(), children.begin() + std::ptrdiff_t(r));
        return sets;
    }
    sets.loose.assign(children.begin(), children.begin() + std::ptrdiff_t(g));
    // Past the first group an ungrouped track still counts as loose, while a group stays in the
    // block whatever its own group Id. For A, group G, B inside G, C outside and a return track, r
    // is 4 and g is 1: loose gets A and C, the block G and B.
    for (size_t i = g; i < r; ++i) {
        const XMLElement& child = children[i];
        if (!child.is("GroupTrack") && trackGroupId(child) == "-1")
            sets.loose.push_back(child);
        else
            sets.groupBlock.push_back(child);
    }
    return sets;
}

bool hasAmbiguousTrackIds(const XMLElement& tracks)
{
    std::unordered_set<int64_t> ids;
    for (const XMLElement& child : tracks.childElements())
        if (const char* id = child.attributeOrNull("Id")) {
            // Compared as numbers, so two spellings of one number clash too; a child without an Id
            // is passed over.
            const std::optional<int64_t> number = tressom::parseInt64(std::string_view(id));
            if (!number || !ids.insert(*number).second)
                return true;
        }
    return false;
}

bool isUngroupedAudioOrMidiTrack(const XMLElement& element)
{
    return isAudioOrMidi(element) && trackGroupId(element) == "-1";
}

bool isGroupedAudioOrMidiTrack(const XMLElement& element)
{
    if (!isAudioOrMidi(element))
        return false;
    std::optional<std::string> value = element.firstChild("TrackGroupId").attributeValue("Value");
    return value && *value != "-1";
}

std::vector<XMLElement> ungroupedAudioOrMidiTracks(const std::vector<XMLElement>& elements)
{
    std::vector<XMLElement> out;
    for (const XMLElement& e : elements)
        if (isUngroupedAudioOrMidiTrack(e))
            out.push_back(e);
    return out;
}

std::vector<XMLElement> groupedAudioOrMidiTracks(const std::vector<XMLElement>& elements)
{
    std::vector<XMLElement> out;
    for (const XMLElement& e : elements)
        if (isGroupedAudioOrMidiTrack(e))
            out.push_back(e);
    return out;
}

bool ungroupPromotedTrack(XMLElement track, const QSet<QString>& promote, int64_t songNumber,
                          std::vector<XMLElement>& promoted)
{
    if (!isAudioOrMidi(track))
        return false;
    std::optional<std::string> name = effectiveName(track);
    if (!name)
        return false;
    if (!promote.contains(placementKey(songNumber, qs(*name), qs(track.name()))))
        return false;
    // Nothing is changed before this point, so a false return leaves the track as it was.
    ungroupToMain(track);
    promoted.push_back(track);
    return true;
}

bool consolidateSongTrack(ALSDocument& into, XMLElement track, const QMap<QString, int64_t>& hostBySong,
                          int64_t songNumber, ConsolidationState& state)
{
    if (!isAudioOrMidi(track))
        return false;
    std::optional<QString> key = mappedTrackKey(track, &hostBySong);
    if (!key)
        return false;
    // The host may come before or after the songs that feed it, since clips are only collected
    // here. If the host song has two tracks of one key, the later one replaces the earlier.
    if (hostBySong.value(*key) == songNumber) {
        state.hosts[*key] = track;
        return false;
    }
    std::vector<XMLElement> clips = arrangerClips(into, track);
    std::vector<XMLElement>& moved = state.movedClips[*key];
    moved.insert(moved.end(), clips.begin(), clips.end());
    return true;
}

void appendMovedClipsToHosts(const ConsolidationState& state)
{
    // Run this once per merge: a second call would copy the clips again into a host held by
    // another document.
    for (const auto& [key, clips] : state.movedClips) {
        auto host = state.hosts.find(key);
        if (host == state.hosts.end())
            continue;
        XMLElement events = arrangerEventsOf(host->second);
        if (!events)
            continue;
        // Clips go behind the host's own events in the order they were collected; nothing here
        // sorts them by time.
        for (const XMLElement& clip : clips) {
            // Nodes move only within one document; a host held elsewhere gets copies.
            if (clip.node().root() == events.node().root())
                events.append(clip);
            else
                events.node().append_copy(clip.node());
        }
    }
}

void orderGroupMembers(XMLElement tracks, const QStringList& trackOrder)
{
    QStringList names;
    names.reserve(trackOrder.size());
    for (const QString& name : trackOrder)
        names.append(stripNoShiftTag(name));
    // A snapshot taken before any node moves, so the inserts below do not disturb the loop over
    // the groups.
    const std::vector<XMLElement> children = tracks.childElements();
    // Direct audio and MIDI members by the group Id they name, in document order.
    std::map<std::string, std::vector<XMLElement>> members;
    for (const XMLElement& child : children)
        if (isAudioOrMidi(child))
            if (auto value = child.firstChild("TrackGroupId").attributeValue("Value"))
                members[*value].push_back(child);
    for (const XMLElement& group : children) {
        if (!group.is("GroupTrack"))
            continue;
        const char* id = group.attributeOrNull("Id");
        if (!id)
            continue;
        auto it = members.find(id);
        if (it == members.end() || it->second.size() < 2)
            continue;
        std::vector<XMLElement> sorted = TrackOrder::sortTracks(it->second, names);
        if (sorted == it->second)
            continue;
        // Each member goes right after the one placed before it: for Drums, Bass, Keys, Drums
        // follows the group, Bass follows Drums and Keys follows Bass. Inserting each straight
        // after the group would reverse them. Nested groups are not among the members, so they end
        // up behind the direct tracks.
        XMLElement previous = group;
        for (const XMLElement& member : sorted) {
            tracks.insertAfter(member, previous);
            previous = member;
        }
    }
}

} // namespace ALSMerger
