/*
 * Maps each route to its tint; a value outside the enum gives an invalid colour.
 */
#include "LiveRoute.h"

namespace LiveRoutes {

QColor tint(LiveRoute route)
{
    switch (route) {
    case LiveRoute::ableSet:
        return QColor::fromRgbF(0.25f, 0.56f, 1.0f);
    case LiveRoute::extensions:
        return QColor::fromRgbF(0.18f, 0.78f, 0.45f);
    }
    return {};
}

} // namespace LiveRoutes
