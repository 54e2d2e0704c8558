#pragma once
// Tracks and clips of a rendered set, by track name, for tests that read a render back.
#include "document/ALSDocument.h"
#include "support/TrackLookups.h"

#include <string>
#include <vector>

namespace testsupport {

// The arrangement clips of the track with that name, in lane order; none when there is no
// such track.
std::vector<XMLElement> clipsOf(const ALSDocument& doc, const std::string& track);
// "start-end" as the clip's CurrentStart and CurrentEnd are written.
std::string spanOf(const XMLElement& clip);

} // namespace testsupport
