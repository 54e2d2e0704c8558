// The small clean-up passes at the end of a merge: click and guide classes, dangling linked
// track group references and group tracks left without members.
#include "document/TrackElements.h"
#include "foundation/Numbers.h"
#include "foundation/Text.h"
#include "merger/MergePasses.h"

#include <string_view>
#include <unordered_set>
#include <vector>

namespace ALSMerger {

std::optional<QString> clickOrGuideKind(const XMLElement& track)
{
    std::optional<std::string> name = effectiveName(track);
    if (!name)
        return std::nullopt;
    const QString lower = tressom::qs(*name).toLower();
    if (lower.contains(QLatin1String("click")))
        return QStringLiteral("click");
    if (lower.contains(QLatin1String("guide")))
        return QStringLiteral("guide");
    return std::nullopt;
}

void clearDanglingLinkedGroups(const XMLElement& root)
{
    std::unordered_set<int64_t> known { -1 };
    // One walk gathers the groups and the references to them; the references are settled after.
    std::vector<XMLElement> references;
    root.forEachElement([&](const XMLElement& e) {
        if (e.is("LinkedTrackGroups")) {
            for (const XMLElement& group : e.children("LinkedTrackGroup"))
                if (std::optional<int64_t> id = tressom::parseInt64(std::string_view(group.attributeOrNull("Id") ? group.attributeOrNull("Id") : "")))
                    known.insert(*id);
        } else if (e.is("LinkedTrackGroupId")) {
            references.push_back(e);
        }
    });
    for (const XMLElement& ref : references) {
        const char* value = ref.attributeOrNull("Value");
        if (!value)
            continue;
        std::optional<int64_t> id = tressom::parseInt64(std::string_view(value));
        if (id && !known.count(*id))
            ref.node().attribute("Value").set_value("-1");
    }
}

void removeEmptyGroups(const XMLElement& tracks)
{
    for (;;) {
        std::unordered_set<std::string> referenced;
        const std::vector<XMLElement> children = tracks.childElements();
        for (const XMLElement& child : children)
            if (const char* value = child.firstChild("TrackGroupId").attributeOrNull("Value"))
                referenced.insert(value);
        std::vector<XMLElement> doomed;
        for (const XMLElement& child : children)
            if (child.is("GroupTrack")) {
                const char* id = child.attributeOrNull("Id");
                if (!referenced.count(id ? id : ""))
                    doomed.push_back(child);
            }
        if (doomed.empty())
            return;
        for (const XMLElement& group : doomed)
            tracks.node().remove_child(group.node());
    }
}

} // namespace ALSMerger
