#pragma once
// Free-form names with "|" ("Way Home - Harbor Lane | 68 bpm | Bb"), key words and the key
// normal form.
#include "library/ParsedName.h"

#include <QString>
#include <optional>

namespace LibraryScanner {

// Title and artist from the first "|" part, tempo and meter from the others, key and end key
// from the first part made of key words, else a key word anywhere in the name.
ParsedName parseLooseName(const QString& name);
// "f# minor" -> "F#min", "B flat" -> "Bbmaj"; a text that does not begin with a root letter
// comes back unchanged.
QString normalizedKey(const QString& text);
// Whether the lower-case letters after a key's root and accidental mean minor.
bool isMinorWord(const QString& letters);
// Whether a text names one key ("G", "F# minor", "Cmaj7", "Ebm").
bool isKeyWord(const QString& text);
// One or more key words joined by "-".
bool isKeyList(const QString& text);
// The normal-form key that a text names.
std::optional<QString> keyText(const QString& text);

} // namespace LibraryScanner
