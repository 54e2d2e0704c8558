#pragma once
// What a screen reader says for the running order's rows and their controls: each name says
// what the control does and to which song ("Transpose Night Drive up"), a row says its place,
// its song and the key it plays in ("2 of 5: Night Drive, Dmin").
#include "document/SetItem.h"

#include <QString>

namespace SpokenNames {

// The song's title as the set shows it (its rename, else its library title); a click loop's
// name, "click loop" when it has none.
QString title(const SetItem& item);
// "2 of 5: Night Drive, Dmin"; the key is the one it plays in once transposed, left out when
// unknown.
QString row(int number, int count, const SetItem& item);
// "from Night Drive to Broom Bap".
QString junction(const SetItem& from, const SetItem& to);

} // namespace SpokenNames
