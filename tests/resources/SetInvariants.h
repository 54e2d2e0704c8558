#pragma once
// What every set Live writes keeps true, checked on a loaded set: Ids, clip slots per scene,
// sends per return, explicit groups, the master track with its tempo and meter lanes. Each
// function returns one line per problem, so a test can expect the empty text.
#include "document/ALSDocument.h"
#include "document/LiveVersion.h"

#include <string>

namespace resourcechecks {

// The invariants Live's own sets show.
std::string setInvariants(const ALSDocument& document, LiveVersion version);
// What a merge needs of its base set: root, LiveSet, Tracks, Locators/Locators and the main
// track's tempo and meter lanes.
std::string mergeBasePreconditions(const ALSDocument& document);

} // namespace resourcechecks
