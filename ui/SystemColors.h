#pragma once
// The named colours the views use beside the Live-version accents: notes, warnings, groups.
#include <QColor>

namespace SystemColors {
QColor orange();
QColor teal();
QColor purple();
QColor green();
QColor red();
} // namespace SystemColors
