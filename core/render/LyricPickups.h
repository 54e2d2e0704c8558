#pragma once
// Lyric lines sung before a section begins (pickups) follow their section through a re-cut: the
// lane readers took them off the lyric lanes, and here a copy goes in front of every placed
// section that plays the section they lead into.
#include "document/XMLElement.h"
#include "render/RenderLaneReaders.h"
#include "render/RenderPlan.h"

#include <map>
#include <vector>

namespace ArrangementRenderer {

// One pickup map per lyric lane, in lane order; nothing is placed when the counts differ. A
// pickup starts `lead` beats before the section's anchor and stops where inserted bars begin;
// lyric clips it would overlap are cut at its start or removed, and a clip starting inside it
// cuts the pickup short.
void placeLyricPickups(XMLElement root, const Plan& plan, const std::vector<std::map<double, LyricPickup>>& pickups);

} // namespace ArrangementRenderer
