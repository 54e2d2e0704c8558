#pragma once
// A small summary of a set's structure (its lanes' clips, locators, tempo and meter changes,
// scenes and tracks) and the report of what changed between a summary taken before a rewrite
// and one taken after. Changes no set.
#include "document/XMLElement.h"

#include <QString>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace ALSStructureDiff {

// One audio, MIDI or group track.
struct LaneSummary {
    // "?" when the track stores no name.
    QString name;
    // The track's element name.
    QString kind;
    // Arrangement clips with a readable start and end.
    int64_t clipCount = 0;
    std::optional<double> firstStart;
    std::optional<double> lastEnd;
    // Some clip starts before the clip stored just before it.
    bool outOfOrder = false;
    // Some clip starts before the clip stored just before it ends.
    bool overlapping = false;

    friend bool operator==(const LaneSummary&, const LaneSummary&) = default;
};

struct Snapshot {
    // Ascending by name (code point order), equal names in track order.
    std::vector<LaneSummary> lanes;
    // Ascending.
    std::vector<double> locatorTimes;
    std::vector<double> tempoTimes;
    std::vector<double> meterTimes;
    int64_t sceneCount = 0;
    // Every child of the track list, return tracks included.
    int64_t trackCount = 0;

    int64_t totalClips() const;
    std::vector<LaneSummary> problemLanes() const;

    friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

// One line of a report.
struct Difference {
    QString what;
    QString before;
    QString after;

    friend bool operator==(const Difference&, const Difference&) = default;
};

// Nothing when the file cannot be read, inflated or parsed, or has no root element.
std::optional<Snapshot> readSnapshot(const QString& path);
// Of the element whose child is LiveSet; whatever is missing counts as empty.
Snapshot snapshot(const XMLElement& root);
// Count lines first, then lane lines by ascending lane name; empty when nothing looked at differs.
std::vector<Difference> compare(const Snapshot& before, const Snapshot& after);

// Names in code point order (the byte order of their UTF-8 text).
struct NameLess {
    bool operator()(const QString& a, const QString& b) const;
};
// The first lane of each name; later lanes of a name count only in the total clips.
std::map<QString, const LaneSummary*, NameLess> lanesByName(const Snapshot& snapshot);
// One count line when the numbers differ.
void appendCountDifference(const QString& label, int64_t before, int64_t after, std::vector<Difference>& lines);

} // namespace ALSStructureDiff
