#pragma once
// Two read-only checks of a song, one record per difference: the tempo and meter its folder
// name gives against what its card read from the set, and its card's sections, cues and control
// lanes against its set file.
#include "card/SongCard.h"

#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace TemplateSongBuilder {

struct TimingMismatch {
    // "Time signature" or "Tempo".
    QString field;
    QString folder;
    QString session;
    // "<field>: the folder says <folder>, the session plays <session>"
    QString message() const;
    friend bool operator==(const TimingMismatch&, const TimingMismatch&) = default;
};

struct CardMismatch {
    // "card", "sections", "cues" or "lane " and a lane name prefix.
    QString field;
    QString card;
    QString file;
    // "<field>: card says <card>, file has <file>"
    QString message() const;
    friend bool operator==(const CardMismatch&, const CardMismatch&) = default;
};

// (beat, name) pairs.
using TimedList = std::vector<std::pair<double, QString>>;

// The meter and then the tempo the folder name gives, where they differ from the card's. Only
// cards of version 17 or later recorded them; a side that says nothing, or a number that does
// not read, skips its comparison.
std::vector<TimingMismatch> timingMismatches(const SongCard& card, const QString& folderName);

// The card's sections, cues and lanes against the set file. A missing or unreadable card is the
// one record ("card", "missing", "-"); a set file that cannot be read gives nothing at all,
// which is not the empty list of a card and file that agree.
std::optional<std::vector<CardMismatch>> cardMismatches(const QString& setPath);

// Appends one record for the first difference: the lengths when they differ, else the first pair
// whose names differ or whose beats are more than 1e-6 apart ("VERSE @16").
void compareTimedList(const QString& field, const TimedList& cardList, const TimedList& fileList,
    std::vector<CardMismatch>& result);

} // namespace TemplateSongBuilder
