/*
 * Builds each colour from fixed red, green and blue fractions, fully opaque and independent of the
 * palette.
 */
#include "SystemColors.h"

namespace SystemColors {
QColor orange() { return QColor::fromRgbF(1.0f, 0.58f, 0.0f); }
QColor teal() { return QColor::fromRgbF(0.19f, 0.69f, 0.78f); }
QColor purple() { return QColor::fromRgbF(0.69f, 0.32f, 0.87f); }
QColor green() { return QColor::fromRgbF(0.20f, 0.78f, 0.35f); }
QColor red() { return QColor::fromRgbF(1.0f, 0.23f, 0.19f); }
} // namespace SystemColors
