#include "document/LiveXmlWriter.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

namespace livexml {

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The value of a pseudo-attribute of the declaration ("version", "encoding"), or nothing.
std::string_view pseudoAttribute(std::string_view declaration, std::string_view name)
{
    for (size_t at = declaration.find(name); at != std::string_view::npos; at = declaration.find(name, at + 1)) {
        size_t i = at + name.size();
        while (i < declaration.size() && isSpace(declaration[i]))
            ++i;
        if (at == 0 || !isSpace(declaration[at - 1]) || i >= declaration.size() || declaration[i] != '=')
            continue;
        ++i;
        while (i < declaration.size() && isSpace(declaration[i]))
            ++i;
        if (i >= declaration.size() || (declaration[i] != '"' && declaration[i] != '\''))
            return {};
        const size_t close = declaration.find(declaration[i], i + 1);
        return close == std::string_view::npos ? std::string_view() : declaration.substr(i + 1, close - i - 1);
    }
    return {};
}

bool declaresUtf8Xml10(std::string_view declaration)
{
    const std::string_view encoding = pseudoAttribute(declaration, "encoding");
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    bool utf8 = encoding.size() == 5;
    for (size_t i = 0; utf8 && i < 5; ++i)
        utf8 = lower(encoding[i]) == "utf-8"[i];
    return utf8 && pseudoAttribute(declaration, "version") == "1.0";
}

// What the writer does with each byte of a value.
enum class Act : uint8_t { keep, drop, multibyte, amp, lt, gt, quot, tabRef, lineFeedRef, returnRef, lineBreak };
using Table = std::array<Act, 256>;

enum class Context { text, doubleQuoted, apostrophed, markup, instruction };

constexpr Table tableFor(Context context)
{
    Table t {};
    for (int c = 0; c < 0x20; ++c)
        t[size_t(c)] = Act::drop;
    for (int c = 0x80; c < 0x100; ++c)
        t[size_t(c)] = Act::multibyte;
    const bool attribute = context == Context::doubleQuoted || context == Context::apostrophed;
    if (context == Context::text || attribute) {
        t['&'] = Act::amp;
        t['<'] = Act::lt;
        t['>'] = Act::gt;
        // A raw CR would come back as LF from any parser.
        t['\r'] = Act::returnRef;
    }
    if (context == Context::doubleQuoted)
        t['"'] = Act::quot;
    // A raw tab or line break in a value comes back as a space; Live writes them as references.
    t['\t'] = attribute ? Act::tabRef : Act::keep;
    t['\n'] = attribute ? Act::lineFeedRef : context == Context::instruction ? Act::keep : Act::lineBreak;
    if (context == Context::markup || context == Context::instruction)
        t['\r'] = Act::keep;
    return t;
}

constexpr Table kText = tableFor(Context::text);
constexpr Table kDoubleQuoted = tableFor(Context::doubleQuoted);
constexpr Table kApostrophed = tableFor(Context::apostrophed);
constexpr Table kMarkup = tableFor(Context::markup);
constexpr Table kInstruction = tableFor(Context::instruction);

// The length of the UTF-8 sequence at p when it encodes a character XML can hold, else 0.
size_t xmlCharLength(const unsigned char* p, const unsigned char* end)
{
    auto follows = [&](size_t i) { return p + i < end && (p[i] & 0xC0) == 0x80; };
    const unsigned c0 = p[0];
    if (c0 >= 0xC2 && c0 <= 0xDF)
        return follows(1) ? 2 : 0;
    if (c0 >= 0xE0 && c0 <= 0xEF) {
        if (!follows(1) || !follows(2))
            return 0;
        const unsigned c1 = p[1];
        if ((c0 == 0xE0 && c1 < 0xA0) || (c0 == 0xED && c1 > 0x9F)) // overlong, surrogate
            return 0;
        if (c0 == 0xEF && c1 == 0xBF && p[2] >= 0xBE) // U+FFFE, U+FFFF
            return 0;
        return 3;
    }
    if (c0 >= 0xF0 && c0 <= 0xF4) {
        if (!follows(1) || !follows(2) || !follows(3))
            return 0;
        const unsigned c1 = p[1];
        return (c0 == 0xF0 && c1 < 0x90) || (c0 == 0xF4 && c1 > 0x8F) ? 0 : 4;
    }
    return 0;
}

class Out {
public:
    Out(const Sink& sink, bool crlf) : m_sink(sink), m_buffer(new char[kSize]), m_lineBreak(crlf ? "\r\n" : "\n") {}

    void put(char c)
    {
        if (m_used == kSize)
            flush();
        m_buffer[m_used++] = c;
    }

    void put(const char* data, size_t size)
    {
        if (size > kSize - m_used) {
            flush();
            if (size >= kSize) {
                m_sink(data, size);
                return;
            }
        }
        std::memcpy(m_buffer.get() + m_used, data, size);
        m_used += size;
    }

    void put(std::string_view s) { put(s.data(), s.size()); }

    void name(const char* n) { *n ? put(n, std::strlen(n)) : put(":anonymous"); }

    void escaped(const char* data, size_t size, const Table& table)
    {
        const auto* p = reinterpret_cast<const unsigned char*>(data);
        const auto* end = p + size;
        const unsigned char* run = p;
        while (p < end) {
            const Act act = table[*p];
            if (act == Act::keep) {
                ++p;
                continue;
            }
            if (act == Act::multibyte) {
                if (const size_t length = xmlCharLength(p, end)) {
                    p += length;
                    continue;
                }
            }
            put(reinterpret_cast<const char*>(run), size_t(p - run));
            switch (act) {
            case Act::amp: put("&amp;"); break;
            case Act::lt: put("&lt;"); break;
            case Act::gt: put("&gt;"); break;
            case Act::quot: put("&quot;"); break;
            case Act::tabRef: put("&#x09;"); break;
            case Act::lineFeedRef: put("&#x0A;"); break;
            case Act::returnRef: put("&#x0D;"); break;
            case Act::lineBreak: put(m_lineBreak); break;
            default: break; // a byte XML cannot hold is left out
            }
            run = ++p;
        }
        put(reinterpret_cast<const char*>(run), size_t(p - run));
    }

    void escaped(std::string_view s, const Table& table) { escaped(s.data(), s.size(), table); }

    void flush()
    {
        if (m_used)
            m_sink(m_buffer.get(), m_used);
        m_used = 0;
    }

private:
    static constexpr size_t kSize = size_t(1) << 16;
    const Sink& m_sink;
    std::unique_ptr<char[]> m_buffer;
    size_t m_used = 0;
    std::string_view m_lineBreak;
};

void attributes(Out& out, pugi::xml_node node, const Layout& layout)
{
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
        out.put(' ');
        out.name(a.name());
        const std::string_view value = a.value();
        const bool apostrophes = layout.apostrophes && value.find('"') != value.npos && value.find('\'') == value.npos;
        out.put(apostrophes ? "='" : "=\"");
        out.escaped(value, apostrophes ? kApostrophed : kDoubleQuoted);
        out.put(apostrophes ? '\'' : '"');
    }
}

// Whether anything is written between the element's tags; an edit can leave empty text.
bool writesContent(pugi::xml_node element)
{
    for (pugi::xml_node c = element.first_child(); c; c = c.next_sibling())
        if (c.type() != pugi::node_pcdata || *c.value())
            return true;
    return false;
}

void cdata(Out& out, std::string_view value)
{
    out.put("<![CDATA[");
    // "]]>" would end the section: split it across two.
    for (size_t at = value.find("]]>"); at != value.npos; at = value.find("]]>")) {
        out.escaped(value.substr(0, at + 2), kMarkup);
        out.put("]]><![CDATA[");
        value.remove_prefix(at + 2);
    }
    out.escaped(value, kMarkup);
    out.put("]]>");
}

void comment(Out& out, std::string_view value)
{
    out.put("<!--");
    // "--" may not stand in a comment, nor "-" at its end.
    size_t from = 0;
    for (size_t at; (at = value.find('-', from)) != value.npos;) {
        if (at + 1 < value.size() && value[at + 1] != '-') {
            from = at + 1;
            continue;
        }
        out.escaped(value.substr(0, at + 1), kMarkup);
        out.put(' ');
        value.remove_prefix(at + 1);
        from = 0;
    }
    out.escaped(value, kMarkup);
    out.put("-->");
}

void instruction(Out& out, pugi::xml_node node)
{
    out.put("<?");
    out.name(node.name());
    std::string_view value = node.value();
    if (!value.empty()) {
        out.put(' ');
        for (size_t at = value.find("?>"); at != value.npos; at = value.find("?>")) {
            out.escaped(value.substr(0, at + 1), kInstruction);
            out.put(' ');
            value.remove_prefix(at + 1);
        }
        out.escaped(value, kInstruction);
    }
    out.put("?>");
}

void leaf(Out& out, pugi::xml_node node, const Layout& layout)
{
    switch (node.type()) {
    case pugi::node_pcdata: out.escaped(node.value(), kText); break;
    case pugi::node_cdata: cdata(out, node.value()); break;
    case pugi::node_comment: comment(out, node.value()); break;
    case pugi::node_pi: instruction(out, node); break;
    case pugi::node_declaration:
        out.put("<?");
        out.name(node.name());
        attributes(out, node, layout);
        out.put("?>");
        break;
    case pugi::node_doctype:
        out.put("<!DOCTYPE ");
        out.put(std::string_view(node.value()));
        out.put('>');
        break;
    default: break;
    }
}

// Depth first without recursion: sets nest deep enough that the stack is not worth the risk.
void tree(Out& out, pugi::xml_node top, const Layout& layout)
{
    pugi::xml_node node = top;
    while (true) {
        if (node.type() == pugi::node_element) {
            out.put('<');
            out.name(node.name());
            attributes(out, node, layout);
            if (writesContent(node)) {
                out.put('>');
                node = node.first_child();
                continue;
            }
            out.put(" />");
        } else {
            leaf(out, node, layout);
        }
        while (node != top && !node.next_sibling()) {
            node = node.parent();
            out.put("</");
            out.name(node.name());
            out.put('>');
        }
        if (node == top)
            return;
        node = node.next_sibling();
    }
}

} // namespace

Layout Layout::of(std::string_view xml)
{
    Layout layout;
    const size_t firstBreak = xml.find('\n');
    layout.crlf = firstBreak != xml.npos && firstBreak > 0 && xml[firstBreak - 1] == '\r';
    layout.afterDeclaration = layout.trailing = layout.crlf ? "\r\n" : "\n";

    // Text with no declaration of its own, or one we cannot keep, was not written by Live:
    // it is written as a new document is.
    if (!xml.starts_with("<?xml") || xml.size() <= 5 || !isSpace(xml[5]))
        return layout;
    const size_t end = xml.find("?>");
    if (end == xml.npos || !declaresUtf8Xml10(xml.substr(0, end + 2)))
        return layout;
    layout.declaration = xml.substr(0, end + 2);
    size_t next = end + 2;
    while (next < xml.size() && isSpace(xml[next]))
        ++next;
    layout.afterDeclaration = xml.substr(end + 2, next - end - 2);
    size_t last = xml.size();
    while (last > next && isSpace(xml[last - 1]))
        --last;
    layout.trailing = xml.substr(last);
    return layout;
}

bool quotesWithApostrophes(const pugi::xml_document& parsed)
{
    const pugi::xml_node top = parsed;
    for (pugi::xml_node node = parsed.first_child(); node;) {
        for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
            if (a.value()[-1] == '\'')
                return true;
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (node.parent() != top && !node.next_sibling())
            node = node.parent();
        node = node.next_sibling();
    }
    return false;
}

void write(const pugi::xml_document& document, pugi::xml_node skip, const Layout& layout, const Sink& sink)
{
    Out out(sink, layout.crlf);
    out.put(layout.declaration);
    out.put(layout.afterDeclaration);
    bool wrote = false;
    for (pugi::xml_node n = document.first_child(); n; n = n.next_sibling()) {
        if (n == skip || n.type() == pugi::node_declaration)
            continue;
        tree(out, n, layout);
        wrote = true;
    }
    if (wrote)
        out.put(layout.trailing);
    out.flush();
}

void writeNode(pugi::xml_node node, const Layout& layout, const Sink& sink)
{
    Out out(sink, layout.crlf);
    if (node.type() == pugi::node_document) {
        for (pugi::xml_node n = node.first_child(); n; n = n.next_sibling())
            tree(out, n, layout);
    } else if (node) {
        tree(out, node, layout);
    }
    out.flush();
}

} // namespace livexml
