#include "merger/NativeTempo.h"

#include "document/ElementPieces.h"
#include "document/TrackElements.h"
#include "foundation/Numbers.h"
#include "foundation/Text.h"
#include "library/StemProbe.h"
#include "merger/ClipFitting.h"
#include "merger/ClipSlots.h"
#include "merger/MergePasses.h"
#include "merger/Transposition.h"
#include "merger/WarpMarkers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ALSMerger {

using tressom::qs;

namespace {

// How far back the speed before a song start is measured.
constexpr double kSpeedProbe = 0.001;

// To the millionth of a beat, half away from zero.
double roundedToSameBeat(double beat)
{
    return std::round(beat * 1000000.0) / 1000000.0;
}

// Replaces every child element of WarpMarkers by the (SecTime, BeatTime) markers, Ids from 0.
void writeMarkers(XMLElement warpMarkers, const std::vector<std::pair<double, double>>& markers)
{
    for (const XMLElement& child : warpMarkers.childElements())
        warpMarkers.node().remove_child(child.node());
    for (size_t i = 0; i < markers.size(); ++i) {
        XMLElement marker = warpMarkers.addChild("WarpMarker");
        marker.setAttribute("Id", std::to_string(i));
        marker.setAttribute("SecTime", mergeNumberText(markers[i].first));
        marker.setAttribute("BeatTime", mergeNumberText(markers[i].second));
    }
}

bool allFinite(const std::vector<std::pair<double, double>>& markers)
{
    return std::all_of(markers.begin(), markers.end(), [](const auto& m) { return std::isfinite(m.first) && std::isfinite(m.second); });
}

// A marked clip plays its sample at its own speed from its start to the sample's end (or its
// own end): a marker at the start, at every tempo change inside and at the end.
void warpAtNativeTempo(XMLElement clip, const TempoClock& tempo, double start, double end, StemProbe::DurationCache& lengths)
{
    const double from = tressom::parseFiniteDouble(clip.attributeOrNull(nativeWarpMark)).value_or(0);
    const double startSeconds = tempo.secondsAtBeat(start);
    if (std::optional<double> length = clipSampleLength(clip, lengths))
        end = std::min(end, tempo.beatAtSeconds(*length + startSeconds - from));
    if (end <= start)
        return;

    std::vector<double> beats { start };
    for (double beat : tempo.pointBeatsBetween(start + laterDistance, end - laterDistance))
        if (beat > beats.back() + laterDistance)
            beats.push_back(beat);
    beats.push_back(end);
    std::vector<std::pair<double, double>> markers;
    for (double beat : beats)
        markers.emplace_back(tempo.secondsAtBeat(beat) + from - startSeconds, beat - start);
    const double length = end - start;
    if (!allFinite(markers) || !std::isfinite(length))
        return;

    writeMarkers(clip.firstChild("WarpMarkers"), markers);
    setChildValue(clip, "CurrentEnd", mergeNumberText(end));
    const std::string lengthText = mergeNumberText(length);
    if (XMLElement loop = clip.firstChild("Loop")) {
        setChildValue(loop, "LoopStart", "0");
        setChildValue(loop, "LoopEnd", lengthText);
        setChildValue(loop, "HiddenLoopStart", "0");
        setChildValue(loop, "HiddenLoopEnd", lengthText);
        setChildValue(loop, "OutMarker", lengthText);
    }
    if (XMLElement scroller = clip.firstChild("ScrollerTimePreserver")) {
        setChildValue(scroller, "LeftTime", "0");
        setChildValue(scroller, "RightTime", lengthText);
    }
}

// A marked looping clip keeps its span and loop: the whole loop plays at its sample's own speed
// under the tempo at the clip's start. Its clip beats (markers, loop, start offset, scroller)
// are scaled from the speed its markers give to that one.
void loopAtStartTempo(XMLElement clip, const TempoClock& tempo, double start)
{
    const MarkerPairs markers = readWarpMarkersByBeat(clip);
    if (markers.size() < 2)
        return;
    const auto& [firstSecond, firstBeat] = markers.front();
    const auto& [lastSecond, lastBeat] = markers.back();
    const double secondsPerBeat = (tempo.secondsAtBeat(start + kSpeedProbe) - tempo.secondsAtBeat(start)) / kSpeedProbe;
    if (!(lastBeat > firstBeat) || !(lastSecond > firstSecond) || !(secondsPerBeat > 0))
        return;
    const double scale = (lastSecond - firstSecond) / (lastBeat - firstBeat) / secondsPerBeat;
    if (!std::isfinite(scale) || std::abs(scale - 1) < 1e-12)
        return;
    auto scaled = [&](double beat) { return mergeNumberText(beat * scale); };
    for (XMLElement marker : clip.firstChild("WarpMarkers").children("WarpMarker"))
        if (std::optional<double> beat = tressom::parseFiniteDouble(marker.attributeOrNull("BeatTime")))
            marker.setAttribute("BeatTime", scaled(*beat));
    const XMLElement loop = clip.firstChild("Loop");
    for (const char* name : { "LoopStart", "LoopEnd", "StartRelative", "OutMarker", "HiddenLoopStart", "HiddenLoopEnd" })
        if (std::optional<double> beat = childNumber(loop, name))
            setChildValue(loop, name, scaled(*beat));
    if (const XMLElement scroller = clip.firstChild("ScrollerTimePreserver"))
        for (const char* name : { "LeftTime", "RightTime" })
            if (std::optional<double> beat = childNumber(scroller, name))
                setChildValue(scroller, name, scaled(*beat));
}

// The markers holdTempoPastBoundary writes; nothing when it leaves the clip alone. Reads only.
std::optional<std::vector<std::pair<double, double>>> heldMarkers(const XMLElement& clip, const TempoClock& tempo, double boundary)
{
    const XMLElement loop = clip.firstChild("Loop");
    const char* loopOn = loop.firstChild("LoopOn").attributeOrNull("Value");
    if ((loopOn && std::strcmp(loopOn, "true") == 0) || !clip.firstChild("WarpMarkers"))
        return std::nullopt;
    // (BeatTime, SecTime), stable by BeatTime.
    const std::vector<std::pair<double, double>> old = beatSecondPairs(readWarpMarkersByBeat(clip));
    if (old.size() < 2)
        return std::nullopt;

    const double start = childNumber(clip, "CurrentStart").value_or(0);
    const double end = childNumber(clip, "CurrentEnd").value_or(start);
    const double loopStart = childNumber(loop, "LoopStart").value_or(0);
    const double boundarySeconds = tempo.secondsAtBeat(boundary);
    const double secondsPerBeat = (boundarySeconds - tempo.secondsAtBeat(boundary - kSpeedProbe)) / kSpeedProbe;
    if (!(secondsPerBeat > 0))
        return std::nullopt;
    const double boundaryClipBeat = boundary - start + loopStart;

    auto inside = [&](double beat) { return boundary + laterDistance < beat && beat < end - laterDistance; };
    std::vector<double> candidates;
    for (double beat : tempo.pointBeatsBetween(boundary + laterDistance, end - laterDistance))
        candidates.push_back(beat);
    for (const auto& [beat, sec] : old) {
        // When this marker's audio plays if the clip keeps its speed from before the boundary.
        const double at = (beat - boundaryClipBeat) * secondsPerBeat + boundarySeconds;
        const double setBeat = at <= 0 ? 0 : tempo.beatAtSeconds(at);
        if (inside(setBeat))
            candidates.push_back(setBeat);
    }
    candidates.push_back(end);
    for (double& beat : candidates)
        beat = roundedToSameBeat(beat);
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());

    // (SecTime, BeatTime) of the new markers.
    std::vector<std::pair<double, double>> markers;
    for (const auto& [beat, sec] : old)
        if (beat < boundaryClipBeat - laterDistance)
            markers.emplace_back(sec, beat);
    markers.emplace_back(interpolatePairs(old, boundaryClipBeat), boundaryClipBeat);
    for (double beat : candidates)
        if (beat > boundary + laterDistance) {
            const double heldClipBeat = boundaryClipBeat + (tempo.secondsAtBeat(beat) - boundarySeconds) / secondsPerBeat;
            markers.emplace_back(interpolatePairs(old, heldClipBeat), beat - boundary + boundaryClipBeat);
        }
    if (!allFinite(markers))
        return std::nullopt;
    return markers;
}

// A warped clip the pass changes, with what it read of it.
struct Change {
    XMLElement clip;
    double start = 0;
    double end = 0;
    // Marked clips are warped on the calling thread: their sample lengths come from the cache.
    bool marked = false;
    // Marked and looping: its loop is kept, not cut to one pass.
    bool looping = false;
    std::vector<std::pair<double, double>> held;
};

} // namespace

void holdTempoPastBoundary(XMLElement clip, const TempoClock& tempo, double boundary)
{
    if (std::optional<std::vector<std::pair<double, double>>> markers = heldMarkers(clip, tempo, boundary))
        writeMarkers(clip.firstChild("WarpMarkers"), *markers);
}

bool hasNativeWarpMark(const XMLElement& e)
{
    return xml_detail::nameIs(e.name(), "AudioClip") && e.attributeOrNull(nativeWarpMark);
}

void removeNativeWarpMarks(const XMLElement& element)
{
    // The marked clips are found on a few threads and the marks removed on this one (removing
    // frees into the document); no removal changes what finding another clip reads.
    const auto pieces = collectInPieces<std::vector<XMLElement>>(element, [&](std::vector<XMLElement>& marked, const XMLElement& e) {
        if (e != element && hasNativeWarpMark(e))
            marked.push_back(e);
    });
    for (const std::vector<XMLElement>& marked : pieces)
        for (XMLElement clip : marked)
            clip.removeAttribute(nativeWarpMark);
}

void warpNativeTempoClips(const XMLElement& tracks, const std::vector<std::pair<double, double>>& tempoPoints,
                          const std::vector<double>& songStarts, StemProbe::DurationCache& sampleLengths)
{
    warpNativeTempoClipsLeavingMarks(tracks, tempoPoints, songStarts, sampleLengths);
    removeNativeWarpMarks(tracks);
}

void warpNativeTempoClipsLeavingMarks(const XMLElement& tracks, const std::vector<std::pair<double, double>>& tempoPoints,
                                      const std::vector<double>& songStarts, StemProbe::DurationCache& sampleLengths)
{
    const TempoClock tempo(tempoPoints);
    std::vector<double> starts = songStarts;
    std::sort(starts.begin(), starts.end());
    // The tracks are read on a few threads and the clips changed after, on this one, in order.
    // Each clip reads and changes only its own elements, and the clips of top-level tracks lie
    // apart, so no change alters what another clip read.
    const auto changes = collectPerElement(tracks.children("AudioTrack"), [&](const XMLElement& track) {
        std::vector<Change> changes;
        std::optional<std::string> name = effectiveName(track);
        if (name && hasControlWord(qs(*name)))
            return changes;
        for (const XMLElement& clip : arrangementAudioClips(track)) {
            if (!isWarpedClip(clip) || !clip.firstChild("WarpMarkers"))
                continue;
            const double start = childNumber(clip, "CurrentStart").value_or(0);
            const double end = childNumber(clip, "CurrentEnd").value_or(start);
            if (clip.attributeOrNull(nativeWarpMark)) {
                changes.push_back({ clip, start, end, true, isLoopingClip(clip), {} });
                continue;
            }
            // Only the first song start inside the clip holds it.
            auto boundary = std::upper_bound(starts.begin(), starts.end(), start + sameBeatDistance);
            if (boundary != starts.end() && end > *boundary + sameBeatDistance)
                if (std::optional<std::vector<std::pair<double, double>>> held = heldMarkers(clip, tempo, *boundary))
                    changes.push_back({ clip, start, end, false, false, std::move(*held) });
        }
        return changes;
    });
    for (const std::vector<Change>& trackChanges : changes)
        for (const Change& change : trackChanges) {
            if (change.looping)
                loopAtStartTempo(change.clip, tempo, change.start);
            else if (change.marked)
                warpAtNativeTempo(change.clip, tempo, change.start, change.end, sampleLengths);
            else
                writeMarkers(change.clip.firstChild("WarpMarkers"), change.held);
        }
}

} // namespace ALSMerger
