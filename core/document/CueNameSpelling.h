#pragma once
// One spelling per cue: the respelled form of a section or cue name as it stands in a set,
// keeping its leading ">" marks, its "+LOOP" part and its tag in braces.
#include <QString>

namespace CueNameSpelling {

// "Pre Chorus" -> "PRE-CHORUS"; "> acapela {red}" -> "> ACAPELLA {red}"; a name that differs from
// its normal form only in case or surrounding spaces is returned unchanged.
QString canonicalSectionName(const QString& name);
// Whether canonicalSectionName changes the name.
bool needsRespelling(const QString& name);

} // namespace CueNameSpelling
