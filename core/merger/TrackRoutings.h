#pragma once
// Routing targets that name another track by its Id ("AudioOut/Track.20/TrackIn": a track played
// into another track, a sidechain or a rack chain fed from a track). The Id is text inside the
// target, so it has to follow the track's Id when a merge shifts and renumbers Ids.
#include "document/ElementPieces.h"
#include "document/HeldChildren.h"
#include "document/XMLElement.h"

#include <cstdint>
#include <optional>
#include <unordered_map>

namespace ALSMerger {

// The track Id a routing target names, if any.
std::optional<int64_t> routedTrackId(const char* target);
// Shifts the track Ids named by the Target elements below the element, as offsetIds shifts Ids.
void offsetTrackRoutings(const XMLElement& element, int64_t offset);
// The same on held children's routing slots.
void offsetHeldRoutings(HeldChildren& held, int64_t offset);
// What offsetTrackRoutings writes for one Target element, read only: edits for
// applyAttributeEdits.
void planTrackRoutingOffset(const XMLElement& target, int64_t offset, std::vector<AttributeEdit>& edits);
// Renumbers every positive Id and reference like renumberIds, and the track Ids named by
// routing targets with them. Gives the highest Id the set then holds (highestId).
// Children held as text are renumbered in their slots.
int64_t renumberIdsAndTrackRoutings(const XMLElement& root, const HeldLists* held = nullptr);
// refreshRepeatedTargetIds, then renumberIdsAndTrackRoutings, with one walk of the set for both.
int64_t refreshTargetsAndRenumberIds(const XMLElement& root, int64_t& counter, const HeldLists* held = nullptr);
// Every routing target naming a track the set does not hold is reset, wherever it sits: a
// track's audio output goes to the main output, its inputs and MIDI output take none, a device's
// routing (side-chain, rack branch) takes none. Otherwise they would name whichever track ends
// up with that number.
// With `renameMasterOutputs`, the same walk also points every audio output on "AudioOut/Master"
// (Live 11's name) at "AudioOut/Main", its "Master" label becoming "Main": a reset routing never
// names the master output and the renamed one names no track, so neither changes the other.
void resetDanglingTrackRoutings(const XMLElement& root, bool renameMasterOutputs = false, const HeldLists* held = nullptr);

} // namespace ALSMerger
