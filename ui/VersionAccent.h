#pragma once
// The accent of each Live version: amber for Live 12, blue for Live 11.
#include "document/LiveVersion.h"

#include <QColor>

namespace VersionAccent {
QColor live12Accent();
QColor live11Accent();
QColor of(LiveVersion version);
} // namespace VersionAccent
