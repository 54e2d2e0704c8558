#pragma once
// A small indenting XML text writer (tabs, as Live writes), for test fixtures and benchmark
// inputs written as text rather than built through the document.
#include <string>

namespace testsupport {

inline std::string xmlEscape(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

class XmlTextWriter {
public:
    void open(const std::string& name, const std::string& attributes = {})
    {
        line("<" + name + (attributes.empty() ? "" : " " + attributes) + ">");
        ++depth;
    }
    void close(const std::string& name)
    {
        --depth;
        line("</" + name + ">");
    }
    void empty(const std::string& name, const std::string& attributes = {})
    {
        line("<" + name + (attributes.empty() ? "" : " " + attributes) + " />");
    }
    void value(const std::string& name, const std::string& v) { empty(name, "Value=\"" + xmlEscape(v) + "\""); }
    void line(const std::string& text)
    {
        out.append(size_t(depth), '\t');
        out += text;
        out += '\n';
    }

    std::string out;
    int depth = 0;
};

} // namespace testsupport
