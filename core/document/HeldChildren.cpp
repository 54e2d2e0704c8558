#include "document/HeldChildren.h"

#include "document/ALSDocument.h"
#include "document/ElementIds.h"
#include "document/LiveXmlWriter.h"
#include "foundation/FreeMemory.h"
#include "foundation/Numbers.h"

#include <charconv>
#include <cstring>
#include <algorithm>
#include <bitset>
#include <limits>
#include <unordered_map>
#include <utility>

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

bool isTargetName(std::string_view name)
{
    return name == "AutomationTarget" || name.ends_with("ModulationTarget");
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
    out.reserve(text().size() + places.size() * 4);
    write([&](std::string_view piece) { out.append(piece); });
    return out;
}

void HeldChildren::parseInto(const XMLElement& element) const
{
    const std::string text = written();
    element.node().append_buffer(text.data(), text.size(), ALSDocument::kParseFlags, pugi::encoding_utf8);
}

std::optional<HeldChildren> takeChildren(const XMLElement& element, const std::unordered_set<std::string_view>& refused,
                                         bool (*namesTrack)(const char* target), const std::function<bool(const HeldChildren&)>& accept)
{
    pugi::xml_node holder = element.node();
    if (!holder || !holder.first_child())
        return std::nullopt;
    for (pugi::xml_node child = holder.first_child(); child; child = child.next_sibling()) {
        const pugi::xml_node_type type = child.type();
        if (type == pugi::node_element ? !livexml::writesBack(child) : type != pugi::node_pcdata || !onlySpace(child.value()))
            return std::nullopt;
    }

    HeldChildren held;
    for (pugi::xml_node child = holder.first_child(); child; child = child.next_sibling())
        livexml::writeNode(child, livexml::Layout(), [&](const char* data, size_t size) { held.ownText.append(data, size); });
    if (held.ownText.size() >= std::numeric_limits<uint32_t>::max())
        return std::nullopt;

    const std::vector<XMLElement> missing = ALSMerger::missingIdOrder(element);
    std::unordered_map<const pugi::xml_node_struct*, uint32_t> missingAt;
    for (size_t k = 0; k < missing.size(); ++k)
        missingAt.emplace(missing[k].node().internal_object(), uint32_t(k));
    held.missingIds.assign(missing.size(), UINT32_MAX);
    // Display strings of a routing met before them, with their routing's slot and kind.
    std::unordered_map<const pugi::xml_node_struct*, std::pair<uint32_t, HeldSlot::Kind>> display;

    TagReader reader(held.ownText);
    auto slot = [&](HeldSlot::Kind kind, const std::pair<size_t, size_t>& place, const char* value, uint32_t parent) -> HeldSlot* {
        if (held.ownText.compare(place.first, place.second, value) != 0)
            return nullptr;
        HeldSlot& s = held.places.emplace_back();
        s.offset = uint32_t(place.first);
        s.length = uint32_t(place.second);
        s.parent = parent;
        s.kind = kind;
        holdRead(s, value);
        return &s;
    };

    // Pre-order over the elements below the holder, with each one's parent's number.
    std::vector<std::pair<pugi::xml_node, uint32_t>> stack;
    uint32_t count = 0;
    for (pugi::xml_node child = holder.last_child(); child; child = child.previous_sibling())
        if (child.type() == pugi::node_element)
            stack.emplace_back(child, 0);
    while (!stack.empty()) {
        const auto [node, parent] = stack.back();
        stack.pop_back();
        const uint32_t self = ++count;
        const char* name = node.name();
        if (refused.count(name) || !reader.startTag(name))
            return std::nullopt;
        const bool reference = ALSMerger::isReferenceElementName(name);
        const bool routingTarget = std::strcmp(name, "Target") == 0;
        const auto shown = display.find(node.internal_object());
        // The passes read an element's first Id and Value only.
        bool hadId = false;
        bool hadValue = false;
        for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
            const std::optional<std::pair<size_t, size_t>> place = reader.attribute(a.name());
            if (!place)
                return std::nullopt;
            const bool isId = std::strcmp(a.name(), "Id") == 0;
            const bool isValue = !isId && std::strcmp(a.name(), "Value") == 0;
            if ((isId && std::exchange(hadId, true)) || (isValue && std::exchange(hadValue, true)))
                return std::nullopt;
            HeldSlot* s = nullptr;
            if (isId) {
                if (!(s = slot(HeldSlot::Kind::id, *place, a.value(), parent)))
                    return std::nullopt;
                s->target = isTargetName(name);
            } else if (isValue && reference) {
                if (!(s = slot(HeldSlot::Kind::reference, *place, a.value(), parent)))
                    return std::nullopt;
                s->pointee = std::strcmp(name, "PointeeId") == 0;
            } else if (isValue && routingTarget && namesTrack(a.value())) {
                // A reset writes the routing's first target and display strings.
                const pugi::xml_node routing = node.parent();
                if (routing == holder || routing.child("Target") != node)
                    return std::nullopt;
                if (!(s = slot(HeldSlot::Kind::routing, *place, a.value(), parent)))
                    return std::nullopt;
                const uint32_t at = uint32_t(held.places.size() - 1);
                for (auto [shownName, kind] : { std::pair { "UpperDisplayString", HeldSlot::Kind::upper },
                                                std::pair { "LowerDisplayString", HeldSlot::Kind::lower } })
                    if (const pugi::xml_node d = routing.child(shownName))
                        display.emplace(d.internal_object(), std::pair { at, kind });
            } else if (isValue && shown != display.end()) {
                if (!(s = slot(shown->second.second, *place, a.value(), parent)))
                    return std::nullopt;
                HeldSlot& routing = held.places[shown->second.first];
                (shown->second.second == HeldSlot::Kind::upper ? routing.upper : routing.lower) = uint32_t(held.places.size() - 1);
            }
        }
        if (shown != display.end()) {
            // A display string without a value would get one as a new attribute.
            const HeldSlot& routing = held.places[shown->second.first];
            if ((shown->second.second == HeldSlot::Kind::upper ? routing.upper : routing.lower) == UINT32_MAX)
                return std::nullopt;
            display.erase(shown);
        }
        if (const auto m = missingAt.find(node.internal_object()); m != missingAt.end()) {
            HeldSlot& s = held.places.emplace_back();
            s.offset = uint32_t(reader.at());
            s.parent = parent;
            s.inserted = true;
            s.present = false;
            s.target = isTargetName(name);
            held.missingIds[m->second] = uint32_t(held.places.size() - 1);
        }
        for (pugi::xml_node child = node.last_child(); child; child = child.previous_sibling())
            if (child.type() == pugi::node_element)
                stack.emplace_back(child, self);
    }
    // A display string met before its target was never taken as a slot.
    if (!display.empty())
        return std::nullopt;
    for (uint32_t k : held.missingIds)
        if (k == UINT32_MAX)
            return std::nullopt;
    if (accept && !accept(held))
        return std::nullopt;

    while (pugi::xml_node child = holder.first_child())
        holder.remove_child(child);
    return held;
}

namespace {

// Which (length, first letter) pairs names of a set have: most names of a list are told apart
// from all of them without a lookup.
class NameFilter {
public:
    template <class Names>
    explicit NameFilter(const Names& names)
    {
        for (std::string_view name : names)
            add(name);
    }
    void add(std::string_view name)
    {
        if (name.size() >= kLongest)
            m_long = true;
        else if (!name.empty())
            m_bits.set(name.size() * 128 + (static_cast<unsigned char>(name[0]) & 127));
    }
    bool mayHold(std::string_view name) const
    {
        if (name.size() >= kLongest)
            return m_long;
        return !name.empty() && m_bits.test(name.size() * 128 + (static_cast<unsigned char>(name[0]) & 127));
    }

private:
    static constexpr size_t kLongest = 64;
    std::bitset<kLongest * 128> m_bits;
    bool m_long = false;
};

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
    // Whether a child of it has no Id.
    bool childLacksId = false;
    // The slot of its first Target when that names a track.
    uint32_t routing = UINT32_MAX;
    // Where its start tag begins in the held text.
    uint32_t heldStart = 0;
};

// The elements the merge's call gives Ids to, in its order (see missingIdOrder).
std::vector<uint32_t> cutMissingIdOrder(const std::vector<CutElement>& elements)
{
    // Up to this many children are compared with each other rather than sorted.
    constexpr size_t kComparedChildren = 8;
    std::vector<uint32_t> order;
    // Kept from list to list: fresh memory costs more than the work.
    thread_local std::vector<char> kept;
    std::vector<char>& given = kept;
    given.assign(elements.size(), 0);
    // A parent's children by name, then place: each name's members lie together, in order.
    std::vector<uint32_t> byName;
    // Of each name given Ids: its first member and where its members begin in byName.
    std::vector<std::pair<uint32_t, size_t>> groups;
    auto giveRepeated = [&](uint32_t parent) {
        const CutElement& up = elements[parent];
        if (!up.childLacksId || up.firstChild == up.lastChild)
            return;
        byName.clear();
        for (uint32_t c = up.firstChild; c; c = elements[c].nextSibling)
            byName.push_back(c);
        // Most parents hold a few children of names all their own: no name repeats, nothing to give.
        if (byName.size() <= kComparedChildren) {
            bool repeats = false;
            for (size_t i = 1; i < byName.size() && !repeats; ++i)
                for (size_t j = 0; j < i && !repeats; ++j)
                    repeats = elements[byName[i]].name == elements[byName[j]].name;
            if (!repeats)
                return;
        }
        std::sort(byName.begin(), byName.end(), [&](uint32_t a, uint32_t b) {
            const int order = elements[a].name.compare(elements[b].name);
            return order != 0 ? order < 0 : a < b;
        });
        // Names of two members or more of which one lacks an Id, in the order they first appear,
        // each with its members in document order.
        groups.clear();
        for (size_t i = 0; i < byName.size();) {
            const std::string_view name = elements[byName[i]].name;
            size_t end = i;
            bool lacking = false;
            for (; end < byName.size() && elements[byName[end]].name == name; ++end)
                lacking = lacking || !elements[byName[end]].hasId;
            if (end - i >= 2 && lacking && !ALSMerger::fillExcludes(name))
                groups.emplace_back(byName[i], i);
            i = end;
        }
        std::sort(groups.begin(), groups.end());
        for (const auto& [first, begin] : groups) {
            const std::string_view name = elements[first].name;
            for (size_t k = begin; k < byName.size() && elements[byName[k]].name == name; ++k)
                if (!elements[byName[k]].hasId) {
                    order.push_back(byName[k]);
                    given[byName[k]] = 1;
                }
        }
    };
    giveRepeated(0);
    for (uint32_t e = 1; e < elements.size(); ++e) {
        if (!elements[e].hasId && !given[e] && fillNameFilter().mayHold(elements[e].name) && ALSMerger::fillWantsId(elements[e].name))
            order.push_back(e);
        giveRepeated(e);
    }
    return order;
}

// The held form of one device list's text (the holder's content), or nothing when the writer
// would not write it as it is or it names a refused element. Its text is left to the caller, with
// `crlf` the CR LF line ends in the content, which the text holds as LF.
std::optional<HeldChildren> readCutList(std::string_view content, const std::unordered_set<std::string_view>& refused,
                                        bool (*namesTrack)(const char* target), size_t& crlf)
{
    if (content.empty() || content.size() >= std::numeric_limits<uint32_t>::max())
        return std::nullopt;
    HeldChildren held;
    // Kept from list to list on each reading thread: fresh memory costs more than the reading.
    thread_local std::vector<CutElement> kept;
    // Bound once: each use of a thread's own object from a shared library costs a lookup.
    std::vector<CutElement>& elements = kept;
    elements.assign(1, CutElement());
    // About what a list of devices holds for its size.
    elements.reserve(content.size() / 48);
    // A slot for every 160 bytes is room for most lists: the room goes with the list, held till
    // the save, and a heavy set's lists hold one for about every 270.
    held.places.reserve(content.size() / 160);
    const NameFilter refusedFilter(refused);
    std::vector<uint32_t> open { 0 };
    std::string value;
    size_t at = 0;
    // CR LF line ends met so far: the held text is that much shorter.
    crlf = 0;
    while (true) {
        // Text between tags is layout, or the text of an element (a plug-in's saved state) that
        // the writer writes as it is; only layout lies between the list's own elements and after
        // them. CR LF line ends are counted: a parse reads each as LF, which the held text then
        // holds. A CR alone is not taken.
        size_t lt = at;
        bool text = false;
        for (; lt < content.size() && content[lt] != '<'; ++lt) {
            const char c = content[lt];
            if (c == '\r' && lt + 1 < content.size() && content[lt + 1] == '\n') {
                ++crlf;
            } else if (c != ' ' && c != '\t' && c != '\n') {
                text = true;
                break;
            }
        }
        if (text) {
            const size_t end = content.find('<', lt);
            if (open.size() == 1 || end == std::string_view::npos || !livexml::textWrittenAsIs(content.substr(at, end - at)))
                return std::nullopt;
            for (size_t k = lt; k < end; ++k)
                crlf += content[k] == '\r';
            lt = end;
        }
        if (lt == content.size())
            break;
        at = lt + 1;
        if (at >= content.size())
            return std::nullopt;
        if (content[at] == '/') {
            // An end tag closes the innermost element, which has content: an empty one is "<X />".
            const uint32_t e = open.back();
            const size_t close = content.find('>', at);
            if (e == 0 || close == std::string_view::npos || content.substr(at + 1, close - at - 1) != elements[e].name
                || content.compare(elements[e].insertAt, 1, ">") != 0 || elements[e].insertAt + 1 == lt)
                return std::nullopt;
            open.pop_back();
            at = close + 1;
            if (elements[e].name == "FileRef")
                held.fileRefs.emplace_back(elements[e].heldStart, uint32_t(at - crlf));
            continue;
        }
        // A start tag.
        size_t end = at;
        while (end < content.size() && content[end] != ' ' && content[end] != '>' && content[end] != '/')
            ++end;
        const std::string_view name = content.substr(at, end - at);
        if (!livexml::isPlainName(name) || (refusedFilter.mayHold(name) && refused.count(name)))
            return std::nullopt;
        const uint32_t self = uint32_t(elements.size());
        const uint32_t parent = open.back();
        {
            CutElement element;
            element.name = name;
            element.parent = parent;
            element.heldStart = uint32_t(lt - crlf);
            elements.push_back(element);
        }
        CutElement& up = elements[parent];
        (up.lastChild ? elements[up.lastChild].nextSibling : up.firstChild) = self;
        up.lastChild = self;
        at = end;
        bool hadValue = false;
        const bool reference = referenceNameFilter().mayHold(name) && ALSMerger::isReferenceElementName(name);
        const bool routingTarget = name == "Target";
        const bool upper = name == "UpperDisplayString";
        const bool lower = name == "LowerDisplayString";
        // The routing this display string is the first of its kind of, when its Target named a track.
        uint32_t shownFor = UINT32_MAX;
        if (upper || lower) {
            bool& saw = upper ? elements[parent].sawUpper : elements[parent].sawLower;
            if (!saw)
                shownFor = elements[parent].routing;
            saw = true;
        }
        while (at < content.size() && content[at] == ' ' && at + 1 < content.size() && content[at + 1] != '/') {
            // Names and values are short: a loop finds their ends sooner than a search would. A
            // name is plain, so its first '=' is the one before the value's quote.
            size_t equals = at + 1;
            while (equals < content.size() && content[equals] != '=')
                ++equals;
            if (equals + 1 >= content.size() || content[equals + 1] != '"')
                return std::nullopt;
            const std::string_view attribute = content.substr(at + 1, equals - at - 1);
            const size_t start = equals + 2;
            size_t quote = start;
            while (quote < content.size() && content[quote] != '"')
                ++quote;
            if (quote == content.size() || !livexml::isPlainName(attribute))
                return std::nullopt;
            const std::string_view raw = content.substr(start, quote - start);
            if (raw.find('<') != std::string_view::npos || !livexml::writtenAsIs(raw))
                return std::nullopt;
            at = quote + 1;
            const bool isId = attribute == "Id";
            const bool isValue = !isId && attribute == "Value";
            if ((isId && elements[self].hasId) || (isValue && hadValue))
                return std::nullopt;
            hadValue = hadValue || isValue;
            auto slot = [&](HeldSlot::Kind kind) -> HeldSlot* {
                // A slot's value is read back as its text.
                if (raw.find('&') != std::string_view::npos)
                    return nullptr;
                HeldSlot& s = held.places.emplace_back();
                s.offset = uint32_t(start - crlf);
                s.length = uint32_t(raw.size());
                s.parent = parent;
                s.kind = kind;
                holdRead(s, raw);
                return &s;
            };
            if (isId) {
                elements[self].hasId = true;
                HeldSlot* s = slot(HeldSlot::Kind::id);
                if (!s)
                    return std::nullopt;
                s->target = name == "AutomationTarget" || name.ends_with("ModulationTarget");
            } else if (isValue && reference) {
                HeldSlot* s = slot(HeldSlot::Kind::reference);
                if (!s)
                    return std::nullopt;
                s->pointee = name == "PointeeId";
            } else if (isValue && routingTarget) {
                value.assign(raw);
                if (!namesTrack(value.c_str()))
                    continue;
                // A reset writes the routing's first target and display strings.
                CutElement& routing = elements[parent];
                if (parent == 0 || routing.sawTarget || routing.sawUpper || routing.sawLower || !slot(HeldSlot::Kind::routing))
                    return std::nullopt;
                routing.routing = uint32_t(held.places.size() - 1);
            } else if (isValue && shownFor != UINT32_MAX) {
                if (!slot(upper ? HeldSlot::Kind::upper : HeldSlot::Kind::lower))
                    return std::nullopt;
                (upper ? held.places[shownFor].upper : held.places[shownFor].lower) = uint32_t(held.places.size() - 1);
            }
        }
        if (routingTarget)
            elements[parent].sawTarget = true;
        // A display string without a value would get one as a new attribute.
        if (shownFor != UINT32_MAX && (upper ? held.places[shownFor].upper : held.places[shownFor].lower) == UINT32_MAX)
            return std::nullopt;
        elements[self].insertAt = uint32_t(at);
        elements[self].heldInsertAt = uint32_t(at - crlf);
        if (!elements[self].hasId)
            elements[parent].childLacksId = true;
        if (content.compare(at, 3, " />") == 0) {
            at += 3;
            if (name == "FileRef")
                held.fileRefs.emplace_back(elements[self].heldStart, uint32_t(at - crlf));
        } else if (content.compare(at, 1, ">") == 0) {
            open.push_back(self);
            at += 1;
        } else {
            return std::nullopt;
        }
    }
    if (open.size() != 1)
        return std::nullopt;

    // The Ids still to give go where the elements' attributes end, in the text's order.
    const std::vector<uint32_t> order = cutMissingIdOrder(elements);
    if (!order.empty()) {
        std::vector<uint32_t> slotOf(elements.size(), UINT32_MAX);
        for (uint32_t e : order) {
            HeldSlot& s = held.places.emplace_back();
            s.offset = elements[e].heldInsertAt;
            s.parent = elements[e].parent;
            s.inserted = true;
            s.present = false;
            s.target = elements[e].name == "AutomationTarget" || elements[e].name.ends_with("ModulationTarget");
            slotOf[e] = uint32_t(held.places.size() - 1);
        }
        std::vector<uint32_t> byText(held.places.size());
        for (uint32_t k = 0; k < byText.size(); ++k)
            byText[k] = k;
        std::stable_sort(byText.begin(), byText.end(), [&](uint32_t a, uint32_t b) { return held.places[a].offset < held.places[b].offset; });
        std::vector<uint32_t> newIndex(byText.size());
        std::vector<HeldSlot> sorted;
        sorted.reserve(byText.size());
        for (uint32_t k = 0; k < byText.size(); ++k) {
            newIndex[byText[k]] = k;
            sorted.push_back(std::move(held.places[byText[k]]));
        }
        for (HeldSlot& s : sorted) {
            if (s.upper != UINT32_MAX)
                s.upper = newIndex[s.upper];
            if (s.lower != UINT32_MAX)
                s.lower = newIndex[s.lower];
        }
        held.places = std::move(sorted);
        for (uint32_t e : order)
            held.missingIds.push_back(newIndex[slotOf[e]]);
    }
    held.places.shrink_to_fit();
    return held;
}

} // namespace

CutLists cutDeviceLists(TextBlock& text, size_t& size, const std::unordered_set<std::string_view>& refused,
                        bool (*namesTrack)(const char* target), bool (*skipsTrack)(std::string_view name))
{
    static constexpr std::string_view kTrackStart = "\n\t\t\t<";
    static constexpr std::string_view kOpen = "\n\t\t\t\t\t\t<Devices>";
    // The list ends at the first end tag of its own depth.
    static constexpr std::string_view kClose = "\n\t\t\t\t\t\t</Devices>";
    CutLists cut;
    std::vector<HeldChildren>& lists = cut.lists;
    const std::string_view all(text.get(), size);
    // A text holding the mark's byte could show a mark no cut left.
    if (all.find(HeldLists::kMark) != std::string_view::npos)
        return cut;
    // Pieces of the text kept, in order: each list's content gives way to the mark.
    std::vector<std::pair<size_t, size_t>>& kept = cut.kept;
    // Each list's content, and whether it has CR LF line ends.
    std::vector<std::pair<std::string_view, bool>> contents;
    size_t from = 0;
    // The track element the lists met lie in, read from the text up to `scanned`.
    std::string_view track;
    size_t scanned = 0;
    // Past a list cut, the search goes on from its end: no list begins inside another.
    for (size_t at = all.find(kOpen); at != std::string_view::npos; at = all.find(kOpen, std::max(at + 1, from))) {
        if (at < from)
            continue;
        if (skipsTrack) {
            for (size_t t = all.find(kTrackStart, scanned); t < at; t = all.find(kTrackStart, t + 1)) {
                const size_t name = t + kTrackStart.size();
                track = all.substr(name, all.find_first_of(" />\n", name) - name);
            }
            scanned = at;
            if (skipsTrack(track))
                continue;
        }
        const size_t start = at + kOpen.size();
        const size_t end = all.find(kClose, start);
        if (end == std::string_view::npos)
            break;
        const size_t contentEnd = end + 1 + 6;
        const std::string_view content = all.substr(start, contentEnd - start);
        size_t crlf = 0;
        std::optional<HeldChildren> held = readCutList(content, refused, namesTrack, crlf);
        if (!held)
            continue;
        lists.push_back(std::move(*held));
        contents.emplace_back(content, crlf != 0);
        kept.emplace_back(from, start);
        from = contentEnd;
        scanned = std::max(scanned, from);
    }
    if (lists.empty()) {
        kept.clear();
        return cut;
    }
    kept.emplace_back(from, size);
    // The pieces kept go to a block of their own, each but the last followed by a mark. The lists
    // then gather at the front of the text's block, which they keep: its pages are written
    // already, where a block of their own would be fresh memory, each page a fault.
    size_t keptSize = kept.size() - 1;
    for (const auto& [begin, finish] : kept)
        keptSize += finish - begin;
    TextBlock keptText(static_cast<char*>(tressom::allocateLargePaged(keptSize + livexml::kReadPast)));
    if (!keptText)
        throw std::bad_alloc();
    size_t at = 0;
    for (size_t k = 0; k < kept.size(); ++k) {
        const auto [begin, finish] = kept[k];
        std::memcpy(keptText.get() + at, text.get() + begin, finish - begin);
        at += finish - begin;
        if (k + 1 < kept.size())
            keptText.get()[at++] = HeldLists::kMark;
    }
    // The lists stay where they lie in the text's block, which they keep: its pages are written
    // already, and moving them would cost a copy of most of the text. A list's CRs are dropped in
    // its own place, each only after it was read. The pages of the pieces kept go back.
    char* const block = text.get();
    for (size_t k = 0; k < lists.size(); ++k) {
        const auto [content, crlf] = contents[k];
        char* const begin = block + (content.data() - all.data());
        char* to = begin;
        if (crlf) {
            for (const char c : content)
                if (c != '\r')
                    *to++ = c;
        } else {
            to += content.size();
        }
        lists[k].sharedText = std::string_view(begin, size_t(to - begin));
        tressom::releaseLargePagedRange(block, size_t(to - block), content.data() + content.size() - all.data());
    }
    for (const auto& [begin, finish] : kept)
        tressom::releaseLargePagedRange(block, begin, finish);
    const std::shared_ptr<const char> shared(text.release(), tressom::LargePagedFree());
    for (HeldChildren& list : lists)
        list.source = shared;
    text = std::move(keptText);
    size = at;
    return cut;
}

void HeldLists::hold(const XMLElement& element, HeldChildren children)
{
    m_lists.push_back(std::make_unique<HeldChildren>(std::move(children)));
    std::string mark(1, kMark);
    mark += std::to_string(m_lists.size() - 1);
    element.node().append_child(pugi::node_pcdata).set_value(mark.c_str());
}

HeldChildren* HeldLists::at(const char* mark) const
{
    if (mark[0] != kMark)
        return nullptr;
    size_t index = 0;
    const char* end = mark + std::strlen(mark);
    const auto [ptr, error] = std::from_chars(mark + 1, end, index);
    if (error != std::errc() || ptr != end || index >= m_lists.size())
        return nullptr;
    return m_lists[index].get();
}
