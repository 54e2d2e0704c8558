// The small clean-up passes at the end of a merge: click and guide classes, dangling linked
// track group references and group tracks left without members.
#include "document/ElementPieces.h"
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
    // The set is read in pieces on a few threads: the groups, and the references with a number,
    // the only ones that may change. Reading writes nothing, so settling the references after, on
    // this thread, leaves them as one walk did.
    struct Found {
        std::vector<int64_t> groups;
        std::vector<std::pair<pugi::xml_attribute, int64_t>> references;
    };
    const std::vector<Found> pieces = collectInPieces<Found>(root, [&](Found& found, const XMLElement& e) {
        if (e == root) // below root only
            return;
        const char* name = e.name();
        if (xml_detail::nameIs(name, "LinkedTrackGroups")) {
            for (const XMLElement& group : e.children("LinkedTrackGroup"))
                if (std::optional<int64_t> id = tressom::parseInt64(std::string_view(group.attributeOrNull("Id") ? group.attributeOrNull("Id") : "")))
                    found.groups.push_back(*id);
        } else if (xml_detail::nameIs(name, "LinkedTrackGroupId")) {
            if (pugi::xml_attribute value = e.node().attribute("Value"))
                if (std::optional<int64_t> id = tressom::parseInt64(std::string_view(value.value())))
                    found.references.emplace_back(value, *id);
        }
    });
    std::unordered_set<int64_t> known { -1 };
    for (const Found& piece : pieces)
        known.insert(piece.groups.begin(), piece.groups.end());
    for (const Found& piece : pieces)
        for (auto [value, id] : piece.references)
            if (!known.count(id))
                value.set_value("-1");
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
