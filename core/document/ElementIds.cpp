#include "document/ElementIds.h"

#include "document/ElementIdKey.h"
#include "document/ElementPieces.h"
#include "document/SiblingRuns.h"
#include "foundation/Numbers.h"
#include "foundation/ParallelWork.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <numeric>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

namespace ALSMerger {

namespace {

std::optional<int64_t> readInteger(const char* text)
{
    if (!text)
        return std::nullopt;
    return tressom::parseInt64(std::string_view(text));
}

template <class F>
void forSelfAndDescendants(const XMLElement& element, F&& visit)
{
    if (!element)
        return;
    visit(element);
    element.forEachElement(visit);
}

XMLElement firstElementChild(const XMLElement& e)
{
    pugi::xml_node n = e.node().first_child();
    while (n && n.type() != pugi::node_element)
        n = n.next_sibling();
    return XMLElement(n);
}

// Every descendant that has an Id, depth first, a child finished before its next sibling; visit
// gets it, its Id text and whether an earlier sibling has the same Id. The first of each Id is
// held by view, so visit may rewrite the Id of a repeat but of nothing else.
template <class F>
void forEachSiblingId(const XMLElement& element, F&& visit)
{
    struct Frame {
        XMLElement next;
        std::unordered_set<std::string_view> seen;
    };
    std::vector<Frame> stack;
    stack.push_back({ firstElementChild(element), {} });
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (!frame.next) {
            stack.pop_back();
            continue;
        }
        XMLElement child = frame.next;
        frame.next = child.nextElement();
        if (const char* id = child.attributeOrNull("Id")) {
            const bool repeated = !frame.seen.insert(id).second;
            visit(child, id, repeated);
        }
        if (XMLElement first = firstElementChild(child))
            stack.push_back({ first, {} });
    }
}

// The Id slots of held children that repeat an earlier sibling's Id text, in order. The slots
// are looked up in a table of open addressing that `table` keeps for the next list: a set of
// pairs would allocate for each of a set's many Ids.
void heldSiblingRepeats(const HeldChildren& held, std::vector<uint32_t>& table, std::vector<uint32_t>& repeats)
{
    const std::vector<HeldSlot>& places = held.places;
    size_t capacity = 16;
    while (capacity < places.size() * 2)
        capacity *= 2;
    table.assign(capacity, 0);
    const size_t mask = capacity - 1;
    for (uint32_t k = 0; k < places.size(); ++k) {
        const HeldSlot& slot = places[k];
        if (slot.kind != HeldSlot::Kind::id || !slot.present)
            continue;
        const IdKey key = IdKey::of(held, slot);
        const size_t hash = key.hash() ^ (size_t(slot.parent) * 0x9E3779B97F4A7C15ull);
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            if (!table[i]) {
                table[i] = k + 1;
                break;
            }
            const HeldSlot& first = places[table[i] - 1];
            if (first.parent == slot.parent && IdKey::of(held, first) == key) {
                repeats.push_back(k);
                break;
            }
        }
    }
}

bool isGroove(const XMLElement& e)
{
    return std::strcmp(e.name(), "Groove") == 0;
}

// The shifted text of one integer attribute when `shift` says so; overflow leaves the text alone.
template <class Rule>
std::optional<std::string> shiftedAttribute(const XMLElement& e, const char* attribute, int64_t offset, Rule shouldShift)
{
    auto n = readInteger(e.attributeOrNull(attribute));
    if (!n || !shouldShift(*n))
        return std::nullopt;
    int64_t shifted = 0;
    if (__builtin_add_overflow(*n, offset, &shifted))
        return std::nullopt;
    return std::to_string(shifted);
}

// The Id and, of a reference, the Value of one element named `name`.
template <class IdRule, class RefRule, class Write>
void offsetOne(const XMLElement& e, const char* name, int64_t offset, IdRule idRule, RefRule refRule, Write&& write)
{
    if (std::optional<std::string> text = shiftedAttribute(e, "Id", offset, idRule))
        write(e, "Id", std::move(*text));
    if (isReferenceElementName(name))
        if (std::optional<std::string> text = shiftedAttribute(e, "Value", offset, refRule))
            write(e, "Value", std::move(*text));
}

template <class IdRule, class RefRule>
void offsetWith(XMLElement element, int64_t offset, IdRule idRule, RefRule refRule)
{
    forSelfAndDescendants(element, [&](const XMLElement& e) {
        offsetOne(e, e.name(), offset, idRule, refRule,
                  [](XMLElement at, const char* attribute, const std::string& text) { at.setAttribute(attribute, text); });
    });
}

bool anyId(int64_t) { return true; }
bool referenceFromZero(int64_t v) { return v >= 0; }

} // namespace

const std::unordered_set<std::string_view>& referenceElementNames()
{
    static const std::unordered_set<std::string_view> names {
        "PointeeId", "TrackGroupId", "LinkedTrackGroupId", "BranchDeviceId", "LockId", "ReWireDeviceMidiTargetId",
    };
    return names;
}

bool isReferenceElementName(std::string_view name)
{
    // Asked of every element a walk meets: the names have lengths of their own, so one length
    // picks the one name to compare, where a hash would read the whole name first.
    struct ByLength {
        std::array<std::string_view, 32> names {};
        bool apart = true;
    };
    static const ByLength byLength = [] {
        ByLength table;
        for (std::string_view n : referenceElementNames()) {
            table.apart = table.apart && n.size() < table.names.size() && table.names[n.size()].empty();
            if (table.apart)
                table.names[n.size()] = n;
        }
        return table;
    }();
    if (!byLength.apart)
        return referenceElementNames().count(name) > 0;
    return !name.empty() && name.size() < byLength.names.size() && byLength.names[name.size()] == name;
}

bool isReferenceElementName(const char* name)
{
    // Asked of every element a walk meets: the first character picks the names to compare,
    // without counting the name's length first.
    static const std::array<std::vector<std::string_view>, 256> byFirst = [] {
        std::array<std::vector<std::string_view>, 256> table;
        for (std::string_view n : referenceElementNames())
            table[static_cast<unsigned char>(n.front())].push_back(n);
        return table;
    }();
    if (!name)
        return false;
    // Equal over a name's length, `name` is at least as long: its next byte is its end or more.
    for (std::string_view n : byFirst[static_cast<unsigned char>(name[0])])
        if (std::strncmp(name, n.data(), n.size()) == 0 && name[n.size()] == '\0')
            return true;
    return false;
}

int64_t highestId(const XMLElement& element, const HeldLists* held)
{
    if (!element)
        return 0;
    // A whole set is read in pieces on a few threads.
    const std::vector<int64_t> pieces = collectInPieces<int64_t>(element, [held](int64_t& best, const XMLElement& e) {
        if (auto v = readInteger(e.attributeOrNull("Id")); v && *v > best)
            best = *v;
        if (const HeldChildren* list = held ? held->of(e) : nullptr)
            for (const HeldSlot& slot : list->places)
                if (slot.kind == HeldSlot::Kind::id && slot.present)
                    if (auto v = list->integer(slot); v && *v > best)
                        best = *v;
    });
    return std::max<int64_t>(0, *std::max_element(pieces.begin(), pieces.end()));
}

void raiseToIdOrReference(const XMLElement& e, int64_t& best)
{
    if (auto v = readInteger(e.attributeOrNull("Id")); v && *v > best)
        best = *v;
    if (isReferenceElementName(e.name()))
        if (auto v = readInteger(e.attributeOrNull("Value")); v && *v > best)
            best = *v;
}

int64_t highestIdOrReference(const XMLElement& element)
{
    return highestIdOrReference(element, [](const XMLElement&) {});
}

void offsetIds(XMLElement element, int64_t offset)
{
    offsetWith(element, offset, anyId, referenceFromZero);
}

void offsetHeldIds(HeldChildren& held, int64_t offset)
{
    for (HeldSlot& slot : held.places) {
        const bool id = slot.kind == HeldSlot::Kind::id && slot.present;
        if (!id && slot.kind != HeldSlot::Kind::reference)
            continue;
        const std::optional<int64_t> v = held.integer(slot);
        int64_t shifted = 0;
        if (v && (id ? anyId(*v) : referenceFromZero(*v)) && !__builtin_add_overflow(*v, offset, &shifted))
            HeldChildren::setNumber(slot, shifted);
    }
}

int64_t highestHeldIdOrReference(const HeldChildren& held)
{
    int64_t best = 0;
    for (const HeldSlot& slot : held.places)
        if ((slot.kind == HeldSlot::Kind::id && slot.present) || slot.kind == HeldSlot::Kind::reference)
            if (const std::optional<int64_t> v = held.integer(slot); v && *v > best)
                best = *v;
    return best;
}

void planIdOffset(const XMLElement& element, int64_t offset, std::vector<AttributeEdit>& edits)
{
    planIdOffset(element, element.name(), offset, edits);
}

void planIdOffset(const XMLElement& element, const char* name, int64_t offset, std::vector<AttributeEdit>& edits)
{
    offsetOne(element, name, offset, anyId, referenceFromZero, [&](const XMLElement& e, const char* attribute, std::string text) {
        edits.push_back({ e.node().attribute(attribute), std::move(text) });
    });
}

void offsetNonZeroIds(XMLElement element, int64_t offset)
{
    offsetWith(element, offset, [](int64_t n) { return n != 0; }, [](int64_t v) { return v > 0; });
}

std::string nextId(int64_t& counter)
{
    ++counter;
    return std::to_string(counter);
}

int64_t roundedSongOffset(int64_t offset)
{
    return (offset / IdRanges::perIndex + 1) * IdRanges::perIndex;
}

void checkSongIdRange(int64_t offset, int64_t span)
{
    int64_t highest = 0;
    if (__builtin_add_overflow(offset, std::max<int64_t>(span, 0), &highest))
        highest = std::numeric_limits<int64_t>::max();
    if (highest >= IdRanges::rebuiltSends)
        throw IdRangeError("A song's element Ids reach " + std::to_string(highest)
                           + ", beyond what one built set can keep apart (" + std::to_string(IdRanges::rebuiltSends - 1)
                           + ").");
}

int64_t songGroupIdBase(int songIndex)
{
    // Each song group uses a range of 1,000,000 Ids; they must end below the running counter.
    if (songIndex < 0 || int64_t(songIndex) + 1 > (idCounterStart - IdRanges::songGroups) / IdRanges::perIndex)
        throw IdRangeError("Too many songs to keep their group Ids apart (" + std::to_string(songIndex + 1) + ").");
    return IdRanges::songGroups + int64_t(songIndex) * IdRanges::perIndex;
}

int64_t finalReturnIdBase(int index)
{
    return IdRanges::finalReturns + int64_t(index) * IdRanges::perIndex;
}

void checkFinalReturnIdRange(int64_t templateHighestId)
{
    if (templateHighestId >= IdRanges::perIndex)
        throw IdRangeError("The return tracks' element Ids reach " + std::to_string(templateHighestId)
                           + ", beyond what one built set can keep apart (" + std::to_string(IdRanges::perIndex - 1)
                           + ").");
}

const std::vector<std::string>& fillIdNames()
{
    static const std::vector<std::string> names {
        "AbletonDefaultPresetRef", "ArpeggiateAlgorithm", "AudioClip", "AudioSequencer", "AudioTrack",
        "AutomationEnvelope", "AutomationLane", "AutomationTarget", "BranchSourceContext", "Breakpoint", "Chord",
        "ComplexProEnvelopeModulationTarget", "ComplexProFormantsModulationTarget", "ConnectAlgorithm", "Delay",
        "DrumBranch", "DrumGroupDevice", "EnumEvent", "FilePresetRef", "FloatEvent", "FluxModulationTarget",
        "GrainSizeModulationTarget", "Groove", "GroupTrack", "GroupTrackSlot", "KeyTrack", "Locator", "MidiClip",
        "MidiEditorLaneModel", "MidiToAudioDeviceChain", "MidiTrack", "ModulationTarget", "MultiSamplePart",
        "NamedRemoteableKeyMidi", "OriginalSimpler", "OrnamentAlgorithm", "PitchFilterAlgorithm", "Pointee",
        "QuantizeAlgorithm", "RecombineAlgorithm", "RemoteableBool", "RemoteableFloat", "RemoteableTimeSignature",
        "ReturnTrack", "Reverb", "RhythmAlgorithm", "SampleOffsetModulationTarget", "Scene", "SeedAlgorithm",
        "SendPreBool", "ShapeAlgorithm", "SpanAlgorithm", "StacksAlgorithm", "StrumAlgorithm", "TimeFilterAlgorithm",
        "TimeWarpAlgorithm", "TrackSendHolder", "TransientEnvelopeModulationTarget", "TranspositionModulationTarget",
        "VolumeModulationTarget", "WarpMarker",
    };
    return names;
}

const std::vector<std::string>& fillIdExcludedNames()
{
    static const std::vector<std::string> names { "MidiNoteEvent", "OnsetEvent", "SlicePoint" };
    return names;
}

namespace {

constexpr size_t kFewChildren = 16;

// Calls repeat(k) for each text that equals an earlier one; whether any did. A few texts are
// compared directly; more are sorted by index in a reused buffer, stably, so that the first of
// equal texts is never called: a set would allocate for each text.
template <class Repeat>
bool laterRepeats(const std::vector<const char*>& texts, std::vector<uint32_t>& order, Repeat&& repeat)
{
    bool any = false;
    if (texts.size() <= kFewChildren) {
        for (size_t k = 1; k < texts.size(); ++k)
            for (size_t j = 0; j < k; ++j)
                if (std::strcmp(texts[j], texts[k]) == 0) {
                    repeat(k);
                    any = true;
                    break;
                }
        return any;
    }
    order.resize(texts.size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return std::strcmp(texts[a], texts[b]) < 0; });
    for (size_t k = 1; k < order.size(); ++k)
        if (std::strcmp(texts[order[k - 1]], texts[order[k]]) == 0) {
            repeat(order[k]);
            any = true;
        }
    return any;
}

// Buffers a walk's piece reuses for each parent it looks at.
struct SiblingBuffers {
    std::vector<const char*> texts;
    std::vector<XMLElement> elements;
    std::vector<uint32_t> order;
};

struct IdFillRules {
    // Looked up by view: a string made for every element of a large set costs more than the walk.
    std::unordered_set<std::string_view> names;
    std::unordered_set<std::string_view> excluded;
    // The first two characters of the names asked for: most elements of a set are ruled out by
    // them, without hashing their names.
    std::vector<bool> starts = startsOf(names);

    bool wantsId(const char* name) const
    {
        if (!starts[startOf(name)])
            return false;
        return names.count(name) || std::strncmp(name, "ControllerTargets.", 18) == 0;
    }

private:
    static size_t startOf(const char* name)
    {
        const auto first = uint8_t(name[0]);
        return size_t(first) << 8 | (first ? uint8_t(name[1]) : 0);
    }
    static std::vector<bool> startsOf(const std::unordered_set<std::string_view>& names)
    {
        std::vector<bool> starts(size_t(1) << 16, false);
        for (std::string_view name : names)
            starts[startOf(std::string(name).c_str())] = true;
        starts[startOf("Co")] = true;
        return starts;
    }
};

// An element child, with its name and whether it has an Id, read once.
struct ChildIds {
    XMLElement element;
    const char* name = "";
    bool hasId = false;
};

void readChildren(const XMLElement& parent, std::vector<ChildIds>& children)
{
    children.clear();
    for (XMLElement c = firstElementChild(parent); c; c = c.nextElement())
        children.push_back({ c, c.name(), c.attributeOrNull("Id") != nullptr });
}

// Of one parent's children, those that lack an Id and share their name with a sibling, in the
// order they are given Ids: groups in the order their names first appear.
template <class Emit>
void repeatedWithoutId(std::span<const ChildIds> children, const IdFillRules& rules, SiblingBuffers& buffers, Emit&& give)
{
    // A single child repeats no name.
    if (children.size() < 2 || std::all_of(children.begin(), children.end(), [](const ChildIds& c) { return c.hasId; }))
        return;
    // Only a name that repeats among the children makes a group; most parents have none, and
    // the grouping below is then skipped (with no group of two it would change nothing).
    auto nameRepeats = [&] {
        buffers.texts.clear();
        for (const ChildIds& c : children)
            buffers.texts.push_back(c.name);
        return laterRepeats(buffers.texts, buffers.order, [](size_t) {});
    };
    const bool few = children.size() <= kFewChildren;
    if (few && !nameRepeats())
        return;
    // Long lists are mostly of one excluded name (notes) or all numbered: without a child that
    // could get an Id there is nothing to group.
    if (std::none_of(children.begin(), children.end(), [&](const ChildIds& c) { return !c.hasId && !rules.excluded.count(c.name); }))
        return;
    if (!few && !nameRepeats())
        return;
    std::vector<std::string_view> order;
    std::unordered_map<std::string_view, std::vector<const ChildIds*>> groups;
    for (const ChildIds& c : children) {
        auto [it, inserted] = groups.try_emplace(c.name);
        if (inserted)
            order.push_back(c.name);
        it->second.push_back(&c);
    }
    for (std::string_view name : order) {
        const std::vector<const ChildIds*>& group = groups[name];
        if (group.size() < 2 || rules.excluded.count(name))
            continue;
        for (const ChildIds* member : group)
            if (!member->hasId)
                give(member->element);
    }
}

using Node = pugi::xml_node_struct*;

// What a fill reads once and shares between its pieces.
struct FillScope {
    const IdFillRules& rules;
    const HeldLists* held = nullptr;
    // The parents whose children lie in several pieces, and those children numbered for repeating
    // a sibling's name (worked out before the pieces are read).
    std::vector<Node> split;
    std::unordered_set<Node> givenAcross;
};

// An element (or held children) the fill numbers, keyed by the visit that numbers it and the
// step within that visit: its own name first, then its children's repeated names, then its held
// children.
struct Numbered {
    XMLElement element;
    HeldChildren* held = nullptr;
    uint32_t visit = 0;
    uint32_t step = 0;
    // Numbered for its name, unless its parent's visit numbered it already.
    bool forItsName = false;
};

// The fill's read of part of a tree, in pre-order. A parent's children are grouped by name when
// the walk leaves it, and keyed by the parent's visit: sorting by key gives the order in which
// the fill would have met them.
class FillWalk {
public:
    void visit(const FillScope& scope, const XMLElement& e, bool ownNameCounts = true)
    {
        const uint32_t v = m_visits++;
        const pugi::xml_node node = e.node();
        const char* name = node.name();
        const bool hasId = e.attributeOrNull("Id") != nullptr;
        const bool collected = m_runs.enter(node.parent(), [&](uint32_t parent, std::span<const ChildIds> run) { closeRun(scope, parent, run); });
        if (collected)
            m_runs.add({ e, name, hasId });
        // Only an element whose parent collects nothing can lie on the path to the track list.
        const Node self = collected ? nullptr : node.internal_object();
        if (!hasId && ownNameCounts && scope.rules.wantsId(name) && (collected || !scope.givenAcross.count(self))) {
            m_numbered.push_back({ e, nullptr, v, 0, true });
            m_anyForItsName = true;
        }
        const bool split = !collected && std::find(scope.split.begin(), scope.split.end(), self) != scope.split.end();
        if (split) {
            readChildren(e, m_children);
            closeRun(scope, v, m_children);
        }
        m_runs.open(node, !split, v);
        if (HeldChildren* list = scope.held ? scope.held->of(e) : nullptr; list && !list->missingIds.empty())
            m_numbered.push_back({ {}, list, v, UINT32_MAX });
    }

    // What the walk numbers, in the fill's order.
    std::vector<Numbered> finish(const FillScope& scope)
    {
        m_runs.closeAll([&](uint32_t parent, std::span<const ChildIds> run) { closeRun(scope, parent, run); });
        // A child numbered with its siblings has its Id before its own visit would give one.
        if (m_anyForItsName && !m_given.empty()) {
            std::sort(m_given.begin(), m_given.end());
            std::erase_if(m_numbered, [&](const Numbered& n) {
                return n.forItsName && std::binary_search(m_given.begin(), m_given.end(), n.element.node().internal_object());
            });
        }
        std::sort(m_numbered.begin(), m_numbered.end(),
                  [](const Numbered& a, const Numbered& b) { return a.visit != b.visit ? a.visit < b.visit : a.step < b.step; });
        return std::move(m_numbered);
    }

private:
    void closeRun(const FillScope& scope, uint32_t parent, std::span<const ChildIds> run)
    {
        uint32_t step = 0;
        repeatedWithoutId(run, scope.rules, m_buffers, [&](const XMLElement& c) {
            m_numbered.push_back({ c, nullptr, parent, ++step });
            m_given.push_back(c.node().internal_object());
        });
    }

    SiblingRuns<ChildIds> m_runs;
    std::vector<Numbered> m_numbered;
    std::vector<Node> m_given;
    bool m_anyForItsName = false;
    uint32_t m_visits = 0;
    std::vector<ChildIds> m_children;
    SiblingBuffers m_buffers;
};

void giveNumbers(const std::vector<Numbered>& numbered, int64_t& counter)
{
    for (const Numbered& n : numbered) {
        if (!n.held) {
            XMLElement(n.element).setAttribute("Id", nextId(counter));
            continue;
        }
        for (uint32_t k : n.held->missingIds) {
            HeldSlot& slot = n.held->places[k];
            HeldChildren::setNumber(slot, ++counter);
            slot.present = true;
        }
    }
}

void fillMissingIdsIn(XMLElement element, const IdFillRules& rules, int64_t& counter, const HeldLists* held)
{
    // In pre-order, an element is given an Id when it has none and its name asks for one; then its
    // repeated children without one get theirs. The set is read in pieces on a few threads, each
    // listing the elements to number in that order; the Ids are written after, piece by piece.
    // The siblings of the elements whose children span pieces are worked out first. Children held
    // as text come in their holder's place, with their order worked out when taken.
    const ElementPieces pieces(element);
    FillScope scope { rules, held, {}, {} };
    std::vector<ChildIds> children;
    SiblingBuffers buffers;
    for (const XMLElement& parent : pieces.splitPath()) {
        scope.split.push_back(parent.node().internal_object());
        readChildren(parent, children);
        repeatedWithoutId(children, rules, buffers, [&](const XMLElement& c) { scope.givenAcross.insert(c.node().internal_object()); });
    }
    std::vector<FillWalk> walks = collectInPieces<FillWalk>(pieces, [&](FillWalk& walk, const XMLElement& e) { walk.visit(scope, e); });
    std::vector<std::vector<Numbered>> found(walks.size());
    tressom::forEachIndexInParallel(walks.size(), tressom::treeWalkThreads(), [&](size_t i) { found[i] = walks[i].finish(scope); });
    for (const std::vector<Numbered>& piece : found)
        giveNumbers(piece, counter);
}

// What a sibling dedupe reads once and shares between its pieces.
struct DedupeScope {
    const HeldLists* held = nullptr;
    // The parents whose children lie in several pieces, and those children that repeat an
    // earlier sibling's Id (worked out before the pieces are read).
    std::vector<pugi::xml_node_struct*> split;
    std::unordered_set<pugi::xml_node_struct*> repeatedAcross;
};

// An element that repeats an earlier sibling's Id, or held children with such repeats (the
// slots, in order), keyed by the visit that meets them.
struct SiblingRepeat {
    XMLElement element;
    HeldChildren* held = nullptr;
    std::vector<uint32_t> places;
    uint32_t visit = 0;
    uint32_t step = 0;
};

// The dedupe's read of part of a tree, in pre-order: the highest Id, and the repeats, found
// among a parent's children when the walk leaves it and sorted back into the walk's order.
class DedupeWalk {
public:
    struct Child {
        pugi::xml_node_struct* node;
        const char* id;
        uint32_t visit;
    };

    void visit(const DedupeScope& scope, const XMLElement& e)
    {
        const uint32_t v = m_visits++;
        const pugi::xml_node node = e.node();
        const bool collected = m_runs.enter(node.parent(), [&](uint32_t, std::span<const Child> run) { closeRun(run); });
        const Node self = node.internal_object();
        if (const char* id = e.attributeOrNull("Id")) {
            if (std::optional<int64_t> n = readInteger(id); n && *n > m_highest)
                m_highest = *n;
            if (collected)
                m_runs.add({ self, id, v });
            else if (scope.repeatedAcross.count(self))
                m_repeats.push_back({ e, nullptr, {}, v, 0 });
        }
        // Only an element whose parent collects nothing can lie on the path to the track list.
        const bool split = !collected && std::find(scope.split.begin(), scope.split.end(), self) != scope.split.end();
        m_runs.open(node, !split, v);
        if (HeldChildren* list = scope.held ? scope.held->of(e) : nullptr)
            visitHeld(*list, v);
    }

    void finish()
    {
        m_runs.closeAll([&](uint32_t, std::span<const Child> run) { closeRun(run); });
        std::sort(m_repeats.begin(), m_repeats.end(),
                  [](const SiblingRepeat& a, const SiblingRepeat& b) { return a.visit != b.visit ? a.visit < b.visit : a.step < b.step; });
    }

    int64_t highest() const { return m_highest; }
    const std::vector<SiblingRepeat>& repeats() const { return m_repeats; }

private:
    void closeRun(std::span<const Child> run)
    {
        if (run.size() < 2)
            return;
        m_buffers.texts.clear();
        for (const Child& c : run)
            m_buffers.texts.push_back(c.id);
        laterRepeats(m_buffers.texts, m_buffers.order,
                     [&](size_t k) { m_repeats.push_back({ XMLElement(pugi::xml_node(run[k].node)), nullptr, {}, run[k].visit, 0 }); });
    }

    void visitHeld(HeldChildren& list, uint32_t v)
    {
        for (const HeldSlot& slot : list.places)
            if (slot.kind == HeldSlot::Kind::id && slot.present)
                if (std::optional<int64_t> n = list.integer(slot); n && *n > m_highest)
                    m_highest = *n;
        SiblingRepeat repeat { {}, &list, {}, v, 1 };
        heldSiblingRepeats(list, m_table, repeat.places);
        if (!repeat.places.empty())
            m_repeats.push_back(std::move(repeat));
    }

    SiblingRuns<Child> m_runs;
    int64_t m_highest = 0;
    std::vector<SiblingRepeat> m_repeats;
    uint32_t m_visits = 0;
    SiblingBuffers m_buffers;
    std::vector<uint32_t> m_table;
};

// The parents whose children span pieces, with their children that repeat an earlier sibling's
// Id, looked at before the pieces are read.
DedupeScope dedupeScope(const ElementPieces& pieces, const HeldLists* held)
{
    DedupeScope scope { held, {}, {} };
    SiblingBuffers buffers;
    for (const XMLElement& parent : pieces.splitPath()) {
        scope.split.push_back(parent.node().internal_object());
        buffers.texts.clear();
        buffers.elements.clear();
        for (XMLElement c = firstElementChild(parent); c; c = c.nextElement())
            if (const char* id = c.attributeOrNull("Id")) {
                buffers.texts.push_back(id);
                buffers.elements.push_back(c);
            }
        laterRepeats(buffers.texts, buffers.order, [&](size_t k) { scope.repeatedAcross.insert(buffers.elements[k].node().internal_object()); });
    }
    return scope;
}

const IdFillRules& mergeFillRules()
{
    static const std::unordered_set<std::string> names(fillIdNames().begin(), fillIdNames().end());
    static const std::unordered_set<std::string> excluded(fillIdExcludedNames().begin(), fillIdExcludedNames().end());
    static const IdFillRules rules { { names.begin(), names.end() }, { excluded.begin(), excluded.end() } };
    return rules;
}

} // namespace

void fillMissingIds(XMLElement element, const std::unordered_set<std::string>& names, int64_t& counter,
                    const std::unordered_set<std::string>& excludedNames)
{
    if (element)
        fillMissingIdsIn(element, IdFillRules { { names.begin(), names.end() }, { excludedNames.begin(), excludedNames.end() } },
                         counter, nullptr);
}

void fillMissingIds(XMLElement element, int64_t& counter, const HeldLists* held)
{
    if (element)
        fillMissingIdsIn(element, mergeFillRules(), counter, held);
}

bool fillWantsId(std::string_view name)
{
    const IdFillRules& rules = mergeFillRules();
    return rules.names.count(name) || name.starts_with("ControllerTargets.");
}

bool fillExcludes(std::string_view name)
{
    return mergeFillRules().excluded.count(name) > 0;
}

std::vector<XMLElement> missingIdOrder(const XMLElement& holder)
{
    // The walk of fillMissingIdsIn from the holder, less the holder's own Id.
    const FillScope scope { mergeFillRules(), nullptr, {}, {} };
    FillWalk walk;
    walk.visit(scope, holder, false);
    holder.forEachElement([&](const XMLElement& e) { walk.visit(scope, e); });
    std::vector<XMLElement> order;
    for (const Numbered& n : walk.finish(scope))
        order.push_back(n.element);
    return order;
}

std::vector<int64_t> collectIdValues(const XMLElement& root)
{
    std::vector<int64_t> values;
    forSelfAndDescendants(root, [&](const XMLElement& e) {
        if (!isGroove(e))
            if (auto v = readInteger(e.attributeOrNull("Id")); v && *v > 0)
                values.push_back(*v);
        if (isReferenceElementName(e.name()))
            if (auto v = readInteger(e.attributeOrNull("Value")); v && *v > 0)
                values.push_back(*v);
    });
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return values;
}

void applyIdMap(XMLElement root, const std::unordered_map<int64_t, int64_t>& map)
{
    auto apply = [&](XMLElement e, const char* attribute) {
        auto v = readInteger(e.attributeOrNull(attribute));
        if (!v)
            return;
        auto it = map.find(*v);
        if (it != map.end())
            e.setAttribute(attribute, std::to_string(it->second));
    };
    forSelfAndDescendants(root, [&](XMLElement e) {
        if (!isGroove(e))
            apply(e, "Id");
        if (isReferenceElementName(e.name()))
            apply(e, "Value");
    });
}

void renumberIds(XMLElement root)
{
    std::vector<int64_t> values = collectIdValues(root);
    std::unordered_map<int64_t, int64_t> map;
    map.reserve(values.size());
    for (size_t i = 0; i < values.size(); ++i)
        map.emplace(values[i], int64_t(i) + 1);
    applyIdMap(root, map);
}

void dedupeSiblingIds(XMLElement element, int64_t& counter)
{
    if (!element)
        return;
    forEachSiblingId(element, [&](XMLElement& child, const char*, bool repeated) {
        if (repeated) {
            child.setAttribute("Id", std::to_string(counter));
            ++counter;
        }
    });
}

int64_t dedupeSiblingIdsAboveHighest(XMLElement element, const HeldLists* held)
{
    if (!element)
        return 1;
    // One walk, read in pieces on a few threads, finds the highest Id and the repeats in the
    // order dedupeSiblingIds meets them (pre-order); the repeats take their new Ids after it.
    // Children held as text come in their holder's place.
    const ElementPieces pieces(element);
    const DedupeScope scope = dedupeScope(pieces, held);
    std::vector<DedupeWalk> walks = collectInPieces<DedupeWalk>(pieces, [&](DedupeWalk& walk, const XMLElement& e) { walk.visit(scope, e); });
    tressom::forEachIndexInParallel(walks.size(), tressom::treeWalkThreads(), [&](size_t i) { walks[i].finish(); });
    int64_t counter = 1;
    for (const DedupeWalk& walk : walks)
        counter = std::max(counter, walk.highest() + 1);
    for (const DedupeWalk& walk : walks)
        for (const SiblingRepeat& repeat : walk.repeats()) {
            if (!repeat.held) {
                XMLElement(repeat.element).setAttribute("Id", std::to_string(counter));
                ++counter;
                continue;
            }
            for (uint32_t k : repeat.places) {
                HeldChildren::setNumber(repeat.held->places[k], counter);
                ++counter;
            }
        }
    return counter;
}

void indexElementsById(const XMLElement& element, std::unordered_map<std::string, XMLElement>& index)
{
    forSelfAndDescendants(element, [&](const XMLElement& e) {
        if (const char* id = e.attributeOrNull("Id"))
            index[id] = e;
    });
}

void orderTracksByGroup(XMLElement tracks)
{
    if (!tracks)
        return;
    std::vector<XMLElement> top, returns;
    std::vector<std::pair<std::string, XMLElement>> groups;
    std::unordered_map<std::string, std::vector<XMLElement>> members;
    std::vector<std::string> referenceOrder; // member references in order of first appearance
    for (const XMLElement& child : tracks.childElements()) {
        std::string reference = child.firstChild("TrackGroupId").attributeValue("Value").value_or("-1");
        if (child.is("ReturnTrack")) {
            returns.push_back(child);
        } else if (child.is("GroupTrack")) {
            groups.emplace_back(child.attributeValue("Id").value_or(std::string()), child);
        } else if (reference == "-1") {
            top.push_back(child);
        } else {
            auto [it, inserted] = members.try_emplace(reference);
            if (inserted)
                referenceOrder.push_back(reference);
            it->second.push_back(child);
        }
    }
    for (const XMLElement& e : top)
        tracks.append(e);
    std::unordered_set<std::string> served;
    for (const auto& [id, group] : groups) {
        tracks.append(group);
        if (!served.insert(id).second)
            continue;
        auto it = members.find(id);
        if (it != members.end())
            for (const XMLElement& e : it->second)
                tracks.append(e);
    }
    for (const std::string& reference : referenceOrder)
        if (!served.count(reference))
            for (const XMLElement& e : members[reference])
                tracks.append(e);
    for (const XMLElement& e : returns)
        tracks.append(e);
}

} // namespace ALSMerger