// The marks that name an element's held children in a document's tree.
#include "document/HeldChildren.h"

#include <charconv>
#include <cstring>
#include <string>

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
