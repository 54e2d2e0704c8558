#pragma once
// What the template sets keep beyond the invariants of every set Live saves (those are
// support/LiveInvariants.h): list Ids that are positions, returns last, names in both name fields,
// the containers and controller targets the lane writers need, no tempo or meter parameter inside
// a track, and the master with its fixed target Ids and its one tempo and one meter lane. Each
// function returns one line per problem, so a test can expect the empty text.
#include "document/ALSDocument.h"
#include "document/LiveVersion.h"

#include <string>

namespace resourcechecks {

// The rules above.
std::string setInvariants(const ALSDocument& document, LiveVersion version);
// What a merge needs of its base set: root, LiveSet, Tracks, Locators/Locators and the main
// track's tempo and meter lanes.
std::string mergeBasePreconditions(const ALSDocument& document);

} // namespace resourcechecks
