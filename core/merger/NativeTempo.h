#pragma once
// Native-tempo warping: audio clips that must keep the speed of their own sample under the set's
// tempo lane. Clips switched to warped for a pitch shift carry a mark with the second of the
// sample that played at their start; other warped clips that run on past the next song's start
// keep the speed they had just before it. warpNativeTempoClips is declared with the other passes;
// the mark (nativeWarpMark) with the pitch-shift warping that writes it.
#include "document/XMLElement.h"
#include "merger/TempoClock.h"

namespace ALSMerger {

// From the song start `boundary` on, one clip beat takes one beat of the set and the sample plays
// on at the speed it had just before; markers are renumbered from 0. A looping clip, a clip with
// fewer than two readable markers and a stopped tempo are left alone.
void holdTempoPastBoundary(XMLElement clip, const TempoClock& tempo, double boundary);
// Whether the element is an AudioClip with the mark.
bool hasNativeWarpMark(const XMLElement& e);
// Removes the mark from every AudioClip below the element.
void removeNativeWarpMarks(const XMLElement& element);

} // namespace ALSMerger
