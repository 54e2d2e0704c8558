#pragma once
// An independent structural check of merged sets, written without the merger's own code: Ids
// and NextPointeeId, sends against returns, clip slots against scenes, group blocks, linked
// groups, master lanes, clip order and kinds, leftover marks and routing, envelope targets and
// warp markers. Each finding is one line, so `EXPECT_EQ(findings, "")` shows them all.
#include "document/LiveVersion.h"

#include <QString>
#include <string>

class ALSDocument;

namespace testsupport {

struct InvariantOptions {
    LiveVersion version = LiveVersion::live12;
    // A grouped template keeps its own layout: returns need not come last.
    bool groupedTemplate = false;
};

// The findings for a saved set file (gzip); empty when every rule holds.
std::string mergeInvariantFindings(const QString& setPath, InvariantOptions options = {});
std::string mergeInvariantFindings(const ALSDocument& document, InvariantOptions options = {});

} // namespace testsupport
