#pragma once
// The fixed cue vocabulary: the guide cues that songs place automatically, the performance
// instructions that are no section names, and the digits spoken as cue words. Upper case; the
// walk order is not fixed. They sit below the sound and lane code because both the guide packs'
// alias maps and the lane writers read them.
#include <QHash>
#include <QSet>
#include <QString>

namespace TemplateSongBuilder {

// The 82 known guide cue names ("EXHORTAION" too: existing recordings are spelled so).
const QSet<QString>& knownCueNames();

// The 36 performance cue words and phrases.
const QSet<QString>& performanceCueWords();

// "1" -> "ONE" ... "7" -> "SEVEN".
const QHash<QString, QString>& digitCueWords();

} // namespace TemplateSongBuilder
