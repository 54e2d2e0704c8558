#pragma once
// The fixed colours of the section editor.
#include "document/LiveVersion.h"

#include <QColor>

namespace ArrangementColors {

// The platform's standard orange: warnings, trims, invalid input.
QColor orange();
// AbleSet's blue: the mode dot, loop rings, the live tint of left-out sections.
QColor ableSetBlue();
// The editor's accent for the chosen Live version.
QColor accent(LiveVersion version);

} // namespace ArrangementColors
