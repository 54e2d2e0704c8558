/*
 * Checks a set as a file on disk: first the version rules, then the invariants of the document
 * read back from it. Findings from both gather in one string.
 */
#include "support/SavedSetChecks.h"

#include "document/LiveVersion.h"
#include "document/LiveVersionRules.h"
#include "support/LiveInvariants.h"

namespace testsupport {

std::string savedSetFindings(const ALSDocument& document, const QString& path)
{
    document.save(path);
    return setFileFindings(path);
}

std::string setFileFindings(const QString& path, LiveVersion target)
{
    std::string findings;
    // Violations that are not fatal are left out.
    for (const LiveVersionRules::Violation& v : LiveVersionRules::check(path, target))
        if (v.fatal)
            findings += (v.rule + QStringLiteral(": ") + v.detail).toStdString() + "\n";
    // A failed re-open becomes a finding, keeping the rule violations already gathered.
    try {
        ALSDocument reopened(path);
        findings += liveInvariantFindings(reopened);
    } catch (const std::exception& e) {
        findings += std::string("does not re-open: ") + e.what() + "\n";
    }
    return findings;
}

} // namespace testsupport
