#pragma once
// Titles the user typed for one set, put onto each song's title locator, its song group and
// its title-lane clips in the built set.
#include "document/SetItem.h"
#include "document/XMLElement.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

namespace SetTitles {

// The text of a locator name before its braces part (after a leading "{"), trimmed.
QString titleHead(const QString& name);

using UsedGroups = std::set<pugi::xml_node>;

// The top-level group whose base name (before its last " - ") the title begins with, the
// longest such name winning; groups already used are passed over. The three differ in what is
// taken out of both texts first: nothing, hashtags, or hashtags and name attributes.
std::optional<XMLElement> findSongGroup(const QString& title, const XMLElement& root, const UsedGroups& used);
std::optional<XMLElement> findSongGroupWithoutTags(const QString& title, const XMLElement& root, const UsedGroups& used);
std::optional<XMLElement> findSongGroupBare(const QString& title, const XMLElement& root, const UsedGroups& used);

// Changes the file in place and saves it (atomically) only when an override was applied.
// Throws the load or save error; a load error leaves the file untouched.
void applyTitleOverrides(const QString& path, const std::vector<SetItem>& items);
// The same pass on a loaded set; the number of items whose override was applied.
int64_t applyTitleOverrides(const XMLElement& root, const std::vector<SetItem>& items);

} // namespace SetTitles
