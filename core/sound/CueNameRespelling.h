#pragma once
// One cue spelling throughout a song: every locator, section and guide clip name and drum pad
// of its set, and every cue name of its card, respelled with canonicalSectionName. With `write`
// false nothing is written; a second run finds nothing to change.
#include "document/CueNameSpelling.h"

#include <QString>
#include <stdexcept>
#include <vector>

namespace CueNameSpelling {

struct Rename {
    // "locator", "pad", the track kind ("SECTIONS", "+GUIDE", "+LOOPGUIDE", "+JUMPGUIDE"),
    // "card songMap", "card sections", "card cues", "card guidePads", "card clickPads" or
    // "card arrangement".
    QString context;
    QString from;
    QString to;
    bool operator==(const Rename&) const = default;
};

// A card that is not JSON, or could not be written.
struct CardError : std::runtime_error {
    CardError(const QString& path, const QString& reason);
    QString path;
    QString reason;
};

// Locators first, then track by track its pads (EffectiveName before UserName) and its clips.
// Throws the set document's load or save error; saved atomically, without a backup.
std::vector<Rename> respellSet(const QString& set, bool write);
// "songMap", "sections", "cues" names, "guidePads", "clickPads" entries, then arrangement
// "renameTo" texts; lists of another shape and every other key are kept. A card that cannot be
// read gives nothing; one that is not JSON throws CardError.
std::vector<Rename> respellCard(const QString& card, bool write);
// The set, then its card when one exists; when only the set changed the card is touched so it
// stays newer than the set.
std::vector<Rename> respellSong(const QString& set, bool write);

} // namespace CueNameSpelling
