/*
 * Picks a fixed colour by version; any value other than live12 gets the Live 11 one.
 */
#include "VersionAccent.h"

namespace VersionAccent {

QColor live12Accent() { return QColor::fromRgbF(0.96f, 0.78f, 0.29f); }
QColor live11Accent() { return QColor::fromRgbF(0.36f, 0.66f, 0.92f); }
QColor of(LiveVersion version) { return version == LiveVersion::live12 ? live12Accent() : live11Accent(); }

} // namespace VersionAccent
