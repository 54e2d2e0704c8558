#pragma once
// The two ways a set reaches Live, each with its tint.
#include <QColor>

enum class LiveRoute { ableSet, extensions };

namespace LiveRoutes {
QColor tint(LiveRoute route);
}
