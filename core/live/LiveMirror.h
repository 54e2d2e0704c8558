#pragma once
// The open set as a running order: each song region's section lane read back into the
// arrangement Live plays (sections, trims, renames, loops, skips, click loops and their
// count-ins, a loop that follows the song), and the song regions in set order turned into rows
// with the transitions their positions imply. Pure functions; nothing here talks to Live.
#include "card/AbleSetLayout.h"
#include "document/SectionRecords.h"
#include "document/SongTransition.h"
#include "live/LiveScene.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace LiveMirror {

using Section = TemplateSongBuilder::ArrangedSection;

// What the running order knew of a song before this reading.
struct Hint {
    std::vector<Section> sections;
    SongTransition transition;
    bool viaAbleSet = false;
    QString arrangement;
    std::optional<Section> clickLoop;

    friend bool operator==(const Hint&, const Hint&) = default;
};

// One song region of the open set, in set order.
struct Input {
    QString title;
    bool isClickLoop = false;
    double start = 0;
    std::optional<double> songEnd;
    std::vector<LiveSectionInfo> lane;
    // The song card's section map; absent when the song has none to read.
    std::optional<std::vector<TemplateSongBuilder::MapSection>> map;
    std::optional<Hint> hint;
    // A click loop's key, from its locator.
    std::optional<QString> key;
};

// One song's lane read against its map.
struct SongReading {
    std::vector<PhysicalSection> physical;
    // 1 when the remembered last section, which the lane does not show, was put back.
    int64_t hiddenTail = 0;
    // The click loop split off the lane's end, to play after the song.
    std::optional<Section> trailingLoop;
    // Bar length in beats of the last section read.
    double lastBarBeats = 4.0;

    friend bool operator==(const SongReading&, const SongReading&) = default;
};

struct SongRow {
    int64_t input = 0;
    // Empty for the song unchanged.
    std::vector<Section> sections;
    bool viaAbleSet = false;
    QString arrangement;
    SongTransition transition;
    // Absent when the lane gave no reading.
    std::optional<std::vector<PhysicalSection>> baseline;
    int64_t hiddenTail = 0;

    friend bool operator==(const SongRow&, const SongRow&) = default;
};

struct ClickLoopRow {
    Section loop;
    SongTransition transition;
    // Absent for a loop split off the end of a song.
    std::optional<int64_t> input;

    friend bool operator==(const ClickLoopRow&, const ClickLoopRow&) = default;
};

using Row = std::variant<SongRow, ClickLoopRow>;

// The lane's arrangement, or nothing when the lane cannot be read against the map (an empty
// lane, or a section after the map's last one that is neither a map section nor the expected
// rename). `map` must not be empty. A leading COUNT-IN the map does not hold is the count-in of
// a loop after it, else a lead-in that adds no section.
std::optional<SongReading> readSong(const std::vector<LiveSectionInfo>& lane, const std::vector<TemplateSongBuilder::MapSection>& map,
    const std::optional<Hint>& hint, bool keepsTrailingLoops);

// A click loop's lane as one click-loop section, starting from the remembered loop.
Section readClickLoop(const std::vector<LiveSectionInfo>& lane, const QString& title, const std::optional<QString>& key,
    const std::optional<Section>& loop);

// A section that is a click loop rather than one of the map's (by base name).
bool isLoopSection(const LiveSectionInfo& section, const QStringList& mapNames);

// Beats per bar at the lane's end: its last readable meter, else the loop's, else 4.
double barBeatsAtEnd(const std::vector<LiveSectionInfo>& lane, const std::optional<Section>& loop);

// Beats per bar of a meter text, only for a meter whose bar is a positive, finite length.
std::optional<double> meterBeats(const std::optional<QString>& sig);

// The running-order rows of the open set's regions, in set order.
std::vector<Row> rows(const std::vector<Input>& inputs, bool keepsTrailingLoops);

} // namespace LiveMirror
