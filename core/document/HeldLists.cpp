// The marks that name an element's held children in a document's tree, and the routings' display
// strings beside the children.
#include "document/HeldChildren.h"

#include <algorithm>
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

namespace {

// The entry of the routing slot at `routing` among a list's display strings, or null.
template <class Displays>
auto* findDisplays(Displays& displays, uint32_t routing)
{
    const auto found = std::lower_bound(displays.begin(), displays.end(), routing,
                                        [](const auto& entry, uint32_t at) { return entry.first < at; });
    return found != displays.end() && found->first == routing ? &found->second : nullptr;
}

} // namespace

HeldDisplays HeldChildren::displaysOf(uint32_t routing) const
{
    const HeldDisplays* found = findDisplays(displays, routing);
    return found ? *found : HeldDisplays();
}

HeldDisplays* HeldChildren::displaysAt(uint32_t routing)
{
    return findDisplays(displays, routing);
}
