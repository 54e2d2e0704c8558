/*
 * Re-keys the MIDI click notes of a built set to its meter lane, and shortens click and guide
 * audio clips that run past the start of an overlap. Two separate passes over the top-level tracks
 * do this and share no state. For MIDI, the meter lane becomes a time-sorted list, a clip looks up
 * one meter at its start, and that meter's bar turns note times into keys. For audio, the clip's
 * end is settled first, because the out and loop markers are derived from it.
 */
#include "merger/MergeClickLanes.h"

#include "document/TrackElements.h"
#include "foundation/Numbers.h"
#include "foundation/Text.h"
#include "merger/ClipSlots.h"
#include "merger/MergePasses.h"
#include "merger/PlacementKeys.h"
#include "merger/TempoClock.h"
#include "merger/TrackNames.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace ALSMerger {

using tressom::qs;

namespace {

// Two beat times this close count as the same beat.
using tressom::kSameBeat;
// Live's meter value of 4/4.
constexpr int64_t kCommonTime = 201;

// Group "-1" means outside every group, so both passes leave the members of groups as they are.
bool isTopLevel(const XMLElement& track)
{
    return trackGroupId(track) == "-1";
}

QString upperName(const XMLElement& track)
{
    return qs(effectiveName(track).value_or(std::string())).toUpper();
}

// Regroups the clip's notes under new KeyTracks, one for each click key in use. One meter, the one
// at the clip's start, serves the whole clip.
void rekeyClip(const XMLElement& clip, const MeterList& meters)
{
    const XMLElement keyTracks = clip.element("Notes/KeyTracks");
    if (!keyTracks)
        return;
    const double time = tressom::parseFiniteDouble(clip.attributeOrNull("Time")).value_or(0);
    // The small step forward lets a clip starting a hair before a meter change, at 15.9999999 for
    // a change at 16, take the new meter.
    const ClickBar bar = clickBarOf(meterValueAt(meters, time + kSameBeat));

    // Listed before any KeyTrack is added, so the removal at the end takes the old ones and spares
    // the new.
    const std::vector<XMLElement> oldKeyTracks = keyTracks.children("KeyTrack");
    std::map<int, std::vector<XMLElement>> notesByKey;
    for (const XMLElement& keyTrack : oldKeyTracks)
        for (const XMLElement& note : keyTrack.firstChild("Notes").children("MidiNoteEvent")) {
            const double position = tressom::parseFiniteDouble(note.attributeOrNull("Time")).value_or(0);
            notesByKey[clickNoteKey(position, bar)].push_back(note);
        }
    // A clip without notes keeps its KeyTracks untouched.
    if (notesByKey.empty())
        return;

    // The map is sorted by key, so Ids run from 1 in ascending key order.
    int64_t id = 1;
    for (auto& [key, notes] : notesByKey) {
        XMLElement keyTrack = XMLElement(keyTracks).addChild("KeyTrack");
        keyTrack.setAttribute("Id", std::to_string(id++));
        XMLElement notesElement = keyTrack.addChild("Notes");
        // Notes from several old KeyTracks can land on one key, so their times must be put in
        // order again.
        sortByAttribute(notes, "Time");
        for (const XMLElement& note : notes)
            notesElement.node().append_move(note.node());
        keyTrack.addChild("MidiKey").setAttribute("Value", std::to_string(key));
    }
    // The old KeyTracks are empty of notes now; their MidiKeys and anything else they held go.
    for (const XMLElement& keyTrack : oldKeyTracks)
        keyTracks.node().remove_child(keyTrack.node());
}

// Pulls a click or guide clip's end in to the first overlap start it runs past, then its out and
// loop markers in to its length.
void cutClip(const XMLElement& clip, const std::vector<double>& overlapStarts, const TempoClock& tempo)
{
    const double start = childNumber(clip, "CurrentStart").value_or(0);
    XMLElement currentEnd = clip.firstChild("CurrentEnd");
    for (const double overlap : overlapStarts) {
        // An overlap less than about a beat after the clip's start, or before it, does not cut the
        // clip.
        if (!(overlap - 1 > start))
            continue;
        // Read again on each turn, since an earlier overlap may have cut it: with overlaps at 16
        // and 32, an end of 40 becomes 16 and the second changes nothing.
        const double end = childNumber(clip, "CurrentEnd").value_or(0);
        if (end > overlap + 1)
            currentEnd.setAttribute("Value", tressom::formatNumberKeepingPoint(overlap));
    }

    const double end = childNumber(clip, "CurrentEnd").value_or(0);
    const XMLElement loop = clip.firstChild("Loop");
    if (end <= start || !loop)
        return;
    const bool warped = clip.firstChild("IsWarped").attributeValue("Value") == std::optional<std::string>("true");
    const double loopStart = childNumber(loop, "LoopStart").value_or(0);
    // Loop markers count beats in a warped clip and seconds in an unwarped one: 16 beats at a
    // steady 120 BPM are 8 seconds.
    const double length = warped ? end - start : tempo.secondsAtBeat(end) - tempo.secondsAtBeat(start);
    if (!(length > 0))
        return;
    const double out = loopStart + length;
    const XMLElement outMarker = loop.firstChild("OutMarker");
    const std::optional<double> outNow = childNumber(loop, "OutMarker");
    // Markers only ever move in. An OutMarker already within the length ends the work here, before
    // the loop ends are looked at.
    if (outMarker && !(outNow && *outNow > out + kSameBeat))
        return;
    const std::string outText = tressom::formatNumberKeepingPoint(out);
    setChildValue(loop, "OutMarker", outText);
    for (const char* marker : { "LoopEnd", "HiddenLoopEnd" })
        if (const std::optional<double> value = childNumber(loop, marker); value && *value > out)
            loop.firstChild(marker).setAttribute("Value", outText);
}

} // namespace

MeterList readMeterList(const XMLElement& meterEvents)
{
    MeterList meters;
    for (const XMLElement& event : meterEvents.children("EnumEvent")) {
        const std::optional<double> time = tressom::parseFiniteDouble(event.attributeOrNull("Time"));
        const char* value = event.attributeOrNull("Value");
        const std::optional<int64_t> meter = value ? tressom::parseInt64(std::string_view(value)) : std::nullopt;
        if (time && meter)
            meters.emplace_back(*time, *meter);
    }
    // Events at the same time keep their document order, so the later one wins in meterValueAt.
    std::stable_sort(meters.begin(), meters.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return meters;
}

int64_t meterValueAt(const MeterList& meters, double beat)
{
    if (meters.empty())
        return kCommonTime;
    // Finds the first meter after the beat and steps back one. With 201 at 0 and 302 at 16, beat
    // 15 gives 201 and beat 16 gives 302.
    const auto after = std::upper_bound(meters.begin(), meters.end(), beat,
                                        [](double b, const auto& meter) { return b < meter.first; });
    return after == meters.begin() ? meters.front().second : std::prev(after)->second;
}

ClickBar clickBarOf(int64_t meterValue)
{
    // The value packs numerator - 1 as the remainder and the denominator's power of two as the
    // quotient: 302 = 3 × 99 + 5 is 6/8, a bar of 3 beats with a beat unit of 1.5.
    const int64_t numerator = meterValue % 99 + 1;
    const int64_t exponent = meterValue / 99;
    const double denominator = exponent < 0 || exponent > 63 ? 1.0 : std::ldexp(1.0, int(exponent));
    ClickBar bar;
    bar.length = double(numerator) * 4 / denominator;
    bar.beatUnit = denominator == 8 && numerator % 3 == 0 ? 1.5 : 1.0;
    return bar;
}

int clickNoteKey(double time, const ClickBar& bar)
{
    double p = time;
    const double length = bar.length;
    if (length > 0) {
        p = std::fmod(p, length);
        // fmod keeps the sign of the time, so a note before the clip's start is wrapped forward:
        // -0.5 in 4/4 becomes 3.5.
        if (p < -kSameBeat)
            p += length;
    }
    // A remainder a hair below the bar length (2.9999999999999996 in 6/8) lies on the next bar line.
    if (std::abs(p) < kSameBeat || (length > 0 && p >= length - kSameBeat))
        return 36;
    const auto nearWhole = [](double x) { return std::abs(x - std::round(x)) <= kSameBeat; };
    // Tested before the eighths, because a whole beat in 4/4 also passes that test. In 4/4, time 5
    // gives 37, 5.5 gives 38 and 5.25 gives 39; in 6/8, 4.5 gives 37 and 2 gives 38.
    if (nearWhole(p / bar.beatUnit))
        return 37;
    if (nearWhole(2 * p))
        return 38;
    return 39;
}

// ---- The driver's click-lane passes (MergePasses.h) ---------------------------------------------

void rekeyClickNotes(const XMLElement& tracks, const XMLElement& meterLane)
{
    const MeterList meters = readMeterList(meterLane);
    for (const XMLElement& track : tracks.childElements()) {
        if (!track.is("MidiTrack") || !isTopLevel(track) || !effectiveName(track))
            continue;
        // A prefix match in any letter case, so "Click 2" is re-keyed too.
        if (!upperName(track).startsWith(QLatin1String("CLICK")))
            continue;
        const XMLElement events = arrangerEventsOf(track);
        for (const XMLElement& clip : events.children("MidiClip"))
            rekeyClip(clip, meters);
    }
}

void cutClickAudioAtOverlaps(const XMLElement& tracks, const std::vector<double>& overlapStarts,
                             const std::vector<std::pair<double, double>>& tempoPoints)
{
    // Without overlaps no clip is touched, not even one whose markers lie past its end.
    if (overlapStarts.empty())
        return;
    const TempoClock tempo(tempoPoints);
    for (const XMLElement& track : tracks.childElements()) {
        if (!track.is("AudioTrack") || !isTopLevel(track))
            continue;
        const std::optional<std::string> name = effectiveName(track);
        if (!name || !isClickOrGuideName(qs(*name)))
            continue;
        for (const XMLElement& clip : arrangerEventsOf(track).children("AudioClip"))
            cutClip(clip, overlapStarts, tempo);
    }
}

} // namespace ALSMerger
