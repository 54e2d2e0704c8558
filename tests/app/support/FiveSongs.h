#pragma once
// Five small songs for the windows' keyboard and screen-reader tests, in library (title) order:
// Broom Bap (G, 90 bpm), Fascination (A, 120 bpm), Harbor Lights (E, 100 bpm, 3/4), Last Call
// (no key in its name: its row offers "Set key") and Night Drive (D minor, 96 bpm). Each has a
// project folder, a set with two stems, a click and a section lane, and its card.
#include "support/HarborLane.h"

#include <QString>
#include <QStringList>

namespace showtest {

inline QStringList fiveTitles()
{
    return { QStringLiteral("Broom Bap"), QStringLiteral("Fascination"), QStringLiteral("Harbor Lights"), QStringLiteral("Last Call"),
        QStringLiteral("Night Drive") };
}

inline void writeFiveSongs(const QString& songsFolder)
{
    using testsupport::mapSection;
    const auto song = [](const char* folder, const char* title, int numerator, double bpm) {
        testsupport::FixtureSong s;
        s.folder = QString::fromUtf8(folder);
        s.title = QString::fromUtf8(title);
        s.numerator = numerator;
        s.bpm = bpm;
        const double bar = numerator;
        s.map = { mapSection("Intro", 0, 2 * bar, 1, 2), mapSection("Verse", 2 * bar, 6 * bar, 3, 4), mapSection("Outro", 6 * bar, 8 * bar, 7, 2) };
        s.locators = { { 0, std::string(title) }, { 2 * bar, "> VERSE" }, { 6 * bar, "> OUTRO" }, { 8 * bar, "SONG END" } };
        return s;
    };
    for (const testsupport::FixtureSong& s : { song("Broom Bap - Harbor Lane - G - 90bpm", "Broom Bap", 4, 90),
             song("Fascination - Harbor Lane - A - 120bpm", "Fascination", 4, 120),
             song("Harbor Lights - Harbor Lane - E - 100bpm 3:4", "Harbor Lights", 3, 100),
             song("Last Call - Harbor Lane - 110bpm", "Last Call", 4, 110),
             song("Night Drive - Harbor Lane - Dm - 96bpm", "Night Drive", 4, 96) })
        testsupport::writeFixtureSong(songsFolder, s);
}

} // namespace showtest
