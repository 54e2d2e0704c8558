/*
 * Keeps a running maximum over the element and its descendants; missing, unparsable and negative
 * Ids are passed over, so the result starts at 0.
 */
#include "merger/ElementIds.h"

#include "foundation/Numbers.h"

namespace ALSMerger {

int64_t highestId(const XMLElement& element)
{
    int64_t best = 0;
    auto consider = [&](const XMLElement& e) {
        if (const char* id = e.attributeOrNull("Id"))
            if (auto v = tressom::parseInt64(std::string_view(id)); v && *v > best)
                best = *v;
    };
    if (!element)
        return 0;
    consider(element);
    element.forEachElement(consider);
    return best;
}

} // namespace ALSMerger
