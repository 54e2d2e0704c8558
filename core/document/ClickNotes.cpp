/*
 * Lays out one bar of click notes on a grid of quarter-beat steps, then writes notes as KeyTracks
 * text. Each step gets the strongest kind it fits, and the kind sets the pitch by which the notes
 * are later grouped.
 */
#include "document/ClickNotes.h"

#include "document/TimedOrder.h"
#include "document/TrackLookup.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace TemplateSongBuilder {

namespace {
bool nearWhole(double x)
{
    return std::fabs(x - std::round(x)) <= 0.000001;
}
} // namespace

std::vector<ClickNote> clickNotesForBar(int64_t numerator, int64_t denominator, const QSet<QString>& leaveOut)
{
    std::vector<ClickNote> notes;
    const double d = denominator < 2 ? 1.0 : double(denominator);
    // Slightly under the bar's length, so that a step on the next bar line is left out: 4/4 ends
    // with the step at 3.75, its sixteenth. A numerator of 0 or less gives no notes.
    const double limit = double(numerator) * 4.0 / d - 0.000000001;
    if (!(limit > 0))
        return notes;
    // In eighth meters with a numerator divisible by 3, the beat is a dotted quarter: 6/8 has its
    // accent at 0 and a beat note at 1.5.
    const double beatUnit = denominator == 8 && numerator % 3 == 0 ? 1.5 : 1.0;
    // Multiples of 0.25 are exact in binary, so counting steps gives the same times as adding.
    for (int64_t step = 0;; ++step) {
        const double t = double(step) * 0.25;
        if (!(t < limit))
            break;
        const char* kind;
        int64_t pitch;
        // Time 0 would pass the later tests too, so the accent comes first.
        if (std::fabs(t) < 0.000000001) {
            kind = "ACCENT";
            pitch = 36;
        } else if (nearWhole(t / beatUnit)) {
            kind = "QUARTER";
            pitch = 37;
        } else if (nearWhole(2 * t)) {
            kind = "EIGHTH";
            pitch = 38;
        } else {
            kind = "SIXTEENTH";
            pitch = 39;
        }
        // A kind left out leaves a gap; no weaker note takes its place.
        if (leaveOut.contains(QString::fromLatin1(kind)))
            continue;
        notes.push_back({ pitch, t });
    }
    return notes;
}

KeyTracks keyTracksXML(const std::vector<ClickNote>& notes)
{
    std::map<int64_t, std::vector<double>> byPitch;
    for (const ClickNote& n : notes)
        byPitch[n.pitch].push_back(n.time);
    KeyTracks out;
    out.xml = "<KeyTracks>";
    int64_t keyTrackId = 1;
    // Note Ids run on across all key tracks, so they are unique in the clip; with no notes the
    // next Id stays 1.
    int64_t noteId = 1;
    for (auto& [pitch, times] : byPitch) {
        std::stable_sort(times.begin(), times.end(), beatLess);
        out.xml += "<KeyTrack Id=\"" + std::to_string(keyTrackId) + "\"><Notes>";
        for (double t : times) {
            out.xml += "<MidiNoteEvent Time=\"" + xmlNumber(t) + "\" Duration=\"0.25\" Velocity=\"100\" OffVelocity=\"64\" NoteId=\""
                + std::to_string(noteId) + "\" />";
            ++noteId;
        }
        out.xml += "</Notes><MidiKey Value=\"" + std::to_string(pitch) + "\" /></KeyTrack>";
        ++keyTrackId;
    }
    out.xml += "</KeyTracks>";
    out.nextNoteId = noteId;
    return out;
}

} // namespace TemplateSongBuilder
