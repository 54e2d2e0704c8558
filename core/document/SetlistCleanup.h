#pragma once
// Adjustments of a built set before it is saved: every solo switched off, the top-level MIDI
// click lanes giving way where the click plays as audio, and what guide and click lanes remain.
// All work in place on the root element of the set; missing elements change nothing.
#include "document/XMLElement.h"

namespace SetlistCleanup {

// Every "Solo" at any depth inside the tracks of LiveSet/Tracks gets Value "false" (the
// attribute added when missing). The main track, outside Tracks, keeps its solo.
void clearSolo(const XMLElement& root);

} // namespace SetlistCleanup

namespace SetlistGuideMode {

struct Lanes {
    // A top-level MIDI track named "+GUIDE" (any case, the whole name).
    bool guide = false;
    // A top-level MIDI track named "CLICK" (any case, the whole name).
    bool click = false;
    // An audio track whose name holds "click" (any case), at any depth, with an arrangement
    // clip: a click the set plays as audio.
    bool audioClick = false;
    friend bool operator==(const Lanes&, const Lanes&) = default;
};

// With the flag set, the audio click takes over from every top-level MIDI track named "CLICK"
// (any case, the whole name) where it plays: the MIDI clips overlapping an audio click's clip
// go, and a lane left with none goes whole; without it, nothing.
void apply(const XMLElement& root, bool removeMidiClick);
Lanes detect(const XMLElement& root);

} // namespace SetlistGuideMode
