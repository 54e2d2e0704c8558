#include "render/TrackRewrite.h"

#include "document/TrackLookup.h"
#include "foundation/Numbers.h"
#include "foundation/Text.h"
#include "merger/ClipSlots.h"
#include "render/ClickClip.h"
#include "render/ClipWindows.h"
#include "render/CopiedElements.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ArrangementRenderer {

namespace {

struct SeamFade {
    size_t left = 0;
    double beats = 0;
    double seconds = 0;
};

bool endsWithClip(const XMLElement& e)
{
    const std::string_view name = e.name();
    return name.size() >= 4 && name.substr(name.size() - 4) == "Clip";
}

// Title clips stretch over whatever their source span maps to; they are never cut.
void rewriteTitleLane(const std::vector<XMLElement>& clips, const Plan& plan)
{
    bool first = true;
    for (XMLElement clip : clips) {
        const std::optional<std::pair<double, double>> span = clipSpan(clip);
        if (span) {
            const auto [s, e] = *span;
            double start = s;
            for (const Segment& segment : plan.segments)
                if (segment.srcEnd - sameBeat > s) {
                    start = std::max(0.0, s + segment.dstStart - segment.srcStart);
                    break;
                }
            double end = e;
            if (e >= plan.sourceEnd - 1) {
                end = plan.outputEnd;
            } else {
                for (auto it = plan.segments.rbegin(); it != plan.segments.rend(); ++it)
                    if (it->srcStart - sameBeat <= s) {
                        end = std::min(plan.outputEnd, e + it->dstStart - it->srcStart);
                        break;
                    }
            }
            // A value that does not move keeps its text, so an identity render changes nothing.
            const double newEnd = std::max(end, start + emptyLength);
            if (start != s)
                ALSMerger::setChildValue(clip, "CurrentStart", tressom::formatNumberKeepingPoint(start));
            if (newEnd != e)
                ALSMerger::setChildValue(clip, "CurrentEnd", tressom::formatNumberKeepingPoint(newEnd));
            if (tressom::parseDouble(clip.attributeValue("Time").value_or("")) != start)
                clip.setAttribute("Time", tressom::formatNumberKeepingPoint(start));
            capLoopEnd(clip, std::max(end - start, emptyLength));
            if (plan.titleOverride)
                ALSMerger::setChildValue(clip, "Name", tressom::xmlSafe(plan.titleOverride->toUpper()).toStdString());
        }
        if (plan.titleOverride && !first)
            clip.node().parent().remove_child(clip.node());
        first = false;
    }
}

// A copy of the clip appended to the events, its LomIds cleared; nothing when it cannot be made.
XMLElement appendedCopy(XMLElement events, const XMLElement& clip)
{
    XMLElement copy(events.node().append_copy(clip.node()));
    if (copy)
        clearLomIds(copy);
    return copy;
}

// Output spans of the click-loop windows that play a meter of their own: the song's click
// cannot play there, the lane gets a click of that meter instead.
std::vector<std::pair<double, double>> meterWindows(const Plan& plan)
{
    std::vector<std::pair<double, double>> spans;
    for (const Segment& segment : plan.segments)
        if (segment.controlOnly && segment.meterOverride)
            spans.emplace_back(segment.dstStart, segment.dstStart + segment.srcEnd - segment.srcStart);
    return spans;
}

bool atWindowEdge(const std::vector<std::pair<double, double>>& windows, double beat)
{
    return std::any_of(windows.begin(), windows.end(), [beat](const std::pair<double, double>& w) {
        return std::abs(w.first - beat) < sameBeat || std::abs(w.second - beat) < sameBeat;
    });
}

// Trims a placed clip at an output beat, working in its source beats so that an unwarped clip
// reads its own tempo.
void trimPlacedEnd(const PlacedClip& p, const TempoMap& tempo, double outputBeat)
{
    shiftClip(p.clip, -p.slice.shift);
    trimClipEnd(p.clip, tempo, outputBeat - p.slice.shift);
    shiftClip(p.clip, p.slice.shift);
}

void trimPlacedStart(const PlacedClip& p, const TempoMap& tempo, double outputBeat)
{
    shiftClip(p.clip, -p.slice.shift);
    trimClipStart(p.clip, tempo, outputBeat - p.slice.shift);
    shiftClip(p.clip, p.slice.shift);
}

// Clears the meter windows of a click lane: a clip reaching into one is cut at its edges, so the
// sections around it keep their click; only what lies inside a window goes.
void clearMeterWindows(std::vector<PlacedClip>& placed, const std::vector<std::pair<double, double>>& windows,
    XMLElement events, const TempoMap& tempo, int64_t& nextId)
{
    for (const auto& [start, end] : windows) {
        std::vector<PlacedClip> kept;
        for (PlacedClip& p : placed) {
            const std::optional<std::pair<double, double>> span = clipSpan(p.clip);
            if (!span || !(span->first < end - sameBeat && span->second > start + sameBeat)) {
                kept.push_back(p);
                continue;
            }
            const bool before = span->first < start - emptyLength;
            const bool after = span->second > end + emptyLength;
            if (after) {
                XMLElement tail = before ? appendedCopy(events, p.clip) : p.clip;
                if (tail) {
                    if (before)
                        tail.setAttribute("Id", std::to_string(nextId++));
                    PlacedClip rest { end, tail, p.slice, p.outputEnd };
                    trimPlacedStart(rest, tempo, end);
                    kept.push_back(rest);
                }
            }
            if (before) {
                trimPlacedEnd(p, tempo, start);
                p.outputEnd = start;
                kept.push_back(p);
            }
            if (!before && !after)
                events.node().remove_child(p.clip.node());
        }
        placed = std::move(kept);
    }
}

// A written click of the window's meter over each meter window, on a MIDI click lane; whether
// any was added.
bool writeMeterWindowClicks(XMLElement events, const Plan& plan, int64_t& nextId)
{
    bool added = false;
    for (const Segment& segment : plan.segments) {
        if (!segment.controlOnly || !segment.meterOverride)
            continue;
        const double start = segment.dstStart;
        const double end = segment.dstStart + segment.srcEnd - segment.srcStart;
        pugi::xml_document holder;
        XMLElement click;
        try {
            click = TemplateSongBuilder::clickClipXML(holder, segment.meterOverride->numerator,
                segment.meterOverride->denominator, 13, {}, start, end);
        } catch (const std::exception&) {
            continue;
        }
        XMLElement appended(events.node().append_copy(click.node()));
        appended.setAttribute("Id", std::to_string(nextId++));
        added = true;
    }
    return added;
}

// A copy of the lane's looping click clip (the last before, else the first) over the inserted
// section, played from its loop start.
bool copyLoopingClick(XMLElement events, const PlacedSection& section, int64_t& nextId, bool& noSource)
{
    const std::vector<XMLElement> clips = clipChildren(events.childElements());
    if (clipOverlaps(clips, section))
        return false;
    std::optional<XMLElement> source;
    if (std::optional<size_t> before = lastLoopingClipBefore(clips, section))
        source = clips[*before];
    else
        source = firstLoopingClip(clips);
    noSource = !source;
    XMLElement copy = source ? appendedCopy(events, *source) : XMLElement();
    if (!copy)
        return false;
    copy.setAttribute("Id", std::to_string(nextId++));
    ALSMerger::setChildValue(copy, "CurrentStart", tressom::formatNumberKeepingPoint(section.beat));
    ALSMerger::setChildValue(copy, "CurrentEnd", tressom::formatNumberKeepingPoint(section.endBeat));
    copy.setAttribute("Time", tressom::formatNumberKeepingPoint(section.beat));
    if (XMLElement loop = copy.firstChild("Loop")) {
        const std::optional<double> loopStart = tressom::parseDouble(loop.value("LoopStart").value_or(""));
        const std::optional<double> hidden = tressom::parseDouble(loop.value("HiddenLoopStart").value_or(""));
        if (loopStart && hidden) {
            const double loopEnd = tressom::parseDouble(loop.value("LoopEnd").value_or("")).value_or(*loopStart);
            if (loopEnd - *loopStart > emptyLength && *hidden != *loopStart)
                ALSMerger::setChildValue(loop, "HiddenLoopStart", *loop.value("LoopStart"));
        }
        ALSMerger::setChildValue(loop, "StartRelative", "0");
    }
    return true;
}

// Written clicks on a MIDI click lane, copies of its looping click clip for count-ins and click
// loops; an audio click lane without such a clip leaves a click loop silent, which the returned
// list says.
std::vector<SilentClickLoop> addCountInClicks(XMLElement events, const Plan& plan, bool midiLane, const QString& trackName,
    int64_t idFloor)
{
    std::vector<SilentClickLoop> silent;
    int64_t nextId = std::max(idFloor, nextIdAfter(events.childElements()));
    bool added = midiLane && writeMeterWindowClicks(events, plan, nextId);
    for (size_t index = 0; index < plan.placed.size(); ++index) {
        const PlacedSection& section = plan.placed[index];
        if (section.mapIndex >= 0)
            continue;
        bool noSource = false;
        if (copyLoopingClick(events, section, nextId, noSource))
            added = true;
        else if (noSource && !midiLane && !section.countBar)
            silent.push_back({ index, trackName });
    }
    if (added)
        sortClipsByStart(events);
    return silent;
}

} // namespace

QString silentClickLoopWarning(const Plan& plan, const SilentClickLoop& loop)
{
    const QString name = loop.placed < plan.placed.size() ? plan.placed[loop.placed].name : QString();
    return QStringLiteral("the click loop \"") + name + QStringLiteral("\" has no click on the audio track \"") + loop.track
        + QStringLiteral("\"");
}

bool isSilentClickLoopWarning(const QString& warning)
{
    return warning.startsWith(QStringLiteral("the click loop \""))
        && warning.contains(QStringLiteral("\" has no click on the audio track \""));
}

QStringList rewriteTrack(XMLElement track, const Plan& plan, const TempoMap& tempo)
{
    QStringList warnings;
    for (const SilentClickLoop& loop : rewriteTrackClips(track, plan, tempo))
        warnings << silentClickLoopWarning(plan, loop);
    return warnings;
}

namespace {

// What the steps of one track's rewrite share: the lane, its clips and the pieces the plan cuts
// them into.
struct TrackClipsRewrite {
    TrackClipsRewrite(const Plan& plan, const TempoMap& tempo, const XMLElement& events) : plan(plan), tempo(tempo), events(events) { }

    const Plan& plan;
    const TempoMap& tempo;
    XMLElement events;
    std::vector<XMLElement> clips;
    bool lyricLane = false;
    bool clickLane = false;
    bool controlLane = false;
    std::vector<std::pair<double, double>> windows;
    int64_t nextId = 0;
    std::vector<Slice> slices;
    std::vector<SeamFade> fades;
    std::vector<PlacedClip> placed;
    // How many pieces of each clip were placed.
    std::vector<int> uses;
    // Where each slice's piece stands in placed; none when its copy could not be made.
    std::vector<std::optional<size_t>> placedOf;
};

XMLElement arrangementEventsOf(const XMLElement& track)
{
    XMLElement events = track.element("DeviceChain/MainSequencer/Sample/ArrangerAutomation/Events");
    if (!events)
        events = track.element("DeviceChain/MainSequencer/ClipTimeable/ArrangerAutomation/Events");
    return events;
}

// The pieces of each clip the plan's segments keep (a lyric clip only from its start; control
// segments only on control lanes), in output order.
std::vector<Slice> slicesOfClips(const TrackClipsRewrite& rw)
{
    std::vector<Slice> slices;
    for (size_t i = 0; i < rw.clips.size(); ++i) {
        const std::optional<std::pair<double, double>> span = clipSpan(rw.clips[i]);
        if (!span)
            continue;
        const auto [cs, ce] = *span;
        for (const Segment& segment : rw.plan.segments) {
            if (segment.controlOnly && !rw.controlLane)
                continue;
            const double a = std::max(cs, segment.srcStart);
            const double b = std::min(ce, segment.srcEnd);
            if (b - a <= emptyLength || (rw.lyricLane && a > cs + sameBeat))
                continue;
            slices.push_back({ i, a, b, cs, ce, segment.dstStart - segment.srcStart });
        }
    }
    std::stable_sort(slices.begin(), slices.end(),
        [](const Slice& x, const Slice& y) { return x.a + x.shift < y.a + y.shift; });
    return slices;
}

// Audio pieces that meet at a seam of the plan overlap by the seam's crossfade: the left piece
// runs on under the right one, which starts later in its clip.
std::vector<SeamFade> seamFadesOfSlices(TrackClipsRewrite& rw)
{
    std::vector<SeamFade> fades;
    for (size_t k = 0; k + 1 < rw.slices.size(); ++k) {
        Slice& l = rw.slices[k];
        Slice& r = rw.slices[k + 1];
        const XMLElement& lc = rw.clips[l.clipIndex];
        const XMLElement& rc = rw.clips[r.clipIndex];
        if (!lc.is("AudioClip") || !rc.is("AudioClip") || isLoopingClip(lc) || isLoopingClip(rc))
            continue;
        if (std::abs(l.b + l.shift - (r.a + r.shift)) >= sameBeat)
            continue;
        if (std::abs(l.b - r.a) <= sameBeat && l.clipIndex == r.clipIndex)
            continue;
        // A meter window's click is written anew: nothing fades across its edges.
        if (atWindowEdge(rw.windows, l.b + l.shift))
            continue;
        double before = 0.125;
        double after = 1.0;
        const auto section = std::find_if(rw.plan.placed.begin(), rw.plan.placed.end(),
            [&](const PlacedSection& p) { return std::abs(p.beat - (r.a + r.shift)) < 0.001; });
        if (section != rw.plan.placed.end()) {
            if (!section->crossfade)
                continue;
            before = section->crossfade->before;
            after = section->crossfade->after;
        }
        if (!(before + after > 0) || l.ce < l.b + after - sameBeat || r.b - (r.a + after) <= emptyLength
            || l.b + after - l.a <= before + after + emptyLength)
            continue;
        const double seconds = rw.tempo.secondsAtBeat(l.b + after) - rw.tempo.secondsAtBeat(l.b - before);
        l.b += after;
        r.a += after;
        fades.push_back({ k, before + after, seconds });
    }
    return fades;
}

std::vector<double> outputEndsOfSlices(const TrackClipsRewrite& rw)
{
    std::vector<double> controlOnlyStarts;
    for (const Segment& segment : rw.plan.segments)
        if (segment.controlOnly)
            controlOnlyStarts.push_back(segment.dstStart);
    return sliceOutputEnds(sliceOutputRanges(rw.slices, rw.controlLane, controlOnlyStarts), rw.plan.outputEnd);
}

// Each slice's piece trimmed and moved to its output place.
void placeSlices(TrackClipsRewrite& rw)
{
    const std::vector<double> ends = outputEndsOfSlices(rw);
    std::vector<int> pieces(rw.clips.size(), 0);
    for (const Slice& s : rw.slices)
        ++pieces[s.clipIndex];
    // Each extra piece is one copy of the clip as it stood in the source, made before its first
    // trim and numbered when it is placed; a copy that could not be made leaves its piece out.
    std::vector<std::vector<XMLElement>> spares(rw.clips.size());
    rw.uses.assign(rw.clips.size(), 0);
    rw.placedOf.assign(rw.slices.size(), std::nullopt);
    for (size_t k = 0; k < rw.slices.size(); ++k) {
        const Slice& s = rw.slices[k];
        const int piece = rw.uses[s.clipIndex]++;
        XMLElement element = rw.clips[s.clipIndex];
        if (piece == 0) {
            for (int extra = 1; extra < pieces[s.clipIndex]; ++extra)
                spares[s.clipIndex].push_back(appendedCopy(rw.events, element));
        } else {
            element = spares[s.clipIndex][size_t(piece - 1)];
            if (!element)
                continue;
            element.setAttribute("Id", std::to_string(rw.nextId++));
        }
        if (s.ce - sameBeat > ends[k] - s.shift)
            trimClipEnd(element, rw.tempo, ends[k] - s.shift);
        if (s.a > s.cs + sameBeat)
            trimClipStart(element, rw.tempo, s.a);
        shiftClip(element, s.shift);
        rw.placedOf[k] = rw.placed.size();
        rw.placed.push_back({ s.a + s.shift, element, s, ends[k] });
    }
}

void writeSeamFades(const TrackClipsRewrite& rw)
{
    for (const SeamFade& fade : rw.fades) {
        // A piece whose copy failed leaves no element to fade.
        if (!rw.placedOf[fade.left] || !rw.placedOf[fade.left + 1])
            continue;
        XMLElement left = rw.placed[*rw.placedOf[fade.left]].clip;
        XMLElement right = rw.placed[*rw.placedOf[fade.left + 1]].clip;
        const double length = left.value("IsWarped") == "true" ? fade.beats : fade.seconds;
        if (XMLElement fades = left.firstChild("Fades")) {
            ALSMerger::setChildValue(fades, "FadeOutLength", tressom::formatNumberKeepingPoint(length));
            ALSMerger::setChildValue(fades, "IsDefaultFadeOut", "false");
            ALSMerger::setChildValue(fades, "ClipFadesAreInitialized", "true");
        }
        if (XMLElement fades = right.firstChild("Fades"))
            ALSMerger::setDefaultFadeIn(fades);
    }
}

// The crossfades of inserted sections (from their count bars on; not on control lanes) and of
// the plan's skips.
void fadeInsertedSectionsAndSkips(TrackClipsRewrite& rw)
{
    const Plan& plan = rw.plan;
    if (!rw.controlLane) {
        for (size_t i = 0; i < plan.placed.size(); ++i) {
            const PlacedSection& p = plan.placed[i];
            if (p.mapIndex >= 0 || p.countBar || !p.crossfade || !(p.crossfade->before + p.crossfade->after > 0))
                continue;
            double start = p.beat;
            for (size_t j = i; j > 0 && plan.placed[j - 1].mapIndex < 0 && plan.placed[j - 1].countBar; --j)
                start = plan.placed[j - 1].beat;
            applySeamFades(rw.placed, rw.tempo, start, p.endBeat, p.crossfade->before, p.crossfade->after);
        }
    }
    for (const SkipFade& skip : plan.skipFades)
        applySeamFades(rw.placed, rw.tempo, skip.start, skip.end, skip.crossfade.before, skip.crossfade.after);
}

// Clips no piece kept go, the meter windows are cleared, and the pieces move to the end of the
// events in output order (its other children stay in front); the id floor of the clicks added
// after.
int64_t putPiecesInOrder(TrackClipsRewrite& rw)
{
    for (size_t i = 0; i < rw.clips.size(); ++i)
        if (rw.uses[i] == 0)
            rw.events.node().remove_child(rw.clips[i].node());
    // The clicks added after number from above every clip the lane held before its windows were
    // cleared.
    const int64_t idFloor = rw.clickLane ? nextIdAfter(rw.events.childElements()) : 0;
    clearMeterWindows(rw.placed, rw.windows, rw.events, rw.tempo, rw.nextId);
    std::stable_sort(rw.placed.begin(), rw.placed.end(),
        [](const PlacedClip& x, const PlacedClip& y) { return x.outputStart < y.outputStart; });
    for (const PlacedClip& p : rw.placed)
        rw.events.node().append_move(p.clip.node());
    return idFloor;
}

} // namespace

std::vector<SilentClickLoop> rewriteTrackClips(XMLElement track, const Plan& plan, const TempoMap& tempo)
{
    TrackClipsRewrite rw(plan, tempo, arrangementEventsOf(track));
    if (!rw.events)
        return {};
    for (const XMLElement& child : rw.events.childElements())
        if (endsWithClip(child))
            rw.clips.push_back(child);
    if (rw.clips.empty())
        return {};

    const QString name = QString::fromStdString(track.value("Name/EffectiveName").value_or(""));
    const QString upper = name.toUpper();
    if (upper.startsWith(QStringLiteral("SONG TITLE")) || upper.startsWith(QStringLiteral("SONG NAME"))) {
        rewriteTitleLane(rw.clips, plan);
        return {};
    }
    rw.lyricLane = name.contains(QStringLiteral("+LYRICS"));
    rw.clickLane = upper.startsWith(QStringLiteral("CLICK"));
    rw.controlLane = rw.clickLane || upper.startsWith(QStringLiteral("TEMPO")) || upper.startsWith(QStringLiteral("TIME SIG"));
    if (rw.clickLane)
        rw.windows = meterWindows(plan);
    rw.nextId = nextIdAfter(rw.clips);

    rw.slices = slicesOfClips(rw);
    if (!rw.lyricLane)
        rw.fades = seamFadesOfSlices(rw);
    placeSlices(rw);
    writeSeamFades(rw);
    if (!rw.lyricLane)
        fadeInsertedSectionsAndSkips(rw);
    const int64_t idFloor = putPiecesInOrder(rw);
    if (rw.clickLane)
        return addCountInClicks(rw.events, plan, track.is("MidiTrack"), name, idFloor);
    return {};
}

} // namespace ArrangementRenderer
