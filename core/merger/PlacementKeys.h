#pragma once
// Composite keys of the merge (parts joined with U+0001, unescaped) and the small track readers
// and writers that placement, consolidation and grouping share.
#include "document/TrackElements.h"
#include "document/XMLElement.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class ALSDocument;

namespace ALSMerger {

// The separator of every composite key.
inline constexpr QChar keySeparator = QChar(0x0001);

// Group tracks by their Id text.
using GroupIndex = std::unordered_map<std::string, XMLElement>;

// The Value of the element's first TrackGroupId child; "-1" (top level) when missing.
std::string trackGroupId(const XMLElement& element);
// Sets the first TrackGroupId's Value, appending the element when missing.
void setTrackGroupId(XMLElement track, const std::string& groupId);

// Every GroupTrack child of `tracks` that has an Id, by Id (a later one replaces an earlier one).
GroupIndex groupsById(const XMLElement& tracks);

// The names of the groups enclosing a group Id, outermost first; at most 64; an Id missing from
// the index ends the walk.
QStringList groupPath(const std::string& groupId, const GroupIndex& groups);

// Group path joined with "/", name, element name.
QString trackPathKey(const XMLElement& element, const GroupIndex& groups);

// Song number (from 1), name, element name.
QString placementKey(int64_t songNumber, const QString& name, const QString& kind);
// The text after the last separator (the whole text when there is none).
QString placementKeyName(const QString& key);
// The second-to-last part (the name of a three-part key); the whole text without separators.
QString placementKeySource(const QString& key);
// The name alone, or name and element name.
QString trackKeyWithKind(const QString& name, const XMLElement& element, bool withKind);
// Name and element name: the consolidation key.
QString consolidationKey(const QString& name, const QString& kind);

// The consolidation key of the element when it has a name and the non-empty map holds that key.
template <class Map>
std::optional<QString> mappedTrackKey(const XMLElement& element, const Map* map)
{
    if (!map || map->empty())
        return std::nullopt;
    std::optional<std::string> name = effectiveName(element);
    if (!name)
        return std::nullopt;
    QString key = consolidationKey(QString::fromStdString(*name), QString::fromUtf8(element.name()));
    if (map->find(key) == map->end())
        return std::nullopt;
    return key;
}

// The arranger Events of a track: the ClipTimeable path first, else the Sample path.
XMLElement arrangerEventsOf(const XMLElement& track);
// Deep copies, held by `into`, of the AudioClip and MidiClip children of the arranger Events.
std::vector<XMLElement> arrangerClips(ALSDocument& into, const XMLElement& track);

// Whether the set file's LiveSet/Tracks holds a GroupTrack child; false when it cannot be read.
bool songHasGroups(const QString& setFilePath);
// False without a template, else songHasGroups of it.
bool isGroupedTemplate(const std::optional<QString>& templatePath);

} // namespace ALSMerger
