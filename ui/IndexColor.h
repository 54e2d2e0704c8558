#pragma once
// The colour a Live colour index shows as in our lists: thirteen system colours in turn, gray
// for none.
#include <QColor>
#include <cstdint>

namespace LiveColors {

// Red, orange, yellow, green, mint, teal, cyan, blue, indigo, purple, pink, brown, gray by the
// index modulo 13; gray for a negative index.
QColor indexColor(int64_t index);

} // namespace LiveColors
