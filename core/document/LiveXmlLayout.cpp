// What a set's text holds outside its tree, read before the parse: its prolog, final line
// break, line ends and quotes.
#include "document/LiveXmlWriter.h"

#include <string>
#include <string_view>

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
    return anyNodeBelow(parsed, [](pugi::xml_node node) {
        for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
            if (a.value()[-1] == '\'')
                return true;
        return false;
    });
}

} // namespace livexml
