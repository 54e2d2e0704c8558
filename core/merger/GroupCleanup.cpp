// The small clean-up passes at the end of a merge: click and guide classes, dangling linked
// track group references and group tracks left without members.
#include "document/ElementPieces.h"
#include "document/TrackElements.h"
#include "foundation/Numbers.h"
#include "foundation/Text.h"
#include "merger/MergePasses.h"
#include "merger/NativeTempo.h"
#include "merger/Transposition.h"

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

namespace {

// The linked track groups and the references with a number, the only ones that may change.
struct LinkedGroupsFound {
    std::vector<int64_t> groups;
    std::vector<std::pair<pugi::xml_attribute, int64_t>> references;
};

void findLinkedGroups(LinkedGroupsFound& found, const char* name, const XMLElement& e)
{
    if (xml_detail::nameIs(name, "LinkedTrackGroups")) {
        for (const XMLElement& group : e.children("LinkedTrackGroup"))
            if (std::optional<int64_t> id = tressom::parseInt64(std::string_view(group.attributeOrNull("Id") ? group.attributeOrNull("Id") : "")))
                found.groups.push_back(*id);
    } else if (xml_detail::nameIs(name, "LinkedTrackGroupId")) {
        if (pugi::xml_attribute value = e.node().attribute("Value"))
            if (std::optional<int64_t> id = tressom::parseInt64(std::string_view(value.value())))
                found.references.emplace_back(value, *id);
    }
}

// Reading wrote nothing, so settling the references after, on this thread, leaves them as one
// walk did.
template <class Piece, class Found>
void settleLinkedGroups(const std::vector<Piece>& pieces, Found&& found)
{
    std::unordered_set<int64_t> known { -1 };
    for (const Piece& piece : pieces)
        known.insert(found(piece).groups.begin(), found(piece).groups.end());
    for (const Piece& piece : pieces)
        for (auto [value, id] : found(piece).references)
            if (!known.count(id))
                value.set_value("-1");
}

bool below(const XMLElement& e, const XMLElement& ancestor)
{
    for (pugi::xml_node above = e.node().parent(); above; above = above.parent())
        if (above == ancestor.node())
            return true;
    return false;
}

} // namespace

void clearDanglingLinkedGroups(const XMLElement& root)
{
    // The set is read in pieces on a few threads.
    const std::vector<LinkedGroupsFound> pieces = collectInPieces<LinkedGroupsFound>(root, [&](LinkedGroupsFound& found, const XMLElement& e) {
        if (e != root) // below root only
            findLinkedGroups(found, e.name(), e);
    });
    settleLinkedGroups(pieces, [](const LinkedGroupsFound& piece) -> const LinkedGroupsFound& { return piece; });
}

void clearDanglingLinkedGroupsAndWarpMarks(const XMLElement& root, const XMLElement& tracks)
{
    // Removing a mark changes no linked group, and clearing a reference no mark.
    struct Found {
        LinkedGroupsFound groups;
        std::vector<XMLElement> marked;
    };
    const std::vector<Found> pieces = collectInPieces<Found>(root, [&](Found& found, const XMLElement& e) {
        if (e == root)
            return;
        findLinkedGroups(found.groups, e.name(), e);
        // Few clips are marked: only those are looked up from.
        if (hasNativeWarpMark(e) && below(e, tracks))
            found.marked.push_back(e);
    });
    for (const Found& piece : pieces)
        for (XMLElement clip : piece.marked)
            clip.removeAttribute(nativeWarpMark);
    settleLinkedGroups(pieces, [](const Found& piece) -> const LinkedGroupsFound& { return piece.groups; });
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
