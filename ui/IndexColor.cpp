#include "IndexColor.h"

#include <array>

namespace LiveColors {

QColor indexColor(int64_t index)
{
    static const std::array<QColor, 13> colors {
        QColor(0xff, 0x3b, 0x30), // red
        QColor(0xff, 0x95, 0x00), // orange
        QColor(0xff, 0xcc, 0x00), // yellow
        QColor(0x34, 0xc7, 0x59), // green
        QColor(0x00, 0xc7, 0xbe), // mint
        QColor(0x30, 0xb0, 0xc7), // teal
        QColor(0x32, 0xad, 0xe6), // cyan
        QColor(0x00, 0x7a, 0xff), // blue
        QColor(0x58, 0x56, 0xd6), // indigo
        QColor(0xaf, 0x52, 0xde), // purple
        QColor(0xff, 0x2d, 0x55), // pink
        QColor(0xa2, 0x84, 0x5e), // brown
        QColor(0x8e, 0x8e, 0x93), // gray
    };
    if (index < 0)
        return colors[12];
    return colors[size_t(index % 13)];
}

} // namespace LiveColors
