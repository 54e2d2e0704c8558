#pragma once
// Bringing section, clip and cue names to the names of recorded cues: spelling variants, digits
// spoken as words, comparison keys and the pad key under which guide pads, their clips and cue
// entries meet. Pure functions of their arguments and the fixed cue tables.
#include "document/XMLElement.h"

#include <QSet>
#include <QString>
#include <map>
#include <optional>
#include <utility>

namespace TemplateSongBuilder {

// The spoken word of a digit name ("3" -> "THREE"), the name trimmed; nothing for other names.
std::optional<QString> sectionCueWord(const QString& name);
// Whether the name, spelled any of the ways a cue can be, is one of the 82 known cues
// ("verse 2", "drumsin", "5").
bool isKnownCueName(const QString& name);

// The allowed name a section name stands for: its cue spelling, else its section kind.
std::optional<QString> normalizedSectionName(const QString& name, const QSet<QString>& allowed);

// A guide lane's session clips by cue name.
using CueClipMap = std::map<QString, XMLElement>;
// The cue of the map that plays a section or cue name, as the map spells it, with its clip.
std::optional<std::pair<QString, XMLElement>> cueClipForName(const QString& name, const CueClipMap& clips,
    const QSet<QString>& allowed);

// Upper-cased letters, marks and digits without the trailing digits: "Verse 2" and "VERSE-12"
// give VERSE, "4/4 COUNT IN" gives 44COUNTIN, "123" gives nothing.
QString sectionKey(const QString& name);
// False for names already placed, count-ins ("COUNTIN..."), and names whose key is covered.
bool sectionWantsCue(const QString& name, const QSet<QString>& placed, const QSet<QString>& coveredKeys);
// Whether the guide's speech should look for the name: not a count word, not a count-in
// ("COUNTIN..."), and not a name whose key is one of the sections' keys.
bool isSpeechCandidate(const QString& name, const QSet<QString>& countWords, const QSet<QString>& sectionKeys);
// The two names agree word for word over the shorter one (upper-cased; no words: false).
bool leadingWordsMatch(const QString& a, const QString& b);

// Upper-cased, respelled, without spaces and dashes, a trailing number kept after one space:
// " pre chorus 2 " and "Pre-Chorus  2" give "PRECHORUS 2".
QString padKey(const QString& name);
// Keeps the first entry of each wanted pad key: true, and the key leaves the set.
bool takeWantedName(const QString& name, QSet<QString>& wanted);

} // namespace TemplateSongBuilder
