#pragma once
// Composite keys of the merge spelled out part by part, for the tests' expectations.
#include "merger/PlacementKeys.h"

#include <QString>

namespace testsupport {

// Group path, name and element name joined as the merge joins them.
inline QString pathKey(const QString& path, const QString& name, const QString& kind)
{
    return path + ALSMerger::keySeparator + name + ALSMerger::keySeparator + kind;
}

} // namespace testsupport
