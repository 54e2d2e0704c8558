#pragma once
// Readers of a song set's root element for the application's planning before a build: its
// return tracks, which of them any track sends to, and its grouped track rows. They never fail.
#include "document/MergeTypes.h"
#include "document/XMLElement.h"

#include <vector>

namespace ALSMerger {

// One row per grouped audio or MIDI track of LiveSet/Tracks, click and guide tracks left out.
std::vector<SongTrack> readSongTracks(const XMLElement& root);
// One row per return track: name without its return letter, output target and label, devices.
std::vector<ReturnInfo> returnInfos(const XMLElement& root);
// One flag per return track: some non-return track's send to it is not off.
std::vector<bool> returnsInUse(const XMLElement& root);

} // namespace ALSMerger
