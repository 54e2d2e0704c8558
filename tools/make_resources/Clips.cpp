/*
 * Turns plain clip descriptions into the nested elements of a MIDI or audio clip, appended under a
 * parent node. Both builders run in the same order: create the clip, write its place, let clipHead
 * and clipMiddle add the fields the two kinds share, then add their own notes or sample data. The
 * Form argument decides which version-dependent fields appear and where they stand. The builders
 * hold no state between calls; ids inside a clip are counted afresh, while the clip's own id comes
 * from the caller.
 */
#include "Clips.h"

#include "foundation/Numbers.h"

#include <algorithm>
#include <map>

namespace resources {

namespace {

// The times and lengths held as double pass through here, so they share one text format.
std::string num(double value)
{
    return tressom::formatNumber(value);
}

// The loop starts at 0 whatever the clip's start is, and loopEnd also serves as the out marker and
// hidden loop end. The clip's extent is separate: start 0, end 8 and loopEnd 4 write a CurrentEnd
// of 8 over a loop of 4.
void clipHead(const Node& clip, double start, double end, double loopEnd, bool loopOn, const std::string& name, int color)
{
    clip.value("LomId", "0").value("LomIdView", "0");
    clip.value("CurrentStart", num(start)).value("CurrentEnd", num(end));
    clip.add("Loop")
        .value("LoopStart", "0")
        .value("LoopEnd", num(loopEnd))
        .value("StartRelative", "0")
        .value("LoopOn", loopOn)
        .value("OutMarker", num(loopEnd))
        .value("HiddenLoopStart", "0")
        .value("HiddenLoopEnd", num(loopEnd));
    clip.value("Name", name).value("Annotation", "").value("Color", int64_t(color));
    clip.value("LaunchMode", "0").value("LaunchQuantisation", "0");
}

// Has to follow clipHead, since the calls build the clip's children in sequence. rightTime is the
// right edge of the stored scroll range: a MIDI clip passes its length, an audio clip 0.
void clipMiddle(const Node& clip, int numerator, int denominator, double rightTime, bool snapToGrid)
{
    // A single signature at time 0 covers the clip, so a change of metre within it cannot be
    // expressed here.
    clip.add("TimeSignature")
        .add("TimeSignatures")
        .addWithId("RemoteableTimeSignature", 0)
        .value("Numerator", int64_t(numerator))
        .value("Denominator", int64_t(denominator))
        .value("Time", "0");
    clip.add("Envelopes").add("Envelopes");
    clip.add("ScrollerTimePreserver").value("LeftTime", "0").value("RightTime", num(rightTime));
    clip.add("TimeSelection").value("AnchorTime", "0").value("OtherTime", "0");
    clip.value("Legato", false).value("Ram", false);
    clip.add("GrooveSettings").value("GrooveId", "-1");
    clip.value("Disabled", false).value("VelocityAmount", "0");
    clip.add("FollowAction")
        .value("FollowTime", "4")
        .value("IsLinked", true)
        .value("LoopIterations", "1")
        .value("FollowActionA", "4")
        .value("FollowActionB", "0")
        .value("FollowChanceA", "100")
        .value("FollowChanceB", "0")
        .value("JumpIndexA", "1")
        .value("JumpIndexB", "1")
        .value("FollowActionEnabled", false);
    clip.add("Grid")
        .value("FixedNumerator", "1")
        .value("FixedDenominator", "16")
        .value("GridIntervalPixel", "20")
        .value("Ntoles", "2")
        .value("SnapToGrid", snapToGrid)
        .value("Fixed", false);
    clip.value("FreezeStart", "0").value("FreezeEnd", "0");
}

// Writes the same fields as the Grid element in clipMiddle under a name the caller picks; midiClip
// uses it for the expression grid, with snapping off.
void grid(const Node& parent, std::string_view name, bool snap)
{
    parent.add(name)
        .value("FixedNumerator", "1")
        .value("FixedDenominator", "16")
        .value("GridIntervalPixel", "20")
        .value("Ntoles", "2")
        .value("SnapToGrid", snap)
        .value("Fixed", false);
}

} // namespace

Node midiClip(const Node& parent, const MidiClipSpec& spec, const Form& form)
{
    Node clip = parent.addWithId("MidiClip", spec.id);
    clip.attr("Time", num(spec.time));
    clipHead(clip, spec.start, spec.end, spec.loopEnd, spec.loopOn, spec.name, spec.color);
    // A clip from 2 to 6 passes 6 - 2 = 4 here, its length and not its end.
    clipMiddle(clip, spec.numerator, spec.denominator, spec.end - spec.start, true);
    clip.value("IsWarped", true).value("TakeId", "1");
    // The scale is written once per clip, in one of two places. This form has it here, before the
    // notes, with a numeric name; the other has it after the note editor fields, with RootNote and
    // a textual name.
    if (form.live12()) {
        clip.value("IsInKey", false);
        clip.add("ScaleInformation").value("Root", "0").value("Name", "0");
        clip.wrapper("AutomationEnvelopesListWrapper");
    }

    // One key track per key, notes in time order; note Ids count through them in that order.
    std::map<int, std::vector<Note>> byKey;
    // The notes are copied, so the sorting below leaves the caller's spec untouched. The map
    // supplies the ascending key order.
    for (const Note& note : spec.notes)
        byKey[note.key].push_back(note);
    Node notes = clip.add("Notes");
    Node keyTracks = notes.add("KeyTracks");
    // Track ids start at 0 but note ids at 1. The note counter is declared outside the loop so
    // that ids stay unique across the clip and do not restart with each key.
    int64_t keyTrackId = 0;
    int64_t noteId = 1;
    for (auto& [key, list] : byKey) {
        // The sort is stable, so notes of one key that start together keep their order from the
        // spec, and with it their ids come out the same on each run.
        std::stable_sort(list.begin(), list.end(), [](const Note& a, const Note& b) { return a.time < b.time; });
        Node keyTrack = keyTracks.addWithId("KeyTrack", keyTrackId++);
        Node events = keyTrack.add("Notes");
        for (const Note& note : list) {
            events.add("MidiNoteEvent")
                .attr("Time", num(note.time))
                .attr("Duration", num(note.duration))
                .attr("Velocity", int64_t(note.velocity))
                .attr("VelocityDeviation", "0")
                .attr("OffVelocity", "64")
                .attr("Probability", "1")
                .attr("IsEnabled", "true")
                .attr("NoteId", noteId++);
        }
        keyTrack.value("MidiKey", int64_t(key));
    }
    notes.add("PerNoteEventStore").add("EventLists");
    if (form.live12()) {
        notes.add("NoteProbabilityGroups");
        notes.add("ProbabilityGroupIdGenerator").value("NextId", "1");
    }
    // noteId is now one past the last id used. Notes at key 64 time 0, key 60 time 1 and key 60
    // time 0 get ids 3, 2 and 1, and NextId is 4; a clip without notes has NextId 1. This must
    // stay after the loop, or new notes could reuse an id.
    notes.add("NoteIdGenerator").value("NextId", noteId);

    clip.value("BankSelectCoarse", "-1").value("BankSelectFine", "-1").value("ProgramChange", "-1");
    clip.value("NoteEditorFoldInZoom", "-1")
        .value("NoteEditorFoldInScroll", "0")
        .value("NoteEditorFoldOutZoom", "631")
        .value("NoteEditorFoldOutScroll", "-271")
        .value("NoteEditorFoldScaleZoom", "-1")
        .value("NoteEditorFoldScaleScroll", "0");
    if (form.live12()) {
        clip.value("NoteSpellingPreference", "0").value("AccidentalSpellingPreference", "3");
    } else {
        clip.add("ScaleInformation").value("RootNote", "0").value("Name", "Major");
        clip.value("IsInKey", false).value("NoteSpellingPreference", "0");
    }
    clip.value("PreferFlatRootNote", false);
    grid(clip, "ExpressionGrid", false);
    return clip;
}

void fileRef(const Node& parent, const FileRefSpec& spec)
{
    parent.add("FileRef")
        .value("RelativePathType", spec.relativePathType)
        .value("RelativePath", spec.relativePath)
        .value("Path", spec.path)
        .value("Type", "2")
        .value("LivePackName", "")
        .value("LivePackId", "")
        .value("OriginalFileSize", spec.originalFileSize)
        .value("OriginalCrc", "0");
}

// The duration counts frames at the given rate, so two seconds at 44100 are stored as 88200. The
// two values have to describe the same file as the reference, as nothing here compares them.
void sampleRef(const Node& parent, const FileRefSpec& file, int64_t defaultDuration, int64_t defaultSampleRate)
{
    Node ref = parent.add("SampleRef");
    fileRef(ref, file);
    ref.value("LastModDate", "0");
    ref.add("SourceContext");
    ref.value("SampleUsageHint", "0").value("DefaultDuration", defaultDuration).value("DefaultSampleRate", defaultSampleRate);
}

Node audioClip(const Node& parent, const AudioClipSpec& spec, const Form& form)
{
    Node clip = parent.addWithId("AudioClip", spec.id);
    clip.attr("Time", num(spec.time));
    clipHead(clip, spec.start, spec.end, spec.loopEnd, spec.loopOn, spec.name, spec.color);
    // AudioClipSpec carries no metre, so the signature is fixed at 4/4.
    clipMiddle(clip, 4, 4, 0, true);
    clip.value("IsWarped", spec.isWarped).value("TakeId", "1");
    sampleRef(clip, spec.file, spec.defaultDuration, spec.defaultSampleRate);
    Node onsets = clip.add("Onsets");
    onsets.add("UserOnsets");
    onsets.value("HasUserOnsets", false);
    clip.value("WarpMode", int64_t(spec.warpMode))
        .value("GranularityTones", "30")
        .value("GranularityTexture", "65")
        .value("FluctuationTexture", "25")
        .value("TransientResolution", "6")
        .value("TransientLoopMode", "2")
        .value("TransientEnvelope", "100")
        .value("ComplexProFormants", "100")
        .value("ComplexProEnvelope", "128")
        .value("Sync", true)
        .value("HiQ", true)
        .value("Fade", true);
    clip.add("Fades")
        .value("FadeInLength", "0")
        .value("FadeOutLength", "0")
        .value("ClipFadesAreInitialized", true)
        .value("CrossfadeInState", "0")
        .value("FadeInCurveSkew", "0")
        .value("FadeInCurveSlope", "0")
        .value("FadeOutCurveSkew", "0")
        .value("FadeOutCurveSlope", "0")
        .value("IsDefaultFadeIn", true)
        .value("IsDefaultFadeOut", true);
    clip.value("PitchCoarse", "0").value("PitchFine", "0").value("SampleVolume", "1");
    Node markers = clip.add("WarpMarkers");
    int64_t markerId = 0;
    // Markers are written in the caller's order, without sorting, and numbered from 0. Each pair
    // ties a sample time to a beat: at 120 beats per minute, (0, 0) and (0.5, 1) mark the first
    // beat. An empty list leaves WarpMarkers without children.
    for (const auto& [seconds, beats] : spec.warpMarkers)
        markers.addWithId("WarpMarker", markerId++).attr("SecTime", num(seconds)).attr("BeatTime", num(beats));
    clip.add("SavedWarpMarkersForStretched");
    clip.value("MarkersGenerated", false);
    // The tempo flag has a different name in each form, so exactly one of the two is written. With
    // versionFields off, both the flag and the scale are left out, whatever the form.
    if (spec.versionFields) {
        clip.value(form.live12() ? "IsSongTempoLeader" : "IsSongTempoMaster", false);
        // Live 12.2 and later keep a scale with audio clips too.
        if (form.live12()) {
            clip.value("IsInKey", false);
            clip.add("ScaleInformation").value("Root", "0").value("Name", "0");
        }
    }
    return clip;
}

// The fill function does nothing, so the slot's Value element stays empty while clipSlot still
// writes the fields around it.
void emptyClipSlot(const Node& list, int64_t position)
{
    clipSlot(list, position, [](const Node&) {});
}

} // namespace resources
