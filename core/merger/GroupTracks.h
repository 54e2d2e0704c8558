#pragma once
// Group tracks: the empty group a song without groups is wrapped in, moving tracks into or out
// of groups, the sends a return plan gives groups and their members, and the two reorders of
// the built set's top level.
#include "document/LiveVersion.h"
#include "document/XMLElement.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class ALSDocument;

namespace ALSMerger {

// The group-track template text of a Live version, with the placeholders "__GROUP_ID__" and
// "__GROUP_NAME__".
const std::string& groupTrackTemplate(LiveVersion version);

// A new GroupTrack held by `into` (not inserted): the template of the version with its Ids
// shifted by the base, the given Id and name, and `slotCount` group slots. Throws DocumentError
// when the template does not parse.
XMLElement makeGroupTrack(ALSDocument& into, const QString& name, int64_t slotCount, LiveVersion version,
                          const std::string& id, int64_t idBase);

// Into the group: TrackGroupId and output to "AudioOut/GroupTrack" / "Group".
void assignToGroup(XMLElement track, const std::string& groupId);
// Out of every group: TrackGroupId "-1" and output to the main output. The track is not moved.
void ungroupToMain(XMLElement track);

// Sends of the track: the one at `index` full ("1"), every other off; all off when `allOff`.
void setSendLevels(const XMLElement& track, int64_t index, bool allOff);
// With two or more returns: groups go silent (Sends Only, sends off) and members routed into a
// group go Sends Only with only their first send on.
void sendGroupMembersToFirstReturn(const std::vector<XMLElement>& elements, int64_t returnCount);

// (is a group, name) of the base set's top-level non-return tracks.
using BaseOrder = std::vector<std::pair<bool, QString>>;
BaseOrder readBaseOrder(const XMLElement& tracks);
// Puts the top-level blocks (a track, or a group with all its members) into the base order:
// named plain blocks where the base had them, all group blocks at the base's first group,
// remaining plain blocks, then groups (when not placed), then returns.
void orderTopLevelBlocks(XMLElement tracks, const BaseOrder& baseOrder);

// The position of the first name equal to the track's name; the largest integer when unnamed or
// not listed.
int64_t nameOrderIndex(const XMLElement& track, const QStringList& names);
// Orders the ungrouped audio and MIDI tracks by the names, gathered where the first stood.
void orderControlTracks(XMLElement tracks, const QStringList& names);

} // namespace ALSMerger
