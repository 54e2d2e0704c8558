#include "document/ElementIds.h"
#include "document/RepeatedTargetIds.h"

#include "document/ElementIdKey.h"
#include "document/ElementPieces.h"
#include "foundation/ParallelWork.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace ALSMerger {

namespace {

// A set of keys by open addressing, sized once for all it will hold. It keeps where each key
// lies, not a copy.
class KeySet {
public:
    explicit KeySet(size_t most)
    {
        size_t capacity = 16;
        while (capacity < most * 2)
            capacity *= 2;
        m_slots.assign(capacity, nullptr);
    }
    // Whether the key was not in the set before; a key put in must outlive the set.
    bool insert(const IdKey& key)
    {
        const IdKey*& slot = find(key);
        if (slot)
            return false;
        slot = &key;
        return true;
    }
    bool contains(const IdKey& key) { return find(key) != nullptr; }

private:
    const IdKey*& find(const IdKey& key)
    {
        const size_t mask = m_slots.size() - 1;
        for (size_t i = key.hash() & mask;; i = (i + 1) & mask) {
            const IdKey*& slot = m_slots[i];
            if (!slot || *slot == key)
                return slot;
        }
    }

    std::vector<const IdKey*> m_slots;
};

// The keys met so far: Ids from 0 up to kDenseIds as bits in blocks of kBlockIds, made as Ids
// of a block are met (a set's Ids lie in a few dense runs), and any other key in a hash set.
class SeenKeys {
public:
    static constexpr int64_t kBlockIds = 4096;
    static constexpr int64_t kDenseIds = int64_t(1) << 28;
    static bool dense(const IdKey& key) { return !key.text && key.value >= 0 && key.value < kDenseIds; }

    explicit SeenKeys(int64_t highestDense) : m_blocks(size_t(std::max<int64_t>(highestDense, 0) / kBlockIds) + 1) {}

    // Whether the key was not met before; a key put in must outlive the set.
    bool insert(const IdKey& key)
    {
        if (!dense(key))
            return m_other.insert(&key).second;
        std::unique_ptr<uint64_t[]>& block = m_blocks[size_t(key.value / kBlockIds)];
        if (!block)
            block = std::make_unique<uint64_t[]>(kBlockIds / 64);
        const int64_t bit = key.value % kBlockIds;
        uint64_t& word = block[size_t(bit / 64)];
        const uint64_t mask = uint64_t(1) << (bit % 64);
        if (word & mask)
            return false;
        word |= mask;
        return true;
    }

private:
    struct Hash {
        size_t operator()(const IdKey* key) const { return key->hash(); }
    };
    struct Equal {
        bool operator()(const IdKey* a, const IdKey* b) const { return *a == *b; }
    };
    std::vector<std::unique_ptr<uint64_t[]>> m_blocks;
    std::unordered_set<const IdKey*, Hash, Equal> m_other;
};

bool isHeldTarget(const HeldSlot& slot)
{
    return slot.target && slot.present;
}

void noteDense(TargetsFound& found, const IdKey& key)
{
    if (SeenKeys::dense(key))
        found.highestDense = std::max(found.highestDense, key.value);
}


// A repeat: its target's place among all targets, and the target.
struct RepeatedTarget {
    size_t place = 0;
    XMLElement element;
    HeldSlot* slot = nullptr;
};

// The search for repeated targets: what the read found, split into shares of keys, each settled
// on its own thread in document order. A key's repeats all lie in its share; dense Ids share by
// their block, so that each block is one share's.
struct RepeatSearch {
    std::vector<TargetsFound> pieces;
    size_t shares = 1;
    int64_t highestDense = 0;
    size_t targets = 0;
    size_t namedCount = 0;
    size_t shareOf(const IdKey& key) const
    {
        return SeenKeys::dense(key) ? size_t(key.value / SeenKeys::kBlockIds) % shares : (key.hash() >> 32) % shares;
    }
};

void countTargets(RepeatSearch& search)
{
    for (const TargetsFound& found : search.pieces) {
        search.highestDense = std::max(search.highestDense, found.highestDense);
        search.targets += found.targets;
        search.namedCount += found.named.size();
    }
}

// The pointee Ids of the share.
KeySet pointeesOfShare(const RepeatSearch& search, size_t share)
{
    KeySet names(search.namedCount);
    for (const TargetsFound& found : search.pieces)
        for (const IdKey& key : found.named)
            if (search.shareOf(key) == share)
                names.insert(key);
    return names;
}

// The share's targets whose Id an earlier target has and no pointee names, in document order.
std::vector<RepeatedTarget> repeatsInShare(const RepeatSearch& search, size_t share)
{
    KeySet names = pointeesOfShare(search, share);
    SeenKeys seen(search.highestDense);
    // Held values are keyed where they lie: a key of a slot's number is made anew when met.
    std::deque<IdKey> kept;
    std::vector<RepeatedTarget> repeats;
    size_t place = 0;
    const auto meet = [&](const IdKey& key, const XMLElement& element, HeldSlot* slot) {
        if (search.shareOf(key) == share && !seen.insert(key) && !names.contains(key))
            repeats.push_back({ place, element, slot });
        ++place;
    };
    for (const TargetsFound& found : search.pieces)
        for (const TargetItem& item : found.items) {
            if (!item.list) {
                meet(item.id, item.element, nullptr);
                continue;
            }
            for (HeldSlot& slot : item.list->places)
                if (isHeldTarget(slot)) {
                    const IdKey key = IdKey::of(*item.list, slot);
                    // The set keeps the keys it cannot hold as bits.
                    if (!SeenKeys::dense(key) && search.shareOf(key) == share) {
                        kept.push_back(key);
                        meet(kept.back(), {}, &slot);
                    } else {
                        meet(key, {}, &slot);
                    }
                }
        }
    return repeats;
}

// The repeats of every share take fresh Ids, in document order; the elements of the tree among them.
std::vector<XMLElement> renumberRepeats(const std::vector<std::vector<RepeatedTarget>>& repeats, int64_t& counter)
{
    std::vector<RepeatedTarget> all;
    for (const std::vector<RepeatedTarget>& share : repeats)
        all.insert(all.end(), share.begin(), share.end());
    std::sort(all.begin(), all.end(), [](const RepeatedTarget& a, const RepeatedTarget& b) { return a.place < b.place; });
    std::vector<XMLElement> rewritten;
    for (const RepeatedTarget& repeat : all) {
        if (repeat.slot) {
            HeldChildren::setNumber(*repeat.slot, ++counter);
            continue;
        }
        XMLElement(repeat.element).setAttribute("Id", nextId(counter));
        rewritten.push_back(repeat.element);
    }
    return rewritten;
}

} // namespace

void refreshRepeatedTargetIds(XMLElement root, int64_t& counter, const HeldLists* held)
{
    // One walk, read in pieces on a few threads, gathers the pointee Ids, the targets of the
    // tree with their Ids and the lists held as text, in document order.
    refreshRepeatedTargets(collectInPieces<TargetsFound>(root, [&](TargetsFound& found, const XMLElement& e) { findRepeatedTargets(found, e, held); }),
                           counter);
}

std::vector<XMLElement> refreshRepeatedTargets(std::vector<TargetsFound> pieces, int64_t& counter)
{
    // The keys fall apart into shares, each settled on its own thread.
    RepeatSearch search;
    search.pieces = std::move(pieces);
    search.shares = std::clamp<size_t>(tressom::treeWalkThreads(), 1, 255);
    countTargets(search);
    // Keys stay valid: nothing below rewrites a PointeeId, and only repeats are rewritten, after
    // every share is settled.
    std::vector<std::vector<RepeatedTarget>> repeats(search.shares);
    tressom::forEachIndexInParallel(search.shares, search.targets < 4096 ? 1 : search.shares,
        [&](size_t share) { repeats[share] = repeatsInShare(search, share); });
    return renumberRepeats(repeats, counter);
}

void findRepeatedTargets(TargetsFound& found, const XMLElement& e, const HeldLists* held)
{
    std::string_view name = e.name();
    if (name == "PointeeId") {
        if (const char* v = e.attributeOrNull("Value"))
            found.named.push_back(IdKey::of(v));
    } else if (isTargetName(name)) {
        if (const char* id = e.attributeOrNull("Id")) {
            found.items.push_back({ IdKey::of(id), e, nullptr });
            noteDense(found, found.items.back().id);
            ++found.targets;
        }
    } else if (HeldChildren* list = held ? held->of(e) : nullptr) {
        bool targets = false;
        for (const HeldSlot& slot : list->places)
            if (slot.pointee) {
                found.named.push_back(IdKey::of(*list, slot));
            } else if (isHeldTarget(slot)) {
                targets = true;
                noteDense(found, IdKey::of(*list, slot));
                ++found.targets;
            }
        if (targets)
            found.items.push_back({ {}, {}, list });
    }
}

} // namespace ALSMerger
