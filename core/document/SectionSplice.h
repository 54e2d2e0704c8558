#pragma once
// Readers of a built set's tracks, arrangement clips and master automation events, shared by the
// section splice, the renderer's tempo and control lanes and the set-structure snapshot.
#include "document/XMLElement.h"

#include <vector>

namespace SectionSplice {

// The AudioTrack, MidiTrack and GroupTrack children of LiveSet/Tracks, in document order; return
// tracks and the main track are not among them.
std::vector<XMLElement> trackElements(const XMLElement& root);
// The elements whose name ends in "Clip" in the track's arrangement container (the Sample path
// first, then ClipTimeable); empty for a track without one, as for a group track.
std::vector<XMLElement> arrangementClips(const XMLElement& track);
// The "…Event" children of the envelope that drives the master track's parameter ("Tempo",
// "TimeSignature"); the MasterTrack is searched first, then the MainTrack.
std::vector<XMLElement> masterEnvelopeEvents(const XMLElement& root, const char* parameter);
// Those events' readable Times above -1000000, so the initial event is left out; in event order.
std::vector<double> masterEventTimes(const XMLElement& root, const char* parameter);

} // namespace SectionSplice
