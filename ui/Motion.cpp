/*
 * Pairs easing curves with lengths and keeps one process-wide atomic reduce-motion flag; the
 * curves are the same either way.
 */
#include "Motion.h"

#include <atomic>

namespace Motion {

namespace {
std::atomic<bool> reduced { false };
}

Curve open() { return { QEasingCurve::OutCubic, 200 }; }
Curve close() { return { QEasingCurve::OutCubic, 160 }; }
Curve move() { return { QEasingCurve::InOutCubic, 220 }; }

bool reduceMotion() { return reduced.load(); }
void setReduceMotion(bool on) { reduced.store(on); }

} // namespace Motion
