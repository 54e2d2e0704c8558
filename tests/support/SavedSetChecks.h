#pragma once
// The checks every set a render test writes must pass: saved, re-opened, Live's version rules and
// the invariants of sets Live itself saves.
#include "document/ALSDocument.h"
#include "document/LiveVersion.h"

#include <QString>
#include <string>

namespace testsupport {

// Saves the document at the path and returns what the checks find (empty when it passes).
std::string savedSetFindings(const ALSDocument& document, const QString& path);
// The checks on a set file already written.
std::string setFileFindings(const QString& path, LiveVersion target = LiveVersion::live12);

} // namespace testsupport
