#pragma once
// Retitling a built set in place: every song's title locator written again after the title
// settings, the songs' cards and the tempo and meter the set has, and the title lane kept in
// step. It sits in the library layer because it reads names with the library's scanners and the
// library's own song renaming retitles sets too.
#include "document/SetTitles.h"
#include "document/XMLElement.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace SetTitles {

struct SongRow {
    QString displayName;
    std::optional<QString> artist;
    std::optional<QString> keyLabel;
};

// Locators whose name is a title, by time (stable).
std::vector<XMLElement> titleLocators(const XMLElement& root);
// The first Time child's Value; 0 when missing or unreadable.
double locatorTime(const XMLElement& locator);
// (start, end) per title locator; the first starts at the lowest double, the last ends at the highest.
std::vector<std::pair<double, double>> songRanges(const std::vector<XMLElement>& locators);

// Number of locator and title-lane clip names changed.
int64_t retitle(const XMLElement& root, const SongTitleFields& fields, const std::vector<SongRow>& songs,
    bool tagsInTitles, const std::set<int64_t>& untagged, bool laneMatchesTitle, const std::map<int64_t, QString>& colors);
// Loads, retitles and saves (atomically) only when a name changed. Throws the load or save error.
int64_t retitleFile(const QString& path, const SongTitleFields& fields, const std::vector<SongRow>& songs,
    bool tagsInTitles, const std::set<int64_t>& untagged, bool laneMatchesTitle, const std::map<int64_t, QString>& colors);

// Title-lane passes over the clips that start in [start - 0.001, end - 0.001).
int64_t stripLaneTags(const XMLElement& root, double start, double end);
int64_t recolorLaneClips(const XMLElement& root, const std::optional<QString>& color, double start, double end);
int64_t tagLaneClips(const XMLElement& root, bool tagsInTitles, const QStringList& tags, double start, double end);

// Colours every song's title and the lane clips that carry a colour; click loops are skipped.
int64_t recolorTitles(const XMLElement& root, const std::optional<QString>& color);
int64_t applyTitleTags(const XMLElement& root, bool tagsInTitles, const QStringList& tags, bool laneMatchesTitle);

} // namespace SetTitles
