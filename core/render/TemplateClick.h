#pragma once
// A click loop of its own meter that none of the song's click lanes can play (its click is
// audio, with no loop to copy: every MultiTracks download's is) gets the MIDI click of the
// tracks template: its CLICK lane, drum rack and all, carried into the set with a click clip of
// the loop's meter over each of its windows.
#include "document/XMLElement.h"
#include "render/RenderPlan.h"
#include "render/TrackRewrite.h"

#include <QString>
#include <cstddef>
#include <memory>
#include <vector>

namespace pugi {
class xml_document;
}

namespace ArrangementRenderer {

// The loops among `silent` (once each, in plan order) that no clip of the set's click lanes
// (tracks whose name begins with "CLICK", any kind, grouped or not) overlaps.
std::vector<size_t> unclickedLoops(const XMLElement& root, const Plan& plan, const std::vector<SilentClickLoop>& silent);

// The top-level MIDI click lane of a template set, held alone in a document of its own, read
// only after; null when the set cannot be read or has none.
std::shared_ptr<const pugi::xml_document> templateClickLane(const QString& templatePath);
// That of the tracks template, read once.
std::shared_ptr<const pugi::xml_document> tracksTemplateClickLane();

// Carries a copy of the lane (the first element of `lane`) into the set, its own arrangement
// clips gone, with one click clip of its meter for every click-loop window of a meter of its own
// that reaches into one of the loops. False, the set unchanged, without a lane, without such a
// window, or when the lane cannot be carried over.
bool addTemplateClick(XMLElement root, const Plan& plan, const std::vector<size_t>& loops,
    const std::shared_ptr<const pugi::xml_document>& lane);

} // namespace ArrangementRenderer
