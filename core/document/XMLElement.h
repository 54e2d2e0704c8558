#pragma once
// Element operations on the Live XML tree. XMLElement is a non-owning handle to an element of
// an ALSDocument's tree (pugixml underneath); it stays valid while the document lives and the
// element is not destroyed (ALSDocument::detach keeps detached elements alive).
#include <pugixml.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace xml_detail {
// Name comparison that stops at the first differing character (no length count first).
inline bool nameIs(const char* text, std::string_view name)
{
    for (char c : name)
        if (*text++ != c)
            return false;
    return *text == 0;
}
} // namespace xml_detail

class XMLElement {
public:
    XMLElement() = default;
    XMLElement(pugi::xml_node node) : m_node(node.type() == pugi::node_element ? node : pugi::xml_node()) {}

    explicit operator bool() const { return bool(m_node); }
    bool isNull() const { return !m_node; }
    pugi::xml_node node() const { return m_node; }
    friend bool operator==(const XMLElement& a, const XMLElement& b) { return a.m_node == b.m_node; }
    friend bool operator!=(const XMLElement& a, const XMLElement& b) { return !(a == b); }

    const char* name() const { return m_node.name(); }
    // Asked of most elements a walk meets: compared as read, without counting the name first.
    bool is(std::string_view n) const { return m_node && xml_detail::nameIs(m_node.name(), n); }
    // The parent element; nothing for the root and for a detached element (whose holder is
    // the document's own bookkeeping, not part of the set).
    XMLElement parent() const;
    XMLElement nextElement() const;
    XMLElement previousElement() const;

    // Every element with that name at any depth below (pre-order); never the receiver.
    std::vector<XMLElement> descendants(std::string_view name) const;
    // The same walk without building a list. `visit` returns void, or bool (false stops).
    template <class F>
    void forEachDescendant(std::string_view name, F&& visit) const;
    // Every element below, any name, pre-order.
    template <class F>
    void forEachElement(F&& visit) const;
    // The first element with that name below, pre-order.
    XMLElement firstDescendant(std::string_view name) const;

    XMLElement firstChild(std::string_view name) const;
    std::vector<XMLElement> children(std::string_view name) const;
    std::vector<XMLElement> childElements() const;
    // "A/B/C": first direct child at each step; empty pieces are dropped; "" is the receiver.
    XMLElement element(std::string_view path) const;

    std::optional<std::string> attributeValue(const char* name) const;
    // Raw attribute text, nullptr when missing (for hot loops).
    const char* attributeOrNull(const char* name) const;
    void setAttribute(const char* name, std::string_view value);
    bool removeAttribute(const char* name);

    // Position among all child nodes (whitespace text included) of that very node.
    std::optional<size_t> indexOfChild(const XMLElement& child) const;
    // Appends a new empty element after the last child node, unindented.
    XMLElement addChild(const char* name);
    // The first child of that name, appended as addChild does when missing.
    XMLElement childOrNew(const char* name);

    // The track's arrangement clip container: the Sample path first, then ClipTimeable.
    XMLElement arrangerEvents() const;

    // A "value": the Value attribute of the element at `path`.
    std::optional<std::string> value(std::string_view path) const;
    // Sets the Value of the named child, creating the child when missing.
    XMLElement setValue(const char* childName, std::string_view value);

    // Node-relative insertion within one document (moves the node when it already sits in the
    // tree). Copies from another document go through ALSDocument::copyIn first.
    XMLElement insertBefore(const XMLElement& node, const XMLElement& sibling);
    XMLElement insertAfter(const XMLElement& node, const XMLElement& sibling);
    XMLElement append(const XMLElement& node);
    XMLElement prepend(const XMLElement& node);
    // Inserts at a child position counted over all child nodes; past the end appends.
    XMLElement insertAt(const XMLElement& node, size_t position);

    // Plain text content of the element's first text/CDATA child.
    std::string text() const { return m_node.text().get(); }

private:
    pugi::xml_node m_node;
};

namespace xml_detail {
// The name of the top-level element in which a document holds detached and copied elements.
inline constexpr const char* holdingName = "__TressomHolding__";

template <class F>
bool callVisitor(F& visit, const XMLElement& e)
{
    if constexpr (std::is_same_v<decltype(visit(e)), bool>)
        return visit(e);
    else {
        visit(e);
        return true;
    }
}

// Element walker over pugixml's traversal: `onElement` sees element nodes only and returns
// false to stop.
template <class F>
struct ElementWalker final : pugi::xml_tree_walker {
    F& onElement;
    explicit ElementWalker(F& f) : onElement(f) {}
    bool for_each(pugi::xml_node& node) override { return node.type() != pugi::node_element || onElement(node); }
};

} // namespace xml_detail

template <class F>
void XMLElement::forEachElement(F&& visit) const
{
    if (!m_node)
        return;
    // pugixml's own pre-order walk: one call per node instead of a library call for every link
    // followed, which counts on sets of a million elements. A node's links are read after its
    // visit, as before.
    auto onElement = [&](pugi::xml_node node) { return xml_detail::callVisitor(visit, XMLElement(node)); };
    xml_detail::ElementWalker<decltype(onElement)> walker(onElement);
    pugi::xml_node(m_node).traverse(walker);
}

template <class F>
void XMLElement::forEachDescendant(std::string_view name, F&& visit) const
{
    forEachElement([&](const XMLElement& e) -> bool {
        if (xml_detail::nameIs(e.node().name(), name))
            return xml_detail::callVisitor(visit, e);
        return true;
    });
}
