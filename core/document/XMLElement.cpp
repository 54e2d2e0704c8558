/*
 * Navigates and edits a pugixml tree through small handles that refer to nodes and own none. An
 * empty handle stands for "not found": lookups on it find nothing and edits on it do nothing, so
 * calls can be chained and tested once at the end. Lookups by name or path see elements only,
 * whereas indexOfChild and insertAt count every kind of child node. The insert functions, append
 * and prepend move a node from its old place instead of copying it.
 */
#include "document/XMLElement.h"

#include <cstring>

XMLElement XMLElement::parent() const
{
    pugi::xml_node p = m_node.parent();
    // A top-level element with the holding name is hidden, so nodes kept directly in it appear to
    // have no parent. An element of that name deeper in the tree is an ordinary parent.
    if (p && p.parent().type() == pugi::node_document && std::strcmp(p.name(), xml_detail::holdingName) == 0)
        return {};
    return XMLElement(p);
}

XMLElement XMLElement::nextElement() const
{
    pugi::xml_node n = m_node ? m_node.next_sibling() : pugi::xml_node();
    // Steps over text, comments and other nodes that are not elements; running off the end leaves
    // a null node and so an empty handle.
    while (n && n.type() != pugi::node_element)
        n = n.next_sibling();
    return XMLElement(n);
}

XMLElement XMLElement::previousElement() const
{
    pugi::xml_node n = m_node ? m_node.previous_sibling() : pugi::xml_node();
    while (n && n.type() != pugi::node_element)
        n = n.previous_sibling();
    return XMLElement(n);
}

std::vector<XMLElement> XMLElement::descendants(std::string_view name) const
{
    std::vector<XMLElement> out;
    forEachDescendant(name, [&](const XMLElement& e) { out.push_back(e); });
    return out;
}

XMLElement XMLElement::firstDescendant(std::string_view name) const
{
    XMLElement found;
    forEachDescendant(name, [&](const XMLElement& e) {
        found = e;
        // Ends the walk, so found keeps the first match instead of being overwritten by later
        // ones.
        return false;
    });
    return found;
}

XMLElement XMLElement::firstChild(std::string_view name) const
{
    if (!m_node)
        return {};
    for (pugi::xml_node c = m_node.first_child(); c; c = c.next_sibling())
        if (xml_detail::nameIs(c.name(), name) && c.type() == pugi::node_element)
            return XMLElement(c);
    return {};
}

std::vector<XMLElement> XMLElement::children(std::string_view name) const
{
    std::vector<XMLElement> out;
    if (!m_node)
        return out;
    for (pugi::xml_node c = m_node.first_child(); c; c = c.next_sibling())
        if (xml_detail::nameIs(c.name(), name) && c.type() == pugi::node_element)
            out.emplace_back(c);
    return out;
}

// The handles are gathered up front, so a caller can move children around while going through the
// result.
std::vector<XMLElement> XMLElement::childElements() const
{
    std::vector<XMLElement> out;
    if (!m_node)
        return out;
    for (pugi::xml_node c = m_node.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element)
            out.emplace_back(c);
    return out;
}

// Takes the first child of each name and never goes back: if the first "A" has no "B", "A/B" finds
// nothing even when a second "A" has one. Empty pieces are skipped, so "/A//B/" equals "A/B" and
// an empty path gives the element itself.
XMLElement XMLElement::element(std::string_view path) const
{
    if (!m_node)
        return {};
    XMLElement cur = *this;
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t slash = path.find('/', pos);
        if (slash == std::string_view::npos)
            slash = path.size();
        std::string_view piece = path.substr(pos, slash - pos);
        pos = slash + 1;
        if (piece.empty())
            continue;
        cur = cur.firstChild(piece);
        if (!cur)
            return {};
    }
    return cur;
}

std::optional<std::string> XMLElement::attributeValue(const char* name) const
{
    pugi::xml_attribute a = m_node.attribute(name);
    if (!a)
        return std::nullopt;
    // An attribute that is present but empty gives an empty text, which differs from nothing.
    return std::string(a.value());
}

// Avoids the copy attributeValue makes. The pointer belongs to the document and must not be used
// after the attribute is changed or removed.
const char* XMLElement::attributeOrNull(const char* name) const
{
    pugi::xml_attribute a = m_node.attribute(name);
    return a ? a.value() : nullptr;
}

void XMLElement::setAttribute(const char* name, std::string_view value)
{
    if (!m_node)
        return;
    pugi::xml_attribute a = m_node.attribute(name);
    if (!a)
        a = m_node.append_attribute(name);
    // A string_view need not end in a zero byte, which set_value requires, hence the copy. The
    // text stops at the first zero byte inside it.
    a.set_value(std::string(value).c_str());
}

bool XMLElement::removeAttribute(const char* name)
{
    return m_node && m_node.remove_attribute(name);
}

std::optional<size_t> XMLElement::indexOfChild(const XMLElement& child) const
{
    if (!m_node || !child)
        return std::nullopt;
    // Text and comments count as well, in step with insertAt: one text node before the first
    // element gives that element index 1.
    size_t i = 0;
    for (pugi::xml_node c = m_node.first_child(); c; c = c.next_sibling(), ++i)
        if (c == child.m_node)
            return i;
    return std::nullopt;
}

XMLElement XMLElement::addChild(const char* name)
{
    if (!m_node)
        return {};
    return XMLElement(m_node.append_child(name));
}

XMLElement XMLElement::childOrNew(const char* name)
{
    const XMLElement child = firstChild(name);
    return child ? child : addChild(name);
}

XMLElement XMLElement::arrangerEvents() const
{
    // The Sample path wins when both exist; without either the result is an empty handle.
    if (XMLElement sample = element("DeviceChain/MainSequencer/Sample/ArrangerAutomation/Events"))
        return sample;
    return element("DeviceChain/MainSequencer/ClipTimeable/ArrangerAutomation/Events");
}

std::optional<std::string> XMLElement::value(std::string_view path) const
{
    XMLElement e = element(path);
    if (!e)
        return std::nullopt;
    return e.attributeValue("Value");
}

XMLElement XMLElement::setValue(const char* childName, std::string_view value)
{
    if (!m_node)
        return {};
    // A missing child is added as the last one; of several with the same name only the first is
    // changed.
    XMLElement child = childOrNew(childName);
    child.setAttribute("Value", value);
    return child;
}

XMLElement XMLElement::insertBefore(const XMLElement& node, const XMLElement& sibling)
{
    if (!m_node || !node || !sibling)
        return {};
    // pugixml refuses the move when sibling is not a child of this element, or when node belongs
    // to another document or contains this element. The result is then empty and the tree
    // unchanged.
    return XMLElement(m_node.insert_move_before(node.m_node, sibling.m_node));
}

XMLElement XMLElement::insertAfter(const XMLElement& node, const XMLElement& sibling)
{
    if (!m_node || !node || !sibling)
        return {};
    return XMLElement(m_node.insert_move_after(node.m_node, sibling.m_node));
}

XMLElement XMLElement::append(const XMLElement& node)
{
    if (!m_node || !node)
        return {};
    return XMLElement(m_node.append_move(node.m_node));
}

XMLElement XMLElement::prepend(const XMLElement& node)
{
    if (!m_node || !node)
        return {};
    return XMLElement(m_node.prepend_move(node.m_node));
}

XMLElement XMLElement::insertAt(const XMLElement& node, size_t position)
{
    if (!m_node || !node)
        return {};
    // Positions are counted with node still in its old place. With children A, B, C, moving A to
    // position 2 puts it before C, which gives B, A, C.
    size_t i = 0;
    for (pugi::xml_node c = m_node.first_child(); c; c = c.next_sibling(), ++i)
        if (i == position) {
            // pugixml returns a null node when asked to move a node before itself, which would
            // look like a failure although the node is already in place.
            if (c == node.m_node)
                return node;
            return XMLElement(m_node.insert_move_before(node.m_node, c));
        }
    // Any position at or beyond the number of children means the end.
    return append(node);
}
