#pragma once
// A section clip's label as the section editor shows it: leading ">" marks, a title, a "+LOOP"
// marker and a braces part holding the playback flags (">>Chorus 2 {x2}").
#include <QString>

namespace TemplateSongBuilder {

// Without the marks and the braces part, trimmed: "Chorus 2".
QString clipLabelTitle(const QString& label);
// What stands between the first "{" and the next "}" (or the end), trimmed: "x2".
QString clipLabelBraces(const QString& label);
// The short text of narrow blocks: "C2" for Chorus 2, "Pr" for PRE-CHORUS 2, "?" for no words.
QString clipLabelBadge(const QString& label);

} // namespace TemplateSongBuilder
