// Audio clips fitted to song joins and to their samples: crossfade zones between overlapping
// songs, and warped stems cut where their sample file ends.
#include "merger/ClipFitting.h"

#include "document/ElementPieces.h"
#include "document/TrackElements.h"
#include "foundation/Numbers.h"
#include "foundation/Text.h"
#include "library/StemProbe.h"
#include "merger/ClipSlots.h"
#include "merger/MergePasses.h"
#include "merger/PlacementKeys.h"
#include "merger/TrackNames.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

namespace ALSMerger {

using tressom::qs;

namespace {

// A clip may ask for this much audio past its file's end before it is cut.
constexpr double kOverrunSeconds = 0.05;
constexpr int kHalvings = 60;

// A stem clip with its edges, read once for the pass and again after a zone moves them.
struct StemClip {
    XMLElement clip;
    std::optional<double> start;
    std::optional<double> end;

    void read()
    {
        start = childNumber(clip, "CurrentStart");
        end = childNumber(clip, "CurrentEnd");
    }
};

// The beat at which the clip's sample runs out when it plays on at its own speed. A looping clip
// repeats its loop over its span and never runs out.
std::optional<double> audioEnd(const XMLElement& clip, const TempoClock& tempo, StemProbe::DurationCache& lengths)
{
    if (isLoopingClip(clip))
        return std::nullopt;
    const std::optional<double> length = clipSampleLength(clip, lengths);
    if (!length)
        return std::nullopt;
    const double start = childNumber(clip, "CurrentStart").value_or(0);
    double offset = 0;
    if (isWarpedClip(clip)) {
        const MarkerPairs markers = readWarpMarkers(clip);
        if (markers.size() >= 2)
            offset = interpolatePairs(beatSecondPairs(markers), loopStartBeat(clip, markers));
    } else {
        offset = childNumber(clip.firstChild("Loop"), "LoopStart").value_or(0);
    }
    return tempo.beatAtSeconds(tempo.secondsAtBeat(start) - offset + *length);
}

void fadeOut(const XMLElement& clip, const TempoClock& tempo, double zoneStart, double fadeEnd)
{
    XMLElement fades = clip.firstChild("Fades");
    if (!fades)
        return;
    const double length = isWarpedClip(clip) ? fadeEnd - zoneStart : tempo.secondsAtBeat(fadeEnd) - tempo.secondsAtBeat(zoneStart);
    if (!std::isfinite(length))
        return;
    setChildValue(fades, "FadeOutLength", mergeNumberText(length));
    setChildValue(fades, "IsDefaultFadeOut", "false");
    setChildValue(fades, "ClipFadesAreInitialized", "true");
}

void fitZone(std::vector<std::vector<StemClip>>& stemTracks, double zoneStart, double zoneLength, const TempoClock& tempo,
             StemProbe::DurationCache& lengths)
{
    const double zoneEnd = zoneStart + zoneLength;
    std::vector<std::pair<StemClip*, StemClip*>> pairs;
    std::vector<StemClip*> lone;
    // Where the next clip on an outgoing clip's track begins (the incoming clip moves to the fade
    // end): Live plays one clip at a time, so the outgoing clip never ends past it.
    std::unordered_map<const StemClip*, double> nextStart;
    for (std::vector<StemClip>& clips : stemTracks) {
        StemClip* outgoing = nullptr;
        StemClip* incoming = nullptr;
        for (StemClip& c : clips) {
            if (c.start.value_or(1e18) < zoneStart - 1 && c.end.value_or(-1e18) > zoneStart + 1
                && (!outgoing || c.start.value_or(0) > outgoing->start.value_or(0)))
                outgoing = &c;
            if (!incoming && std::abs(c.start.value_or(-1e18) - zoneStart) <= 1)
                incoming = &c;
        }
        if (outgoing)
            for (const StemClip& c : clips)
                if (&c != outgoing && &c != incoming && c.start && *c.start > *outgoing->start + sameBeatDistance
                    && *c.start < zoneEnd) {
                    auto [it, added] = nextStart.emplace(outgoing, *c.start);
                    if (!added)
                        it->second = std::min(it->second, *c.start);
                }
        if (outgoing && incoming)
            pairs.emplace_back(outgoing, incoming);
        else if (outgoing)
            lone.push_back(outgoing);
    }
    if (pairs.empty())
        return;

    double fadeEnd = zoneEnd;
    auto shorten = [&](const StemClip* c) {
        if (std::optional<double> end = audioEnd(c->clip, tempo, lengths); end && *end > zoneStart + 1)
            fadeEnd = std::min(fadeEnd, *end);
    };
    for (const auto& [outgoing, incoming] : pairs)
        shorten(outgoing);
    for (const StemClip* c : lone)
        shorten(c);
    if (fadeEnd <= zoneStart + sameBeatDistance || !std::isfinite(fadeEnd))
        return;
    const std::string text = mergeNumberText(fadeEnd);
    auto endOutgoing = [&](StemClip* c) {
        double end = fadeEnd;
        if (auto it = nextStart.find(c); it != nextStart.end())
            end = std::min(end, it->second);
        if (end <= zoneStart + sameBeatDistance)
            return;
        shiftWarpMarkers(c->clip, mergeNumberText(end), tempo, end);
        fadeOut(c->clip, tempo, zoneStart, end);
    };

    for (const auto& [outgoing, incoming] : pairs) {
        endOutgoing(outgoing);
        retimeWarpMarkers(incoming->clip, text, tempo, fadeEnd);
        if (XMLElement fades = incoming->clip.firstChild("Fades"))
            setDefaultFadeIn(fades);
        outgoing->read();
        incoming->read();
    }
    for (StemClip* c : lone) {
        endOutgoing(c);
        c->read();
    }
}

// What cutting a stem clip reads of it; no sample length, which comes from the cache.
struct StemReading {
    // Warped, with markers: only such a clip has its sample measured.
    bool warped = false;
    std::optional<QString> path;
    double start = 0;
    double length = 0;
    MarkerPairs markers;
    double loopStart = 0;
    // A looping clip's loop end: only a loop past the file is cut, never the span.
    std::optional<double> loopEnd;
};

StemReading readStemClip(const XMLElement& clip)
{
    StemReading r;
    if (!isWarpedClip(clip) || !clip.firstChild("WarpMarkers"))
        return r;
    r.warped = true;
    r.path = clipSampleURL(clip);
    r.start = childNumber(clip, "CurrentStart").value_or(0);
    r.length = childNumber(clip, "CurrentEnd").value_or(r.start) - r.start;
    if (!(r.length > 0))
        return r;
    r.markers = readWarpMarkersByBeat(clip);
    r.loopStart = childNumber(clip.firstChild("Loop"), "LoopStart").value_or(0);
    if (isLoopingClip(clip))
        r.loopEnd = childNumber(clip.firstChild("Loop"), "LoopEnd");
    return r;
}

// Cuts the clip, as read, where its sample file ends; whether it changed.
bool rewarpClip(XMLElement clip, const StemReading& r, StemProbe::DurationCache& lengths)
{
    if (!r.warped)
        return false;
    const std::optional<double> fileLength = r.path ? lengths.duration(*r.path) : std::nullopt;
    if (!fileLength)
        return false;
    const double start = r.start;
    const double length = r.length;
    if (!(length > 0))
        return false;
    const MarkerPairs& markers = r.markers;
    if (markers.size() < 2)
        return false;
    const double loopStart = r.loopStart;
    const double clipEnd = r.loopEnd.value_or(loopStart + length);
    if (!(markerSecondsAtBeat(markers, clipEnd) > *fileLength + kOverrunSeconds))
        return false;

    double lo = loopStart;
    double hi = clipEnd;
    for (int i = 0; i < kHalvings; ++i) {
        const double mid = (lo + hi) / 2;
        if (markerSecondsAtBeat(markers, mid) < *fileLength)
            lo = mid;
        else
            hi = mid;
    }
    const double fileEnd = (lo + hi) / 2;
    if (!(fileEnd - loopStart > 0) || !std::isfinite(fileEnd))
        return false;

    XMLElement warpMarkers = clip.firstChild("WarpMarkers");
    bool markerAtEnd = false;
    for (const XMLElement& marker : warpMarkers.children("WarpMarker")) {
        std::optional<double> beat = tressom::parseFiniteDouble(marker.attributeOrNull("BeatTime"));
        if (beat && *beat > fileEnd + laterDistance)
            warpMarkers.node().remove_child(marker.node());
        else if (beat && std::abs(*beat - fileEnd) < sameBeatDistance)
            markerAtEnd = true;
    }
    // A marker already where the file ends: a second one there would not ascend.
    if (!markerAtEnd) {
        XMLElement marker = warpMarkers.addChild("WarpMarker");
        marker.setAttribute("SecTime", mergeNumberText(*fileLength));
        marker.setAttribute("BeatTime", mergeNumberText(fileEnd));
    }
    std::vector<XMLElement> byBeat = warpMarkers.children("WarpMarker");
    sortByAttribute(byBeat, "BeatTime");
    for (size_t i = 0; i < byBeat.size(); ++i)
        byBeat[i].setAttribute("Id", std::to_string(i));
    XMLElement loop = clip.firstChild("Loop");
    if (r.loopEnd) {
        // The shorter loop still repeats to the clip's end; only ends past the file come in.
        for (const char* name : { "LoopEnd", "HiddenLoopEnd", "OutMarker" })
            if (std::optional<double> value = childNumber(loop, name); value && *value > fileEnd)
                setChildValue(loop, name, mergeNumberText(fileEnd));
        return true;
    }
    setChildValue(clip, "CurrentEnd", mergeNumberText(start + (fileEnd - loopStart)));
    if (loop)
        for (const char* name : { "LoopEnd", "HiddenLoopEnd", "OutMarker" })
            setChildValue(loop, name, mergeNumberText(fileEnd));
    return true;
}

// The clips below one stem track (an audio track whose name has no control word), each with
// what cutting it reads.
struct StemTrackClips {
    pugi::xml_node track;
    std::vector<std::pair<XMLElement, StemReading>> clips;
};

bool isStemTrackToRewarp(const XMLElement& track)
{
    std::optional<std::string> name = effectiveName(track);
    return !name || !hasControlWord(qs(*name));
}

// A stem track below `tracks` opens its list; a clip goes to the list of each stem track around
// it. A track and everything below it lie in one piece of the walk, met in document order.
void findStemClip(std::vector<StemTrackClips>& found, const XMLElement& e, const XMLElement& tracks)
{
    if (e == tracks)
        return;
    const char* name = e.name();
    if (xml_detail::nameIs(name, "AudioTrack")) {
        if (isStemTrackToRewarp(e))
            found.push_back({ e.node(), {} });
        return;
    }
    if (found.empty() || !xml_detail::nameIs(name, "AudioClip"))
        return;
    std::optional<StemReading> reading;
    for (pugi::xml_node above = e.node().parent(); above && above != tracks.node(); above = above.parent()) {
        if (!xml_detail::nameIs(above.name(), "AudioTrack"))
            continue;
        const auto list = std::find_if(found.rbegin(), found.rend(), [&](const StemTrackClips& t) { return t.track == above; });
        if (list == found.rend())
            continue;
        if (!reading)
            reading = readStemClip(e);
        list->clips.emplace_back(e, *reading);
    }
}

} // namespace

bool isGroupedStemTrack(const XMLElement& track)
{
    return track.is("AudioTrack") && trackGroupId(track) != "-1"
        && !isClickOrGuideName(qs(effectiveName(track).value_or(std::string())));
}

std::optional<QString> clipSampleURL(const XMLElement& clip)
{
    const char* path = clip.firstDescendant("FileRef").firstChild("Path").attributeOrNull("Value");
    if (!path || !*path)
        return std::nullopt;
    return QString::fromUtf8(path);
}

bool hasControlWord(const QString& name)
{
    static const char* const words[] = { "TEMPO", "CLICK", "GUIDE", "CUE", "SECTION", "LYRIC", "OSC", "LIGHT", "SONG TITLE", "TIME SIG" };
    const QString upper = name.toUpper();
    return std::any_of(std::begin(words), std::end(words), [&](const char* word) { return upper.contains(QLatin1String(word)); });
}

std::vector<XMLElement> arrangementAudioClips(const XMLElement& track)
{
    return arrangerEventsOf(track).children("AudioClip");
}

std::optional<double> clipSampleLength(const XMLElement& clip, StemProbe::DurationCache& lengths)
{
    const std::optional<QString> path = clipSampleURL(clip);
    return path ? lengths.duration(*path) : std::nullopt;
}

double markerSecondsAtBeat(const MarkerPairs& markers, double beat)
{
    if (beat <= markers.front().second)
        return markers.front().first;
    for (size_t i = 1; i < markers.size(); ++i) {
        const auto& [sec0, beat0] = markers[i - 1];
        const auto& [sec1, beat1] = markers[i];
        if (beat1 >= beat)
            return beat1 > beat0 ? sec0 + (beat - beat0) * (sec1 - sec0) / (beat1 - beat0) : sec1;
    }
    const auto& [secA, beatA] = markers[markers.size() - 2];
    const auto& [secB, beatB] = markers.back();
    const double slope = beatB > beatA ? (secB - secA) / (beatB - beatA) : 0;
    return secB + (beat - beatB) * slope;
}

void fitAudioClips(const XMLElement& tracks, const std::vector<std::pair<double, double>>& crossfades,
                   const std::vector<std::pair<double, double>>& tempoPoints, StemProbe::DurationCache& sampleLengths)
{
    if (crossfades.empty())
        return;
    const TempoClock tempo(tempoPoints);
    // The stem tracks' clips are read on a few threads, track by track.
    std::vector<std::optional<std::vector<StemClip>>> found
        = collectPerElement(tracks.childElements(), [](const XMLElement& track) -> std::optional<std::vector<StemClip>> {
              if (!isGroupedStemTrack(track))
                  return std::nullopt;
              std::vector<StemClip> clips;
              for (const XMLElement& clip : arrangementAudioClips(track)) {
                  clips.push_back({ clip, {}, {} });
                  clips.back().read();
              }
              return clips;
          });
    std::vector<std::vector<StemClip>> stemTracks;
    for (std::optional<std::vector<StemClip>>& clips : found)
        if (clips)
            stemTracks.push_back(std::move(*clips));
    for (const auto& [start, length] : crossfades)
        fitZone(stemTracks, start, length, tempo, sampleLengths);
}

void rewarpStemClips(const XMLElement& tracks, StemProbe::DurationCache& sampleLengths)
{
    // The clips are found and read on a few threads, in one walk; the lengths (a cache that may
    // probe files) are looked up and the clips cut on this thread, track by track in the order the
    // tracks come, each track's clips in order. Every clip is found before any is cut, and a clip
    // below two stem tracks (one inside the other) comes once for each.
    const auto pieces = collectInPieces<std::vector<StemTrackClips>>(
        tracks, [&](std::vector<StemTrackClips>& found, const XMLElement& e) { findStemClip(found, e, tracks); });
    // A cut changes only the clip's own elements, so a reading stays true unless the clip, one
    // inside it or one around it was cut since: such a clip (a clip met twice, or clips nested in
    // clips) is read again.
    std::unordered_set<const void*> cut;
    std::unordered_set<const void*> aroundCut;
    auto stale = [&](const XMLElement& clip) {
        if (cut.empty())
            return false;
        if (aroundCut.count(clip.node().internal_object()))
            return true;
        for (pugi::xml_node above = clip.node().parent(); above; above = above.parent())
            if (cut.count(above.internal_object()))
                return true;
        return false;
    };
    for (const std::vector<StemTrackClips>& piece : pieces)
        for (const StemTrackClips& track : piece)
            for (const auto& [clip, reading] : track.clips) {
                std::optional<StemReading> again;
                if (stale(clip))
                    again = readStemClip(clip);
                if (!rewarpClip(clip, again ? *again : reading, sampleLengths))
                    continue;
                cut.insert(clip.node().internal_object());
                for (pugi::xml_node n = clip.node(); n && aroundCut.insert(n.internal_object()).second;)
                    n = n.parent();
            }
}

} // namespace ALSMerger
