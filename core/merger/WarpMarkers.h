#pragma once
// Warp markers and loop points of audio clips: reading and writing the markers that tie seconds
// of a sample to clip beats, and the two edits that move one edge of a clip while it keeps
// playing the same audio at every beat of the set. The merge fits crossfades with them and the
// arrangement renderer trims clips with them.
#include "document/XMLElement.h"
#include "merger/TempoClock.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ALSMerger {

// Two beat times closer than this are the same beat in every timing rule of the merge.
inline constexpr double sameBeatDistance = 1e-6;
// A time must lie this much past another to count as later.
inline constexpr double laterDistance = 1e-9;

// A computed time as the merge writes it: shortest round-trip text, ".0" on whole numbers.
std::string mergeNumberText(double value);

// (SecTime, BeatTime) of a clip's warp markers.
using MarkerPairs = std::vector<std::pair<double, double>>;

// The IsWarped value is "true".
bool isWarpedClip(const XMLElement& clip);

// A span at most this much longer than one pass of the loop plays the loop once.
inline constexpr double loopPassSlack = 1.0 / 64;
// LoopOn is "true" and the span (CurrentStart to CurrentEnd) is longer than one pass of the loop
// (LoopStart to LoopEnd): Live repeats the loop over the span, so the clip's edges move by its
// span only. Any value missing or unreadable: not looping.
bool isLoopingClip(const XMLElement& clip);
// The same test with the loop's values in other units than the span's beats (seconds of an
// unwarped clip: bpm / 60 beats each).
bool spanExceedsLoopPass(const XMLElement& clip, double beatsPerLoopUnit);

// y at x over (x, y) pairs in the given order, piecewise linear; outside them the first or the
// last two pairs are extended. No pair gives 0, one pair its y.
double interpolatePairs(const std::vector<std::pair<double, double>>& pairs, double x);

// The same markers as (BeatTime, SecTime), in the same order.
std::vector<std::pair<double, double>> beatSecondPairs(const MarkerPairs& markers);

// The markers whose SecTime and BeatTime both read, stable by SecTime; empty without WarpMarkers.
MarkerPairs readWarpMarkers(const XMLElement& clip);
// The same markers stable by BeatTime.
MarkerPairs readWarpMarkersByBeat(const XMLElement& clip);
// The loop start in clip beats: LoopStart itself for a warped clip, else its seconds mapped
// through the markers.
double loopStartBeat(const XMLElement& clip, const MarkerPairs& markers);
// The second of the sample an unwarped clip plays at the beat; nothing for a warped clip or
// without tempo points.
std::optional<double> unwarpedSampleTime(const XMLElement& clip, const TempoClock& tempo, double beat);
// One above the largest whole Id among the WarpMarker children, else 1.
int64_t nextWarpMarkerId(const XMLElement& warpMarkers);
// Puts the WarpMarker children in SecTime order (stable; unreadable counts as 0).
void sortWarpMarkers(const XMLElement& warpMarkers);

// The clip now ends at `end` (written as `endText`): a warped clip gets a marker there unless one
// lies within 1e-6 beats, an unwarped one two fresh markers and loop ends no later than its
// sample time. A looping clip only moves its CurrentEnd.
void shiftWarpMarkers(XMLElement clip, const std::string& endText, const TempoClock& tempo, double end);
// The clip now starts at `start` (written as `startText`): markers move so the new start is clip
// beat 0, and the loop region, scroller and times follow. Nothing changes without WarpMarkers.
// A looping clip only moves its CurrentStart and Time: its loop keeps repeating.
void retimeWarpMarkers(XMLElement clip, const std::string& startText, const TempoClock& tempo, double start);

} // namespace ALSMerger
