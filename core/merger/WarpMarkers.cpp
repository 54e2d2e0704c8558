/*
 * Reads a clip's warp markers and loop values and rewrites them when one edge of the clip moves.
 * Pairs of (second, beat) form a piecewise linear map, and beatSecondPairs turns it round when the
 * beat is known and the second is wanted. shiftWarpMarkers and retimeWarpMarkers both split three
 * ways: looping clips, unwarped clips timed by the tempo clock, and the rest timed by their own
 * markers. Both test their results for finite numbers before the first edit and write the clip's
 * own edge last, because earlier steps still read the old one.
 */
#include "merger/WarpMarkers.h"

#include "document/TrackElements.h"
#include "foundation/Numbers.h"
#include "merger/ClipSlots.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace ALSMerger {

namespace {

double loopNumber(const XMLElement& clip, const char* name)
{
    return childNumber(clip.firstChild("Loop"), name).value_or(0);
}

// The markers whose two times read, in document order.
MarkerPairs readableMarkers(const XMLElement& clip)
{
    MarkerPairs markers;
    for (const XMLElement& marker : clip.firstChild("WarpMarkers").children("WarpMarker")) {
        std::optional<double> sec = tressom::parseFiniteDouble(marker.attributeOrNull("SecTime"));
        std::optional<double> beat = tressom::parseFiniteDouble(marker.attributeOrNull("BeatTime"));
        // A marker with only one readable time gives no point on the map; its element stays in the
        // clip.
        if (sec && beat)
            markers.emplace_back(*sec, *beat);
    }
    return markers;
}

void removeWarpMarkerChildren(const XMLElement& warpMarkers)
{
    for (const XMLElement& marker : warpMarkers.children("WarpMarker"))
        warpMarkers.node().remove_child(marker.node());
}

// A marker appended with its times first and then the next free Id, as Live numbers new ones.
void appendMarker(XMLElement warpMarkers, const std::string& sec, const std::string& beat)
{
    XMLElement marker = warpMarkers.addChild("WarpMarker");
    marker.setAttribute("SecTime", sec);
    marker.setAttribute("BeatTime", beat);
    // The new marker has no Id yet, so only the markers before it count; two calls on an emptied
    // list give 1 and 2.
    marker.setAttribute("Id", std::to_string(nextWarpMarkerId(warpMarkers)));
}

bool finite(std::initializer_list<double> values)
{
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

} // namespace

std::string mergeNumberText(double value)
{
    return tressom::formatNumberKeepingPoint(value);
}

bool isWarpedClip(const XMLElement& clip)
{
    const char* value = clip.firstChild("IsWarped").attributeOrNull("Value");
    return value && std::strcmp(value, "true") == 0;
}

bool spanExceedsLoopPass(const XMLElement& clip, double beatsPerLoopUnit)
{
    const XMLElement loop = clip.firstChild("Loop");
    const char* on = loop.firstChild("LoopOn").attributeOrNull("Value");
    if (!on || std::strcmp(on, "true") != 0)
        return false;
    const std::optional<double> start = childNumber(clip, "CurrentStart");
    const std::optional<double> end = childNumber(clip, "CurrentEnd");
    const std::optional<double> loopStart = childNumber(loop, "LoopStart");
    const std::optional<double> loopEnd = childNumber(loop, "LoopEnd");
    if (!start || !end || !loopStart || !loopEnd)
        return false;
    // With a loop of 4 beats a span of 4.01 is still one pass (4.01 - 0.015625 is below 4), while
    // 4.02 is more.
    return *end - *start - loopPassSlack > (*loopEnd - *loopStart) * beatsPerLoopUnit;
}

bool isLoopingClip(const XMLElement& clip)
{
    return spanExceedsLoopPass(clip, 1);
}

double interpolatePairs(const std::vector<std::pair<double, double>>& pairs, double x)
{
    if (pairs.empty())
        return 0;
    if (pairs.size() == 1)
        return pairs.front().second;
    for (size_t i = 0; i + 1 < pairs.size(); ++i) {
        const auto& [x0, y0] = pairs[i];
        const auto& [x1, y1] = pairs[i + 1];
        // Takes the first stretch in list order that holds x. Two points with equal x are passed
        // over, since the slope would divide by 0. Pairs (0, 0), (4, 2), (8, 6) at x = 6 give 2 *
        // 4 / 4 + 2 = 4.
        if (x0 <= x && x <= x1 && x0 != x1)
            return (x - x0) * (y1 - y0) / (x1 - x0) + y0;
    }
    const bool before = x < pairs.front().first;
    const auto& a = before ? pairs[0] : pairs[pairs.size() - 2];
    const auto& b = before ? pairs[1] : pairs.back();
    if (a.first == b.first)
        return a.second;
    return a.second + (x - a.first) * (b.second - a.second) / (b.first - a.first);
}

std::vector<std::pair<double, double>> beatSecondPairs(const MarkerPairs& markers)
{
    std::vector<std::pair<double, double>> pairs;
    pairs.reserve(markers.size());
    for (const auto& [sec, beat] : markers)
        pairs.emplace_back(beat, sec);
    return pairs;
}

MarkerPairs readWarpMarkers(const XMLElement& clip)
{
    MarkerPairs markers = readableMarkers(clip);
    std::stable_sort(markers.begin(), markers.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return markers;
}

MarkerPairs readWarpMarkersByBeat(const XMLElement& clip)
{
    MarkerPairs markers = readableMarkers(clip);
    std::stable_sort(markers.begin(), markers.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    return markers;
}

double loopStartBeat(const XMLElement& clip, const MarkerPairs& markers)
{
    const double loopStart = loopNumber(clip, "LoopStart");
    // Markers pair (second, beat), so they map seconds straight to beats: with (0, 0) and (2, 4)
    // an unwarped LoopStart of 1.5 is beat 3.
    return isWarpedClip(clip) ? loopStart : interpolatePairs(markers, loopStart);
}

std::optional<double> unwarpedSampleTime(const XMLElement& clip, const TempoClock& tempo, double beat)
{
    if (!tempo.hasPoints() || isWarpedClip(clip))
        return std::nullopt;
    const double start = childNumber(clip, "CurrentStart").value_or(0);
    // Differences of the tempo clock take in tempo changes between the two beats. At a steady 120
    // bpm with CurrentStart 8 and LoopStart 1.5, beat 12 gives 6 + 1.5 - 4 = 3.5 seconds.
    return tempo.secondsAtBeat(beat) + loopNumber(clip, "LoopStart") - tempo.secondsAtBeat(start);
}

int64_t nextWarpMarkerId(const XMLElement& warpMarkers)
{
    std::optional<int64_t> largest;
    for (const XMLElement& marker : warpMarkers.children("WarpMarker")) {
        const char* id = marker.attributeOrNull("Id");
        // Starts from the first Id that reads, not from 0; a marker without an Id is passed over.
        if (std::optional<int64_t> value = id ? tressom::parseInt64(std::string_view(id)) : std::nullopt)
            largest = std::max(largest.value_or(*value), *value);
    }
    if (!largest)
        return 1;
    return *largest < std::numeric_limits<int64_t>::max() ? *largest + 1 : *largest;
}

void sortWarpMarkers(const XMLElement& warpMarkers)
{
    std::vector<XMLElement> markers = warpMarkers.children("WarpMarker");
    sortByAttribute(markers, "SecTime");
    // Each move puts a marker behind the last child, so after one round they stand in sorted
    // order, behind any other children.
    for (const XMLElement& marker : markers)
        warpMarkers.node().append_move(marker.node());
}

// CurrentEnd is written last because isLoopingClip compares the old span with the loop. A result
// that is not finite leaves the whole clip as it was, CurrentEnd included.
void shiftWarpMarkers(XMLElement clip, const std::string& endText, const TempoClock& tempo, double end)
{
    if (!std::isfinite(end))
        return;
    XMLElement warpMarkers = clip.firstChild("WarpMarkers");
    // Markers or loop ends cut at one pass would end the repeats there.
    if (warpMarkers && !isLoopingClip(clip)) {
        const double start = childNumber(clip, "CurrentStart").value_or(0);
        // Unwarped with tempo points: one marker at the start and one at the end replace the old
        // ones. CurrentStart 8, LoopStart 1.5 and end 12 at 120 bpm give (1.5, 0) and (3.5, 4).
        if (std::optional<double> sampleEnd = unwarpedSampleTime(clip, tempo, end)) {
            const double loopStart = loopNumber(clip, "LoopStart");
            const double w = *sampleEnd;
            if (!finite({ w, end - start }))
                return;
            removeWarpMarkerChildren(warpMarkers);
            appendMarker(warpMarkers, mergeNumberText(loopStart), "0");
            appendMarker(warpMarkers, mergeNumberText(w), mergeNumberText(end - start));
            // Loop ends are only lowered: with w at 3.5 a LoopEnd of 5 becomes 3.5 and one of 3
            // stays.
            if (XMLElement loop = clip.firstChild("Loop"))
                for (const char* name : { "LoopEnd", "OutMarker", "HiddenLoopEnd" })
                    if (std::optional<double> value = childNumber(loop, name); value && *value > w + laterDistance)
                        setChildValue(loop, name, mergeNumberText(w));
        } else {
            // A warped clip, or an unwarped one without tempo points. m is the new end in clip
            // beats: CurrentStart 8, end 12 and loop start 2 give 6, which markers (0, 0) and (4,
            // 8) put at second 3.
            const MarkerPairs markers = readWarpMarkers(clip);
            const double m = end - start + loopStartBeat(clip, markers);
            const bool taken = std::any_of(markers.begin(), markers.end(), [&](const auto& p) { return std::abs(p.second - m) < sameBeatDistance; });
            if (!taken) {
                const double sec = interpolatePairs(beatSecondPairs(markers), m);
                if (!finite({ m, sec }))
                    return;
                XMLElement marker = warpMarkers.addChild("WarpMarker");
                marker.setAttribute("Id", std::to_string(nextWarpMarkerId(warpMarkers)));
                marker.setAttribute("SecTime", mergeNumberText(sec));
                marker.setAttribute("BeatTime", mergeNumberText(m));
                sortWarpMarkers(warpMarkers);
            }
        }
    }
    setExistingValue(clip, "CurrentEnd", endText);
}

void retimeWarpMarkers(XMLElement clip, const std::string& startText, const TempoClock& tempo, double start)
{
    XMLElement warpMarkers = clip.firstChild("WarpMarkers");
    if (!warpMarkers || !std::isfinite(start))
        return;
    // A loop reset to the span's length would end the repeats after one pass.
    if (isLoopingClip(clip)) {
        setExistingValue(clip, "CurrentStart", startText);
        clip.setAttribute("Time", startText);
        return;
    }
    const double currentStart = childNumber(clip, "CurrentStart").value_or(0);
    double sampleStart = 0;
    if (std::optional<double> y = unwarpedSampleTime(clip, tempo, start)) {
        const double loopStart = loopNumber(clip, "LoopStart");
        const double moved = start - currentStart;
        const double secondsPerBeat = tempo.secondsAtBeat(start + 1) - tempo.secondsAtBeat(start);
        // Tested before the old markers go, so a bad value cannot leave the clip without markers.
        if (!finite({ *y, moved, *y + secondsPerBeat }))
            return;
        removeWarpMarkerChildren(warpMarkers);
        // Moved later, the old start becomes a negative beat: from 8 to 10 at 120 bpm with
        // LoopStart 1.5 gives (1.5, -2) and (2.5, 0). Otherwise the second marker lies one beat
        // on, at the tempo of the new start: from 8 to 6 gives (0.5, 0) and (1, 1).
        if (moved > laterDistance) {
            appendMarker(warpMarkers, mergeNumberText(loopStart), mergeNumberText(-moved));
            appendMarker(warpMarkers, mergeNumberText(*y), "0");
        } else {
            appendMarker(warpMarkers, mergeNumberText(*y), "0");
            appendMarker(warpMarkers, mergeNumberText(*y + secondsPerBeat), "1");
        }
        sampleStart = *y;
    } else {
        const MarkerPairs markers = readWarpMarkers(clip);
        // m is the new start on the old beat scale: from 8 to 10 with loop start 2 it is 4.
        // Subtracting it below turns markers at beats 0 and 8 into -4 and 4, and the second found
        // for m goes to beat 0.
        const double m = start - currentStart + loopStartBeat(clip, markers);
        const double sec = interpolatePairs(beatSecondPairs(markers), m);
        if (!finite({ m, sec }))
            return;
        bool onStart = false;
        for (XMLElement marker : warpMarkers.children("WarpMarker"))
            if (std::optional<double> beat = tressom::parseFiniteDouble(marker.attributeOrNull("BeatTime"))) {
                const double shifted = *beat - m;
                marker.setAttribute("BeatTime", mergeNumberText(shifted));
                onStart = onStart || std::abs(shifted) < sameBeatDistance;
            }
        // A marker already on the new start: a second one there would make two markers at beat 0.
        if (!onStart) {
            XMLElement marker = warpMarkers.addChild("WarpMarker");
            marker.setAttribute("Id", std::to_string(nextWarpMarkerId(warpMarkers)));
            marker.setAttribute("SecTime", mergeNumberText(sec));
            marker.setAttribute("BeatTime", "0");
        }
        sortWarpMarkers(warpMarkers);
        sampleStart = sec;
    }

    const bool warped = isWarpedClip(clip);
    // The end stays where it was; without a readable CurrentEnd the length becomes 0.
    const double end = childNumber(clip, "CurrentEnd").value_or(start);
    if (XMLElement loop = clip.firstChild("Loop")) {
        // A warped loop counts in clip beats, which now begin at 0. An unwarped one counts in
        // seconds of the sample, so only its LoopStart moves and its end stays at the same second.
        if (warped) {
            const std::string length = mergeNumberText(end - start);
            setChildValue(loop, "LoopStart", "0");
            setChildValue(loop, "LoopEnd", length);
            setChildValue(loop, "HiddenLoopStart", "0");
            setChildValue(loop, "HiddenLoopEnd", length);
            setChildValue(loop, "OutMarker", length);
        } else {
            setChildValue(loop, "LoopStart", mergeNumberText(sampleStart));
        }
    }
    if (XMLElement scroller = clip.firstChild("ScrollerTimePreserver"))
        setChildValue(scroller, "LeftTime", warped ? "0" : mergeNumberText(sampleStart));
    setExistingValue(clip, "CurrentStart", startText);
    clip.setAttribute("Time", startText);
}

} // namespace ALSMerger
