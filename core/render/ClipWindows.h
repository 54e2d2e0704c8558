#pragma once
// The clip operations a render cuts with: where each slice of a clip ends in the output, cutting
// a clip at either end, moving it, fades at crossfade seams, putting clip lists back in order,
// and the readers of a clip's span and name. All work in place on one clip element; nothing
// throws, and a value that is missing or does not read is left alone.
#include "document/TempoMap.h"
#include "document/XMLElement.h"
#include "render/RenderPlan.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace ALSMerger {
class TempoClock;
}

namespace ArrangementRenderer {

// The part a..b of a clip (source span cs..ce) that one plan window copies; shift is the
// window's output beat minus its source beat.
struct Slice {
    size_t clipIndex = 0;
    double a = 0;
    double b = 0;
    double cs = 0;
    double ce = 0;
    double shift = 0;
};

// A slice in output beats; endLimit is how far the clip may ring on.
struct OutputRange {
    double start = 0;
    double end = 0;
    double endLimit = 0;
    friend bool operator==(const OutputRange&, const OutputRange&) = default;
};

// A clip laid into the output by the track rewrite: the slice it came from and where it ended up.
struct PlacedClip {
    double outputStart = 0;
    XMLElement clip;
    Slice slice;
    double outputEnd = 0;
};

struct ClipStartEndName {
    double start = 0;
    double end = 0;
    QString name;
    friend bool operator==(const ClipStartEndName&, const ClipStartEndName&) = default;
};

// On tracks other than control lanes a clip never rings on into a click-loop window.
std::vector<OutputRange> sliceOutputRanges(const std::vector<Slice>& slices, bool controlLane,
    const std::vector<double>& controlOnlyStarts);
// A slice ends where its window ends (never past the output's end): a clip that crossed into a
// section the arrangement cut or moved stops at the section's end, looped or not.
std::vector<double> sliceOutputEnds(const std::vector<OutputRange>& ranges, double outputEnd);

// A looping clip only moves its span; a clip without warp markers also moves its loop start or
// caps its loop end; one with markers goes through the merger's warp-marker edits.
void trimClipEnd(XMLElement clip, const TempoMap& tempo, double newEnd);
void trimClipEnd(XMLElement clip, const ALSMerger::TempoClock& tempo, double newEnd);
void trimClipStart(XMLElement clip, const TempoMap& tempo, double newStart);
void trimClipStart(XMLElement clip, const ALSMerger::TempoClock& tempo, double newStart);
// Moves CurrentStart, CurrentEnd and Time; loop and warp values stay.
void shiftClip(XMLElement clip, double shift);
// Lowers LoopEnd/OutMarker and HiddenLoopEnd to LoopStart + length; never raises them.
void capLoopEnd(XMLElement clip, double length);
// LoopOn and a span longer than one pass of the loop.
bool isLoopingClip(const XMLElement& clip);
// Fades of the audio clips that end at the seam's start or start at its end.
void applySeamFades(const std::vector<PlacedClip>& clips, const TempoMap& tempo, double seamStart, double seamEnd,
    double before, double after);
// Clips in CurrentStart order (stable), after every other child.
void sortClipsByStart(XMLElement events);

std::vector<XMLElement> clipChildren(const std::vector<XMLElement>& elements);
// Some clip lies over the section.
bool clipOverlaps(const std::vector<XMLElement>& clips, const PlacedSection& section);
// The last looping clip that ends by the section's start.
std::optional<size_t> lastLoopingClipBefore(const std::vector<XMLElement>& clips, const PlacedSection& section);
std::optional<XMLElement> firstLoopingClip(const std::vector<XMLElement>& clips);

std::optional<std::pair<double, double>> clipSpan(const XMLElement& clip);
std::optional<int64_t> elementId(const XMLElement& element);
// By CurrentStart, missing or unreadable counting as 0.
bool clipStartOrder(const XMLElement& a, const XMLElement& b);
std::optional<ClipStartEndName> clipStartEndName(const XMLElement& element);

} // namespace ArrangementRenderer
