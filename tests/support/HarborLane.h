#pragma once
// The three Harbor Lane song folders of the set-build and model end-to-end tests: Alpha
// (120 bpm, 4/4, 32 beats), Bravo (90 bpm, 4/4, 48 beats) and Charlie (100 bpm, 3/4, 24 beats),
// each with its project info, set, card and two stems, a click lane, a section lane and a return.
#include "card/SongCard.h"
#include "support/LiveSetBuilder.h"

#include <QString>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

struct FixtureSong {
    QString folder;
    QString title;
    int numerator;
    double bpm;
    std::vector<TemplateSongBuilder::MapSection> map;
    std::vector<std::pair<double, std::string>> locators;
};

TemplateSongBuilder::MapSection mapSection(const char* name, double beat, double end, int64_t bar, int64_t bars);

// One song folder: project info, the set (saved by the Live of the spelling), its card and the
// stems it plays.
void writeFixtureSong(const QString& songsFolder, const FixtureSong& song, Spelling spelling = Spelling::live12);

// Writes Alpha, Bravo and Charlie into the songs folder.
void writeHarborLane(const QString& songsFolder, Spelling spelling = Spelling::live12);

} // namespace testsupport
