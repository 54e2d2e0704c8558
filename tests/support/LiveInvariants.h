#pragma once
// What every set Live itself saves keeps true, checked on a loaded set (Live 10, 11 and 12):
//   - track Ids are unique among the Tracks children, returns included; the main and prehear
//     tracks carry none;
//   - a TrackGroupId is -1 or the Id of a GroupTrack that comes earlier;
//   - SendsPre has one SendPreBool per return track, and every track holds one TrackSendHolder
//     per return whose Ids run in the SendPreBool Id order;
//   - every audio and MIDI track has one ClipSlot per scene, every group one GroupTrackSlot;
//   - pointee Ids (automation and modulation targets, controller targets, pointees) are unique
//     in the document and below NextPointeeId, and every PointeeId names one of them;
//   - a routing target "…/Track.<Id>/…" names an existing track;
//   - locator Ids are unique and locator times are numbers;
//   - the MinorVersion line is 12 or more exactly when the set has a MainTrack.
// Uses the core library only (no test framework), so the resource maker runs it as well.
#include <string>

class ALSDocument;

namespace testsupport {

// One line per broken rule; the empty text when the set keeps every one.
std::string liveInvariantFindings(const ALSDocument& document);

} // namespace testsupport
