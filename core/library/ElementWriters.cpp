#include "library/ElementWriters.h"

#include "document/ElementIds.h"
#include "foundation/Numbers.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>

namespace MultiTracksImporter {

namespace {

// Live numbers these by their position in their list; a copy must keep them as they are.
bool isListIdElement(std::string_view name)
{
    return name == "ClipSlot" || name == "GroupTrackSlot" || name == "TrackSendHolder" || name == "ExpressionLane";
}

} // namespace

std::vector<XMLElement> idElements(const XMLElement& element)
{
    std::vector<XMLElement> out;
    if (!element)
        return out;
    std::vector<XMLElement> stack { element };
    while (!stack.empty()) {
        XMLElement e = stack.back();
        stack.pop_back();
        if (e.attributeOrNull("Id"))
            out.push_back(e);
        for (const XMLElement& child : e.childElements())
            stack.push_back(child);
    }
    return out;
}

void assignFreshIds(const std::vector<XMLElement>& elements, const XMLElement& root)
{
    const XMLElement liveSet = root ? root.firstChild("LiveSet") : XMLElement();
    XMLElement next;
    if (liveSet)
        liveSet.forEachElement([&](const XMLElement& e) -> bool {
            if (!e.is("NextPointeeId"))
                return true;
            next = e;
            return false;
        });

    const int64_t highest = ALSMerger::highestId(root);
    int64_t promised = 0;
    if (next)
        if (const char* value = next.attributeOrNull("Value"))
            promised = tressom::parseInt64(std::string_view(value)).value_or(0);
    int64_t fresh = std::max(highest, promised) + 1;

    for (const XMLElement& element : elements) {
        std::unordered_map<std::string, std::string> renumbered;
        for (XMLElement e : idElements(element)) {
            if (isListIdElement(e.name()))
                continue;
            const std::string text = std::to_string(fresh++);
            renumbered[e.attributeOrNull("Id")] = text;
            e.setAttribute("Id", text);
        }
        if (renumbered.empty())
            continue;
        auto repoint = [&](XMLElement e) {
            if (!ALSMerger::isReferenceElementName(e.name()))
                return;
            const char* value = e.attributeOrNull("Value");
            if (!value)
                return;
            const auto it = renumbered.find(value);
            if (it != renumbered.end())
                e.setAttribute("Value", it->second);
        };
        repoint(element);
        element.forEachElement(repoint);
    }
    if (next)
        next.setAttribute("Value", std::to_string(fresh));
}

} // namespace MultiTracksImporter
