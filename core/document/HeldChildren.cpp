#include "document/HeldChildren.h"

#include "document/ElementIds.h"
#include "document/LiveXmlWriter.h"

#include <charconv>
#include <cstring>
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

} // namespace

std::string HeldChildren::written() const
{
    std::string out;
    out.reserve(text.size() + places.size() * 4);
    write([&](std::string_view piece) { out.append(piece); });
    return out;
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
        livexml::writeNode(child, livexml::Layout(), [&](const char* data, size_t size) { held.text.append(data, size); });
    if (held.text.size() >= std::numeric_limits<uint32_t>::max())
        return std::nullopt;

    const std::vector<XMLElement> missing = ALSMerger::missingIdOrder(element);
    std::unordered_map<const pugi::xml_node_struct*, uint32_t> missingAt;
    for (size_t k = 0; k < missing.size(); ++k)
        missingAt.emplace(missing[k].node().internal_object(), uint32_t(k));
    held.missingIds.assign(missing.size(), UINT32_MAX);
    // Display strings of a routing met before them, with their routing's slot and kind.
    std::unordered_map<const pugi::xml_node_struct*, std::pair<uint32_t, HeldSlot::Kind>> display;

    TagReader reader(held.text);
    auto slot = [&](HeldSlot::Kind kind, const std::pair<size_t, size_t>& place, const char* value, uint32_t parent) -> HeldSlot* {
        if (held.text.compare(place.first, place.second, value) != 0)
            return nullptr;
        HeldSlot& s = held.places.emplace_back();
        s.offset = uint32_t(place.first);
        s.length = uint32_t(place.second);
        s.parent = parent;
        s.kind = kind;
        s.value = value;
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
