#pragma once
// One track of a render: its arrangement clips cut into the pieces the plan's windows copy, each
// trimmed, moved to its output place and crossfaded where two pieces meet; click lanes get click
// clips for the plan's count-ins and click loops. Everything else on the track stays.
#include "document/TempoMap.h"
#include "document/XMLElement.h"
#include "render/RenderPlan.h"

#include <QStringList>

namespace ArrangementRenderer {

// Rewrites an AudioTrack, MidiTrack or GroupTrack in place; a track without arrangement clips
// is left unchanged. Returns the warnings for the user (a click loop an audio click lane cannot
// play).
QStringList rewriteTrack(XMLElement track, const Plan& plan, const TempoMap& tempo);

} // namespace ArrangementRenderer
