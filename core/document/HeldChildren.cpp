#include "document/HeldChildren.h"

#include "document/ALSDocument.h"
#include "document/CutListBytes.h"
#include "document/ElementIds.h"
#include "document/FoldedLayout.h"
#include "document/LayoutRuns.h"
#include "document/LiveXmlWriter.h"
#include "foundation/FindText.h"
#include "foundation/FreeMemory.h"
#include "foundation/Numbers.h"

#include <charconv>
#include <cstring>
#include <algorithm>
#include <bitset>
#include <limits>
#include <unordered_map>
#include <utility>

bool isTargetName(std::string_view name)
{
    return name == "AutomationTarget" || name == "Pointee" || name.ends_with("ModulationTarget");
}

namespace {

bool onlySpace(const char* text)
{
    if (!*text)
        return false;
    for (; *text; ++text)
        if (*text != ' ' && *text != '\t' && *text != '\n' && *text != '\r')
            return false;
    return true;
}

// Reads the writer's text of the children in step with a walk of their elements: each start
// tag begins at the first '<' not followed by '/' (text and values hold '<' only escaped), and
// its attributes follow in order, each ` name="value"`.
class TagReader {
public:
    explicit TagReader(std::string_view text) : m_text(text) {}

    bool startTag(const char* name)
    {
        while (true) {
            m_at = m_text.find('<', m_at);
            if (m_at == std::string_view::npos || m_at + 1 >= m_text.size())
                return false;
            if (m_text[m_at + 1] != '/')
                break;
            ++m_at;
        }
        const size_t length = std::strlen(name);
        if (m_text.compare(m_at + 1, length, name) != 0)
            return false;
        m_at += 1 + length;
        return m_at < m_text.size() && (m_text[m_at] == ' ' || m_text[m_at] == '>' || m_text[m_at] == '/');
    }

    // The value's place in the text; nothing when the text is not that attribute.
    std::optional<std::pair<size_t, size_t>> attribute(const char* name)
    {
        const size_t length = std::strlen(name);
        if (m_at >= m_text.size() || m_text[m_at] != ' ' || m_text.compare(m_at + 1, length, name) != 0
            || m_text.compare(m_at + 1 + length, 2, "=\"") != 0)
            return std::nullopt;
        const size_t start = m_at + length + 3;
        const size_t end = m_text.find('"', start);
        if (end == std::string_view::npos)
            return std::nullopt;
        m_at = end + 1;
        return std::make_pair(start, end - start);
    }

    size_t at() const { return m_at; }

private:
    std::string_view m_text;
    size_t m_at = 0;
};

// A display string's slot of the routing slot at `routing`: of `kind` upper or lower.
uint32_t& displaySlot(HeldChildren& held, uint32_t routing, HeldSlot::Kind kind)
{
    HeldDisplays& displays = *held.displaysAt(routing);
    return kind == HeldSlot::Kind::upper ? displays.upper : displays.lower;
}

// A slot's value as read: an integer's own digits are held as the number.
void holdRead(HeldSlot& slot, std::string_view value)
{
    if (const std::optional<int64_t> number = tressom::integerOfOwnDigits(value))
        HeldChildren::setNumber(slot, *number);
}

} // namespace

std::string_view HeldChildren::value(const HeldSlot& slot, HeldDigits& digits) const
{
    switch (slot.held) {
    case HeldSlot::Held::number: {
        const char* const end = std::to_chars(digits.text, digits.text + sizeof digits.text, slot.number).ptr;
        return std::string_view(digits.text, size_t(end - digits.text));
    }
    case HeldSlot::Held::text:
        return texts[size_t(slot.number)];
    case HeldSlot::Held::read:
        break;
    }
    return text().substr(slot.offset, slot.length);
}

void HeldChildren::setValue(HeldSlot& slot, std::string_view value)
{
    if (const std::optional<int64_t> number = tressom::integerOfOwnDigits(value)) {
        setNumber(slot, *number);
        return;
    }
    // A copy first: the value may lie in one of the texts.
    std::string copy(value);
    if (slot.held == HeldSlot::Held::text) {
        texts[size_t(slot.number)] = std::move(copy);
        return;
    }
    texts.push_back(std::move(copy));
    slot.held = HeldSlot::Held::text;
    slot.number = int64_t(texts.size() - 1);
}

std::string HeldChildren::written() const
{
    std::string out;
    out.reserve(text().size() + text().size() / 2 + places.size() * 4);
    write([&](std::string_view piece) { livexml::unfoldLayout(piece, out); });
    return out;
}

void HeldChildren::parseInto(const XMLElement& element) const
{
    const std::string text = written();
    element.node().append_buffer(text.data(), text.size(), ALSDocument::kParseFlags, pugi::encoding_utf8);
}

namespace {

// Whether the holder's children are elements with layout text between; whether the writer
// writes each element back as it is is told by its write.
bool childrenAreElements(const pugi::xml_node& holder)
{
    if (!holder || !holder.first_child())
        return false;
    for (pugi::xml_node child = holder.first_child(); child; child = child.next_sibling()) {
        const pugi::xml_node_type type = child.type();
        if (type != pugi::node_element && (type != pugi::node_pcdata || !onlySpace(child.value())))
            return false;
    }
    return true;
}

// A routing's display string met before its element: its routing's slot and its kind.
using ShownFor = std::pair<uint32_t, HeldSlot::Kind>;

// Which (length, first letter) pairs names of a set have: most names of a list are told apart
// from all of them without a lookup.
class NameFilter {
public:
    // With `byLast`, the pairs are of length and last letter.
    template <class Names>
    explicit NameFilter(const Names& names, bool byLast = false) : m_byLast(byLast)
    {
        for (std::string_view name : names)
            add(name);
    }
    void add(std::string_view name)
    {
        if (name.size() >= kLongest)
            m_long = true;
        else if (!name.empty())
            m_bits.set(bit(name));
    }
    bool mayHold(std::string_view name) const
    {
        if (name.size() >= kLongest)
            return m_long;
        return !name.empty() && m_bits.test(bit(name));
    }

private:
    size_t bit(std::string_view name) const
    {
        return name.size() * 128 + (static_cast<unsigned char>(m_byLast ? name.back() : name[0]) & 127);
    }
    static constexpr size_t kLongest = 64;
    std::bitset<kLongest * 128> m_bits;
    bool m_long = false;
    bool m_byLast = false;
};

// The names of elements a held list may not hold, most other names told apart from them
// without a lookup.
class RefusedNames {
public:
    explicit RefusedNames(const std::unordered_set<std::string_view>& names) : m_names(names), m_firsts(names), m_lasts(names, true) {}
    bool has(std::string_view name) const { return m_firsts.mayHold(name) && m_lasts.mayHold(name) && m_names.count(name); }

private:
    const std::unordered_set<std::string_view>& m_names;
    const NameFilter m_firsts;
    const NameFilter m_lasts;
};

// What the steps of taking a holder's children share.
struct ChildrenTaking {
    ChildrenTaking(pugi::xml_node holder, const std::unordered_set<std::string_view>& refused, bool (*namesTrack)(const char*))
        : holder(holder), refused(refused), namesTrack(namesTrack)
    {
    }
    pugi::xml_node holder;
    const RefusedNames refused;
    bool (*namesTrack)(const char* target);
    HeldChildren held;
    // Each element still to be given an Id, with its place in the order they are given one.
    std::unordered_map<const pugi::xml_node_struct*, uint32_t> missingAt;
    // Display strings of a routing met before them.
    std::unordered_map<const pugi::xml_node_struct*, ShownFor> display;
    TagReader reader { std::string_view() };
};

// The children's text as the writer writes them; false when it is too long for a slot to place,
// or when an element in it would not come back as it is.
bool writeChildrenText(ChildrenTaking& t)
{
    // Written into room kept on each thread, then copied once at its size: a string grown as it
    // is written copies its text again at each growth, each time into fresh memory.
    thread_local std::string room;
    std::string& text = room;
    text.clear();
    const bool back = livexml::writeChildrenWritingBack(t.holder, livexml::Layout(),
                                                        [&](const char* data, size_t size) { text.append(data, size); });
    if (!back || text.size() >= std::numeric_limits<uint32_t>::max())
        return false;
    // Folded as a list cut from a set's text is: the same children are held the same.
    text.resize(livexml::foldLayout(text.data(), text.data(), text.size(), false));
    t.held.ownText.assign(text);
    t.reader = TagReader(t.held.ownText);
    return true;
}

void indexMissingIds(ChildrenTaking& t, const XMLElement& element)
{
    const std::vector<XMLElement> missing = ALSMerger::missingIdOrder(element);
    for (size_t k = 0; k < missing.size(); ++k)
        t.missingAt.emplace(missing[k].node().internal_object(), uint32_t(k));
    t.held.missingIds.assign(missing.size(), UINT32_MAX);
}

// A slot for the value at `place`, or null when the text there is not the value.
HeldSlot* takeSlot(ChildrenTaking& t, HeldSlot::Kind kind, const std::pair<size_t, size_t>& place, const char* value, uint32_t parent)
{
    if (t.held.ownText.compare(place.first, place.second, value) != 0)
        return nullptr;
    HeldSlot& s = t.held.places.emplace_back();
    s.offset = uint32_t(place.first);
    s.length = uint32_t(place.second);
    s.parent = parent;
    s.kind = kind;
    holdRead(s, value);
    return &s;
}

uint32_t& displaySlot(ChildrenTaking& t, const ShownFor& shown)
{
    return displaySlot(t.held, shown.first, shown.second);
}

// The slot of a routing's first Target that names a track; its display strings await theirs.
bool takeRoutingSlot(ChildrenTaking& t, const pugi::xml_node& node, const std::pair<size_t, size_t>& place, const char* value,
                     uint32_t parent)
{
    // A reset writes the routing's first target and display strings.
    const pugi::xml_node routing = node.parent();
    if (routing == t.holder || routing.child("Target") != node)
        return false;
    if (!takeSlot(t, HeldSlot::Kind::routing, place, value, parent))
        return false;
    const uint32_t at = uint32_t(t.held.places.size() - 1);
    t.held.displays.emplace_back(at, HeldDisplays());
    for (auto [shownName, kind] : { std::pair { "UpperDisplayString", HeldSlot::Kind::upper },
                                    std::pair { "LowerDisplayString", HeldSlot::Kind::lower } })
        if (const pugi::xml_node d = routing.child(shownName))
            t.display.emplace(d.internal_object(), ShownFor { at, kind });
    return true;
}

// The slots of the attributes the passes read: an element's first Id, and the Value of a
// reference, of a routing's Target naming a track, or of its display strings.
bool takeAttributeSlots(ChildrenTaking& t, const pugi::xml_node& node, uint32_t parent, const std::optional<ShownFor>& shown)
{
    const char* name = node.name();
    const bool reference = ALSMerger::isReferenceElementName(name);
    const bool routingTarget = std::strcmp(name, "Target") == 0;
    // The passes read an element's first Id and Value only.
    bool hadId = false;
    bool hadValue = false;
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
        const std::optional<std::pair<size_t, size_t>> place = t.reader.attribute(a.name());
        if (!place)
            return false;
        const bool isId = std::strcmp(a.name(), "Id") == 0;
        const bool isValue = !isId && std::strcmp(a.name(), "Value") == 0;
        if ((isId && std::exchange(hadId, true)) || (isValue && std::exchange(hadValue, true)))
            return false;
        bool taken = true;
        if (isId) {
            HeldSlot* s = takeSlot(t, HeldSlot::Kind::id, *place, a.value(), parent);
            if (s)
                s->target = isTargetName(name);
            taken = s;
        } else if (isValue && reference) {
            HeldSlot* s = takeSlot(t, HeldSlot::Kind::reference, *place, a.value(), parent);
            if (s)
                s->pointee = std::strcmp(name, "PointeeId") == 0;
            taken = s;
        } else if (isValue && routingTarget && t.namesTrack(a.value())) {
            taken = takeRoutingSlot(t, node, *place, a.value(), parent);
        } else if (isValue && shown) {
            taken = takeSlot(t, shown->second, *place, a.value(), parent);
            if (taken)
                displaySlot(t, *shown) = uint32_t(t.held.places.size() - 1);
        }
        if (!taken)
            return false;
    }
    return true;
}

// The slot where the Id of an element that lacks one goes once given.
void addMissingIdSlot(ChildrenTaking& t, const char* name, uint32_t parent, uint32_t given)
{
    HeldSlot& s = t.held.places.emplace_back();
    s.offset = uint32_t(t.reader.at());
    s.parent = parent;
    s.inserted = true;
    s.present = false;
    s.target = isTargetName(name);
    t.held.missingIds[given] = uint32_t(t.held.places.size() - 1);
}

// Takes the slots of one element below the holder, whose start tag is next in the text.
bool takeElement(ChildrenTaking& t, const pugi::xml_node& node, uint32_t parent)
{
    const char* name = node.name();
    if (t.refused.has(name) || !t.reader.startTag(name))
        return false;
    std::optional<ShownFor> shown;
    if (!t.display.empty())
        if (const auto d = t.display.find(node.internal_object()); d != t.display.end())
            shown = d->second;
    if (!takeAttributeSlots(t, node, parent, shown))
        return false;
    if (shown) {
        // A display string without a value would get one as a new attribute.
        if (displaySlot(t, *shown) == UINT32_MAX)
            return false;
        t.display.erase(node.internal_object());
    }
    if (!t.missingAt.empty())
        if (const auto m = t.missingAt.find(node.internal_object()); m != t.missingAt.end())
            addMissingIdSlot(t, name, parent, m->second);
    return true;
}

// Takes every element below the holder in pre-order, each with its parent's number: 0 the
// holder, k the k-th element taken.
bool takeElements(ChildrenTaking& t)
{
    std::vector<std::pair<pugi::xml_node, uint32_t>> stack;
    const auto pushChildren = [&](const pugi::xml_node& node, uint32_t number) {
        for (pugi::xml_node child = node.last_child(); child; child = child.previous_sibling())
            if (child.type() == pugi::node_element)
                stack.emplace_back(child, number);
    };
    uint32_t count = 0;
    pushChildren(t.holder, 0);
    while (!stack.empty()) {
        const auto [node, parent] = stack.back();
        stack.pop_back();
        const uint32_t self = ++count;
        if (!takeElement(t, node, parent))
            return false;
        pushChildren(node, self);
    }
    // A display string met before its target was never taken as a slot.
    if (!t.display.empty())
        return false;
    return std::find(t.held.missingIds.begin(), t.held.missingIds.end(), UINT32_MAX) == t.held.missingIds.end();
}

} // namespace

std::optional<HeldChildren> takeChildren(const XMLElement& element, const std::unordered_set<std::string_view>& refused,
                                         bool (*namesTrack)(const char* target), const std::function<bool(const HeldChildren&)>& accept)
{
    ChildrenTaking t(element.node(), refused, namesTrack);
    if (!childrenAreElements(t.holder) || !writeChildrenText(t))
        return std::nullopt;
    indexMissingIds(t, element);
    if (!takeElements(t) || (accept && !accept(t.held)))
        return std::nullopt;
    while (pugi::xml_node child = t.holder.first_child())
        t.holder.remove_child(child);
    return std::move(t.held);
}

namespace {

using cutlist::CutBytes;
using cutlist::cutBytes;
using cutlist::named;
using cutlist::nameBit;
using cutlist::plainNameEnd;

const NameFilter& fillNameFilter()
{
    static const NameFilter filter = [] {
        NameFilter f(ALSMerger::fillIdNames());
        // Every "ControllerTargets.N".
        for (size_t length = 19; length < 64; ++length)
            f.add(std::string(length, 'C'));
        return f;
    }();
    return filter;
}

const NameFilter& referenceNameFilter()
{
    static const NameFilter filter(ALSMerger::referenceElementNames());
    return filter;
}

} // namespace

namespace cutlist {

// An element of a device list read from its text.
struct CutElement {
    std::string_view name;
    uint32_t parent = 0;
    uint32_t firstChild = 0;
    uint32_t lastChild = 0;
    uint32_t nextSibling = 0;
    // Where an Id attribute would go, in the text read and in the held text.
    uint32_t insertAt = 0;
    uint32_t heldInsertAt = 0;
    bool hasId = false;
    // A routing's first Target, Upper- and LowerDisplayString children met so far.
    bool sawTarget = false;
    bool sawUpper = false;
    bool sawLower = false;
    // Whether a child of it has no Id, and whether two of its children may have the same name
    // while one of them has no Id (see OpenElement).
    bool childLacksId = false;
    bool mayGiveRepeated = false;
    // The slot of its first Target when that names a track.
    uint32_t routing = UINT32_MAX;
    // Where its start tag begins in the held text.
    uint32_t heldStart = 0;
};

struct Room {
    std::vector<CutElement> elements;
    std::vector<HeldSlot> places;
    std::vector<char> given;
};

} // namespace cutlist

using cutlist::CutElement;

namespace {

// What giving Ids to each parent's repeated children shares from parent to parent.
struct RepeatedIds {
    const std::vector<CutElement>& elements;
    // The elements given Ids, in the order they are given them, and whether each one is.
    std::vector<uint32_t>& order;
    std::vector<char>& given;
    // A parent's children by name, then place: each name's members lie together, in order.
    std::vector<uint32_t> byName;
    // Of each name given Ids: its first member and where its members begin in byName.
    std::vector<std::pair<uint32_t, size_t>> groups;
};

// Whether a name repeats among a few children, compared with each other rather than sorted.
bool namesRepeat(const RepeatedIds& r)
{
    for (size_t i = 1; i < r.byName.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (r.elements[r.byName[i]].name == r.elements[r.byName[j]].name)
                return true;
    return false;
}

// Names of two members or more of which one lacks an Id, in the order they first appear.
void findRepeatedGroups(RepeatedIds& r)
{
    const std::vector<CutElement>& elements = r.elements;
    std::sort(r.byName.begin(), r.byName.end(), [&](uint32_t a, uint32_t b) {
        const int order = elements[a].name.compare(elements[b].name);
        return order != 0 ? order < 0 : a < b;
    });
    r.groups.clear();
    for (size_t i = 0; i < r.byName.size();) {
        const std::string_view name = elements[r.byName[i]].name;
        size_t end = i;
        bool lacking = false;
        for (; end < r.byName.size() && elements[r.byName[end]].name == name; ++end)
            lacking = lacking || !elements[r.byName[end]].hasId;
        if (end - i >= 2 && lacking && !ALSMerger::fillExcludes(name))
            r.groups.emplace_back(r.byName[i], i);
        i = end;
    }
    std::sort(r.groups.begin(), r.groups.end());
}

// Gives Ids to the parent's children of repeated names that lack one, each name's members in
// document order.
void giveRepeatedIds(RepeatedIds& r, uint32_t parent)
{
    // Up to this many children are compared with each other rather than sorted.
    constexpr size_t kComparedChildren = 8;
    const CutElement& up = r.elements[parent];
    if (!up.childLacksId || !up.mayGiveRepeated || up.firstChild == up.lastChild)
        return;
    r.byName.clear();
    for (uint32_t c = up.firstChild; c; c = r.elements[c].nextSibling)
        r.byName.push_back(c);
    // Most parents hold a few children of names all their own: no name repeats, nothing to give.
    if (r.byName.size() <= kComparedChildren && !namesRepeat(r))
        return;
    findRepeatedGroups(r);
    for (const auto& [first, begin] : r.groups) {
        const std::string_view name = r.elements[first].name;
        for (size_t k = begin; k < r.byName.size() && r.elements[r.byName[k]].name == name; ++k)
            if (!r.elements[r.byName[k]].hasId) {
                r.order.push_back(r.byName[k]);
                r.given[r.byName[k]] = 1;
            }
    }
}

// The elements the merge's call gives Ids to, in its order (see missingIdOrder).
std::vector<uint32_t> cutMissingIdOrder(const std::vector<CutElement>& elements, std::vector<char>& given)
{
    std::vector<uint32_t> order;
    given.assign(elements.size(), 0);
    RepeatedIds repeated { elements, order, given, {}, {} };
    const NameFilter& fill = fillNameFilter();
    giveRepeatedIds(repeated, 0);
    for (uint32_t e = 1; e < elements.size(); ++e) {
        const CutElement& element = elements[e];
        if (!element.hasId && !given[e] && fill.mayHold(element.name) && ALSMerger::fillWantsId(element.name))
            order.push_back(e);
        if (element.mayGiveRepeated)
            giveRepeatedIds(repeated, e);
    }
    return order;
}

// An element open where the reading is, with the nameBits of its children's names so far, and of
// those of its children without an Id. A child whose bit another child has, one of them without
// an Id, may be given one for its name's repeating; where no such bit is met, no name repeats
// among children of which one lacks an Id. Kept here, not with every element: few are open at once.
struct OpenElement {
    uint32_t element = 0;
    uint64_t childNames = 0;
    uint64_t lackingNames = 0;
};

// What the steps of reading one device list's text share.
struct CutListReading {
    CutListReading(std::string_view content, const std::unordered_set<std::string_view>& refused, bool (*namesTrack)(const char*),
                   cutlist::Room& room, size_t& crlf, bool eventTimes)
        : content(content), refused(refused), namesTrack(namesTrack), room(room), elements(room.elements), crlf(crlf), eventTimes(eventTimes)
    {
        elements.assign(1, CutElement());
    }
    std::string_view content;
    // The list ends at the first close tag right after the lead; `length` becomes the content's
    // length once the reading meets it.
    std::string_view lead;
    std::string_view close;
    size_t length = std::string_view::npos;
    // The list's length as its room was asked for; 0 before (see growCutRoom).
    size_t sized = 0;
    const RefusedNames refused;
    const NameFilter& referenceNames = referenceNameFilter();
    const CutBytes& bytes = cutBytes();
    bool (*namesTrack)(const char* target);
    HeldChildren held;
    cutlist::Room& room;
    std::vector<CutElement>& elements;
    // The elements open where the reading is, innermost last; 0 is the holder.
    std::vector<OpenElement> open { OpenElement() };
    // A routing target's value, as the text namesTrack reads.
    std::string value;
    size_t at = 0;
    // CR LF line ends met so far: the held text drops their CRs, so that places are noted that
    // much earlier (and moved again as the cut folds the list).
    size_t& crlf;
    // The list is a track's own automation: each event's Time is a slot.
    const bool eventTimes;
};

// A start tag being read.
struct CutTag {
    std::string_view name;
    uint32_t self = 0;
    uint32_t parent = 0;
    bool hadValue = false;
    bool reference = false;
    bool routingTarget = false;
    bool upper = false;
    bool lower = false;
    // The routing this display string is the first of its kind of, when its Target named a track.
    uint32_t shownFor = UINT32_MAX;
    uint64_t nameBit = 0;
    // Whether a sibling before it had the same nameBit.
    bool repeatsBit = false;
    // An event of the track's automation (its Time a slot), and whether its Time was read.
    bool event = false;
    bool hadTime = false;
};

// Where the next tag begins (the content's size past the last), or npos when the text before it
// is neither layout nor an element's text the writer writes as it is. A plain number: it is
// returned in a register, once for every tag of a list.
size_t skipToTag(CutListReading& r)
{
    // Text between tags is layout, or the text of an element (a plug-in's saved state) that the
    // writer writes as it is; only layout lies between the list's own elements and after them.
    // CR LF line ends are counted: a parse reads each as LF, which the held text then holds. A
    // CR alone is not taken.
    const std::string_view content = r.content;
    size_t lt = livexml::layoutRunEnd(content, r.at);
    for (; lt + 1 < content.size() && content[lt] == '\r' && content[lt + 1] == '\n'; lt = livexml::layoutRunEnd(content, lt + 1))
        ++r.crlf;
    if (lt < content.size() && content[lt] != '<') {
        const size_t end = content.find('<', lt);
        if (r.open.size() == 1 || end == std::string_view::npos || !livexml::textWrittenAsIs(content.substr(r.at, end - r.at)))
            return std::string_view::npos;
        r.crlf += livexml::countByte(content.substr(lt, end - lt), '\r');
        lt = end;
    }
    return lt;
}

// An end tag closes the innermost element, which has content: an empty one is "<X />".
bool readEndTag(CutListReading& r, size_t lt)
{
    const std::string_view content = r.content;
    const uint32_t e = r.open.back().element;
    const CutElement& element = r.elements[e];
    // A name holds no '>': the tag is the name and '>' right after it.
    const size_t close = r.at + 1 + element.name.size();
    if (e == 0 || close >= content.size() || content[close] != '>' || content.compare(r.at + 1, element.name.size(), element.name) != 0
        || element.insertAt >= content.size() || content[element.insertAt] != '>' || element.insertAt + 1 == lt)
        return false;
    r.open.pop_back();
    r.at = close + 1;
    if (named(element.name, "FileRef"))
        r.held.fileRefs.emplace_back(element.heldStart, uint32_t(r.at - r.crlf));
    return true;
}

// Room for the elements and slots of the whole list, asked for when the cut's room is full: what
// a list of its length holds (its end searched for from where the reading is, the first time
// only), or twice the room when it holds more. Room grown a step at a time would write each
// element again into fresh memory; room for more would stay unused while the cut lasts. About
// what a list of devices holds for its size; a heavy set's lists hold a slot for about every 270
// bytes.
void growCutRoom(CutListReading& r)
{
    if (r.sized == 0) {
        const size_t end = tressom::findTextAfter(r.content, r.lead, r.close, r.at);
        r.sized = end == std::string_view::npos ? 1 : end + r.lead.size();
    }
    r.elements.reserve(std::max(r.elements.size() * 2, r.sized / 48));
    r.held.places.reserve(std::max(r.held.places.size() * 2, r.sized / 160));
}

// Whether element `e` is, from the holder down, an AutomationEnvelope, its Automation and that
// one's Events, as far as `levels` of them: the path the place of a song moves events along.
bool onEventPath(const CutListReading& r, uint32_t e, int levels)
{
    static constexpr std::string_view kPath[] = { "AutomationEnvelope", "Automation", "Events" };
    for (int level = levels - 1; level >= 0; --level) {
        if (e == 0 || r.elements[e].name != kPath[level])
            return false;
        e = r.elements[e].parent;
    }
    return e == 0;
}

// Whether a sibling before the element has its name.
bool followsNamesake(const CutListReading& r, uint32_t e)
{
    for (uint32_t c = r.elements[r.elements[e].parent].firstChild; c != e; c = r.elements[c].nextSibling)
        if (r.elements[c].name == r.elements[e].name)
            return true;
    return false;
}

// The element of a start tag, linked below the innermost open one.
CutTag beginCutTag(CutListReading& r, std::string_view name, size_t lt)
{
    CutTag tag;
    tag.name = name;
    tag.self = uint32_t(r.elements.size());
    tag.parent = r.open.back().element;
    {
        CutElement element;
        element.name = name;
        element.parent = tag.parent;
        element.heldStart = uint32_t(lt - r.crlf);
        if (r.elements.size() == r.elements.capacity())
            growCutRoom(r);
        r.elements.push_back(element);
    }
    CutElement& up = r.elements[tag.parent];
    (up.lastChild ? r.elements[up.lastChild].nextSibling : up.firstChild) = tag.self;
    up.lastChild = tag.self;
    OpenElement& open = r.open.back();
    tag.nameBit = nameBit(name);
    tag.repeatsBit = (open.childNames & tag.nameBit) != 0;
    up.mayGiveRepeated = up.mayGiveRepeated || (open.lackingNames & tag.nameBit) != 0;
    open.childNames |= tag.nameBit;
    tag.reference = r.referenceNames.mayHold(name) && ALSMerger::isReferenceElementName(name);
    tag.routingTarget = named(name, "Target");
    tag.upper = named(name, "UpperDisplayString");
    tag.lower = named(name, "LowerDisplayString");
    if (tag.upper || tag.lower) {
        bool& saw = tag.upper ? up.sawUpper : up.sawLower;
        if (!saw)
            tag.shownFor = up.routing;
        saw = true;
    }
    return tag;
}

// A slot for an attribute's value (`raw`, at `start` in the content), or null when the value
// holds an entity: a slot's value is read back as its text.
HeldSlot* addCutSlot(CutListReading& r, const CutTag& tag, HeldSlot::Kind kind, size_t start, std::string_view raw)
{
    if (raw.find('&') != std::string_view::npos)
        return nullptr;
    if (r.held.places.size() == r.held.places.capacity())
        growCutRoom(r);
    HeldSlot& s = r.held.places.emplace_back();
    s.offset = uint32_t(start - r.crlf);
    s.length = uint32_t(raw.size());
    s.parent = tag.parent;
    s.kind = kind;
    holdRead(s, raw);
    return &s;
}

// The slot of a Value the passes read, if any: of a reference, of a routing's first Target
// naming a track, or of that routing's display strings.
bool takeCutValueSlot(CutListReading& r, const CutTag& tag, size_t start, std::string_view raw)
{
    if (tag.reference) {
        HeldSlot* s = addCutSlot(r, tag, HeldSlot::Kind::reference, start, raw);
        if (s)
            s->pointee = named(tag.name, "PointeeId");
        return s;
    }
    if (tag.routingTarget) {
        r.value.assign(raw);
        if (!r.namesTrack(r.value.c_str()))
            return true;
        // A reset writes the routing's first target and display strings.
        const CutElement& routing = r.elements[tag.parent];
        if (tag.parent == 0 || routing.sawTarget || routing.sawUpper || routing.sawLower
            || !addCutSlot(r, tag, HeldSlot::Kind::routing, start, raw))
            return false;
        // The slot may have grown the room the elements lie in: the routing is found again.
        const uint32_t slot = uint32_t(r.held.places.size() - 1);
        r.elements[tag.parent].routing = slot;
        r.held.displays.emplace_back(slot, HeldDisplays());
        return true;
    }
    if (tag.shownFor != UINT32_MAX) {
        if (!addCutSlot(r, tag, tag.upper ? HeldSlot::Kind::upper : HeldSlot::Kind::lower, start, raw))
            return false;
        displaySlot(r.held, tag.shownFor, tag.upper ? HeldSlot::Kind::upper : HeldSlot::Kind::lower) = uint32_t(r.held.places.size() - 1);
    }
    return true;
}

// Reads the attribute at the reading's place, ` name="value"`, taking its slot if the passes read it.
bool readCutAttribute(CutListReading& r, CutTag& tag)
{
    // Names and values are short: a loop finds their ends sooner than a search would. A name is
    // plain, and '=' follows it right before the value's quote.
    const std::string_view content = r.content;
    const size_t equals = plainNameEnd(r.bytes, content, r.at + 1);
    if (equals == r.at + 1 || equals + 1 >= content.size() || content[equals] != '=' || content[equals + 1] != '"')
        return false;
    // Pieces within the content, taken without the bounds check of substr.
    const std::string_view attribute(content.data() + r.at + 1, equals - r.at - 1);
    const size_t start = equals + 2;
    size_t quote = start;
    // Whether a byte of the value is not one the writer always writes as it is.
    bool other = false;
    for (unsigned char c; quote < content.size() && (c = static_cast<unsigned char>(content[quote])) != '"'; ++quote)
        other = other || !r.bytes.valueKept[c];
    if (quote == content.size())
        return false;
    const std::string_view raw(content.data() + start, quote - start);
    if (other && (raw.find('<') != std::string_view::npos || !livexml::writtenAsIs(raw)))
        return false;
    r.at = quote + 1;
    if (tag.event && named(attribute, "Time")) {
        // The first Time is the one a place moves.
        if (tag.hadTime)
            return false;
        tag.hadTime = true;
        return addCutSlot(r, tag, HeldSlot::Kind::time, start, raw) != nullptr;
    }
    const bool isId = named(attribute, "Id");
    const bool isValue = !isId && named(attribute, "Value");
    if ((isId && r.elements[tag.self].hasId) || (isValue && tag.hadValue))
        return false;
    tag.hadValue = tag.hadValue || isValue;
    if (isId) {
        r.elements[tag.self].hasId = true;
        HeldSlot* s = addCutSlot(r, tag, HeldSlot::Kind::id, start, raw);
        if (s)
            s->target = isTargetName(tag.name);
        return s;
    }
    return !isValue || takeCutValueSlot(r, tag, start, raw);
}

// Ends a start tag once its attributes are read: an empty element's, or one that opens.
bool endCutTag(CutListReading& r, const CutTag& tag)
{
    if (tag.routingTarget)
        r.elements[tag.parent].sawTarget = true;
    // A display string without a value would get one as a new attribute.
    if (tag.shownFor != UINT32_MAX
        && displaySlot(r.held, tag.shownFor, tag.upper ? HeldSlot::Kind::upper : HeldSlot::Kind::lower) == UINT32_MAX)
        return false;
    CutElement& element = r.elements[tag.self];
    element.insertAt = uint32_t(r.at);
    element.heldInsertAt = uint32_t(r.at - r.crlf);
    if (!element.hasId) {
        CutElement& up = r.elements[tag.parent];
        up.childLacksId = true;
        up.mayGiveRepeated = up.mayGiveRepeated || tag.repeatsBit;
        r.open.back().lackingNames |= tag.nameBit;
    }
    const std::string_view content = r.content;
    if (r.at + 3 <= content.size() && content[r.at] == ' ' && content[r.at + 1] == '/' && content[r.at + 2] == '>') {
        r.at += 3;
        if (named(tag.name, "FileRef"))
            r.held.fileRefs.emplace_back(element.heldStart, uint32_t(r.at - r.crlf));
    } else if (r.at < content.size() && content[r.at] == '>') {
        r.open.push_back(OpenElement { tag.self, 0, 0 });
        r.at += 1;
    } else {
        return false;
    }
    return true;
}

bool readStartTag(CutListReading& r, size_t lt)
{
    const std::string_view content = r.content;
    // A name ends at a space, '>' or '/', and is plain.
    const size_t end = plainNameEnd(r.bytes, content, r.at);
    if (end == r.at || (end < content.size() && content[end] != ' ' && content[end] != '>' && content[end] != '/'))
        return false;
    const std::string_view name(content.data() + r.at, end - r.at);
    if (r.refused.has(name))
        return false;
    CutTag tag = beginCutTag(r, name, lt);
    if (r.eventTimes) {
        // A place moves the events of each envelope's first Automation's first Events: another
        // one would be held unmoved in the tree, and is not cut.
        if ((named(name, "Automation") && onEventPath(r, tag.parent, 1)) || (named(name, "Events") && onEventPath(r, tag.parent, 2)))
            if (followsNamesake(r, tag.self))
                return false;
        tag.event = onEventPath(r, tag.parent, 3);
    }
    r.at = end;
    while (r.at < content.size() && content[r.at] == ' ' && r.at + 1 < content.size() && content[r.at + 1] != '/')
        if (!readCutAttribute(r, tag))
            return false;
    return endCutTag(r, tag);
}

// Sorts the slots by their place in the text, equal places in their order; gives each slot's
// new index by its old, the routings' display slots renumbered. The first `read` slots were
// read in the text's order: only those added after them are sorted, then merged in.
std::vector<uint32_t> sortSlotsByText(HeldChildren& held, size_t read)
{
    std::vector<uint32_t> byText(held.places.size());
    for (uint32_t k = 0; k < byText.size(); ++k)
        byText[k] = k;
    const auto earlier = [&](uint32_t a, uint32_t b) { return held.places[a].offset < held.places[b].offset; };
    const auto added = byText.begin() + std::ptrdiff_t(read);
    if (std::is_sorted(byText.begin(), added, earlier)) {
        std::stable_sort(added, byText.end(), earlier);
        std::inplace_merge(byText.begin(), added, byText.end(), earlier);
    } else {
        std::stable_sort(byText.begin(), byText.end(), earlier);
    }
    std::vector<uint32_t> newIndex(byText.size());
    std::vector<HeldSlot> sorted;
    sorted.reserve(byText.size());
    for (uint32_t k = 0; k < byText.size(); ++k) {
        newIndex[byText[k]] = k;
        sorted.push_back(std::move(held.places[byText[k]]));
    }
    for (auto& [routing, shown] : held.displays) {
        routing = newIndex[routing];
        if (shown.upper != UINT32_MAX)
            shown.upper = newIndex[shown.upper];
        if (shown.lower != UINT32_MAX)
            shown.lower = newIndex[shown.lower];
    }
    std::sort(held.displays.begin(), held.displays.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    held.places = std::move(sorted);
    return newIndex;
}

// The Ids still to give go where the elements' attributes end, in the text's order.
void addMissingIdSlots(CutListReading& r)
{
    const std::vector<uint32_t> order = cutMissingIdOrder(r.elements, r.room.given);
    if (order.empty())
        return;
    // The k-th element of the order gets the k-th slot past those read.
    const size_t read = r.held.places.size();
    for (uint32_t e : order) {
        HeldSlot& s = r.held.places.emplace_back();
        s.offset = r.elements[e].heldInsertAt;
        s.parent = r.elements[e].parent;
        s.inserted = true;
        s.present = false;
        s.target = isTargetName(r.elements[e].name);
    }
    const std::vector<uint32_t> newIndex = sortSlotsByText(r.held, read);
    for (size_t k = 0; k < order.size(); ++k)
        r.held.missingIds.push_back(newIndex[read + k]);
}

// Whether the end tag at `lt` is the list's own close tag, after its lead.
bool endsList(const CutListReading& r, size_t lt)
{
    // Most end tags lie at another depth: the lead's first byte tells them before a compare.
    return lt >= r.lead.size() && r.content[lt - r.lead.size()] == r.lead[0]
        && r.content.compare(lt, r.close.size(), r.close) == 0 && r.content.compare(lt - r.lead.size(), r.lead.size(), r.lead) == 0;
}

// Reads the list's tags in order, each element closed; false at the first it cannot hold.
// Every '<' before the list's end is a tag's, or the reading stops: the first close tag after
// its lead is met as a tag, and ends the list.
bool readCutTags(CutListReading& r)
{
    const std::string_view content = r.content;
    while (true) {
        const size_t lt = skipToTag(r);
        // Text that ends before the list's end tag is not a list.
        if (lt == std::string_view::npos || lt == content.size())
            return false;
        r.at = lt + 1;
        if (r.at >= content.size())
            return false;
        if (content[r.at] != '/') {
            if (!readStartTag(r, lt))
                return false;
        } else if (endsList(r, lt)) {
            r.length = lt;
            return r.open.size() == 1;
        } else if (!readEndTag(r, lt)) {
            return false;
        }
    }
}

// Reads the list's content from `content` on, to its end (see CutListReading).
std::optional<HeldChildren> readCutContent(CutListReading& r)
{
    // The slots are read into the room, whose pages are written already; the list keeps a copy
    // at their number, held till the save.
    std::vector<HeldSlot>& room = r.room.places;
    room.clear();
    r.held.places.swap(room);
    if (!readCutTags(r) || r.length == 0 || r.length >= std::numeric_limits<uint32_t>::max()) {
        // The room serves the next list, held or not.
        room.swap(r.held.places);
        return std::nullopt;
    }
    addMissingIdSlots(r);
    std::vector<HeldSlot> places(r.held.places.begin(), r.held.places.end());
    r.held.places.swap(places);
    room = std::move(places);
    return std::move(r.held);
}

} // namespace

std::optional<HeldChildren> readCutListTo(std::string_view rest, std::string_view lead, std::string_view close,
                                          const std::unordered_set<std::string_view>& refused, bool (*namesTrack)(const char* target),
                                          CutListRoom& room, size_t& crlf, size_t& length, bool eventTimes)
{
    crlf = 0;
    CutListReading r(rest, refused, namesTrack, room.parts(), crlf, eventTimes);
    r.lead = lead;
    r.close = close;
    std::optional<HeldChildren> held = readCutContent(r);
    length = r.length;
    return held;
}

CutListRoom::CutListRoom() : m_room(std::make_unique<cutlist::Room>()) {}

CutListRoom::~CutListRoom() = default;
