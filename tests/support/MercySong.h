#pragma once
// The song folder that the render tests share: "Mercy", a Live project with its set and card.
// Map M: Intro 0-16, Verse 16-48, "Chorus {2x}" 48-80, Outro 80-96, 4/4 at 120 BPM, SONG END 96.
#include "document/SectionRecords.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace testsupport {

// Intro (bar 1, 4 bars), Verse (5, 8), "Chorus {2x}" (13, 8), Outro (21, 4).
std::vector<TemplateSongBuilder::MapSection> mercyMap();
// INTRO VERSE CHORUS OUTRO ONE TWO THREE FOUR FIVE SIX.
QStringList mercyPads();

// Intro, Verse, a click loop "Vamp" of 4 bars in 6/8 at 90 BPM with 2 bars of count-in, Chorus,
// Outro.
std::vector<TemplateSongBuilder::ArrangedSection> mercyArrangementI();

struct MercyFolder {
    QString folder;
    QString setPath;
    QString cardPath;
};

// Writes the "Mercy" project folder inside `parent` (the set, its card beside it, and
// "Ableton Project Info"). The card's version and map can be changed for error cases.
MercyFolder writeMercy(const QString& parent, int cardVersion = 12);
// The set alone, as gzip text at `path`.
void writeMercySet(const QString& path);

} // namespace testsupport
