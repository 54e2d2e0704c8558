#pragma once
// The pieces of a cue or clip name: its words, and its runs of number characters.
#include <QString>
#include <QStringList>

namespace TemplateSongBuilder {

// The pieces between spaces, "-" and "_"; empty pieces dropped ("PRE-CHORUS 2" -> PRE, CHORUS, 2).
QStringList splitOnSpaceDashUnderscore(const QString& text);
// The runs of number characters (any script), in order; every other character separates.
QStringList numberRuns(const QString& text);

} // namespace TemplateSongBuilder
