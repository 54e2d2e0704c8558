#pragma once
// Add-on switches the user can turn off in the settings.
#include <QString>

namespace AddOns {

// Whether AbleSet's section flags (loops and skips) are honoured.
inline const QString ableSetKey = QStringLiteral("addon.ableSet");
// The Boolean stored under ableSetKey in the standard user defaults; on until false is stored.
bool ableSet();

} // namespace AddOns
