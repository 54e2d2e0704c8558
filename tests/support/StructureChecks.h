#pragma once
// The structural check every test that writes a set runs on its output: the fatal findings of
// LiveVersionRules::check, one "rule: detail" line each, so `EXPECT_EQ(fatal, "")` shows them.
#include "document/LiveVersion.h"
#include "document/LiveVersionRules.h"

#include <QString>
#include <ostream>
#include <string>
#include <vector>

class ALSDocument;

namespace testsupport {

// Fatal findings of the check of a set file.
std::string fatalStructureFindings(const QString& setPath, LiveVersion target);
// Of a document: it is saved into a temporary file first, so the bytes a save writes are checked.
std::string fatalStructureFindings(const ALSDocument& document, LiveVersion target);
// Every finding, fatal or not, one line each ("rule: detail", with " [fatal]" on fatal ones).
std::string describeViolations(const std::vector<LiveVersionRules::Violation>& violations);

} // namespace testsupport

namespace LiveVersionRules {
// Readable failure messages for comparisons of violations.
void PrintTo(const Violation& violation, std::ostream* out);
} // namespace LiveVersionRules
