#pragma once
// Cue words by language: the fixed table from English cue words to the Spanish, French and
// Portuguese words, the language of a family from its name or its samples, a cue's name in a
// language and the canonical name of an imported sample.
#include <QHash>
#include <QSet>
#include <QString>
#include <map>

namespace GuidePack {

// "es", "fr", "pt" -> (English cue word -> that language's word), upper case, accents kept.
using CueWordTable = std::map<QString, QHash<QString, QString>>;
const CueWordTable& cueWordTable();
// The table's English words (every word that some language has).
const QSet<QString>& englishCueWords();
// 1 -> "ONE" ... 7 -> "SEVEN".
const QHash<int, QString>& numberWords();

// The last non-empty "/" piece; the whole text when there is none.
QString leafName(const QString& path);
// From the leaf's start: "SPANISH" es, "FRENCH" fr, "PORTUG" pt, else en.
QString pathLanguage(const QString& path);
// Per lower-cased family, the language whose words name more than two of its samples; the
// argument maps each family to its lookup keys. Families without a detected language are left out.
QHash<QString, QString> detectLanguages(const QHash<QString, QHash<QString, QString>>& familyLookup);
// Upper-cased, the cue word in the language, a trailing number kept as written.
QString translatedCueName(const QString& cue, const QString& language);
// "VOICE - CUE" of an imported sample's base name; canonicalSampleCue is its cue part.
QString canonicalSampleName(const QString& name);
QString canonicalSampleCue(const QString& name);

} // namespace GuidePack
