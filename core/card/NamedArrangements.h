#pragma once
// Arrangements the user saved under a name on a song's card, the card's return and track rows
// for the merger's planning, and two derived values of arrangement records.
#include "document/SectionRecords.h"

#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace TemplateSongBuilder {

// Cards before this version carry no arrangements that can be listed or saved.
inline constexpr int64_t namedArrangementsMinimumVersion = 12;

// The card's arrangements in stored order; empty without a readable card of version 12 or more.
std::vector<NamedArrangement> namedArrangements(const QString& setPath);
// Replaces the first entry of the same name (exact text, canonically equivalent forms equal)
// or appends; stamps `updated` with the current time. True when the card was written; when its
// write failed, *error names the card file and the reason.
bool saveNamedArrangement(const QString& setPath, const NamedArrangement& arrangement, QString* error = nullptr);
// Removes every entry of exactly this name; false (and nothing written) when there is none, or
// with *error as above when the write failed.
bool deleteNamedArrangement(const QString& setPath, const QString& name, QString* error = nullptr);

// The lane's trimmed name, with " +LYRICS" added unless it already says so (any case).
QString trackName(const LoopLyrics::ChartLane& lane);
// (numerator, denominator) of a click loop when both are set.
std::optional<std::pair<int64_t, int64_t>> clickLoopMeter(const ArrangedSection& section);

} // namespace TemplateSongBuilder
