#pragma once
// One track of a render: its arrangement clips cut into the pieces the plan's windows copy, each
// trimmed, moved to its output place and crossfaded where two pieces meet; click lanes get click
// clips for the plan's count-ins and click loops. Everything else on the track stays.
#include "document/TempoMap.h"
#include "document/XMLElement.h"
#include "render/RenderPlan.h"

#include <QString>
#include <QStringList>
#include <cstddef>
#include <vector>

namespace ArrangementRenderer {

// A click loop an audio click lane could not play: the lane held no looping clip to copy there.
struct SilentClickLoop {
    // Index into the plan's placed sections.
    size_t placed = 0;
    // The lane's name.
    QString track;
    friend bool operator==(const SilentClickLoop&, const SilentClickLoop&) = default;
};

// Rewrites an AudioTrack, MidiTrack or GroupTrack in place; a track without arrangement clips
// is left unchanged. Returns the warnings for the user (a click loop an audio click lane cannot
// play).
QStringList rewriteTrack(XMLElement track, const Plan& plan, const TempoMap& tempo);
// The same, the loops the lane leaves without a click told instead of warned of.
std::vector<SilentClickLoop> rewriteTrackClips(XMLElement track, const Plan& plan, const TempoMap& tempo);

// "the click loop "<name>" has no click on the audio track "<lane>"".
QString silentClickLoopWarning(const Plan& plan, const SilentClickLoop& loop);
// Whether a warning of a render is that one: the build tells those apart.
bool isSilentClickLoopWarning(const QString& warning);

} // namespace ArrangementRenderer
