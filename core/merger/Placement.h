#pragma once
// Songs on the one arrangement timeline: a song's length, the beat each song starts at (after a
// gap of whole bars, at the previous end, or overlapping it), clearing the way for the next song,
// moving clips to the song's start, dropping clips past its end, and the song's locators with
// the "Count Off" and "SONG END" rules.
#include "document/ElementPieces.h"
#include "document/HeldChildren.h"
#include "document/SongTransition.h"
#include "document/XMLElement.h"
#include "merger/TempoLanes.h"

#include <QString>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class ALSDocument;

namespace ALSMerger {

struct SongSpec;

// What the merge needs of a song's timing.
struct SongTimeline {
    // The song's end beat from its own beat 0. With a "SONG END" locator, its last locator;
    // without one, where both its locators and its music have ended: its last locator or the end
    // of its last clip that is not a control lane (any clip when it has no other), whichever is
    // later. So a song's end covers its music unless its SONG END says otherwise.
    double end = 0;
    // The end of its last clip that is not a control lane; 0 when it has none.
    double musicEnd = 0;
    // It carries a "SONG END" locator.
    bool songEnd = false;
    // The tempo lane's events in document order.
    EventList tempoEvents;
    // The meter lane's events, stable by time.
    EventList meterEvents;
    // The last meter by time; "201" (4/4) without meter events.
    std::string lastMeter = "201";
};

// Without a tempo or meter lane (or one without events), the main track's Manual tempo or meter
// stands as the song's initial event.
SongTimeline readSongTimeline(const XMLElement& root);

std::optional<double> clipCurrentStart(const XMLElement& clip);
std::vector<double> clipStarts(const std::vector<XMLElement>& clips);
// A warped clip ends at CurrentEnd; otherwise CurrentEnd − CurrentStart is read as seconds at
// the tempo.
std::optional<double> clipEndBeat(const XMLElement& clip, double tempo);
std::vector<double> clipEnds(const std::vector<XMLElement>& clips, double tempo);
// Every AudioClip among and below the elements, in list order.
std::vector<XMLElement> allAudioClips(const std::vector<XMLElement>& elements);

// Click, guide, tempo, time-signature, section and song-title lanes, by the words in the name.
bool isControlTrackName(const QString& name);

bool isSongEndLocator(const XMLElement& locator);
bool hasSongEndLocator(const std::vector<XMLElement>& locators);
// The locator with the smallest Time (missing "0", unreadable 0); the first of equals.
XMLElement earliestLocator(const std::vector<XMLElement>& locators);

// Moves the clip's Time, CurrentStart and CurrentEnd by the offset (readable ones only).
void shiftClip(XMLElement clip, double offset);
// shiftClip on every arrangement clip inside the element.
void shiftTrackClips(const XMLElement& element, double offset);
// Moves an automation event's readable Time by the offset; the initial event stays.
void shiftAutomationEvent(XMLElement event, double offset);
// shiftAutomationEvent on every event of the track's automation envelopes, so its mixer and
// device automation plays with its clips.
void shiftTrackAutomation(const XMLElement& track, double offset);
// shiftAutomationEvent on the events of a track's automation held as text, by their Time slots.
void shiftHeldAutomationTimes(HeldChildren& held, double offset);
// What shifting a song's copied track writes, read without writing anything, so that tracks can
// be read on several threads: its Ids and references moved by the song's Id offset (offsetIds),
// the track Ids its routings name (offsetTrackRoutings), the clips shiftTrackClips moves, in its
// order, the events shiftTrackAutomation moves, and the track's ClipSlotList elements for
// fitClipSlots.
struct TrackShifts {
    std::vector<AttributeEdit> edits;
    std::vector<XMLElement> clips;
    std::vector<XMLElement> automationEvents;
    std::vector<XMLElement> slotLists;
    // Set when one of `clips` lies in slots, which fitting the slots may take out.
    bool clipsInSlots = false;
};
TrackShifts planTrackShifts(const XMLElement& track, int64_t idOffset);
// Shifts a song's block of copied tracks to its place: the Ids and references by `idOffset`, the
// routings, arrangement clips and automation by `start`; the clip slots fitted to `sceneCount`.
// With `dropAfter`, then dropClipsAfter at that beat, on the clips the shift's own walk found.
void shiftTracks(const std::vector<XMLElement>& block, int64_t idOffset, double start, int64_t sceneCount, bool live12,
                 std::optional<double> dropAfter);
// What offsetIds and offsetTrackRoutings write for one element below the one they are given, not
// for its children; read only.
void planElementOffset(const XMLElement& element, int64_t idOffset, std::vector<AttributeEdit>& edits);
// Removes arrangement clips that start more than half a beat after the limit or that start from
// it on and play past that half beat, and ends at the limit the clips that start before it and
// run past it (a looped clip stops, an audio clip's end is set): a song's clips never play on
// past its end.
void dropClipsAfter(const std::vector<XMLElement>& elements, double limit);
// The line of the build report for a song whose music runs past its SONG END, which the merge
// cuts there; nothing when its music ends by its end.
std::optional<QString> cutAtSongEndWarning(const SongTimeline& timeline, const QString& song);
// Ends the track's arrangement clips at the beat: clips from the beat on go, longer ones end there.
void cutTrackClipsAt(const XMLElement& track, double beat);
// Sets the clip's CurrentEnd to the beat; loop ends, warp markers and fades stay.
void endClipAt(const XMLElement& clip, double beat);
// cutTrackClipsAt on every top-level audio or MIDI control track.
void cutControlLanesAt(const XMLElement& tracks, double beat);

// The bar length in beats of a Live meter value; 4 when the value does not read, lies outside
// -98…6335, or decodes to a bar of 0 beats or less (the values -98 to -1).
double barLengthOfMeter(const std::string& meter);

// Timeline state of one merge.
struct Timeline {
    // Where the material already on the timeline ends.
    double cursor = 0;
    // The last meter of the song placed last.
    std::string previousMeter = "201";
    std::vector<double> songStarts;
    std::vector<double> overlapStarts;
    // (start, length in beats).
    std::vector<std::pair<double, double>> crossfades;
};

// The start beat of the next song by its transition, recorded in the timeline's lists.
// `firstOnTemplate` places the first song on a template at 0; `crossfadeEveryOverlap` makes
// every overlap transition a crossfade.
double placeSong(Timeline& timeline, int songIndex, const SongTransition& transition, bool firstOnTemplate,
                 bool crossfadeEveryOverlap);

// Appends a "SONG END" locator at the beat to the inner Locators element.
XMLElement addSongEndLocator(XMLElement locators, double beat, int64_t& counter);
// A new locator of the given name at the beat, before `before` (appended when null).
XMLElement addLocator(XMLElement locators, const XMLElement& before, double beat, const std::string& name,
                      int64_t& counter);
// The title locator name the merge gives a song without one: its name made safe before a braces
// part holding its key ("Click loop" too for a click loop).
QString songTitleText(const SongSpec& spec);
// The set's inner Locators element, made (where Live writes it) when missing.
XMLElement ensureLocators(XMLElement liveSet);

// The locators of a song placed by the loop: copies (fresh Ids, times + start) appended to the
// built set's locators, key tags transposed, "{INFO}" rewritten, and, when the earliest one was
// named "Count Off" in the song, its copy named after the song with its key and a "SONG END"
// locator added at the end of the song's audio (`endClips`, at the song's initial tempo), else
// at start + end. Any other song without a title locator gets one at its start, before its
// own locators, and one without "SONG END" gets it at start + end.
void copySongLocators(ALSDocument& base, XMLElement baseLocators, const XMLElement& songRoot, const SongSpec& spec,
                      const SongTimeline& timeline, double start, const std::vector<XMLElement>& endClips,
                      int64_t& counter);

// The first song as base: "{INFO}" names rewritten, then the count-off rule on the earliest
// locator; "SONG END" is added only when there is none, at the end of the audio of every track.
// Without a count-off, a title locator (first in the list) and "SONG END" at its end are added
// as for the other songs when missing.
void applyBaseSongLocators(XMLElement baseLocators, const XMLElement& tracks, const SongSpec& spec,
                           const SongTimeline& timeline, int64_t& counter);

} // namespace ALSMerger
