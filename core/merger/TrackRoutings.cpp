#include "merger/TrackRoutings.h"

#include "document/ElementIds.h"
#include "document/ElementPieces.h"
#include "document/RepeatedTargetIds.h"
#include "foundation/Numbers.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace ALSMerger {

namespace {

constexpr std::string_view kTrackPart = "/Track.";

// The position and length of the Id digits in a routing target, if it names a track.
std::optional<std::pair<size_t, size_t>> idSpan(std::string_view target)
{
    const size_t at = target.find(kTrackPart);
    if (at == std::string_view::npos)
        return std::nullopt;
    const size_t start = at + kTrackPart.size();
    size_t end = target.find('/', start);
    if (end == std::string_view::npos)
        end = target.size();
    if (!tressom::parseInt64(target.substr(start, end - start)))
        return std::nullopt;
    return std::make_pair(start, end - start);
}

// The target's text with the track Id it names renumbered by newId; nothing when it names no
// track or newId leaves it.
template <class F>
std::optional<std::string> retargeted(std::string_view text, F&& newId)
{
    std::optional<std::pair<size_t, size_t>> span = idSpan(text);
    if (!span)
        return std::nullopt;
    const int64_t id = *tressom::parseInt64(text.substr(span->first, span->second));
    std::optional<int64_t> fresh = newId(id);
    if (!fresh)
        return std::nullopt;
    return std::string(text.substr(0, span->first)) + std::to_string(*fresh) + std::string(text.substr(span->first + span->second));
}

// write(attribute, new text) is called only when the target names a track that newId renumbers.
template <class F, class W>
void rewriteTarget(const XMLElement& target, F&& newId, W&& write)
{
    pugi::xml_attribute value = target.node().attribute("Value");
    if (!value)
        return;
    if (std::optional<std::string> text = retargeted(value.value(), newId))
        write(value, std::move(*text));
}

// rewriteTarget on a target's text held outside the tree.
template <class F>
void rewriteHeld(HeldChildren& held, HeldSlot& slot, F&& newId)
{
    HeldDigits digits;
    if (std::optional<std::string> fresh = retargeted(held.value(slot, digits), newId))
        held.setValue(slot, *fresh);
}

// A routing's track Id moved by the offset; "-1" (none) stays.
auto shiftedBy(int64_t offset)
{
    return [offset](int64_t id) -> std::optional<int64_t> {
        if (id < 0)
            return std::nullopt;
        return id + offset;
    };
}

template <class F>
void rewriteTarget(const XMLElement& target, F&& newId)
{
    rewriteTarget(target, newId, [](pugi::xml_attribute value, const std::string& text) { value.set_value(text.c_str()); });
}

template <class F>
void rewriteTargets(const XMLElement& element, F&& newId)
{
    element.forEachDescendant("Target", [&](const XMLElement& target) { rewriteTarget(target, newId); });
}

void setRouting(const XMLElement& routing, const char* target, const char* upper)
{
    for (auto [name, value] : { std::pair { "Target", target }, std::pair { "UpperDisplayString", upper }, std::pair { "LowerDisplayString", "" } })
        if (XMLElement child = routing.firstChild(name))
            child.setAttribute("Value", value);
}

// A device's routing (a side-chain input, a rack's return-branch output, a Max device's in or
// out) takes nothing, as Live writes an unused one: "<kind>/None", "No Output".
constexpr std::pair<std::string_view, const char*> kNothing[] = {
    { "AudioIn/", "AudioIn/None" }, { "AudioOut/", "AudioOut/None" },
    { "MidiIn/", "MidiIn/None" }, { "MidiOut/", "MidiOut/None" },
};

void resetDeviceRouting(const XMLElement& routing, std::string_view target)
{
    for (const auto& [kind, none] : kNothing)
        if (target.starts_with(kind)) {
            setRouting(routing, none, "No Output");
            return;
        }
}

// The rank (from 1) of each positive number among those given, without duplicates. A set's Ids
// lie in a few dense runs, far apart (a merge's own fresh Ids are one of them): a bit per number
// in blocks of kBlockNumbers, made only where enough numbers lie that a block costs a few bytes a
// number; the few numbers elsewhere are sorted.
class NumberRanks {
public:
    // The numbers come in groups, read on a few threads: eachOf(g, add) calls add(v) for each
    // number of group g.
    template <class EachOf>
    void rank(size_t groups, EachOf&& eachOf)
    {
        const size_t threads = tressom::treeWalkThreads();
        const auto dense = [](int64_t v) { return v > 0 && uint64_t(v) < kDenseEnd; };
        // The rows numbers lie in, then how many numbers each of their blocks holds.
        std::vector<uint8_t> rowsUsed(kRows, 0);
        tressom::forEachIndexInParallel(groups, threads, [&](size_t g) {
            eachOf(g, [&](int64_t v) {
                if (dense(v))
                    if (uint8_t& used = rowsUsed[uint64_t(v) >> kRowShift]; !std::atomic_ref<uint8_t>(used).load(std::memory_order_relaxed))
                        std::atomic_ref<uint8_t>(used).store(1, std::memory_order_relaxed);
            });
        });
        std::vector<std::unique_ptr<uint32_t[]>> counts(kRows);
        for (size_t r = 0; r < kRows; ++r)
            if (rowsUsed[r])
                counts[r] = std::make_unique<uint32_t[]>(kRowBlocks);
        // A count stops once it is enough: its line then stays in every thread's cache unwritten.
        tressom::forEachIndexInParallel(groups, threads, [&](size_t g) {
            eachOf(g, [&](int64_t v) {
                if (!dense(v))
                    return;
                std::atomic_ref<uint32_t> count(counts[uint64_t(v) >> kRowShift][blockInRow(v)]);
                if (count.load(std::memory_order_relaxed) < kFewestInBlock)
                    count.fetch_add(1, std::memory_order_relaxed);
            });
        });
        m_blockOf.resize(kRows);
        std::vector<uint64_t> starts;
        for (size_t r = 0; r < kRows; ++r) {
            if (!counts[r])
                continue;
            for (uint64_t k = 0; k < kRowBlocks; ++k) {
                if (counts[r][k] < kFewestInBlock)
                    continue;
                if (!m_blockOf[r]) {
                    m_blockOf[r] = std::make_unique<uint32_t[]>(kRowBlocks);
                    std::fill_n(m_blockOf[r].get(), kRowBlocks, kNoBlock);
                }
                m_blockOf[r][k] = uint32_t(starts.size());
                starts.push_back((uint64_t(r) << kRowShift) + k * kBlockNumbers);
            }
        }
        m_blocks.resize(starts.size());
        std::vector<std::vector<int64_t>> far(groups);
        tressom::forEachIndexInParallel(groups, threads, [&](size_t g) {
            eachOf(g, [&](int64_t v) {
                if (v <= 0)
                    return;
                if (const uint32_t b = blockOf(v); b != kNoBlock) {
                    const uint64_t at = uint64_t(v) % kBlockNumbers;
                    std::atomic_ref<uint64_t>(m_blocks[b].bits[at / 64]).fetch_or(uint64_t(1) << (at % 64), std::memory_order_relaxed);
                } else {
                    far[g].push_back(v);
                }
            });
        });
        for (const std::vector<int64_t>& numbers : far)
            m_far.insert(m_far.end(), numbers.begin(), numbers.end());
        std::sort(m_far.begin(), m_far.end());
        m_far.erase(std::unique(m_far.begin(), m_far.end()), m_far.end());
        // Blocks and far numbers in the order of their numbers.
        m_farRank.resize(m_far.size());
        int64_t below = 0;
        size_t f = 0;
        for (size_t b = 0; b < m_blocks.size(); ++b) {
            for (; f < m_far.size() && uint64_t(m_far[f]) < starts[b]; ++f)
                m_farRank[f] = ++below;
            Block& block = m_blocks[b];
            for (size_t w = 0; w < kBlockWords; ++w) {
                block.before[w] = below;
                below += std::popcount(block.bits[w]);
            }
        }
        for (; f < m_far.size(); ++f)
            m_farRank[f] = ++below;
    }
    std::optional<int64_t> of(int64_t id) const
    {
        if (id <= 0)
            return std::nullopt;
        if (const uint32_t b = blockOf(id); b != kNoBlock) {
            const Block& block = m_blocks[b];
            const uint64_t at = uint64_t(id) % kBlockNumbers;
            const uint64_t word = block.bits[at / 64];
            const uint64_t bit = uint64_t(1) << (at % 64);
            if (!(word & bit))
                return std::nullopt;
            return block.before[at / 64] + std::popcount(word & (bit - 1)) + 1;
        }
        const auto it = std::lower_bound(m_far.begin(), m_far.end(), id);
        if (it == m_far.end() || *it != id)
            return std::nullopt;
        return m_farRank[size_t(it - m_far.begin())];
    }

private:
    static constexpr uint64_t kBlockWords = 64;
    static constexpr uint64_t kBlockNumbers = kBlockWords * 64;
    // Numbers below kDenseEnd fall in rows of kRowBlocks blocks; a row's table is made once a
    // block of it is.
    static constexpr unsigned kRowShift = 22;
    static constexpr uint64_t kRowBlocks = (uint64_t(1) << kRowShift) / kBlockNumbers;
    static constexpr uint64_t kDenseEnd = uint64_t(1) << 31;
    static constexpr size_t kRows = size_t(kDenseEnd >> kRowShift);
    // A block of 1 KB is made for at least this many numbers met in it.
    static constexpr uint32_t kFewestInBlock = 16;
    static constexpr uint32_t kNoBlock = UINT32_MAX;
    struct Block {
        uint64_t bits[kBlockWords] = {};
        // Of each word, the numbers below it.
        int64_t before[kBlockWords] = {};
    };
    static uint64_t blockInRow(int64_t v) { return uint64_t(v) / kBlockNumbers % kRowBlocks; }
    // The place of the block a number falls in, or kNoBlock.
    uint32_t blockOf(int64_t v) const
    {
        if (v <= 0 || uint64_t(v) >= kDenseEnd)
            return kNoBlock;
        const uint32_t* row = m_blockOf[uint64_t(v) >> kRowShift].get();
        return row ? row[blockInRow(v)] : kNoBlock;
    }

    // Of each row, its blocks' places in m_blocks, if any block of it is made.
    std::vector<std::unique_ptr<uint32_t[]>> m_blockOf;
    // In the order of their numbers.
    std::vector<Block> m_blocks;
    // The numbers in no block, in order, and their ranks.
    std::vector<int64_t> m_far;
    std::vector<int64_t> m_farRank;
};

// What one piece of the set's read finds for the renumbering.
struct FoundNumbers {
    // Ids (but a groove's) and references, with their numbers; then their new numbers.
    std::vector<std::pair<pugi::xml_attribute, int64_t>> numbers;
    // Targets naming a track.
    std::vector<XMLElement> targets;
    // The highest Id left as it is: a groove's, or one not above 0.
    int64_t highestKept = 0;
    // Children held as text, numbered with the rest.
    std::vector<HeldChildren*> held;
};

// The element's Id and reference numbers, the routing target it is, and the list it holds.
void collectNumbers(FoundNumbers& found, const XMLElement& e, const XMLElement& root, const HeldLists* held)
{
    const char* name = e.name();
    auto number = [&](const char* attribute) -> std::optional<int64_t> {
        pugi::xml_attribute a = e.node().attribute(attribute);
        if (!a)
            return std::nullopt;
        std::optional<int64_t> v = tressom::parseInt64(std::string_view(a.value()));
        if (v)
            found.numbers.emplace_back(a, *v);
        return v;
    };
    std::optional<int64_t> kept;
    if (!xml_detail::nameIs(name, "Groove")) {
        if (std::optional<int64_t> v = number("Id"); v && *v <= 0)
            kept = v;
    } else if (const char* text = e.attributeOrNull("Id")) {
        kept = tressom::parseInt64(std::string_view(text));
    }
    if (kept && *kept > found.highestKept)
        found.highestKept = *kept;
    if (isReferenceElementName(name))
        number("Value");
    if (e != root && xml_detail::nameIs(name, "Target") && routedTrackId(e.attributeOrNull("Value")))
        found.targets.push_back(e);
    if (HeldChildren* list = held ? held->of(e) : nullptr)
        found.held.push_back(list);
}

// A held slot's number: an Id's or a reference's.
std::optional<int64_t> heldNumber(const HeldChildren& list, const HeldSlot& slot)
{
    if ((slot.kind != HeldSlot::Kind::id || !slot.present) && slot.kind != HeldSlot::Kind::reference)
        return std::nullopt;
    return list.integer(slot);
}

// The renumbering's state: what the read found, the held lists among it, and the numbers' ranks.
struct Renumbering {
    std::vector<FoundNumbers> pieces;
    std::vector<HeldChildren*> lists;
    NumberRanks ranks;
    std::optional<int64_t> renumbered(int64_t id) const { return ranks.of(id); }
};

std::vector<HeldChildren*> heldListsOf(const std::vector<FoundNumbers>& pieces)
{
    std::vector<HeldChildren*> lists;
    for (const FoundNumbers& piece : pieces)
        lists.insert(lists.end(), piece.held.begin(), piece.held.end());
    return lists;
}

// The positive numbers, in order, become 1, 2, 3…
void rankNumbers(Renumbering& r)
{
    r.ranks.rank(r.pieces.size() + r.lists.size(), [&](size_t g, auto&& add) {
        if (g < r.pieces.size()) {
            for (const auto& [attribute, v] : r.pieces[g].numbers)
                add(v);
            return;
        }
        const HeldChildren& list = *r.lists[g - r.pieces.size()];
        for (const HeldSlot& slot : list.places)
            if (const std::optional<int64_t> v = heldNumber(list, slot))
                add(*v);
    });
}

// Each number's new one is looked up on the reading threads; 0 for one left as it is.
void lookUpNewNumbers(Renumbering& r)
{
    tressom::forEachIndexInParallel(r.pieces.size(), tressom::treeWalkThreads(), [&](size_t i) {
        for (auto& [attribute, v] : r.pieces[i].numbers)
            v = r.renumbered(v).value_or(0);
    });
}

// Held slots are written on the reading threads: each list is its own. An Id left as it is (not
// above 0) never counts for the highest. The highest new Id among them.
int64_t renumberHeldLists(Renumbering& r)
{
    std::vector<int64_t> heldHighest(r.lists.size(), 0);
    tressom::forEachIndexInParallel(r.lists.size(), tressom::treeWalkThreads(), [&](size_t i) {
        HeldChildren& list = *r.lists[i];
        int64_t highest = 0;
        for (HeldSlot& slot : list.places) {
            if (slot.kind == HeldSlot::Kind::routing) {
                rewriteHeld(list, slot, [&](int64_t id) { return r.renumbered(id); });
                continue;
            }
            const std::optional<int64_t> v = heldNumber(list, slot);
            if (!v || *v <= 0)
                continue;
            const int64_t fresh = r.renumbered(*v).value_or(0);
            if (!fresh)
                continue;
            HeldChildren::setNumber(slot, fresh);
            if (slot.kind == HeldSlot::Kind::id && fresh > highest)
                highest = fresh;
        }
        heldHighest[i] = highest;
    });
    int64_t highest = 0;
    for (int64_t h : heldHighest)
        highest = std::max(highest, h);
    return highest;
}

// The new numbers and routing targets written on this thread (writes allocate from the
// document). The highest Id of the tree afterwards.
int64_t writeNewNumbers(const Renumbering& r)
{
    int64_t highest = 0;
    char digits[24];
    for (const FoundNumbers& piece : r.pieces) {
        for (auto [attribute, fresh] : piece.numbers) {
            if (!fresh)
                continue;
            const auto end = std::to_chars(digits, digits + sizeof digits, fresh).ptr;
            attribute.set_value(digits, size_t(end - digits));
            // Only Ids count for the highest; a reference's number is some Id's number too.
            if (fresh > highest && std::strcmp(attribute.name(), "Id") == 0)
                highest = fresh;
        }
        for (const XMLElement& target : piece.targets)
            rewriteTarget(target, [&](int64_t id) { return r.renumbered(id); });
        highest = std::max(highest, piece.highestKept);
    }
    return highest;
}

// The numbers of targets whose Id the refresh rewrote after they were read: in place of the old
// number, or added where the old Id was no number.
void readRefreshedIds(std::vector<FoundNumbers>& pieces, const std::vector<XMLElement>& rewritten)
{
    if (rewritten.empty() || pieces.empty())
        return;
    std::unordered_map<pugi::xml_attribute_struct*, int64_t> fresh;
    for (const XMLElement& e : rewritten) {
        const pugi::xml_attribute id = e.node().attribute("Id");
        if (const std::optional<int64_t> v = tressom::parseInt64(std::string_view(id.value())))
            fresh[id.internal_object()] = *v;
    }
    for (FoundNumbers& piece : pieces)
        for (auto& [attribute, v] : piece.numbers)
            if (const auto it = fresh.find(attribute.internal_object()); it != fresh.end()) {
                v = it->second;
                fresh.erase(it);
            }
    for (const auto& [attribute, v] : fresh)
        pieces.front().numbers.emplace_back(pugi::xml_attribute(attribute), v);
}

// Ranks what the read found and writes the new numbers; the highest Id of the set afterwards.
int64_t renumberFound(Renumbering& r)
{
    r.lists = heldListsOf(r.pieces);
    rankNumbers(r);
    lookUpNewNumbers(r);
    const int64_t heldHighest = renumberHeldLists(r);
    return std::max(writeNewNumbers(r), heldHighest);
}

} // namespace

std::optional<int64_t> routedTrackId(const char* target)
{
    if (!target)
        return std::nullopt;
    const std::string_view text(target);
    std::optional<std::pair<size_t, size_t>> span = idSpan(text);
    if (!span)
        return std::nullopt;
    return tressom::parseInt64(text.substr(span->first, span->second));
}

void offsetTrackRoutings(const XMLElement& element, int64_t offset)
{
    rewriteTargets(element, shiftedBy(offset));
}

void offsetHeldRoutings(HeldChildren& held, int64_t offset)
{
    for (HeldSlot& slot : held.places)
        if (slot.kind == HeldSlot::Kind::routing)
            rewriteHeld(held, slot, shiftedBy(offset));
}

void planTrackRoutingOffset(const XMLElement& target, int64_t offset, std::vector<AttributeEdit>& edits)
{
    rewriteTarget(target, shiftedBy(offset), [&](pugi::xml_attribute a, std::string text) { edits.push_back({ a, std::move(text) }); });
}

int64_t renumberIdsAndTrackRoutings(const XMLElement& root, const HeldLists* held)
{
    if (!root)
        return 0;
    // One read of the set, in pieces on a few threads, finds every Id and reference with its
    // number and every routing target naming a track; the numbers are then handed out and written
    // on this thread (writes allocate from the document). Each element's new values depend only
    // on its own attributes and the numbering, so reading all before writing any gives what one
    // walk reading and writing gave.
    Renumbering r;
    r.pieces = collectInPieces<FoundNumbers>(root, [&](FoundNumbers& found, const XMLElement& e) { collectNumbers(found, e, root, held); });
    return renumberFound(r);
}

int64_t refreshTargetsAndRenumberIds(const XMLElement& root, int64_t& counter, const HeldLists* held)
{
    if (!root)
        return 0;
    // The refresh's read and the renumbering's share one walk. The renumbering reads every
    // number as the refresh left it: held slots are read after it, and the tree's targets it gave
    // fresh Ids are read again.
    struct Found {
        FoundNumbers numbers;
        TargetsFound targets;
    };
    std::vector<Found> found = collectInPieces<Found>(root, [&](Found& piece, const XMLElement& e) {
        collectNumbers(piece.numbers, e, root, held);
        findRepeatedTargets(piece.targets, e, held);
    });
    std::vector<TargetsFound> targets;
    Renumbering r;
    for (Found& piece : found) {
        targets.push_back(std::move(piece.targets));
        r.pieces.push_back(std::move(piece.numbers));
    }
    readRefreshedIds(r.pieces, refreshRepeatedTargets(std::move(targets), counter));
    return renumberFound(r);
}

namespace {

// Resets the routings held in a list's slots that name a track the set lacks. Only a device's
// routings are held (a track's own routings never are).
void resetHeldRoutings(HeldChildren& held, const std::unordered_set<int64_t>& tracks)
{
    std::vector<HeldSlot>& places = held.places;
    for (uint32_t k = 0; k < places.size(); ++k) {
        HeldSlot& slot = places[k];
        if (slot.kind != HeldSlot::Kind::routing)
            continue;
        HeldDigits digits;
        const std::string value(held.value(slot, digits));
        const std::optional<int64_t> id = routedTrackId(value.c_str());
        if (!id || tracks.count(*id))
            continue;
        for (const auto& [kind, none] : kNothing)
            if (std::string_view(value).starts_with(kind)) {
                held.setValue(slot, none);
                const HeldDisplays shown = held.displaysOf(k);
                if (shown.upper != UINT32_MAX)
                    held.setValue(places[shown.upper], "No Output");
                if (shown.lower != UINT32_MAX)
                    held.setValue(places[shown.lower], "");
                break;
            }
    }
}

// The Ids of the set's tracks.
std::unordered_set<int64_t> trackIds(const XMLElement& root)
{
    std::unordered_set<int64_t> tracks;
    for (const XMLElement& track : root.element("LiveSet/Tracks").childElements())
        if (const char* id = track.attributeOrNull("Id"))
            if (std::optional<int64_t> n = tressom::parseInt64(std::string_view(id)))
                tracks.insert(*n);
    return tracks;
}

} // namespace

void resetDanglingTrackRoutings(const XMLElement& root, bool renameMasterOutputs, const HeldLists* held)
{
    const std::unordered_set<int64_t> tracks = trackIds(root);
    // Read in pieces on a few threads, changed after in document order. What a visit reads is
    // never written by an earlier one: a reset writes its routing's first target and labels, and
    // the routing and that first target were met before the target that asks for the reset; a
    // renamed output is met before its children.
    struct Change {
        XMLElement element;
        bool rename;
        // Held children: their routings are reset in their slots.
        HeldChildren* held = nullptr;
    };
    const auto pieces = collectInPieces<std::vector<Change>>(root, [&](std::vector<Change>& changes, const XMLElement& e) {
        if (e == root)
            return;
        if (HeldChildren* list = held ? held->of(e) : nullptr) {
            changes.push_back({ e, false, list });
            return;
        }
        if (renameMasterOutputs && xml_detail::nameIs(e.name(), "AudioOutputRouting")) {
            if (e.firstChild("Target").attributeValue("Value") == std::optional<std::string>("AudioOut/Master"))
                changes.push_back({ e, true });
            return;
        }
        if (!xml_detail::nameIs(e.name(), "Target"))
            return;
        std::optional<int64_t> id = routedTrackId(e.attributeOrNull("Value"));
        if (id && !tracks.count(*id))
            changes.push_back({ e, false });
    });
    for (const std::vector<Change>& changes : pieces)
        for (const Change& change : changes) {
            if (change.held) {
                resetHeldRoutings(*change.held, tracks);
                continue;
            }
            if (change.rename) {
                XMLElement target = change.element.firstChild("Target");
                target.setAttribute("Value", "AudioOut/Main");
                XMLElement upper = change.element.firstChild("UpperDisplayString");
                if (upper.attributeValue("Value") == std::optional<std::string>("Master"))
                    upper.setAttribute("Value", "Main");
                continue;
            }
            const XMLElement& target = change.element;
            XMLElement routing = target.parent();
            if (routing.is("AudioOutputRouting"))
                setRouting(routing, "AudioOut/Main", "Main");
            else if (routing.is("AudioInputRouting"))
                setRouting(routing, "AudioIn/None", "No Input");
            else if (routing.is("MidiInputRouting"))
                setRouting(routing, "MidiIn/None", "No Input");
            else if (routing.is("MidiOutputRouting"))
                setRouting(routing, "MidiOut/None", "None");
            else
                resetDeviceRouting(routing, target.attributeOrNull("Value"));
        }
}

} // namespace ALSMerger
