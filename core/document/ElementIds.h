#pragma once
// Element Ids of the Live XML tree: reading, shifting, filling, freshening and renumbering them so
// that a merged set keeps every Id unique and every reference pointing where it pointed before.
#include "document/ElementPieces.h"
#include "document/HeldChildren.h"
#include "document/XMLElement.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace ALSMerger {

// The elements whose Value names another element's Id: PointeeId, TrackGroupId,
// LinkedTrackGroupId, BranchDeviceId, LockId, ReWireDeviceMidiTargetId.
const std::unordered_set<std::string_view>& referenceElementNames();
bool isReferenceElementName(std::string_view name);
// The same for an element's own name, read no further than needed (no length count first).
bool isReferenceElementName(const char* name);

// The largest whole-integer Id attribute of the element and everything below it; 0 when none.
// Children held as text count where `held` is given.
int64_t highestId(const XMLElement& element, const HeldLists* held = nullptr);
// The same, counting the Values of reference elements too; at least 0.
int64_t highestIdOrReference(const XMLElement& element);
// Raises `best` to the element's own Id or reference Value (not what lies below it).
void raiseToIdOrReference(const XMLElement& element, int64_t& best);
// highestIdOrReference, calling visit(e) for each element of the same walk (the element itself
// included): a read that meets every element anyway needs no walk of its own.
template <class F>
int64_t highestIdOrReference(const XMLElement& element, F&& visit)
{
    int64_t best = 0;
    auto each = [&](const XMLElement& e) {
        raiseToIdOrReference(e, best);
        visit(e);
    };
    if (element) {
        each(element);
        element.forEachElement(each);
    }
    return best;
}

// Shifts every integer Id (zero and negative ones included) and every reference Value of 0 or
// more by the offset; "-1" references stay.
void offsetIds(XMLElement element, int64_t offset);
// The same on held children's slots.
void offsetHeldIds(HeldChildren& held, int64_t offset);
// highestIdOrReference of held children.
int64_t highestHeldIdOrReference(const HeldChildren& held);
// What offsetIds writes for this one element (not below it), read only: edits for
// applyAttributeEdits.
void planIdOffset(const XMLElement& element, int64_t offset, std::vector<AttributeEdit>& edits);
// The same for an element whose name the caller has read already.
void planIdOffset(const XMLElement& element, const char* name, int64_t offset, std::vector<AttributeEdit>& edits);
// Shifts every integer Id except 0, and every reference Value above 0.
void offsetNonZeroIds(XMLElement element, int64_t offset);

// The running Id counter of one merge starts here; the first fresh Id is one more.
inline constexpr int64_t idCounterStart = 1'500'000'000;
// Adds 1 to the counter and returns the new value as text.
std::string nextId(int64_t& counter);

// Id ranges that keep the sources of a merge apart until the final renumbering.
namespace IdRanges {
// Rebuilt return sends count up from here, so song Ids must stay below it.
inline constexpr int64_t rebuiltSends = 100'000'000;
inline constexpr int64_t songGroups = 1'000'000'000;
inline constexpr int64_t perIndex = 1'000'000;
inline constexpr int64_t finalReturns = 1'700'000'000;
} // namespace IdRanges

// A merge whose sources carry Ids that would run into another range: distinct elements would
// share a number, so the merge stops instead of writing such a set.
struct IdRangeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The next multiple of 1,000,000 above the offset (a multiple moves up by a full 1,000,000).
int64_t roundedSongOffset(int64_t offset);
// Throws IdRangeError when Ids up to offset + span reach the rebuilt-send range.
void checkSongIdRange(int64_t offset, int64_t span);
// 1,000,000,000 + songIndex × 1,000,000; throws IdRangeError once the bases would reach the
// running counter's range.
int64_t songGroupIdBase(int songIndex);
// 1,700,000,000 + index × 1,000,000.
int64_t finalReturnIdBase(int index);
// Throws IdRangeError when the return template's highest Id would carry one final return's Ids
// into the next one's range (each final shifts them by another 1,000,000).
void checkFinalReturnIdRange(int64_t templateHighestId);

// The 61 element names the merge gives missing Ids to, in the merge's order.
const std::vector<std::string>& fillIdNames();
// The sibling names that never get Ids: MidiNoteEvent, OnsetEvent, SlicePoint.
const std::vector<std::string>& fillIdExcludedNames();
// Gives an Id from the counter to each listed (or "ControllerTargets.*") element that has no Id
// attribute, and to the Id-less members of every group of two or more same-named siblings whose
// name is not excluded.
void fillMissingIds(XMLElement element, const std::unordered_set<std::string>& names, int64_t& counter,
                    const std::unordered_set<std::string>& excludedNames);
// The merge's call: fillIdNames() and fillIdExcludedNames(). Children held as text (`held`) are
// given theirs in their place.
void fillMissingIds(XMLElement element, int64_t& counter, const HeldLists* held = nullptr);
// The elements below `holder` the merge's call would give Ids to, in the order it gives them.
std::vector<XMLElement> missingIdOrder(const XMLElement& holder);
// The merge's call's rules: a name given an Id when it has none, and a sibling name never given
// one for repeating.
bool fillWantsId(std::string_view name);
bool fillExcludes(std::string_view name);

// Every positive integer Id and reference Value of the tree, sorted and distinct. Groove pool
// Ids are left out: clips name grooves through GrooveId, which is no reference element, so pool
// Ids must keep their numbers.
std::vector<int64_t> collectIdValues(const XMLElement& root);
// Replaces every Id and reference Value found in the map (Groove Ids excepted).
void applyIdMap(XMLElement root, const std::unordered_map<int64_t, int64_t>& map);
// Renumbers every positive Id and reference of the tree to 1, 2, 3 … keeping their order.
void renumberIds(XMLElement root);

// Gives siblings that repeat an earlier sibling's Id text the counter's value (then counts up),
// recursively.
void dedupeSiblingIds(XMLElement element, int64_t& counter);
// dedupeSiblingIds with the counter at highestId(element) + 1, in one walk; gives the counter
// after, the next Id nothing in the element holds.
int64_t dedupeSiblingIdsAboveHighest(XMLElement element, const HeldLists* held = nullptr);

// Gives a fresh Id to every automation or modulation target or Pointee that repeats an earlier
// one's Id, unless some PointeeId names that Id.
void refreshRepeatedTargetIds(XMLElement root, int64_t& counter, const HeldLists* held = nullptr);

// Every element with an Id text, by that text (a later one replaces an earlier one).
void indexElementsById(const XMLElement& element, std::unordered_map<std::string, XMLElement>& index);

// Puts ungrouped tracks first, then each group track followed by its direct members, then
// tracks naming a missing group, then the return tracks.
void orderTracksByGroup(XMLElement tracks);

} // namespace ALSMerger
