#pragma once
// Section kinds of free section names, and the upper-case cue-name normal form that the guide
// sample packs use.
#include <QString>

namespace TemplateSongBuilder {

// "PRE-CHORUS", "VERSE", "COUNT-IN" ... of a name, or the empty text when no pattern matches.
QString canonicalSectionKind(const QString& name);
// The fixed respellings ("PRE C" is not one of them, "PRE CHORUS" is); other names unchanged.
QString cueNameSynonym(const QString& upperCaseName);
// Trimmed, upper-cased, synonyms applied, a trailing number kept: " pre chorus 2 " -> "PRE-CHORUS 2".
QString normalizedCueName(const QString& name);

} // namespace TemplateSongBuilder
