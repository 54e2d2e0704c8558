#pragma once
// Tracks and clips of a rendered set, by track name, for tests that read a render back.
#include "document/ALSDocument.h"

#include <string>
#include <vector>

namespace testsupport {

// The first track (of any kind, groups and returns included) with that effective name.
XMLElement trackNamed(const ALSDocument& doc, const std::string& name);
// Its arrangement clips in lane order; none when there is no such track.
std::vector<XMLElement> clipsOf(const ALSDocument& doc, const std::string& track);
// "start-end" as the clip's CurrentStart and CurrentEnd are written.
std::string spanOf(const XMLElement& clip);

} // namespace testsupport
