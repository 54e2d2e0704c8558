#pragma once
// The file browser's order for lists of names, stable so equal names keep their order.
#include <QStringList>

namespace AbleSetFolder {

// Ascending by tressom::localizedStandardLess (case-insensitive, digit runs by value).
void sortLocalized(QStringList& names);

} // namespace AbleSetFolder
