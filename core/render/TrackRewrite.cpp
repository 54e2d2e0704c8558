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

// Written clicks on a MIDI click lane, copies of its looping click clip for count-ins and click
// loops; an audio click lane without such a clip leaves a click loop silent, which the returned
// list says.
std::vector<SilentClickLoop> addCountInClicks(XMLElement events, const Plan& plan, bool midiLane, const QString& trackName,
    int64_t idFloor)
{
    std::vector<SilentClickLoop> silent;
    int64_t nextId = std::max(idFloor, nextIdAfter(events.childElements()));
    bool added = false;
    for (const Segment& segment : plan.segments) {
        if (!midiLane || !segment.controlOnly || !segment.meterOverride)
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
    for (size_t index = 0; index < plan.placed.size(); ++index) {
        const PlacedSection& section = plan.placed[index];
        if (section.mapIndex >= 0)
            continue;
        const std::vector<XMLElement> clips = clipChildren(events.childElements());
        if (clipOverlaps(clips, section))
            continue;
        std::optional<XMLElement> source;
        if (std::optional<size_t> before = lastLoopingClipBefore(clips, section))
            source = clips[*before];
        else
            source = firstLoopingClip(clips);
        if (!source) {
            if (!midiLane && !section.countBar)
                silent.push_back({ index, trackName });
            continue;
        }
        XMLElement copy = appendedCopy(events, *source);
        if (!copy)
            continue;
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
        added = true;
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

std::vector<SilentClickLoop> rewriteTrackClips(XMLElement track, const Plan& plan, const TempoMap& tempo)
{
    XMLElement events = track.element("DeviceChain/MainSequencer/Sample/ArrangerAutomation/Events");
    if (!events)
        events = track.element("DeviceChain/MainSequencer/ClipTimeable/ArrangerAutomation/Events");
    if (!events)
        return {};
    std::vector<XMLElement> clips;
    for (const XMLElement& child : events.childElements())
        if (endsWithClip(child))
            clips.push_back(child);
    if (clips.empty())
        return {};

    const QString name = QString::fromStdString(track.value("Name/EffectiveName").value_or(""));
    const QString upper = name.toUpper();
    if (upper.startsWith(QStringLiteral("SONG TITLE")) || upper.startsWith(QStringLiteral("SONG NAME"))) {
        rewriteTitleLane(clips, plan);
        return {};
    }
    const bool lyricLane = name.contains(QStringLiteral("+LYRICS"));
    const bool clickLane = upper.startsWith(QStringLiteral("CLICK"));
    const bool controlLane = clickLane || upper.startsWith(QStringLiteral("TEMPO")) || upper.startsWith(QStringLiteral("TIME SIG"));
    std::vector<double> controlOnlyStarts;
    for (const Segment& segment : plan.segments)
        if (segment.controlOnly)
            controlOnlyStarts.push_back(segment.dstStart);
    const std::vector<std::pair<double, double>> windows = clickLane ? meterWindows(plan) : std::vector<std::pair<double, double>> {};
    int64_t nextId = nextIdAfter(clips);

    std::vector<Slice> slices;
    for (size_t i = 0; i < clips.size(); ++i) {
        const std::optional<std::pair<double, double>> span = clipSpan(clips[i]);
        if (!span)
            continue;
        const auto [cs, ce] = *span;
        for (const Segment& segment : plan.segments) {
            if (segment.controlOnly && !controlLane)
                continue;
            const double a = std::max(cs, segment.srcStart);
            const double b = std::min(ce, segment.srcEnd);
            if (b - a <= emptyLength || (lyricLane && a > cs + sameBeat))
                continue;
            slices.push_back({ i, a, b, cs, ce, segment.dstStart - segment.srcStart });
        }
    }
    std::stable_sort(slices.begin(), slices.end(),
        [](const Slice& x, const Slice& y) { return x.a + x.shift < y.a + y.shift; });

    std::vector<SeamFade> fades;
    if (!lyricLane) {
        for (size_t k = 0; k + 1 < slices.size(); ++k) {
            Slice& l = slices[k];
            Slice& r = slices[k + 1];
            const XMLElement& lc = clips[l.clipIndex];
            const XMLElement& rc = clips[r.clipIndex];
            if (!lc.is("AudioClip") || !rc.is("AudioClip") || isLoopingClip(lc) || isLoopingClip(rc))
                continue;
            if (std::abs(l.b + l.shift - (r.a + r.shift)) >= sameBeat)
                continue;
            if (std::abs(l.b - r.a) <= sameBeat && l.clipIndex == r.clipIndex)
                continue;
            // A meter window's click is written anew: nothing fades across its edges.
            if (atWindowEdge(windows, l.b + l.shift))
                continue;
            double before = 0.125;
            double after = 1.0;
            const auto section = std::find_if(plan.placed.begin(), plan.placed.end(),
                [&](const PlacedSection& p) { return std::abs(p.beat - (r.a + r.shift)) < 0.001; });
            if (section != plan.placed.end()) {
                if (!section->crossfade)
                    continue;
                before = section->crossfade->before;
                after = section->crossfade->after;
            }
            if (!(before + after > 0) || l.ce < l.b + after - sameBeat || r.b - (r.a + after) <= emptyLength
                || l.b + after - l.a <= before + after + emptyLength)
                continue;
            const double seconds = tempo.secondsAtBeat(l.b + after) - tempo.secondsAtBeat(l.b - before);
            l.b += after;
            r.a += after;
            fades.push_back({ k, before + after, seconds });
        }
    }

    const std::vector<double> ends
        = sliceOutputEnds(sliceOutputRanges(slices, controlLane, controlOnlyStarts), plan.outputEnd);

    std::vector<int> pieces(clips.size(), 0);
    for (const Slice& s : slices)
        ++pieces[s.clipIndex];
    // Each extra piece is one copy of the clip as it stood in the source, made before its first
    // trim and numbered when it is placed; a copy that could not be made leaves its piece out.
    std::vector<std::vector<XMLElement>> spares(clips.size());
    std::vector<PlacedClip> placed;
    std::vector<int> uses(clips.size(), 0);
    std::vector<std::optional<size_t>> placedOf(slices.size());
    for (size_t k = 0; k < slices.size(); ++k) {
        const Slice& s = slices[k];
        const int piece = uses[s.clipIndex]++;
        XMLElement element = clips[s.clipIndex];
        if (piece == 0) {
            for (int extra = 1; extra < pieces[s.clipIndex]; ++extra)
                spares[s.clipIndex].push_back(appendedCopy(events, element));
        } else {
            element = spares[s.clipIndex][size_t(piece - 1)];
            if (!element)
                continue;
            element.setAttribute("Id", std::to_string(nextId++));
        }
        if (s.ce - sameBeat > ends[k] - s.shift)
            trimClipEnd(element, tempo, ends[k] - s.shift);
        if (s.a > s.cs + sameBeat)
            trimClipStart(element, tempo, s.a);
        shiftClip(element, s.shift);
        placedOf[k] = placed.size();
        placed.push_back({ s.a + s.shift, element, s, ends[k] });
    }

    for (const SeamFade& fade : fades) {
        // A piece whose copy failed leaves no element to fade.
        if (!placedOf[fade.left] || !placedOf[fade.left + 1])
            continue;
        XMLElement left = placed[*placedOf[fade.left]].clip;
        XMLElement right = placed[*placedOf[fade.left + 1]].clip;
        const double length = left.value("IsWarped") == "true" ? fade.beats : fade.seconds;
        if (XMLElement fades = left.firstChild("Fades")) {
            ALSMerger::setChildValue(fades, "FadeOutLength", tressom::formatNumberKeepingPoint(length));
            ALSMerger::setChildValue(fades, "IsDefaultFadeOut", "false");
            ALSMerger::setChildValue(fades, "ClipFadesAreInitialized", "true");
        }
        if (XMLElement fades = right.firstChild("Fades"))
            ALSMerger::setDefaultFadeIn(fades);
    }

    if (!lyricLane) {
        if (!controlLane) {
            for (size_t i = 0; i < plan.placed.size(); ++i) {
                const PlacedSection& p = plan.placed[i];
                if (p.mapIndex >= 0 || p.countBar || !p.crossfade || !(p.crossfade->before + p.crossfade->after > 0))
                    continue;
                double start = p.beat;
                for (size_t j = i; j > 0 && plan.placed[j - 1].mapIndex < 0 && plan.placed[j - 1].countBar; --j)
                    start = plan.placed[j - 1].beat;
                applySeamFades(placed, tempo, start, p.endBeat, p.crossfade->before, p.crossfade->after);
            }
        }
        for (const SkipFade& skip : plan.skipFades)
            applySeamFades(placed, tempo, skip.start, skip.end, skip.crossfade.before, skip.crossfade.after);
    }

    for (size_t i = 0; i < clips.size(); ++i)
        if (uses[i] == 0)
            events.node().remove_child(clips[i].node());
    // The clicks added below number from above every clip the lane held before its windows were
    // cleared.
    const int64_t idFloor = clickLane ? nextIdAfter(events.childElements()) : 0;
    clearMeterWindows(placed, windows, events, tempo, nextId);
    std::stable_sort(placed.begin(), placed.end(),
        [](const PlacedClip& x, const PlacedClip& y) { return x.outputStart < y.outputStart; });
    // Moved to the end in output order; the events element's other children stay in front.
    for (const PlacedClip& p : placed)
        events.node().append_move(p.clip.node());

    if (clickLane)
        return addCountInClicks(events, plan, track.is("MidiTrack"), name, idFloor);
    return {};
}

} // namespace ArrangementRenderer
