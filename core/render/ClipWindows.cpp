/*
 * Works out where slices of a song may sound on the output timeline and edits clip XML to match.
 * sliceOutputRanges and sliceOutputEnds give the limits, and trimClipStart and trimClipEnd cut a
 * clip to a new edge in one of three ways: for looping clips, for clips without warp markers and
 * for clips with them. applySeamFades then shapes the edges that meet a seam, and the remaining
 * functions sort, measure and search clips. Positions are sums of doubles, so edges are compared
 * with a small tolerance. Changes go straight into the element passed in.
 */
#include "render/ClipWindows.h"

#include "document/TrackElements.h"
#include "foundation/Numbers.h"
#include "foundation/Text.h"
#include "merger/ClipSlots.h"
#include "merger/TempoClock.h"
#include "merger/WarpMarkers.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace ArrangementRenderer {

using ALSMerger::childNumber;
using ALSMerger::setChildValue;

namespace {

using ALSMerger::setExistingValue;

// A placed clip edge counts as on a seam this close to it.
constexpr double kSeamTolerance = 0.001;

std::string numberText(double value)
{
    return tressom::formatNumberKeepingPoint(value);
}

bool isClipElement(const XMLElement& e)
{
    return std::string_view(e.name()).ends_with("Clip");
}

// Built from all the tempo points at each call. The trim overloads that take a TempoMap do this
// every time, so code that trims many clips does better to build one clock and pass it.
ALSMerger::TempoClock clockOf(const TempoMap& tempo)
{
    std::vector<std::pair<double, double>> points;
    points.reserve(tempo.points.size());
    for (const TempoMap::Point& p : tempo.points)
        points.emplace_back(p.beat, p.bpm);
    return ALSMerger::TempoClock(points);
}

// A value that is missing or is no number is left as it is, not created.
void addToValue(const XMLElement& clip, const char* child, double shift)
{
    if (std::optional<double> value = childNumber(clip, child))
        clip.firstChild(child).setAttribute("Value", numberText(*value + shift));
}

} // namespace

std::vector<OutputRange> sliceOutputRanges(const std::vector<Slice>& slices, bool controlLane,
    const std::vector<double>& controlOnlyStarts)
{
    // A sorted copy, because the search below needs ascending order and the caller's list may have
    // none.
    std::vector<double> starts = controlOnlyStarts;
    std::sort(starts.begin(), starts.end());
    std::vector<OutputRange> ranges;
    ranges.reserve(slices.size());
    for (const Slice& s : slices) {
        OutputRange r { s.a + s.shift, s.b + s.shift, s.ce + s.shift };
        if (!controlLane) {
            const auto next = std::lower_bound(starts.begin(), starts.end(), r.end - sameBeat);
            // Finds the first control-only start at or after the range's end and lowers the limit
            // to it, but never below the end. With end 32 and limit 40, a start at 36 gives 36 and
            // a start at 32 gives 32. Control lanes skip this and keep their full limit.
            if (next != starts.end())
                r.endLimit = std::min(r.endLimit, std::max(r.end, *next));
        }
        ranges.push_back(r);
    }
    return ranges;
}

std::vector<double> sliceOutputEnds(const std::vector<OutputRange>& ranges, double outputEnd)
{
    // A slice ends with its window: what its clip held past it belongs to a section the
    // arrangement cut, moved or already played, and ringing on would play it over the next.
    std::vector<double> ends;
    ends.reserve(ranges.size());
    // With the output ending at 40, a range from 32 to 48 ends at 40. A range from 48 to 64 ends
    // at 48, its own start: empty, but never of negative length.
    for (const OutputRange& range : ranges)
        ends.push_back(std::min(range.end, std::max(outputEnd, range.start)));
    return ends;
}

void trimClipEnd(XMLElement clip, const ALSMerger::TempoClock& tempo, double newEnd)
{
    const std::string text = numberText(newEnd);
    // A looping clip repeats the same content however long it lasts, so only its end on the
    // timeline moves and its loop points stay.
    if (isLoopingClip(clip)) {
        setExistingValue(clip, "CurrentEnd", text);
        return;
    }
    if (!clip.firstChild("WarpMarkers")) {
        const double start = childNumber(clip, "CurrentStart").value_or(0);
        setChildValue(clip, "CurrentEnd", text);
        // Without warp markers the loop must not reach past the shorter clip. A clip starting at
        // 16 and cut at 24 has 8 beats left, so with LoopStart 4 its loop end is held to 12.
        capLoopEnd(clip, newEnd - start);
        return;
    }
    // The only case that needs the tempo clock.
    ALSMerger::shiftWarpMarkers(clip, text, tempo, newEnd);
}

void trimClipEnd(XMLElement clip, const TempoMap& tempo, double newEnd)
{
    trimClipEnd(clip, clockOf(tempo), newEnd);
}

void trimClipStart(XMLElement clip, const ALSMerger::TempoClock& tempo, double newStart)
{
    const std::string text = numberText(newStart);
    if (isLoopingClip(clip)) {
        setExistingValue(clip, "CurrentStart", text);
        clip.setAttribute("Time", text);
        // The clip's position is stored twice, in CurrentStart and in the Time attribute, and the
        // two have to move together.
        return;
    }
    if (!clip.firstChild("WarpMarkers")) {
        // Both edges are read before anything is overwritten, since the sums below need the old
        // ones.
        const double start = childNumber(clip, "CurrentStart").value_or(0);
        const double end = childNumber(clip, "CurrentEnd").value_or(newStart);
        XMLElement loop = clip.firstChild("Loop");
        if (std::optional<double> loopStart = childNumber(loop, "LoopStart")) {
            // Moves the content's start by as much as is cut off, so what is left still sounds at
            // the same beats. A clip from 16 to 32 with LoopStart 0, cut at 20, gets LoopStart 4.
            const std::string moved = numberText(newStart - start + *loopStart);
            setChildValue(loop, "LoopStart", moved);
            setChildValue(loop, "HiddenLoopStart", moved);
        }
        setExistingValue(clip, "CurrentStart", text);
        clip.setAttribute("Time", text);
        // Has to follow the change to LoopStart, from which the limit is counted: in the example 4
        // + 12 = 16, the same content end as before. If CurrentEnd was missing, the length is 0
        // and nothing is capped.
        capLoopEnd(clip, end - newStart);
        return;
    }
    ALSMerger::retimeWarpMarkers(clip, text, tempo, newStart);
}

void trimClipStart(XMLElement clip, const TempoMap& tempo, double newStart)
{
    trimClipStart(clip, clockOf(tempo), newStart);
}

void shiftClip(XMLElement clip, double shift)
{
    // A shift too small to matter leaves the stored text untouched. Written as a negation, the
    // test also returns for a shift that is not a number.
    if (!(std::abs(shift) > sameBeat))
        return;
    addToValue(clip, "CurrentStart", shift);
    addToValue(clip, "CurrentEnd", shift);
    if (std::optional<double> time = tressom::parseFiniteDouble(clip.attributeOrNull("Time")))
        clip.setAttribute("Time", numberText(*time + shift));
}

// Only ever lowers the loop end. A length of zero or less, or a clip without LoopStart, changes
// nothing.
void capLoopEnd(XMLElement clip, double length)
{
    XMLElement loop = clip.firstChild("Loop");
    const std::optional<double> loopStart = childNumber(loop, "LoopStart");
    if (!(length > 0) || !loopStart)
        return;
    const double limit = *loopStart + length;
    const std::string text = numberText(limit);
    if (std::optional<double> loopEnd = childNumber(loop, "LoopEnd"); loopEnd && *loopEnd > limit + sameBeat) {
        setChildValue(loop, "LoopEnd", text);
        setChildValue(loop, "OutMarker", text);
    }
    // Checked apart from LoopEnd, because the hidden end can lie past the limit even when the
    // visible one does not.
    if (std::optional<double> hidden = childNumber(loop, "HiddenLoopEnd"); hidden && *hidden > limit + sameBeat)
        setChildValue(loop, "HiddenLoopEnd", text);
}

bool isLoopingClip(const XMLElement& clip)
{
    // The merge moves looping clips by their span too: one rule for both.
    return ALSMerger::isLoopingClip(clip);
}

void applySeamFades(const std::vector<PlacedClip>& clips, const TempoMap& tempo, double seamStart, double seamEnd,
    double before, double after)
{
    for (const PlacedClip& placed : clips) {
        // A fade length of zero or less switches that side off. The fade-out belongs to a clip
        // ending where the seam starts, the fade-in to one starting where it ends.
        const bool endsAtSeam = before > 0 && std::abs(placed.outputEnd - seamStart) <= kSeamTolerance;
        const bool startsAtSeam = after > 0 && std::abs(placed.outputStart - seamEnd) <= kSeamTolerance;
        // Called once per seam over the whole track: the clip's XML is read only at a seam.
        if (!endsAtSeam && !startsAtSeam)
            continue;
        XMLElement clip = placed.clip;
        XMLElement fades = clip.firstChild("Fades");
        if (!clip.is("AudioClip") || !fades || isLoopingClip(clip))
            continue;
        const bool warped = clip.value("IsWarped") == std::optional<std::string>("true");
        const double length = placed.outputEnd - placed.outputStart;
        if (endsAtSeam) {
            // A fade is never longer than its clip: 4 beats asked of a 2-beat clip give 2.
            const double l = std::min(before, length);
            // The tempo map is in the source's beats, so the slice's shift is taken off before any
            // time is looked up.
            const double sourceEnd = placed.outputEnd - placed.slice.shift;
            // Warped clips store the fade in beats, unwarped ones in seconds. At a steady 120, a
            // fade of 2 beats is written as 2 for the first and as 1 for the second.
            const double fade = warped ? l : tempo.secondsAtBeat(sourceEnd) - tempo.secondsAtBeat(sourceEnd - l);
            setChildValue(fades, "FadeOutLength", numberText(fade));
            // The default flag is cleared along with setting the length, so the clip carries an
            // explicit fade.
            setChildValue(fades, "IsDefaultFadeOut", "false");
            setChildValue(fades, "ClipFadesAreInitialized", "true");
        }
        if (startsAtSeam) {
            const double k = std::min(after, length);
            const double sourceStart = placed.outputStart - placed.slice.shift;
            const double fade = warped ? k : tempo.secondsAtBeat(sourceStart + k) - tempo.secondsAtBeat(sourceStart);
            setChildValue(fades, "FadeInLength", numberText(fade));
            setChildValue(fades, "CrossfadeInState", "0");
            setChildValue(fades, "IsDefaultFadeIn", "false");
            setChildValue(fades, "ClipFadesAreInitialized", "true");
        }
    }
}

void sortClipsByStart(XMLElement events)
{
    std::vector<XMLElement> clips = clipChildren(events.childElements());
    std::stable_sort(clips.begin(), clips.end(), clipStartOrder);
    // Moving each clip to the end in sorted order leaves the clips in that order, after any other
    // children of the list. Clips with equal starts keep their earlier order.
    for (const XMLElement& clip : clips)
        events.node().append_move(clip.node());
}

std::vector<XMLElement> clipChildren(const std::vector<XMLElement>& elements)
{
    std::vector<XMLElement> clips;
    for (const XMLElement& e : elements)
        if (isClipElement(e))
            clips.push_back(e);
    return clips;
}

// Touching is not overlapping: for a section from 16 to 32, a clip from 0 to 16 does not count and
// one from 8 to 17 does. Clips without a readable span are ignored.
bool clipOverlaps(const std::vector<XMLElement>& clips, const PlacedSection& section)
{
    return std::any_of(clips.begin(), clips.end(), [&](const XMLElement& clip) {
        const auto span = clipSpan(clip);
        return span && span->first < section.endBeat - sameBeat && span->second > section.beat + sameBeat;
    });
}

std::optional<size_t> lastLoopingClipBefore(const std::vector<XMLElement>& clips, const PlacedSection& section)
{
    // Searches from the back, so clips must already be sorted by start for the result to be the
    // nearest one. Testing before the decrement keeps the unsigned index from wrapping, also for
    // an empty list.
    for (size_t i = clips.size(); i-- > 0;) {
        const auto span = clipSpan(clips[i]);
        if (span && span->second <= section.beat + sameBeat && isLoopingClip(clips[i]))
            return i;
    }
    return std::nullopt;
}

std::optional<XMLElement> firstLoopingClip(const std::vector<XMLElement>& clips)
{
    for (const XMLElement& clip : clips)
        if (isLoopingClip(clip))
            return clip;
    return std::nullopt;
}

std::optional<std::pair<double, double>> clipSpan(const XMLElement& clip)
{
    const std::optional<double> start = childNumber(clip, "CurrentStart");
    const std::optional<double> end = childNumber(clip, "CurrentEnd");
    if (!start || !end)
        return std::nullopt;
    return std::make_pair(*start, *end);
}

std::optional<int64_t> elementId(const XMLElement& element)
{
    const char* id = element.attributeOrNull("Id");
    if (!id)
        return std::nullopt;
    return tressom::parseInt64(std::string_view(id));
}

// A clip without a readable start sorts as if it began at 0. The comparison must stay strict, as
// std::stable_sort requires.
bool clipStartOrder(const XMLElement& a, const XMLElement& b)
{
    return childNumber(a, "CurrentStart").value_or(0) < childNumber(b, "CurrentStart").value_or(0);
}

// Gives nothing unless the element is a clip with both edges and a Name value.
std::optional<ClipStartEndName> clipStartEndName(const XMLElement& element)
{
    if (!isClipElement(element))
        return std::nullopt;
    const auto span = clipSpan(element);
    const char* name = element.firstChild("Name").attributeOrNull("Value");
    if (!span || !name)
        return std::nullopt;
    return ClipStartEndName { span->first, span->second, tressom::qs(name) };
}

} // namespace ArrangementRenderer
