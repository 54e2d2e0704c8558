// The small clean-up passes at the end of a merge: click and guide classes, dangling linked
// track group references and group tracks left without members.
#include "document/TrackElements.h"
#include "foundation/Numbers.h"
#include "foundation/Text.h"
#include "merger/MergePasses.h"

#include <string_view>
#include <unordered_set>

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
    root.forEachDescendant("LinkedTrackGroups", [&](const XMLElement& groups) {
        for (const XMLElement& group : groups.children("LinkedTrackGroup"))
            if (std::optional<int64_t> id = tressom::parseInt64(std::string_view(group.attributeOrNull("Id") ? group.attributeOrNull("Id") : "")))
                known.insert(*id);
    });
    root.forEachDescendant("LinkedTrackGroupId", [&](const XMLElement& ref) {
        const char* value = ref.attributeOrNull("Value");
        if (!value)
            return;
        std::optional<int64_t> id = tressom::parseInt64(std::string_view(value));
        if (id && !known.count(*id))
            ref.node().attribute("Value").set_value("-1");
    });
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
