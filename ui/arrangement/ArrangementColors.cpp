/*
 * Builds the editor's colours from fixed components; accent() gives live12 a warm yellow and any
 * other version a blue.
 */
#include "ui/arrangement/ArrangementColors.h"

namespace ArrangementColors {

QColor orange()
{
    return QColor(255, 149, 0);
}

QColor ableSetBlue()
{
    return QColor::fromRgbF(0.25f, 0.56f, 1.0f);
}

QColor accent(LiveVersion version)
{
    return version == LiveVersion::live12 ? QColor::fromRgbF(0.96f, 0.78f, 0.29f) : QColor::fromRgbF(0.36f, 0.66f, 0.92f);
}

} // namespace ArrangementColors
