#pragma once
// The shared animation timings and the pressed scale, so everything opens, closes and moves
// alike; and the one reduce-motion switch every animated view reads.
#include <QEasingCurve>

namespace Motion {

struct Curve {
    QEasingCurve::Type easing;
    int milliseconds;
};

Curve open();  // ease-out 0.2 s: things that appear
Curve close(); // ease-out 0.16 s: things that leave
Curve move();  // ease-in-out 0.22 s: rearrangements
inline constexpr double pressScale = 0.97;

// The platform has no system-wide setting we can read; the application and the tests switch
// it. While on, nothing moves: pressed buttons keep their size, overlays come and go at once.
bool reduceMotion();
void setReduceMotion(bool on);

} // namespace Motion
