/*
 * Composes Live set XML in memory by appending to one growing string, so the order of calls
 * decides both the nesting and the Ids. SongXml carries that state: the writer, the Id counter and
 * the scene count. Small helpers write parameters, clips and devices, the track functions assemble
 * them, and the song and template functions wrap tracks, main track and tail into a document.
 * HeavySong adds a seeded generator, so drawing one more number changes all that follows in that
 * song. The remaining helpers write such text to gzip files and measure wall time, CPU time and
 * resident memory.
 */
#pragma once
// The song sets the merge benchmarks generate: 3–5 MB of XML each (thousands of MIDI notes,
// many clips with warp markers, automation), a template to merge them onto, and timing helpers.
// Each benchmark includes it once.
#include "document/ALSDocument.h"
#include "document/Compression.h"
#include "document/LiveVersion.h"
#include "foundation/FreeMemory.h"
#include "support/XmlTextWriter.h"

#include <QFile>
#include <QString>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <malloc.h>
#include <string>
#include <sys/resource.h>
#include <time.h>
#include <utility>
#include <vector>
#include <zlib.h>

namespace {

using Writer = testsupport::XmlTextWriter;

// Six significant digits: 256 gives "256" and 10.6666667 gives "10.6667". Values that must keep
// more digits, such as "0.0003162277571", are therefore handed to the writers as ready text
// instead of going through here.
std::string xmlNumber(double v)
{
    // The longest result has a sign, six digits, a point and a three-digit exponent, as in
    // "-1.23457e+308", so 32 characters are ample.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.6g", v);
    return buffer;
}

struct SongXml {
    Writer w;
    // The next free Id. It starts at 100 to stay clear of the 8, 9 and 10 that mainTrack writes by
    // hand for the tempo and time signature targets.
    int64_t id = 100;
    // slotList, the group tracks' slots and the scene list in setTail all count to this one
    // number, so that each track has a slot for each scene. It must not change once the first
    // track is written.
    int scenes = 8;
    // Gives the whole attribute, such as Id="100", and moves the counter on. Callers that need the
    // number itself read `id` just before the call that draws it, with nothing drawn in between.
    std::string nextId() { return "Id=\"" + std::to_string(id++) + "\""; }
};

// A fixedId of 0 or more writes an Id reserved earlier and leaves the counter alone; the default
// of -1 draws a fresh one.
void target(SongXml& s, const char* name, int64_t fixedId = -1)
{
    s.w.open(name, fixedId >= 0 ? "Id=\"" + std::to_string(fixedId) + "\"" : s.nextId());
    s.w.value("LockEnvelope", "0");
    s.w.close(name);
}

// targetId settles the automation target only, so that an envelope written earlier can already
// have named it. The modulation target draws its Id from the counter in either case.
void parameter(SongXml& s, const char* name, const std::string& manual, int64_t targetId = -1)
{
    s.w.open(name);
    s.w.value("LomId", "0");
    s.w.value("Manual", manual);
    target(s, "AutomationTarget", targetId);
    target(s, "ModulationTarget");
    s.w.close(name);
}

void routing(SongXml& s, const char* name, const std::string& target, const std::string& upper)
{
    s.w.open(name);
    s.w.value("Target", target);
    s.w.value("UpperDisplayString", upper);
    s.w.value("LowerDisplayString", "");
    s.w.close(name);
}

// The slots carry their position as Id, 0 to 7 for eight scenes, and not one from the counter. The
// inner ClipSlot with an empty Value leaves the slot without a session clip.
void slotList(SongXml& s)
{
    s.w.open("ClipSlotList");
    for (int i = 0; i < s.scenes; ++i) {
        s.w.open("ClipSlot", "Id=\"" + std::to_string(i) + "\"");
        s.w.value("LomId", "0");
        s.w.open("ClipSlot");
        s.w.empty("Value");
        s.w.close("ClipSlot");
        s.w.value("HasStop", "true");
        s.w.close("ClipSlot");
    }
    s.w.close("ClipSlotList");
}

// Writes the fields both clip kinds share and expects the clip's element to be open already. The
// loop is relative to the clip: a clip from 32 to 64 gets LoopStart 0 and LoopEnd 32. A grooveId
// of -1 is what clips without a groove carry.
void clipHead(SongXml& s, double start, double end, const std::string& name, int grooveId = -1)
{
    s.w.value("LomId", "0");
    s.w.value("CurrentStart", xmlNumber(start));
    s.w.value("CurrentEnd", xmlNumber(end));
    s.w.open("Loop");
    s.w.value("LoopStart", "0");
    s.w.value("LoopEnd", xmlNumber(end - start));
    s.w.value("LoopOn", "false");
    s.w.close("Loop");
    s.w.value("Name", name);
    s.w.value("Color", "5");
    s.w.open("GrooveSettings");
    s.w.value("GrooveId", std::to_string(grooveId));
    s.w.close("GrooveSettings");
}

void midiClip(SongXml& s, double start, double length, int notes, int seed, int grooveId = -1, const std::string& name = "Part")
{
    // `notes` is spread over eight key tracks, and `seed` shifts velocities and pitches so that
    // clips differ in their text. With `notes` at 0 the key tracks are still written, just empty,
    // which is how songXML makes the clips of its sections lane.
    s.w.open("MidiClip", s.nextId() + " Time=\"" + xmlNumber(start) + "\"");
    clipHead(s, start, start + length, name, grooveId);
    s.w.open("Notes");
    s.w.open("KeyTracks");
    const int keys = 8;
    // Counts on across the key tracks, so a note's Id is unique in the whole clip and not just on
    // its key.
    int noteId = 1;
    for (int k = 0; k < keys; ++k) {
        s.w.open("KeyTrack", "Id=\"" + std::to_string(k) + "\"");
        s.w.open("Notes");
        // Whole division drops the remainder: 650 notes give 81 a key and 648 in all. For fewer
        // than eight notes it is 0, and the loop that divides by it doesn't run.
        const int perKey = notes / keys;
        for (int n = 0; n < perKey; ++n) {
            const double t = length * double(n) / perKey;
            // Velocities stay within 60 to 119: with seed 0, note 1 gets 67 and note 10 gets 60 +
            // 70 % 60 = 70.
            s.w.empty("MidiNoteEvent", "Time=\"" + xmlNumber(t) + "\" Duration=\"0.25\" Velocity=\"" + std::to_string(60 + (n * 7 + seed) % 60)
                                           + "\" OffVelocity=\"64\" IsEnabled=\"true\" NoteId=\"" + std::to_string(noteId++) + "\"");
        }
        s.w.close("Notes");
        // Keys lie three apart and the seed moves them all by the same 0 to 4, so no two tracks of
        // a clip share a pitch. Key track 2 with seed 7 gets 36 + 6 + 2 = 44.
        s.w.value("MidiKey", std::to_string(36 + k * 3 + seed % 5));
        s.w.close("KeyTrack");
    }
    s.w.close("KeyTracks");
    s.w.open("NoteIdGenerator");
    // One past the last note's Id, since noteId was raised after each note; 1,024 notes leave
    // 1025.
    s.w.value("NextId", std::to_string(noteId));
    s.w.close("NoteIdGenerator");
    s.w.close("Notes");
    s.w.close("MidiClip");
}

// `full` writes what the audio passes read: the warp mode, fades and pitch.
void audioClip(SongXml& s, double start, double length, const std::string& path, bool warped = true, bool full = false)
{
    s.w.open("AudioClip", s.nextId() + " Time=\"" + xmlNumber(start) + "\"");
    clipHead(s, start, start + length, "Stem");
    s.w.value("IsWarped", warped ? "true" : "false");
    s.w.open("SampleRef");
    s.w.open("FileRef");
    s.w.value("RelativePathType", "0");
    s.w.value("RelativePath", "");
    s.w.value("Path", path);
    s.w.close("FileRef");
    s.w.close("SampleRef");
    if (full) {
        s.w.value("WarpMode", "0");
        s.w.value("Fade", "true");
        s.w.open("Fades");
        s.w.value("FadeInLength", "0");
        s.w.value("FadeOutLength", "0");
        s.w.value("ClipFadesAreInitialized", "true");
        s.w.value("CrossfadeInState", "0");
        s.w.value("IsDefaultFadeIn", "true");
        s.w.value("IsDefaultFadeOut", "true");
        s.w.close("Fades");
        s.w.value("PitchCoarse", "0");
        s.w.value("PitchFine", "0");
    }
    // The markers are written for unwarped clips as well; IsWarped alone tells the two apart.
    s.w.open("WarpMarkers");
    // Each beat lasts half a second in these markers. A clip of 16 beats has them at beats 0, 4, 8
    // and 12 and at seconds 0, 2, 4 and 6.
    for (int m = 0; m < 4; ++m)
        s.w.empty("WarpMarker", "Id=\"" + std::to_string(m) + "\" SecTime=\"" + xmlNumber(m * length / 8) + "\" BeatTime=\"" + xmlNumber(m * length / 4) + "\"");
    s.w.close("WarpMarkers");
    s.w.value("IsSongTempoLeader", "false");
    s.w.close("AudioClip");
}

// A track of any kind; `clips` writes its arrangement clips.
template <class Clips>
void track(SongXml& s, const char* kind, const std::string& name, int64_t groupId, int returns, int automationPoints, Clips&& clips)
{
    // Only audio and MIDI tracks have a main sequencer to hold clips. For group and return tracks
    // `clips` isn't called at all, so callers pass an empty function there.
    const bool sequencer = std::string(kind) == "AudioTrack" || std::string(kind) == "MidiTrack";
    s.w.open(kind, s.nextId());
    s.w.value("LomId", "0");
    s.w.open("Name");
    s.w.value("EffectiveName", name);
    s.w.value("UserName", name);
    s.w.close("Name");
    s.w.value("Color", "3");
    // Envelopes come before the mixer in Live's layout: the volume target's Id is taken first.
    const int64_t volumeId = s.id++;
    s.w.open("AutomationEnvelopes");
    s.w.open("Envelopes");
    if (automationPoints > 0) {
        s.w.open("AutomationEnvelope", "Id=\"0\"");
        s.w.open("EnvelopeTarget");
        s.w.value("PointeeId", std::to_string(volumeId));
        s.w.close("EnvelopeTarget");
        s.w.open("Automation");
        s.w.open("Events");
        // Takes a block of Ids in one step, and the loop counts through it from its start: with
        // the counter at 500 and 256 points, the events get 500 to 755 and the next free Id is
        // 756.
        s.id += automationPoints;
        // One point a beat, its value climbing in seven steps from 0.5 and falling back: point 3
        // has 0.5 + 0.4 * 3 / 7 = 0.671429, point 7 is 0.5 again.
        for (int p = 0; p < automationPoints; ++p)
            s.w.empty("FloatEvent", "Id=\"" + std::to_string(s.id - automationPoints + p) + "\" Time=\"" + xmlNumber(p * 1.0) + "\" Value=\"" + xmlNumber(0.5 + 0.4 * ((p % 7) / 7.0)) + "\"");
        s.w.close("Events");
        s.w.close("Automation");
        s.w.close("AutomationEnvelope");
    }
    s.w.close("Envelopes");
    s.w.close("AutomationEnvelopes");
    // -1 stands for a track in no group. Any other value must be the Id of a group track, which
    // the callers read from the counter just before they write that group.
    s.w.value("TrackGroupId", std::to_string(groupId));
    s.w.value("LinkedTrackGroupId", "-1");
    if (std::string(kind) == "GroupTrack") {
        s.w.open("Slots");
        for (int i = 0; i < s.scenes; ++i) {
            s.w.open("GroupTrackSlot", "Id=\"" + std::to_string(i) + "\"");
            s.w.value("LomId", "0");
            s.w.close("GroupTrackSlot");
        }
        s.w.close("Slots");
    }
    s.w.open("DeviceChain");
    routing(s, "AudioOutputRouting", groupId >= 0 ? "AudioOut/GroupTrack" : std::string(kind) == "GroupTrack" ? "AudioOut/None" : "AudioOut/Main",
            groupId >= 0 ? "Group" : "Main");
    s.w.open("Mixer");
    s.w.value("LomId", "0");
    parameter(s, "On", "true");
    s.w.open("Sends");
    // One send for each return track. `returns` must match the number of return tracks the song
    // writes and the number setTail is given.
    for (int r = 0; r < returns; ++r) {
        s.w.open("TrackSendHolder", "Id=\"" + std::to_string(r) + "\"");
        parameter(s, "Send", r == 0 ? "0.5" : "0.0003162277571");
        s.w.value("EnabledByUser", "true");
        s.w.close("TrackSendHolder");
    }
    s.w.close("Sends");
    parameter(s, "Pan", "0");
    // Uses the Id set aside at the top of the track. The envelope above has already named it in
    // PointeeId, and with a fresh Id here that envelope would point at nothing.
    parameter(s, "Volume", "1", volumeId);
    s.w.close("Mixer");
    if (sequencer) {
        s.w.open("MainSequencer");
        slotList(s);
        // Audio and MIDI tracks keep their arrangement clips under differently named elements; the
        // name has to be the same at the close below.
        const char* container = std::string(kind) == "AudioTrack" ? "Sample" : "ClipTimeable";
        s.w.open(container);
        s.w.open("ArrangerAutomation");
        s.w.open("Events");
        // Runs while Events is open, so whatever the caller's function writes lands inside it. It
        // has to close each element it opens.
        clips();
        s.w.close("Events");
        s.w.close("ArrangerAutomation");
        s.w.close(container);
        s.w.close("MainSequencer");
    }
    s.w.open("FreezeSequencer");
    slotList(s);
    s.w.close("FreezeSequencer");
    s.w.close("DeviceChain");
    s.w.close(kind);
}

// Writes the track that holds tempo and time signature. Its targets have the fixed Ids 8, 9 and
// 10, so the envelopes, which come first, can name them before the mixer writes them; a change to
// one of these numbers has to be made in both places.
void mainTrack(SongXml& s, double bpm, const std::vector<std::pair<double, double>>& tempoChanges)
{
    s.w.open("MainTrack");
    s.w.value("LomId", "0");
    s.w.open("AutomationEnvelopes");
    s.w.open("Envelopes");
    s.w.open("AutomationEnvelope", "Id=\"0\"");
    s.w.open("EnvelopeTarget");
    s.w.value("PointeeId", "8");
    s.w.close("EnvelopeTarget");
    s.w.open("Automation");
    s.w.open("Events");
    // Lies far before beat 0 and repeats the Manual tempo, so a value holds before the first
    // change. For bpm 103 with changes { 64, 107 } and { 128, 103 }, three events follow each
    // other: 103, 107, 103.
    s.w.empty("FloatEvent", s.nextId() + " Time=\"-63072000\" Value=\"" + xmlNumber(bpm) + "\"");
    for (const auto& [t, v] : tempoChanges)
        s.w.empty("FloatEvent", s.nextId() + " Time=\"" + xmlNumber(t) + "\" Value=\"" + xmlNumber(v) + "\"");
    s.w.close("Events");
    s.w.close("Automation");
    s.w.close("AutomationEnvelope");
    // The time signature's envelope, aimed at target 10 below. It has the one starting event, with
    // the same 201 as Manual, so the signature doesn't change during a song.
    s.w.open("AutomationEnvelope", "Id=\"1\"");
    s.w.open("EnvelopeTarget");
    s.w.value("PointeeId", "10");
    s.w.close("EnvelopeTarget");
    s.w.open("Automation");
    s.w.open("Events");
    s.w.empty("EnumEvent", s.nextId() + " Time=\"-63072000\" Value=\"201\"");
    s.w.close("Events");
    s.w.close("Automation");
    s.w.close("AutomationEnvelope");
    s.w.close("Envelopes");
    s.w.close("AutomationEnvelopes");
    s.w.value("TrackGroupId", "-1");
    s.w.open("DeviceChain");
    routing(s, "AudioOutputRouting", "AudioOut/External/S0", "Ext. Out");
    s.w.open("Mixer");
    s.w.empty("Sends");
    s.w.open("Tempo");
    s.w.value("Manual", xmlNumber(bpm));
    s.w.open("AutomationTarget", "Id=\"8\"");
    s.w.value("LockEnvelope", "0");
    s.w.close("AutomationTarget");
    s.w.open("ModulationTarget", "Id=\"9\"");
    s.w.value("LockEnvelope", "0");
    s.w.close("ModulationTarget");
    s.w.close("Tempo");
    s.w.open("TimeSignature");
    s.w.value("Manual", "201");
    s.w.open("AutomationTarget", "Id=\"10\"");
    s.w.value("LockEnvelope", "0");
    s.w.close("AutomationTarget");
    s.w.close("TimeSignature");
    s.w.close("Mixer");
    s.w.close("DeviceChain");
    s.w.close("MainTrack");
}

// Writes what follows the tracks, so it is called after Tracks is closed and before LiveSet is.
// `locators` pairs a time in beats with a name and is written in the order given.
void setTail(SongXml& s, int returns, const std::vector<std::pair<double, std::string>>& locators,
             const std::vector<int>& grooves = {})
{
    s.w.open("SendsPre");
    for (int r = 0; r < returns; ++r)
        s.w.empty("SendPreBool", "Id=\"" + std::to_string(r) + "\" Value=\"false\"");
    s.w.close("SendsPre");
    s.w.open("Scenes");
    for (int i = 0; i < s.scenes; ++i) {
        s.w.open("Scene", "Id=\"" + std::to_string(i) + "\"");
        s.w.value("Name", "");
        s.w.close("Scene");
    }
    s.w.close("Scenes");
    s.w.open("Locators");
    // The list really is nested in an element of the same name, hence the two closes at its end.
    s.w.open("Locators");
    for (const auto& [t, name] : locators) {
        s.w.open("Locator", s.nextId());
        s.w.value("LomId", "0");
        s.w.value("Time", xmlNumber(t));
        s.w.value("Name", name);
        s.w.value("Annotation", "");
        s.w.value("IsSongStart", "false");
        s.w.close("Locator");
    }
    s.w.close("Locators");
    s.w.close("Locators");
    s.w.open("GroovePool");
    // The Ids listed here are the ones clips name in GrooveId. A caller that puts grooves on its
    // clips must pass the same Ids, or those clips refer to grooves the pool doesn't hold.
    if (grooves.empty()) {
        s.w.empty("Grooves");
    } else {
        s.w.open("Grooves");
        for (int id : grooves) {
            s.w.open("Groove", "Id=\"" + std::to_string(id) + "\"");
            s.w.value("LomId", "0");
            s.w.value("Name", "Swing " + std::to_string(id));
            s.w.close("Groove");
        }
        s.w.close("Grooves");
    }
    s.w.close("GroovePool");
    s.w.empty("LinkedTrackGroups");
}

// The attributes of the root element, taken from the application's own table for Live 12, so the
// generated sets follow that table when it changes.
std::string header()
{
    const LiveVersions::Header& h = LiveVersions::header(LiveVersion::live12);
    return std::string("MajorVersion=\"") + h.majorVersion + "\" MinorVersion=\"" + h.minorVersion + "\" SchemaChangeCount=\""
        + h.schemaChangeCount + "\" Creator=\"" + h.creator + "\" Revision=\"" + h.revision + "\"";
}

// What the passes mode adds to a song: real samples (some unwarped), grooves.
struct Extras {
    // While this is off, clips name fixed paths under /samples and `wavs` may stay empty. When it
    // is on, `wavs` needs at least one entry, because the song takes a remainder by its size.
    bool on = false;
    // The generated WAVs; a song's stems take seven of them in turn.
    std::vector<std::string> wavs;
    // A "SECTIONS +CC" lane naming Intro 0–16, Verse 16–80, Chorus 80–144 and Outro 144–256, as a
    // click loop reads its lender's bars from (independent of `on`).
    bool sectionsLane = false;
};

// The light profile: a click, a guide, a group of six synth and six stem tracks, and two returns
// over 256 beats. All variation comes from `index`, which must not be negative, so the same index
// and extras give the same text.
std::string songXML(int index, const Extras& extras = {})
{
    SongXml s;
    const double length = 256;
    // Five sizes in turn: index 3 gives 560 + 270 = 830 notes, of which midiClip writes 8 * 103 =
    // 824.
    const int notesPerClip = 560 + (index % 5) * 90;
    const int returns = 2;
    // Two grooves a song: one all songs share, one its own.
    const int sharedGroove = 1 + index % 4;
    // The shared groove cycles through 1 to 4 and own ones start at 100, so the two can't meet:
    // index 5 has grooves 2 and 105.
    const int ownGroove = 100 + index;
    // Stems use slots 0 to 5 and the guide slot 6. With 14 files, song 1 takes files 7 to 13 and
    // song 2 starts again at 0; with fewer than seven, tracks of one song share files.
    auto wav = [&](int slot) { return extras.wavs[size_t(index * 7 + slot) % extras.wavs.size()]; };
    s.w.out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    s.w.open("Ableton", header());
    s.w.open("LiveSet");
    s.w.value("NextPointeeId", "0");
    s.w.open("Tracks");
    track(s, "MidiTrack", "Click", -1, returns, 0, [&] { midiClip(s, 0, length, 1024, index, extras.on ? sharedGroove : -1); });
    track(s, "AudioTrack", "Guide", -1, returns, 0, [&] {
        // The clips fill the song either way: 4 of 64 beats or 16 of 16 beats.
        const int clips = extras.on ? 4 : 16;
        for (int c = 0; c < clips; ++c)
            audioClip(s, c * (length / clips), length / clips, extras.on ? wav(6) : "/samples/guide.wav", true, extras.on);
    });
    if (extras.sectionsLane)
        track(s, "MidiTrack", "SECTIONS +CC", -1, returns, 0, [&] {
            // Only the starts are listed. Each section ends where the next begins and the last at
            // the song's end, so Verse is 80 - 16 = 64 beats long and Outro 256 - 144 = 112.
            const std::pair<double, const char*> sections[] = { { 0, "Intro" }, { 16, "Verse" }, { 80, "Chorus" }, { 144, "Outro" } };
            for (size_t c = 0; c < 4; ++c)
                midiClip(s, sections[c].first, (c + 1 < 4 ? sections[c + 1].first : length) - sections[c].first, 0, index, -1,
                         sections[c].second);
        });
    // The Id the group track is about to take, as track() draws it first of all. Anything that
    // draws an Id between these two lines would leave the synths and stems naming the wrong group.
    const int64_t group = s.id;
    track(s, "GroupTrack", "Band", -1, returns, 0, [] {});
    // Eight clips of 32 beats fill the 256, and 256 automation points put one on each beat. With
    // extras on, even clips use the shared groove and odd ones the song's own.
    for (int t = 0; t < 6; ++t)
        track(s, "MidiTrack", "Synth " + std::to_string(t + 1), group, returns, 256, [&] {
            for (int c = 0; c < 8; ++c)
                midiClip(s, c * 32.0, 32, notesPerClip, index + t + c, extras.on ? (c % 2 ? ownGroove : sharedGroove) : -1);
        });
    for (int t = 0; t < 6; ++t)
        track(s, "AudioTrack", "Stem " + std::to_string(t + 1), group, returns, 128, [&] {
            const int clips = extras.on ? 6 : 24;
            for (int c = 0; c < clips; ++c)
                // Half the stems unwarped: in a transposed song they go to the native-tempo pass.
                audioClip(s, c * (length / clips), length / clips, extras.on ? wav(t) : "/samples/stem" + std::to_string(t) + ".wav",
                          !extras.on || t < 3, extras.on);
        });
    // Two return tracks, matching `returns`; another one needs that number raised too, so that
    // sends and SendsPre keep step.
    track(s, "ReturnTrack", "A-Reverb", -1, returns, 0, [] {});
    track(s, "ReturnTrack", "B-Delay", -1, returns, 0, [] {});
    s.w.close("Tracks");
    mainTrack(s, 100 + index, { { 64, 100.0 + index + 4 }, { 128, 100.0 + index } });
    setTail(s, returns, { { 0, "Count Off" }, { 16, "Verse" }, { 80, "Chorus" }, { length, "SONG END" } },
            extras.on ? std::vector<int> { sharedGroove, ownGroove } : std::vector<int> {});
    s.w.close("LiveSet");
    s.w.close("Ableton");
    // The text is a member of a local, which a plain return would copy; the move hands over
    // megabytes without that.
    return std::move(s.w.out);
}

// The heavy profile: a song as a produced song is saved. 36–40 tracks in nested groups, 4–6
// returns with device chains, 3–10 devices a track (full parameter blocks, racks holding racks
// with macro controls, mapped parameters and return chains of their own, a side-chained
// compressor), automation of 50–500 points on several parameters, warped audio clips with
// 20–200 warp markers, MIDI clips of 200–2,000 notes on grooves: 8–12 MB of XML a set.
struct HeavySong {
    SongXml s;
    int index = 0;
    // How many sends each heavy track writes. It has to be set before the first track and equal
    // the number of return tracks written at the end.
    int returns = 4;
    // The produced profile (producedSongXML): plug-ins with their saved state among the devices,
    // audio tracks cut into many clips with clip envelopes.
    bool produced = false;
    // The parameter the clip envelopes of the track being written change.
    int64_t clipEnvelopeTarget = -1;
    // Pseudo-random but fixed: the same song every run.
    uint32_t seed = 1;
    // Both ends are included: next(0, 5) gives six values, and a shifted seed of 20 yields 20 % 6
    // = 2. The draw has 24 bits, so a result lies at most 16,777,215 above `from`. `to` must not
    // be below `from`.
    int next(int from, int to)
    {
        // Unsigned arithmetic wraps at 32 bits by definition, which the sequence relies on. The
        // lowest eight bits are dropped because in a generator of this kind they repeat after
        // short cycles.
        seed = seed * 1664525u + 1013904223u;
        return from + int((seed >> 8) % uint32_t(to - from + 1));
    }
};

// A parameter as Live saves one: range, automation and modulation targets; `mapped` adds the
// mapping block a macro or controller mapping leaves on it. Its automation target's Id.
int64_t heavyParameter(HeavySong& h, const std::string& name, const std::string& manual, bool mapped = false)
{
    SongXml& s = h.s;
    s.w.open(name);
    s.w.value("LomId", "0");
    if (mapped) {
        s.w.open("KeyMidi");
        s.w.value("PersistentKeyString", "");
        s.w.value("IsNote", "false");
        s.w.value("Channel", "0");
        s.w.value("NoteOrController", std::to_string(h.next(1, 119)));
        s.w.value("LowerRangeNote", "-1");
        s.w.value("UpperRangeNote", "-1");
        s.w.value("ControllerMapMode", "0");
        s.w.close("KeyMidi");
    }
    s.w.value("Manual", manual);
    // Ranges as devices save them, in full digits.
    static const std::pair<const char*, const char*> ranges[] = { { "0.0003162277571", "1.99526238" }, { "-36", "36" },
        { "0.009999999776", "1000" }, { "1", "340282326356119256160033759537265639424" }, { "0", "1" }, { "20", "19999.9961" } };
    // The draw's upper end is the last index of the table; adding or removing a range means
    // changing the 5 as well.
    const auto& range = ranges[size_t(h.next(0, 5))];
    s.w.open("MidiControllerRange");
    s.w.value("Min", range.first);
    s.w.value("Max", range.second);
    s.w.close("MidiControllerRange");
    // Read before target() draws it, so this is the automation target's Id: with the counter at
    // 500 the function returns 500, and the modulation target gets 501.
    const int64_t id = s.id;
    target(s, "AutomationTarget");
    target(s, "ModulationTarget");
    s.w.close(name);
    return id;
}

void heavyOnSwitch(HeavySong& h)
{
    // Unlike a full parameter the switch has no modulation target, so it uses up a single Id.
    SongXml& s = h.s;
    s.w.open("On");
    s.w.value("LomId", "0");
    s.w.value("Manual", "true");
    target(s, "AutomationTarget");
    s.w.open("MidiCCOnOffThresholds");
    s.w.value("Min", "64");
    s.w.value("Max", "127");
    s.w.close("MidiCCOnOffThresholds");
    s.w.close("On");
}

void heavyDeviceHead(HeavySong& h, const std::string& kind, int localId)
{
    // Leaves the device's element open for the caller to fill and to close with the same `kind`.
    // localId is the device's place in its own list and may recur in other chains, while the
    // Pointee takes an Id from the song's counter.
    SongXml& s = h.s;
    s.w.open(kind, "Id=\"" + std::to_string(localId) + "\"");
    s.w.value("LomId", "0");
    s.w.value("LomIdView", "0");
    s.w.value("IsExpanded", "true");
    heavyOnSwitch(h);
    s.w.value("ModulationSourceCount", "0");
    s.w.empty("ParametersListWrapper", "LomId=\"0\"");
    s.w.empty("Pointee", s.nextId());
    s.w.value("LastSelectedTimeableIndex", "0");
    s.w.value("LastSelectedClipEnvelopeIndex", "0");
    s.w.open("LastPresetRef");
    s.w.empty("Value");
    s.w.close("LastPresetRef");
    s.w.empty("LockedScripts");
    s.w.value("IsFolded", "false");
    s.w.value("ShouldShowPresetName", "false");
    s.w.value("UserName", "");
    s.w.value("Annotation", "");
    s.w.open("SourceContext");
    s.w.empty("Value");
    s.w.close("SourceContext");
}

// A plain device of `parameters` parameters; the automation targets of its first parameters go
// to `targets`. `sideChainTrack` >= 0 routes its side-chain input from that track.
void heavyDevice(HeavySong& h, const std::string& kind, int localId, int parameters, std::vector<int64_t>* targets = nullptr,
                 int64_t sideChainTrack = -1)
{
    SongXml& s = h.s;
    heavyDeviceHead(h, kind, localId);
    for (int p = 0; p < parameters; ++p) {
        // Parameter names as long as devices' own ("AutoReleaseControlOnOff", "ExpansionRatio").
        static const char* names[] = { "FilterFrequency", "ExpansionRatio", "AutoReleaseControlOnOff", "Resonance", "EnvelopeAmount",
            "LfoSyncedRate", "OutputGain", "DryWetMix", "ModulationDepth", "StereoWidth" };
        // The number behind the name keeps names unique past ten: p = 13 becomes "Resonance1".
        // Every eleventh parameter from the fourth on is mapped, so a device of 24 has mappings on
        // 3 and 14.
        const int64_t id = heavyParameter(h, std::string(names[p % 10]) + std::to_string(p / 10), std::to_string(h.next(0, 99999999) / 1e6), p % 11 == 3);
        // Only the first three are offered for automation, and only if the caller keeps a list;
        // heavyTrack later picks its envelopes' targets from that list.
        if (targets && p < 3)
            targets->push_back(id);
    }
    // The source is named by its track Id, so that track must have been written already for
    // heavyTrack to have returned it.
    if (sideChainTrack >= 0) {
        s.w.open("SideChain");
        heavyOnSwitch(h);
        s.w.open("RoutedInput");
        s.w.open("Routable");
        s.w.value("Target", "AudioIn/Track." + std::to_string(sideChainTrack) + "/PostFxOut");
        s.w.value("UpperDisplayString", "Kick");
        s.w.value("LowerDisplayString", "Post FX");
        s.w.close("Routable");
        heavyParameter(h, "Volume", "1");
        s.w.close("RoutedInput");
        heavyParameter(h, "DryWet", "1");
        s.w.close("SideChain");
    }
    s.w.close(kind);
}

// Declared ahead because racks and device lists call each other: heavyRack fills its branches
// through heavyDevices, which writes racks in turn.
void heavyDevices(HeavySong& h, int count, bool instrument, int depth, std::vector<int64_t>* targets, int64_t sideChainTrack);

// A rack: macro controls, two branches of devices (one holding a rack of its own while the
// depth allows) and a return chain.
void heavyRack(HeavySong& h, bool instrument, int localId, int inner, int depth, std::vector<int64_t>* targets)
{
    // `inner` counts the devices inside the rack without the rack itself. Targets found in the
    // branches go to the same list as the track's other devices, so parameters inside a rack can
    // be automated too.
    SongXml& s = h.s;
    const std::string kind = instrument ? "InstrumentGroupDevice" : "AudioEffectGroupDevice";
    const std::string branch = instrument ? "InstrumentBranch" : "AudioEffectBranch";
    const std::string chain = instrument ? "MidiToAudioDeviceChain" : "AudioToAudioDeviceChain";
    heavyDeviceHead(h, kind, localId);
    s.w.open("Branches");
    const int branches = 2;
    for (int b = 0; b < branches; ++b) {
        s.w.open(branch, "Id=\"" + std::to_string(b) + "\"");
        s.w.value("LomId", "0");
        s.w.value("Name", "Chain " + std::to_string(b + 1));
        s.w.value("IsSelected", b == 0 ? "true" : "false");
        s.w.open("DeviceChain");
        s.w.open(chain, "Id=\"0\"");
        // Branch b takes its share of the rack's devices; the first branch nests a rack.
        const int share = b == 0 ? (inner + 1) / 2 : inner / 2;
        // An inner of 3 gives the branches 2 and 1 devices. The depth of 99 rules out a rack in
        // the second branch, and as neither branch gets depth 0, heavyDevices doesn't add the
        // effect plug-ins here that it gives a track's own chain.
        heavyDevices(h, share, instrument && b == 0, b == 0 ? depth + 1 : 99, targets, -1);
        s.w.close(chain);
        s.w.close("DeviceChain");
        heavyParameter(h, "Volume", "1");
        heavyParameter(h, "Pan", "0");
        s.w.close(branch);
    }
    s.w.close("Branches");
    // Large racks keep a return chain of their own.
    if (inner < 3) {
        s.w.empty("ReturnBranches");
    } else {
    s.w.open("ReturnBranches");
    s.w.open("ReturnBranch", "Id=\"0\"");
    s.w.value("LomId", "0");
    s.w.value("Name", "Return A");
    s.w.open("DeviceChain");
    s.w.open("AudioToAudioDeviceChain", "Id=\"0\"");
    s.w.open("Devices");
    // No target list is passed, so none of these 24 parameters gets an envelope.
    heavyDevice(h, "Reverb", 0, 24);
    s.w.close("Devices");
    s.w.close("AudioToAudioDeviceChain");
    s.w.close("DeviceChain");
    s.w.close("ReturnBranch");
    s.w.close("ReturnBranches");
    }
    for (int m = 0; m < 8; ++m)
        heavyParameter(h, "MacroControls." + std::to_string(m), xmlNumber(h.next(0, 127)));
    for (int m = 0; m < 8; ++m)
        s.w.value("MacroDisplayNames." + std::to_string(m), "Macro " + std::to_string(m + 1));
    for (int m = 0; m < 8; ++m)
        s.w.value("MacroDefaults." + std::to_string(m), "-1");
    s.w.close(kind);
}

// A plug-in's saved state as Live writes it: its bytes as lines of 80 hex digits. Part of a
// state is tables of numbers, which nothing compresses; the rest zeros, flags and UTF-16 names.
void heavyPluginState(HeavySong& h, int bytes)
{
    // Each stretch of 64 bytes is either a table of random bytes, with a chance of 60 in 100, or
    // regular filler. That share is what sets how well the finished set compresses, so changing it
    // changes the weight of the benchmark's files.
    SongXml& s = h.s;
    static const char digits[] = "0123456789ABCDEF";
    static const char name[] = "P\0r\0e\0s\0e\0t\0 \0B\0a\0n\0k\0 \0A\0\0\0";
    // sizeof counts the zero bytes inside the literal, where strlen would stop after the first
    // letter; the 1 taken off is the terminator the compiler adds. That leaves 28 bytes.
    constexpr int nameBytes = int(sizeof name) - 1;
    std::string line;
    bool tableRun = false;
    // The inner loop moves `at` on, so this one needs no step. 100 bytes give lines of 80, 80 and
    // 40 digits.
    for (int at = 0; at < bytes;) {
        line.clear();
        for (int k = 0; k < 40 && at < bytes; ++k, ++at) {
            // 0 is a multiple of 64, so the kind of stretch is drawn before the first byte is
            // written. In a filler stretch the first 32 of every 256 bytes repeat the name, and
            // beyond them each sixteenth byte is a small number: byte 48 holds 3, written as "03".
            if (at % 64 == 0)
                tableRun = h.next(0, 99) < 60;
            unsigned byte = 0;
            if (tableRun)
                byte = unsigned(h.next(0, 255));
            else if (at % 256 < 32)
                byte = unsigned(static_cast<unsigned char>(name[at % nameBytes]));
            else if (at % 16 == 0)
                byte = unsigned(at / 16 % 7);
            line += digits[byte >> 4];
            line += digits[byte & 15];
        }
        s.w.line(line);
    }
}

// A third-party plug-in as Live saves one: its description, its preset with the saved state of
// `stateBytes` bytes, and its automatable parameters (the first ones' targets go to `targets`).
void heavyPlugin(HeavySong& h, int localId, const std::string& name, int stateBytes, int parameters, std::vector<int64_t>* targets)
{
    // The order follows nesting: description, preset with the state inside it, then the parameter
    // list beside the description. stateBytes counts raw bytes, and as each becomes two hex digits
    // the text is over twice as long.
    SongXml& s = h.s;
    heavyDeviceHead(h, "PluginDevice", localId);
    s.w.open("PluginDesc");
    s.w.open("Vst3PluginInfo", "Id=\"0\"");
    s.w.value("WinPosX", std::to_string(h.next(0, 900)));
    s.w.value("WinPosY", std::to_string(h.next(0, 600)));
    s.w.value("NumAudioInputs", "2");
    s.w.value("NumAudioOutputs", "2");
    s.w.open("Preset");
    s.w.open("Vst3Preset", "Id=\"" + std::to_string(h.next(0, 40)) + "\"");
    s.w.value("OverwriteProtectionNumber", "2819");
    s.w.value("MpeEnabled", "0");
    s.w.empty("ParameterSettings");
    s.w.value("IsOn", "true");
    s.w.value("PowerMacroControlIndex", "-1");
    s.w.open("PowerMacroMappingRange");
    s.w.value("Min", "64");
    s.w.value("Max", "127");
    s.w.close("PowerMacroMappingRange");
    s.w.value("IsFolded", "false");
    s.w.value("StoredAllParameters", "true");
    s.w.value("DeviceLomId", "0");
    s.w.value("DeviceViewLomId", "0");
    s.w.value("IsOnLomId", "0");
    s.w.value("ParametersListWrapperLomId", "0");
    s.w.open("Uid");
    for (int f = 0; f < 4; ++f)
        s.w.value("Fields." + std::to_string(f), std::to_string(h.next(1000000, 2000000000)));
    s.w.close("Uid");
    s.w.value("DeviceType", "1");
    s.w.open("ProcessorState");
    heavyPluginState(h, stateBytes);
    s.w.close("ProcessorState");
    s.w.empty("ControllerState");
    s.w.value("Name", "");
    s.w.empty("PresetRef");
    s.w.close("Vst3Preset");
    s.w.close("Preset");
    s.w.value("Name", name);
    s.w.close("Vst3PluginInfo");
    s.w.close("PluginDesc");
    s.w.value("MpeEnabled", "false");
    s.w.open("ParameterList");
    for (int p = 0; p < parameters; ++p) {
        s.w.open("PluginFloatParameter", "Id=\"" + std::to_string(p) + "\"");
        s.w.value("LomId", "0");
        s.w.value("ParameterName", name + " Param " + std::to_string(p + 1));
        s.w.value("ParameterId", std::to_string(p));
        s.w.value("VisualIndex", std::to_string(p));
        const int64_t id = heavyParameter(h, "ParameterValue", xmlNumber(h.next(0, 1000) / 1000.0));
        // Two targets per plug-in join the list, against three for a device of Live's own.
        if (targets && p < 2)
            targets->push_back(id);
        s.w.close("PluginFloatParameter");
    }
    s.w.close("ParameterList");
    s.w.close("PluginDevice");
}

// `count` devices in a "Devices" list, a rack among them when there are three or more and the
// depth allows one more level.
void heavyDevices(HeavySong& h, int count, bool instrument, int depth, std::vector<int64_t>* targets, int64_t sideChainTrack)
{
    // `count` includes the instrument, and a rack counts as itself plus its inner devices. The
    // effect plug-ins of the produced profile come on top: a count of 3 may write up to two more.
    SongXml& s = h.s;
    if (count <= 0) {
        s.w.empty("Devices");
        return;
    }
    s.w.open("Devices");
    static const char* effects[] = { "Eq8", "Compressor2", "GlueCompressor", "AutoFilter", "Saturator", "Echo", "Chorus2", "Limiter" };
    int left = count;
    int localId = 0;
    // The instrument comes first and uses up one of `count`. `produced` is tested before the draw,
    // so the heavy profile doesn't spend a random number here.
    if (instrument) {
        // A produced song's instruments are mostly plug-ins, a sampler's state the largest.
        if (h.produced && h.next(0, 2) > 0)
            heavyPlugin(h, localId++, h.next(0, 1) ? "Kontakt 7" : "Serum", h.next(0, 3) == 0 ? h.next(150000, 320000) : h.next(8000, 40000),
                        h.next(40, 128), targets);
        else
            heavyDevice(h, "OriginalSimpler", localId++, h.next(200, 260), targets);
        --left;
    }
    // And their effects: an equaliser or a compressor of their own on most tracks.
    if (h.produced && depth == 0)
        for (int p = h.next(0, 2); p > 0; --p)
            heavyPlugin(h, localId++, h.next(0, 1) ? "Pro-Q 3" : "Pro-C 2", h.next(3000, 14000), h.next(30, 90), targets);
    while (left > 0) {
        if (left >= 3 && depth < 2) {
            // One of the devices left is the rack itself, so it can hold at most left - 1. With 3
            // left the rack takes 2 and nothing remains; with 7 left and 4 drawn, two plain
            // devices follow.
            const int inner = std::min(left - 1, h.next(2, 4));
            heavyRack(h, false, localId++, inner, depth, targets);
            left -= inner + 1;
            continue;
        }
        // The side chain goes to a plain device written when exactly one is left. If a rack takes
        // up the rest of the count, no device in this list is routed.
        const bool side = sideChainTrack >= 0 && left == 1;
        heavyDevice(h, side ? "Compressor2" : effects[h.next(0, 7)], localId++, h.produced ? h.next(40, 110) : h.next(65, 175), targets,
                    side ? sideChainTrack : -1);
        --left;
    }
    s.w.close("Devices");
}

// One automation envelope of `points` points on a target.
void heavyEnvelope(HeavySong& h, int envelopeId, int64_t pointee, int points, double length)
{
    // The points are spread evenly from beat 0 and stop short of the end: 50 over 320 beats lie
    // 6.4 apart, the last at 313.6. Together with the starting event they draw points + 1 Ids.
    SongXml& s = h.s;
    s.w.open("AutomationEnvelope", "Id=\"" + std::to_string(envelopeId) + "\"");
    s.w.open("EnvelopeTarget");
    s.w.value("PointeeId", std::to_string(pointee));
    s.w.close("EnvelopeTarget");
    s.w.open("Automation");
    s.w.open("Events");
    s.w.empty("FloatEvent", s.nextId() + " Time=\"-63072000\" Value=\"0.5\"");
    for (int p = 0; p < points; ++p)
        s.w.empty("FloatEvent", s.nextId() + " Time=\"" + xmlNumber(length * p / points) + "\" Value=\"" + xmlNumber(h.next(0, 1000) / 1000.0) + "\"");
    s.w.close("Events");
    s.w.empty("AutomationTransformViewState");
    s.w.close("Automation");
    s.w.close("AutomationEnvelope");
}

void heavyAudioClip(HeavySong& h, double start, double length, const std::string& path, int markers)
{
    SongXml& s = h.s;
    s.w.open("AudioClip", s.nextId() + " Time=\"" + xmlNumber(start) + "\"");
    clipHead(s, start, start + length, "Take " + std::to_string(h.next(1, 9)));
    // A produced song's cut clips ride their gain here and there.
    if (h.produced && h.clipEnvelopeTarget >= 0 && h.next(0, 2) == 0) {
        // About one clip in three gets here. The envelope aims at the volume target of the track
        // being written, whose Id heavyTrack has reserved though the Volume parameter itself may
        // not be the next thing written.
        s.w.open("Envelopes");
        s.w.open("Envelopes");
        s.w.open("ClipEnvelope", "Id=\"0\"");
        s.w.open("EnvelopeTarget");
        s.w.value("PointeeId", std::to_string(h.clipEnvelopeTarget));
        s.w.close("EnvelopeTarget");
        s.w.open("Automation");
        s.w.open("Events");
        s.w.empty("FloatEvent", s.nextId() + " Time=\"-63072000\" Value=\"0.85\"");
        // `p` is the number of points, drawn once as the loop starts, and `k` counts up to it.
        for (int p = h.next(4, 40), k = 0; k < p; ++k)
            s.w.empty("FloatEvent", s.nextId() + " Time=\"" + xmlNumber(length * k / p) + "\" Value=\"" + xmlNumber(h.next(0, 1000) / 1000.0) + "\"");
        s.w.close("Events");
        s.w.empty("AutomationTransformViewState");
        s.w.close("Automation");
        s.w.close("ClipEnvelope");
        s.w.close("Envelopes");
        s.w.close("Envelopes");
    }
    s.w.value("IsWarped", "true");
    s.w.open("SampleRef");
    s.w.open("FileRef");
    s.w.value("RelativePathType", "3");
    s.w.value("RelativePath", path);
    s.w.value("Path", "/Users/someone/Music/Heavy Project/" + path);
    s.w.value("Type", "1");
    s.w.value("LivePackName", "");
    s.w.value("LivePackId", "");
    s.w.value("OriginalFileSize", std::to_string(h.next(1000000, 90000000)));
    s.w.value("OriginalCrc", std::to_string(h.next(1, 65535)));
    s.w.close("FileRef");
    s.w.value("LastModDate", "1700000000");
    s.w.open("SourceContext");
    s.w.empty("Value");
    s.w.close("SourceContext");
    s.w.value("SampleUsageHint", "0");
    // Half a second a beat at 44,100 samples a second: a clip of 80 beats has 1,764,000 samples,
    // or 40 seconds.
    s.w.value("DefaultDuration", std::to_string(int(length * 22050)));
    s.w.value("DefaultSampleRate", "44100");
    s.w.close("SampleRef");
    s.w.value("WarpMode", "4");
    s.w.open("WarpMarkers");
    // The markers are evenly spaced at 0.52 seconds a beat. With 8 markers over 16 beats, marker 1
    // is at beat 2 and second 1.04.
    for (int m = 0; m < markers; ++m)
        s.w.empty("WarpMarker", "Id=\"" + std::to_string(m) + "\" SecTime=\"" + xmlNumber(m * length / markers * 0.52) + "\" BeatTime=\"" + xmlNumber(m * length / markers) + "\"");
    s.w.close("WarpMarkers");
    s.w.value("IsSongTempoLeader", "false");
    s.w.close("AudioClip");
}

// A track of the heavy profile. Its Id, or -1 for a return.
int64_t heavyTrack(HeavySong& h, const char* kind, const std::string& name, int64_t groupId, int devices, int envelopes,
                   int clips, int64_t sideChainTrack = -1)
{
    // Writes the track in three parts and joins them out of order: the head is put aside, the
    // device chain is written and put aside, then the envelopes, which need the targets the chain
    // has collected. All parts go through the same writer and Id counter, so Ids rise in the order
    // of writing and not in the order of the finished text.
    SongXml& s = h.s;
    const std::string k = kind;
    const bool audio = k == "AudioTrack";
    const bool midi = k == "MidiTrack";
    const double length = 320;
    // Read before the opening tag draws it, so the function can return it for use as a group Id or
    // a side-chain source.
    const int64_t trackId = s.id;
    s.w.open(kind, s.nextId());
    s.w.value("LomId", "0");
    s.w.value("LomIdView", "0");
    s.w.value("IsContentSelectedInDocument", "false");
    s.w.value("PreferredContentViewMode", "0");
    s.w.open("TrackDelay");
    s.w.value("Value", "0");
    s.w.value("IsValueSampleBased", "false");
    s.w.close("TrackDelay");
    s.w.open("Name");
    s.w.value("EffectiveName", name);
    s.w.value("UserName", name);
    s.w.value("Annotation", "");
    s.w.value("MemorizedFirstClipName", "");
    s.w.close("Name");
    s.w.value("Color", std::to_string(h.next(0, 69)));
    // The targets are known only once the chain is written: the envelopes are written into a
    // second writer and spliced in before the chain, as Live orders them.
    // Swapped, never copied: the song's text so far waits while the parts are written.
    std::string before;
    // Leaves the writer's text empty, so what is written next can be taken out as a piece of its
    // own.
    before.swap(s.w.out);
    // Saved with the text, because the chain, the envelopes and the closing tag all belong to this
    // same level.
    const int depth = s.w.depth;
    std::vector<int64_t> targets;
    // Reserved before the chain: the clips' envelopes, the mixer's Volume and the track's first
    // envelope all name this one Id.
    const int64_t volumeId = s.id++;
    // The chain, first into its own text.
    std::string chain;
    {
        s.w.value("TrackGroupId", std::to_string(groupId));
        s.w.value("LinkedTrackGroupId", "-1");
        if (k == "GroupTrack") {
            s.w.open("Slots");
            for (int i = 0; i < s.scenes; ++i) {
                s.w.open("GroupTrackSlot", "Id=\"" + std::to_string(i) + "\"");
                s.w.value("LomId", "0");
                s.w.close("GroupTrackSlot");
            }
            s.w.close("Slots");
        }
        s.w.open("DeviceChain");
        routing(s, "AudioInputRouting", audio ? "AudioIn/External/S0" : "AudioIn/None", audio ? "Ext. In" : "No Input");
        routing(s, "MidiInputRouting", midi ? "MidiIn/External.All/-1" : "MidiIn/None", midi ? "All Ins" : "No Input");
        routing(s, "AudioOutputRouting", groupId >= 0 ? "AudioOut/GroupTrack" : k == "ReturnTrack" || k == "GroupTrack" ? "AudioOut/Main" : "AudioOut/Main",
                groupId >= 0 ? "Group" : "Main");
        routing(s, "MidiOutputRouting", "MidiOut/None", "None");
        s.w.open("Mixer");
        s.w.value("LomId", "0");
        heavyOnSwitch(h);
        s.w.open("Sends");
        for (int r = 0; r < h.returns; ++r) {
            s.w.open("TrackSendHolder", "Id=\"" + std::to_string(r) + "\"");
            parameter(s, "Send", r == 0 ? "0.3" : "0.0003162277571");
            s.w.value("EnabledByUser", "true");
            s.w.close("TrackSendHolder");
        }
        s.w.close("Sends");
        targets.push_back(heavyParameter(h, "Pan", "0"));
        // Volume isn't put in `targets`, since the first envelope is meant for it; in the list it
        // could get a second one.
        parameter(s, "Volume", "0.85", volumeId);
        heavyParameter(h, "CrossFadeState", "1");
        s.w.value("SendsListWrapper", "0");
        s.w.close("Mixer");
        if (audio || midi) {
            s.w.open("MainSequencer");
            s.w.value("LomId", "0");
            slotList(s);
            s.w.open(audio ? "Sample" : "ClipTimeable");
            s.w.open("ArrangerAutomation");
            s.w.open("Events");
            // Set only while this track's clips are written and put back to -1 after them, so no
            // clip can aim at another track's volume.
            h.clipEnvelopeTarget = volumeId;
            // The clips share the 320 beats evenly: 16 clips last 20 beats each. The grooves of
            // the MIDI clips follow the same sums the song functions pass to setTail, so index 4
            // uses 2 and 10 in both places; change them together.
            for (int c = 0; c < clips; ++c) {
                const double start = c * (length / clips);
                // A produced song's clips are cut regions: few warp markers, fewer notes each.
                if (audio)
                    heavyAudioClip(h, start, length / clips, "Samples/Recorded/" + name + " " + std::to_string(c + 1) + ".wav",
                                   h.produced ? h.next(2, 8) : h.next(0, 9) < 8 ? h.next(20, 60) : h.next(150, 200));
                else
                    midiClip(s, start, length / clips,
                             h.produced ? h.next(24, 240) : h.next(0, 9) < 8 ? h.next(200, 240) : h.next(1500, 2000), h.index + c,
                             c % 2 ? 1 + h.index % 3 : 10 + h.index % 2, "Part " + std::to_string(c + 1));
            }
            h.clipEnvelopeTarget = -1;
            s.w.close("Events");
            s.w.close("ArrangerAutomation");
            s.w.close(audio ? "Sample" : "ClipTimeable");
            target(s, "VolumeModulationTarget");
            target(s, "TranspositionModulationTarget");
            s.w.close("MainSequencer");
        }
        s.w.open("DeviceChain");
        // Only MIDI tracks begin with an instrument. Depth 0 marks the track's own chain, where
        // racks and the produced profile's extra plug-ins are allowed.
        heavyDevices(h, devices, midi, 0, &targets, sideChainTrack);
        s.w.empty("SignalModulations");
        s.w.close("DeviceChain");
        if (audio || midi) {
            s.w.open("FreezeSequencer");
            slotList(s);
            s.w.close("FreezeSequencer");
        }
        s.w.close("DeviceChain");
        // Takes the chain's text out and leaves the writer empty again for the envelopes.
        chain.swap(s.w.out);
    }
    s.w.depth = depth;
    s.w.open("AutomationEnvelopes");
    if (envelopes > 0) {
        s.w.open("Envelopes");
        heavyEnvelope(h, 0, volumeId, h.next(50, 500), length);
        // Walks `targets` from its end, so the parameters written last are automated first: of 10
        // targets, envelope 1 takes entry 9 and envelope 2 entry 8. The second condition ends the
        // loop before the index would fall below 0 on a track with few targets.
        for (int e = 1; e < envelopes && e - 1 < int(targets.size()); ++e)
            heavyEnvelope(h, e, targets[size_t(targets.size() - e)], h.next(50, 500), length);
        s.w.close("Envelopes");
    } else {
        s.w.empty("Envelopes");
    }
    s.w.close("AutomationEnvelopes");
    std::string envelopeText;
    envelopeText.swap(s.w.out);
    // The writer is empty here, so the swap puts the song's text back without copying it. Then the
    // envelopes and the chain are appended, in the order the set needs.
    s.w.out.swap(before);
    s.w.out += envelopeText;
    s.w.out += chain;
    s.w.depth = depth;
    s.w.close(kind);
    // The Id is returned for each kind of track alike; callers that have no use for it ignore it.
    return trackId;
}

std::string heavySongXML(int index)
{
    HeavySong h;
    h.index = index;
    // The multiplication sets the seeds of neighbouring songs far apart, and the 1 added keeps
    // song 0 from starting at 0.
    h.seed = uint32_t(2654435761u * uint32_t(index + 1));
    // Four, five or six returns in turn; six is also the length of returnNames below, which
    // mustn't be shorter.
    h.returns = 4 + index % 3;
    SongXml& s = h.s;
    const double length = 320;
    s.w.out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    s.w.open("Ableton", header());
    s.w.open("LiveSet");
    s.w.value("NextPointeeId", "0");
    s.w.open("Tracks");
    // About eight tracks in ten have 3 devices and the rest 7 to 10. Called once per track, it
    // moves the random sequence on, so the order of the tracks is part of what makes a song
    // reproducible.
    auto devices = [&] { return h.next(0, 9) < 8 ? 3 : h.next(7, 10); };
    // Every fifth of the tracks counted by `t` gets one to three envelopes. No number is drawn for
    // the others.
    auto envelopes = [&](int t) { return t % 5 == 0 ? h.next(1, 3) : 0; };
    int t = 0;
    heavyTrack(h, "MidiTrack", "Click", -1, 1, 0, 1);
    heavyTrack(h, "AudioTrack", "Guide", -1, 1, 0, 4);
    const int64_t band = heavyTrack(h, "GroupTrack", "Band", -1, 3, 1, 0);
    // Passing the band's Id puts this group inside the other, so the drum tracks sit two levels
    // deep.
    const int64_t drums = heavyTrack(h, "GroupTrack", "Drums", band, 3, 0, 0);
    int64_t kick = -1;
    for (const char* name : { "Kick", "Snare", "Hats", "OH", "Room" }) {
        const int64_t id = heavyTrack(h, "AudioTrack", name, drums, devices(), envelopes(t++), h.next(2, 4));
        // Keeps the first track of the list, the kick, as the source for the bass's side chain;
        // the bass must therefore come after the drums.
        if (kick < 0)
            kick = id;
    }
    const int64_t keys = heavyTrack(h, "GroupTrack", "Keys", band, 3, 0, 0);
    for (int k = 0; k < 6; ++k)
        heavyTrack(h, "MidiTrack", "Keys " + std::to_string(k + 1), keys, devices(), envelopes(t++), 1);
    heavyTrack(h, "AudioTrack", "Bass", band, 4, envelopes(t++), 2, kick);
    for (const char* name : { "Gtr L", "Gtr R", "Ac Gtr", "Strings", "Brass" })
        heavyTrack(h, "AudioTrack", name, band, devices(), envelopes(t++), h.next(2, 4));
    const int64_t vocals = heavyTrack(h, "GroupTrack", "Vocals", -1, 4, 1, 0);
    for (int v = 0; v < 4 + index % 5; ++v)
        heavyTrack(h, "AudioTrack", "Vox " + std::to_string(v + 1), vocals, devices(), envelopes(t++), h.next(2, 4));
    const int64_t synths = heavyTrack(h, "GroupTrack", "Synths", -1, 3, 0, 0);
    for (int k = 0; k < 6; ++k)
        heavyTrack(h, "MidiTrack", "Synth " + std::to_string(k + 1), synths, devices(), envelopes(t++), 1);
    for (const char* name : { "FX Rise", "Pad" })
        heavyTrack(h, "AudioTrack", name, -1, devices(), envelopes(t++), h.next(2, 4));
    static const char* returnNames[] = { "A-Plate", "B-Hall", "C-Delay", "D-Slap", "E-Chorus", "F-Crush" };
    // Returns have device chains but neither envelopes nor clips.
    for (int r = 0; r < h.returns; ++r)
        heavyTrack(h, "ReturnTrack", returnNames[r], -1, h.next(2, 4), 0, 0);
    s.w.close("Tracks");
    mainTrack(s, 90 + index % 40, { { 128, 92.0 + index % 40 }, { 256, 90.0 + index % 40 } });
    setTail(s, h.returns, { { 0, "Intro" }, { 32, "Verse" }, { 96, "Chorus" }, { 160, "Verse" }, { 224, "Chorus" }, { length, "SONG END" } },
            { 1 + index % 3, 10 + index % 2 });
    s.w.close("LiveSet");
    s.w.close("Ableton");
    return std::move(s.w.out);
}

// The produced profile: shaped as a heavy real song a band produced (Live 12, about 10–11 MB of
// XML that compresses 7–13 to 1): four returns, plug-ins among the devices of most tracks with
// their saved state (a sampler's of up to 300 KB), automation on many parameters, and audio
// tracks cut into 10–24 clips each with warp markers and clip envelopes: several hundred clips.
std::string producedSongXML(int index)
{
    HeavySong h;
    h.index = index;
    // Must be set before the first track: device lists and clips read it as they are written.
    h.produced = true;
    h.seed = uint32_t(2246822519u * uint32_t(index + 7));
    h.returns = 4;
    SongXml& s = h.s;
    const double length = 320;
    s.w.out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    s.w.open("Ableton", header());
    s.w.open("LiveSet");
    s.w.value("NextPointeeId", "0");
    s.w.open("Tracks");
    // About seven tracks in ten have 1 to 3 devices and the others 5 to 7. These numbers leave out
    // the effect plug-ins heavyDevices adds.
    auto devices = [&] { return h.next(0, 9) < 7 ? h.next(1, 3) : h.next(5, 7); };
    auto envelopes = [&](int t) { return t % 2 == 0 ? h.next(1, 4) : 0; };
    // Clips for an audio track: 16 cuts of the 320 beats make regions of 20 beats.
    auto cuts = [&] { return h.next(12, 26); };
    int t = 0;
    heavyTrack(h, "MidiTrack", "Click", -1, 1, 0, 1);
    heavyTrack(h, "AudioTrack", "Guide", -1, 1, 0, 24);
    const int64_t drums = heavyTrack(h, "GroupTrack", "Drums", -1, 3, 1, 0);
    int64_t kick = -1;
    for (const char* name : { "Kick", "Snare", "Hats", "Toms", "Perc", "OH", "Room" }) {
        const int64_t id = heavyTrack(h, "AudioTrack", name, drums, devices(), envelopes(t++), cuts());
        if (kick < 0)
            kick = id;
    }
    const int64_t band = heavyTrack(h, "GroupTrack", "Band", -1, 3, 1, 0);
    heavyTrack(h, "AudioTrack", "Bass", band, 4, envelopes(t++), cuts(), kick);
    for (const char* name : { "Gtr L", "Gtr R", "Gtr Solo", "Ac Gtr" })
        heavyTrack(h, "AudioTrack", name, band, devices(), envelopes(t++), cuts());
    for (int k = 0; k < 3; ++k)
        heavyTrack(h, "MidiTrack", "Keys " + std::to_string(k + 1), band, devices(), envelopes(t++), h.next(4, 10));
    const int64_t vocals = heavyTrack(h, "GroupTrack", "Vocals", -1, 4, 1, 0);
    for (const char* name : { "Lead Vox", "Dbl Vox", "Harm 1", "Harm 2", "BVs" })
        heavyTrack(h, "AudioTrack", name, vocals, devices(), envelopes(t++), cuts());
    const int64_t synths = heavyTrack(h, "GroupTrack", "Synths", -1, 3, 0, 0);
    for (int k = 0; k < 4; ++k)
        heavyTrack(h, "MidiTrack", "Synth " + std::to_string(k + 1), synths, devices(), envelopes(t++), h.next(4, 10));
    for (const char* name : { "FX Rise", "Pad", "Strings" })
        heavyTrack(h, "AudioTrack", name, -1, devices(), envelopes(t++), cuts());
    static const char* returnNames[] = { "A-Plate", "B-Hall", "C-Delay", "D-Slap" };
    // returnNames has exactly as many entries as h.returns asks for; raising one needs the other.
    for (int r = 0; r < h.returns; ++r)
        heavyTrack(h, "ReturnTrack", returnNames[r], -1, h.next(2, 3), 0, 0);
    s.w.close("Tracks");
    mainTrack(s, 90 + index % 40, { { 128, 92.0 + index % 40 }, { 256, 90.0 + index % 40 } });
    setTail(s, h.returns, { { 0, "Intro" }, { 32, "Verse" }, { 96, "Chorus" }, { 160, "Verse" }, { 224, "Chorus" }, { length, "SONG END" } },
            { 1 + index % 3, 10 + index % 2 });
    s.w.close("LiveSet");
    s.w.close("Ableton");
    return std::move(s.w.out);
}

// A template: Click and Guide, the tracks `middle` adds, two returns, the main track.
template <typename Middle>
std::string templateWith(Middle middle)
{
    SongXml s;
    const int returns = 2;
    s.w.out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    s.w.open("Ableton", header());
    s.w.open("LiveSet");
    s.w.value("NextPointeeId", "0");
    s.w.open("Tracks");
    track(s, "MidiTrack", "Click", -1, returns, 0, [] {});
    track(s, "AudioTrack", "Guide", -1, returns, 0, [] {});
    // Runs while Tracks is open, between the guide and the returns. It receives the number of
    // returns so that the tracks it adds write matching sends.
    middle(s, returns);
    track(s, "ReturnTrack", "A-Reverb", -1, returns, 0, [] {});
    track(s, "ReturnTrack", "B-Delay", -1, returns, 0, [] {});
    s.w.close("Tracks");
    mainTrack(s, 120, {});
    setTail(s, returns, {});
    s.w.close("LiveSet");
    s.w.close("Ableton");
    return std::move(s.w.out);
}

// `grouped`: the songs' band group and its tracks are there too, for the songs to share.
std::string templateXML(bool grouped = false)
{
    // The names and their order are those of songXML, which is what lets a song's tracks find
    // their counterparts. The tracks carry no clips and no automation.
    return templateWith([grouped](SongXml& s, int returns) {
        if (!grouped)
            return;
        const int64_t group = s.id;
        track(s, "GroupTrack", "Band", -1, returns, 0, [] {});
        for (int t = 0; t < 6; ++t)
            track(s, "MidiTrack", "Synth " + std::to_string(t + 1), group, returns, 0, [] {});
        for (int t = 0; t < 6; ++t)
            track(s, "AudioTrack", "Stem " + std::to_string(t + 1), group, returns, 0, [] {});
    });
}

// A template as large as a rich own template grows: the plain template's tracks, then spare
// instrument and audio tracks with long volume automation and, on the instrument tracks, a
// pattern clip, until the XML holds about `bytes`.
std::string largeTemplateXML(size_t bytes)
{
    return templateWith([bytes](SongXml& s, int returns) {
        // The size is tested before each track, so the text passes `bytes` by up to one track and
        // the closing parts. If the plain start is already that large, no spare track is added.
        for (int t = 0; s.w.out.size() < bytes; ++t) {
            // Each number serves a pair: t = 0 and 1 give "Spare Keys 1" and "Spare Audio 1", t =
            // 2 gives "Spare Keys 2".
            const std::string number = std::to_string(t / 2 + 1);
            if (t % 2 == 0)
                track(s, "MidiTrack", "Spare Keys " + number, -1, returns, 2000, [&] { midiClip(s, 0, 64, 1600, t); });
            else
                track(s, "AudioTrack", "Spare Audio " + number, -1, returns, 4000, [] {});
        }
    });
}

void writeGzip(const QString& path, const std::string& text)
{
    gzFile f = gzopen(path.toLocal8Bit().constData(), "wb");
    gzwrite(f, text.data(), unsigned(text.size()));
    // Closing writes out what zlib still buffers along with the gzip trailer, so the file is
    // complete, and its size worth reading, only after this.
    gzclose(f);
}

// The steady clock isn't moved by changes to the system time, so a measure can't jump or run
// backwards.
double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Saves a document as a set is saved, but with the deflate on the calling thread: what one core
// does for a file alone.
void saveOnOneThread(const ALSDocument& document, const QString& path)
{
    QFile file(path);
    // When the path can't be opened the function returns without writing anything.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    // The text passes from the document through the compressor to the file piece by piece and
    // isn't gathered first. `file` is declared before `gzip` and so outlives it, which the
    // function writing to it needs.
    tressom::GzipStream gzip([&](const char* data, size_t size) { file.write(data, qint64(size)); }, 1);
    document.writeXml([&](const char* data, size_t size) { gzip.write(data, size); });
    gzip.finish();
}

// Wall and CPU seconds since a start: on a loaded machine the CPU time is the steadier one.
struct Span {
    // Both readings are taken as the object is made, so the place where a Span is declared is
    // where its measure begins.
    std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
    double cpu = cpuSeconds();
    static double cpuSeconds()
    {
        timespec t {};
        // The process clock adds up all threads: four of them busy for one second give about 4 CPU
        // seconds to 1 of wall time.
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
    }
    // Wall seconds first, CPU seconds second. Reading doesn't stop or restart anything, so one
    // Span can be read several times.
    std::pair<double, double> elapsed() const { return { seconds(wall), cpuSeconds() - cpu }; }
};

long peakKB()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives this in kilobytes; peakMB divides by 1,024 when it falls back on it.
    return usage.ru_maxrss;
}

// Starts the high-water mark afresh at the current resident size, freed memory handed back
// first (as the application does after a build), so each measure starts from what the process
// holds now.
inline void resetPeak()
{
    tressom::releaseFreeMemory();
    // The stream is a temporary that is flushed and closed at the end of the statement, so the
    // kernel has the request before the function returns.
    std::ofstream("/proc/self/clear_refs") << "5";
}

// A line of /proc/self/status in MB ("VmRSS", "VmHWM"); -1 when it can't be read.
inline double statusMB(const char* key)
{
    std::ifstream status("/proc/self/status");
    // The colon makes the match end at the whole key, so a longer key with the same beginning
    // isn't taken for it.
    const std::string prefix = std::string(key) + ':';
    std::string line;
    // The number is read past the padding and up to the unit: a line "VmHWM:   204800 kB" gives
    // 204800 / 1024 = 200.
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0)
            return std::stod(line.substr(prefix.size())) / 1024.0;
    return -1;
}

// The peak RSS since the last reset, in MB.
inline double peakMB()
{
    // A negative value means the status line couldn't be read; the process's own usage figures
    // stand in for it then.
    const double peak = statusMB("VmHWM");
    return peak >= 0 ? peak : peakKB() / 1024.0;
}

inline double currentMB()
{
    // Turns the -1 of an unreadable status into 0, so callers get no negative size.
    return std::max(0.0, statusMB("VmRSS"));
}

} // namespace
