/*
 * Collects a description of a Live set through chained calls, then writes it out as the XML that
 * Live stores. The calls just record values and tracks; xml() does the writing in one pass, with
 * Context carrying the text writer, the spelling, the Id source and the scene count through the
 * helper functions. write() and document() both go through xml(), one to a gzipped file and the
 * other to a parsed document. While writing, xml() also stores the Ids of some automation targets
 * in the track specs, so those fields hold no valid Ids before the first call.
 */
#include "support/LiveSetBuilder.h"

#include "document/ALSDocument.h"
#include "document/LiveVersion.h"
#include "foundation/Numbers.h"
#include "support/TestAudio.h"
#include "support/TestSupport.h"
#include "support/XmlTextWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <stdexcept>

namespace testsupport {

namespace {

std::string num(double v)
{
    return tressom::formatNumber(v);
}

using Writer = XmlTextWriter;

std::string idAttr(int64_t id)
{
    return "Id=\"" + std::to_string(id) + "\"";
}

} // namespace

LiveSetBuilder::LiveSetBuilder(Spelling spelling) : m_spelling(spelling) {}

// Tracks are kept in a deque, so the reference returned here stays valid while more tracks are
// added. Tracks are written in the order they were added, so a group has to be added before its
// members for them to name an earlier group. A group Id of -1 means no group.
TrackSpec& LiveSetBuilder::add(const std::string& kind, std::optional<std::string> name, int64_t groupId)
{
    TrackSpec& t = m_tracks.emplace_back();
    t.kind = kind;
    t.id = m_trackId++;
    t.name = std::move(name);
    t.groupId = groupId;
    return t;
}

TrackSpec& LiveSetBuilder::audio(const std::string& name, int64_t groupId) { return add("AudioTrack", name, groupId); }
TrackSpec& LiveSetBuilder::midi(const std::string& name, int64_t groupId) { return add("MidiTrack", name, groupId); }
TrackSpec& LiveSetBuilder::group(const std::string& name, int64_t groupId) { return add("GroupTrack", name, groupId); }

// The output target is set explicitly, so defaultRouting does not decide for a return, and the
// display texts come from the spec or stay empty.
TrackSpec& LiveSetBuilder::returnTrack(const std::string& name, const std::string& outputTarget)
{
    TrackSpec& t = add("ReturnTrack", name, -1);
    t.outputTarget = outputTarget;
    return t;
}

// Takes the element name as free text and allows a missing name, in which case the track is
// written without a Name element.
TrackSpec& LiveSetBuilder::track(const std::string& kind, std::optional<std::string> name, int64_t groupId)
{
    return add(kind, std::move(name), groupId);
}

LiveSetBuilder& LiveSetBuilder::tempo(double bpm) { m_tempo = bpm; return *this; }
// Events follow the initial tempo in the order they were added and are not sorted, so add them by
// rising time.
LiveSetBuilder& LiveSetBuilder::tempoEvent(double time, double bpm) { m_tempoEvents.emplace_back(time, bpm); return *this; }
LiveSetBuilder& LiveSetBuilder::meter(int liveValue) { m_meter = liveValue; return *this; }
LiveSetBuilder& LiveSetBuilder::meterEvent(double time, int liveValue) { m_meterEvents.emplace_back(time, liveValue); return *this; }
// Leaves out the tempo and the meter envelope together, including any events added for them. The
// fixed tempo and meter in the main track's mixer are still written.
LiveSetBuilder& LiveSetBuilder::withoutTempoLane() { m_tempoLane = false; return *this; }
LiveSetBuilder& LiveSetBuilder::locator(double time, const std::string& name) { m_locators.push_back({ time, name }); return *this; }
// Also switches the scene list back on, so calling this after withoutScenes undoes it.
LiveSetBuilder& LiveSetBuilder::scenes(int count) { m_scenes = count; m_writeScenes = true; return *this; }
// The scene count is kept, so tracks still get that many slots although the set lists no scenes.
LiveSetBuilder& LiveSetBuilder::withoutScenes() { m_writeScenes = false; return *this; }
// Overrides the number taken from the return tracks. The send holders of the tracks do not follow,
// so the two can be made to disagree on purpose.
LiveSetBuilder& LiveSetBuilder::sendsPre(int count) { m_sendsPre = count; return *this; }
LiveSetBuilder& LiveSetBuilder::groove(int64_t id, const std::string& name) { m_grooves.emplace_back(id, name); return *this; }
LiveSetBuilder& LiveSetBuilder::linkedTrackGroup(int64_t id) { m_linkedGroups.push_back(id); return *this; }
// Written just as given and not checked against the Ids in use. Without this call the element is
// left out.
LiveSetBuilder& LiveSetBuilder::nextPointeeId(int64_t value) { m_nextPointeeId = value; return *this; }
LiveSetBuilder& LiveSetBuilder::withoutTracks() { m_writeTracks = false; return *this; }
LiveSetBuilder& LiveSetBuilder::withoutLiveSet() { m_writeLiveSet = false; return *this; }
// Leaves the outer Locators element empty, which also drops any locators added.
LiveSetBuilder& LiveSetBuilder::withoutInnerLocators() { m_writeInnerLocators = false; return *this; }

namespace {

// Holds what the helper functions share during one xml() call. The writer is a reference and
// nextId calls into the builder, so a Context must not outlive that call.
struct Context {
    Writer& w;
    bool live12;
    std::function<int64_t()> nextId;
    int scenes;
};

// The caller picks the Id, because the main track uses fixed numbers while the other targets draw
// theirs from nextId.
void target(Context& c, const std::string& name, int64_t id)
{
    c.w.open(name, idAttr(id));
    c.w.value("LockEnvelope", "0");
    c.w.close(name);
}

// Writes a continuous control with its limits and both of its targets. It returns the automation
// target's Id, the one an envelope has to name in order to move this control.
int64_t range(Context& c, const std::string& name, const std::string& manual, const std::string& lo, const std::string& hi)
{
    c.w.open(name);
    c.w.value("LomId", "0");
    c.w.value("Manual", manual);
    c.w.open("MidiControllerRange");
    c.w.value("Min", lo);
    c.w.value("Max", hi);
    c.w.close("MidiControllerRange");
    int64_t automation = c.nextId();
    target(c, "AutomationTarget", automation);
    target(c, "ModulationTarget", c.nextId());
    c.w.close(name);
    return automation;
}

// Writes an on/off control, which has an automation target but no modulation target, and returns
// that target's Id.
int64_t onSwitch(Context& c, const std::string& name)
{
    c.w.open(name);
    c.w.value("LomId", "0");
    c.w.value("Manual", "true");
    const int64_t automation = c.nextId();
    target(c, "AutomationTarget", automation);
    c.w.open("MidiCCOnOffThresholds");
    c.w.value("Min", "64");
    c.w.value("Max", "127");
    c.w.close("MidiCCOnOffThresholds");
    c.w.close(name);
    return automation;
}

// Envelope Ids count from 0 within each track, while event Ids come from the shared source. The
// pointee Id is taken from the spec as it stands: a track's envelopes are written before its mixer
// and devices, so their targets have no Ids yet at this point.
void envelopes(Context& c, const std::vector<EnvelopeSpec>& specs)
{
    c.w.open("AutomationEnvelopes");
    if (specs.empty()) {
        c.w.empty("Envelopes");
    } else {
        c.w.open("Envelopes");
        int64_t index = 0;
        for (const EnvelopeSpec& e : specs) {
            c.w.open("AutomationEnvelope", idAttr(index++));
            c.w.open("EnvelopeTarget");
            c.w.value("PointeeId", std::to_string(e.pointeeId));
            c.w.close("EnvelopeTarget");
            c.w.open("Automation");
            c.w.open("Events");
            for (const auto& [time, value] : e.events) {
                // The flags choose both the text and the element name: a bool event of 1 becomes
                // BoolEvent with "true", an enum event of 201 becomes EnumEvent with "201", and
                // without a flag it is a FloatEvent.
                const std::string text = e.boolEvents ? (value != 0 ? "true" : "false") : num(value);
                c.w.empty(e.enumEvents ? "EnumEvent" : e.boolEvents ? "BoolEvent" : "FloatEvent",
                          idAttr(c.nextId()) + " Time=\"" + num(time) + "\" Value=\"" + text + "\"");
            }
            c.w.close("Events");
            c.w.open("AutomationTransformViewState");
            c.w.value("IsTransformPending", "false");
            c.w.empty("TimeAndValueTransforms");
            c.w.close("AutomationTransformViewState");
            c.w.close("Automation");
            c.w.close("AutomationEnvelope");
        }
        c.w.close("Envelopes");
    }
    c.w.close("AutomationEnvelopes");
}

void routing(Context& c, const std::string& name, const std::string& target, const std::string& upper, const std::string& lower)
{
    c.w.open(name);
    c.w.value("Target", target);
    c.w.value("UpperDisplayString", upper);
    c.w.value("LowerDisplayString", lower);
    c.w.open("MpeSettings");
    c.w.value("ZoneType", "0");
    c.w.value("FirstNoteChannel", "1");
    c.w.value("LastNoteChannel", "15");
    c.w.close("MpeSettings");
    c.w.close(name);
}

// A count of zero or less gives an empty list element. Each slot is a pair of nested ClipSlot
// elements, and the outer one carries the Id, so counting slots means counting direct children.
void clipSlotList(Context& c, int count)
{
    if (count <= 0) {
        c.w.empty("ClipSlotList");
        return;
    }
    c.w.open("ClipSlotList");
    for (int i = 0; i < count; ++i) {
        c.w.open("ClipSlot", idAttr(i));
        c.w.value("LomId", "0");
        c.w.open("ClipSlot");
        c.w.empty("Value");
        c.w.close("ClipSlot");
        c.w.value("HasStop", "true");
        c.w.value("NeedRefreeze", "true");
        c.w.close("ClipSlot");
    }
    c.w.close("ClipSlotList");
}

void fileRef(Context& c, const ClipSpec& clip)
{
    c.w.open("FileRef");
    c.w.value("RelativePathType", clip.relativePathType);
    c.w.value("RelativePath", clip.relativePath);
    c.w.value("Path", clip.path);
    c.w.value("Type", "1");
    c.w.value("LivePackName", "");
    c.w.value("LivePackId", "");
    c.w.value("OriginalFileSize", std::to_string(clip.originalFileSize));
    c.w.value("OriginalCrc", "0");
    c.w.close("FileRef");
}

// Writes the part that audio and MIDI clips have in common, which must come before the parts of
// their own. The loop region is independent of the clip's place in the arrangement; the out marker
// and the hidden loop simply copy it.
void clipHead(Context& c, const ClipSpec& clip)
{
    c.w.value("LomId", "0");
    c.w.value("LomIdView", "0");
    c.w.value("CurrentStart", num(clip.start));
    c.w.value("CurrentEnd", num(clip.end));
    c.w.open("Loop");
    c.w.value("LoopStart", num(clip.loopStart));
    c.w.value("LoopEnd", num(clip.loopEnd));
    c.w.value("StartRelative", "0");
    c.w.value("LoopOn", clip.loopOn ? "true" : "false");
    c.w.value("OutMarker", num(clip.loopEnd));
    c.w.value("HiddenLoopStart", num(clip.loopStart));
    c.w.value("HiddenLoopEnd", num(clip.loopEnd));
    c.w.close("Loop");
    c.w.value("Name", clip.name);
    c.w.value("Annotation", "");
    c.w.value("Color", std::to_string(clip.color));
    c.w.value("LaunchMode", "0");
    c.w.open("Envelopes");
    c.w.empty("Envelopes");
    c.w.close("Envelopes");
    c.w.open("GrooveSettings");
    c.w.value("GrooveId", std::to_string(clip.grooveId));
    c.w.close("GrooveSettings");
    c.w.value("Disabled", "false");
}

void audioClip(Context& c, const ClipSpec& clip)
{
    // The Time attribute has its own field in the spec, apart from the CurrentStart that clipHead
    // writes, so the two can differ.
    c.w.open("AudioClip", idAttr(c.nextId()) + " Time=\"" + num(clip.time) + "\"");
    clipHead(c, clip);
    c.w.value("IsWarped", clip.warped ? "true" : "false");
    c.w.open("SampleRef");
    fileRef(c, clip);
    c.w.value("LastModDate", "0");
    c.w.empty("SourceContext");
    c.w.value("SampleUsageHint", "0");
    c.w.value("DefaultDuration", "0");
    c.w.value("DefaultSampleRate", "44100");
    c.w.close("SampleRef");
    c.w.value("WarpMode", "0");
    c.w.value("Fade", "true");
    c.w.open("Fades");
    c.w.value("FadeInLength", num(clip.fadeIn));
    c.w.value("FadeOutLength", num(clip.fadeOut));
    c.w.value("ClipFadesAreInitialized", "true");
    c.w.value("CrossfadeInState", "0");
    // A fade of length 0 counts as the default one; any other length marks the fade as set by
    // hand.
    c.w.value("IsDefaultFadeIn", clip.fadeIn == 0 ? "true" : "false");
    c.w.value("IsDefaultFadeOut", clip.fadeOut == 0 ? "true" : "false");
    c.w.close("Fades");
    c.w.value("PitchCoarse", "0");
    c.w.value("PitchFine", "0");
    // Marker Ids count from 0 in the order given, and each marker ties a second of the sample to a
    // beat.
    if (clip.warpMarkers.empty()) {
        c.w.empty("WarpMarkers");
    } else {
        c.w.open("WarpMarkers");
        int64_t i = 0;
        for (const WarpMarkerSpec& m : clip.warpMarkers)
            c.w.empty("WarpMarker", idAttr(i++) + " SecTime=\"" + num(m.secTime) + "\" BeatTime=\"" + num(m.beatTime) + "\"");
        c.w.close("WarpMarkers");
    }
    c.w.value(c.live12 ? "IsSongTempoLeader" : "IsSongTempoMaster", "false");
    c.w.close("AudioClip");
}

// The pitch belongs to the key track, so the notes carry just time, length and velocity. Note Ids
// run on across all key tracks from 1, and NextId is one past the last: key tracks of two notes
// and one note use 1, 2 and 3 and leave NextId at 4. A clip without notes leaves it at 1.
void midiClip(Context& c, const ClipSpec& clip)
{
    c.w.open("MidiClip", idAttr(c.nextId()) + " Time=\"" + num(clip.time) + "\"");
    clipHead(c, clip);
    c.w.open("Notes");
    c.w.open("KeyTracks");
    int64_t noteId = 1;
    int64_t keyTrackId = 0;
    for (const KeyTrackSpec& k : clip.keyTracks) {
        c.w.open("KeyTrack", idAttr(keyTrackId++));
        c.w.open("Notes");
        for (const NoteSpec& n : k.notes)
            c.w.empty("MidiNoteEvent", "Time=\"" + num(n.time) + "\" Duration=\"" + num(n.duration) + "\" Velocity=\""
                                           + std::to_string(n.velocity) + "\" OffVelocity=\"64\" IsEnabled=\"true\" NoteId=\""
                                           + std::to_string(noteId++) + "\"");
        c.w.close("Notes");
        c.w.value("MidiKey", std::to_string(k.midiKey));
        c.w.close("KeyTrack");
    }
    c.w.close("KeyTracks");
    c.w.open("NoteIdGenerator");
    c.w.value("NextId", std::to_string(noteId));
    c.w.close("NoteIdGenerator");
    c.w.close("Notes");
    c.w.close("MidiClip");
}

// Gives the output target, then its upper and lower display text. The group test comes first, so a
// group inside another group also gets no audio output by default; a test that wants one sets
// outputTarget.
std::pair<std::string, std::pair<std::string, std::string>> defaultRouting(const TrackSpec& t)
{
    if (t.kind == "GroupTrack")
        return { "AudioOut/None", { "Sends Only", "" } };
    if (t.groupId != -1)
        return { "AudioOut/GroupTrack", { "Group", "" } };
    return { "AudioOut/Main", { "Main", "" } };
}

// Writes one track from head to freeze sequencer in a fixed order of elements. The spec is not
// const because the Ids of the speaker, pan, volume and device switch targets are stored back into
// it for the caller to read.
void writeTrack(Context& c, TrackSpec& t)
{
    const bool isGroup = t.kind == "GroupTrack";
    const bool hasSequencer = t.kind == "AudioTrack" || t.kind == "MidiTrack";
    c.w.open(t.kind, idAttr(t.id));
    c.w.value("LomId", "0");
    c.w.value("LomIdView", "0");
    c.w.value("IsContentSelectedInDocument", "false");
    c.w.value("PreferredContentViewMode", "0");
    if (t.name) {
        c.w.open("Name");
        c.w.value("EffectiveName", *t.name);
        // The user name follows the effective name unless the spec gives one of its own.
        c.w.value("UserName", t.userName.value_or(*t.name));
        c.w.value("Annotation", "");
        c.w.value("MemorizedFirstClipName", "");
        c.w.close("Name");
    }
    if (t.color)
        c.w.value("Color", std::to_string(*t.color));
    envelopes(c, t.envelopes);
    // Can be turned off to produce a track with no TrackGroupId at all, which differs from -1 for
    // no group.
    if (t.writeGroupId)
        c.w.value("TrackGroupId", std::to_string(t.groupId));
    c.w.value("TrackUnfolded", "true");
    c.w.empty("DevicesListWrapper", "LomId=\"0\"");
    c.w.empty("ClipSlotsListWrapper", "LomId=\"0\"");
    c.w.value("ViewData", "{}");
    c.w.value("LinkedTrackGroupId", std::to_string(t.linkedTrackGroupId));
    if (isGroup) {
        // A negative slot count means one slot per scene, while 0 or more is taken literally. The
        // clip and freeze slot counts below work the same way, so a test can make a single track
        // disagree with the scenes.
        int count = t.groupSlots >= 0 ? t.groupSlots : c.scenes;
        if (count == 0) {
            c.w.empty("Slots");
        } else {
            c.w.open("Slots");
            for (int i = 0; i < count; ++i) {
                c.w.open("GroupTrackSlot", idAttr(i));
                c.w.value("LomId", "0");
                c.w.close("GroupTrackSlot");
            }
            c.w.close("Slots");
        }
    }
    c.w.open("DeviceChain");
    c.w.open("AutomationLanes");
    c.w.open("AutomationLanes");
    c.w.open("AutomationLane", idAttr(0));
    c.w.value("SelectedDevice", "0");
    c.w.value("SelectedEnvelope", "0");
    c.w.close("AutomationLane");
    c.w.close("AutomationLanes");
    c.w.close("AutomationLanes");
    routing(c, "AudioInputRouting", "AudioIn/External/S0", "Ext. In", "1/2");
    routing(c, "MidiInputRouting", "MidiIn/External.All/-1", "Ext: All Ins", "");
    if (t.writeOutputRouting) {
        auto [target, display] = defaultRouting(t);
        // An explicit target replaces the display texts too: those the spec leaves unset become
        // empty rather than keeping the default wording.
        if (t.outputTarget) {
            target = *t.outputTarget;
            display = { t.upperDisplay.value_or(""), t.lowerDisplay.value_or("") };
        }
        routing(c, "AudioOutputRouting", target, display.first, display.second);
    }
    routing(c, "MidiOutputRouting", "MidiOut/None", "None", "");
    c.w.open("Mixer");
    c.w.value("LomId", "0");
    onSwitch(c, "On");
    c.w.empty("Pointee", idAttr(c.nextId()));
    if (t.sends.empty()) {
        c.w.empty("Sends");
    } else {
        c.w.open("Sends");
        // Holder Ids count from 0 in the order of the levels, like the SendPreBool Ids in xml(). A
        // track therefore needs one level per return for the two lists to match.
        int64_t i = 0;
        for (const std::string& level : t.sends) {
            c.w.open("TrackSendHolder", idAttr(i++));
            range(c, "Send", level, kSendOff, "1");
            c.w.value(c.live12 ? "EnabledByUser" : "Active", "true");
            c.w.close("TrackSendHolder");
        }
        c.w.close("Sends");
    }
    t.speakerTargetId = onSwitch(c, "Speaker");
    t.panTargetId = range(c, "Pan", "0", "-1", "1");
    t.volumeTargetId = range(c, "Volume", "1", kSendOff, "1.99526238");
    c.w.close("Mixer");
    if (hasSequencer) {
        c.w.open("MainSequencer");
        c.w.value("LomId", "0");
        clipSlotList(c, t.clipSlots >= 0 ? t.clipSlots : c.scenes);
        c.w.value("MonitoringEnum", "1");
        // Audio clips live under a different element than MIDI clips, and the clip writer below is
        // chosen by the same test on the track's kind.
        const std::string container = t.kind == "AudioTrack" ? "Sample" : "ClipTimeable";
        c.w.open(container);
        c.w.open("ArrangerAutomation");
        if (t.clips.empty()) {
            c.w.empty("Events");
        } else {
            c.w.open("Events");
            for (const ClipSpec& clip : t.clips)
                (t.kind == "AudioTrack" ? audioClip : midiClip)(c, clip);
            c.w.close("Events");
        }
        c.w.close("ArrangerAutomation");
        c.w.close(container);
        target(c, "VolumeModulationTarget", c.nextId());
        target(c, "TranspositionModulationTarget", c.nextId());
        // Each entry is used as a whole element name, so it needs its full form, such as
        // ControllerTargets.0, to be recognised as a pointee by the invariant check.
        for (const std::string& name : t.controllerTargets)
            target(c, name, c.nextId());
        c.w.close("MainSequencer");
    }
    c.w.open("DeviceChain");
    // A builder can be written more than once, and without clearing, the Ids of an earlier pass
    // would pile up ahead of the new ones.
    t.deviceOnTargetIds.clear();
    if (t.devices.empty() && t.plugins.empty()) {
        c.w.empty("Devices");
    } else {
        c.w.open("Devices");
        for (const std::string& d : t.devices) {
            c.w.open(d, idAttr(c.nextId()));
            c.w.value("LomId", "0");
            // One Id per entry of devices, at the same index. Plug-ins come after the devices and
            // their switch Ids are not recorded.
            t.deviceOnTargetIds.push_back(onSwitch(c, "On"));
            c.w.close(d);
        }
        for (const std::string& plugName : t.plugins) {
            c.w.open("PluginDevice", idAttr(c.nextId()));
            c.w.value("LomId", "0");
            onSwitch(c, "On");
            c.w.open("PluginDesc");
            c.w.open("VstPluginInfo", "Id=\"0\"");
            c.w.value("PlugName", plugName);
            c.w.close("VstPluginInfo");
            c.w.close("PluginDesc");
            c.w.close("PluginDevice");
        }
        c.w.close("Devices");
    }
    c.w.empty("SignalModulations");
    c.w.close("DeviceChain");
    c.w.open("FreezeSequencer");
    c.w.value("LomId", "0");
    // Every kind of track gets a freeze sequencer, groups and returns included, unlike the main
    // sequencer above.
    clipSlotList(c, t.freezeSlots >= 0 ? t.freezeSlots : c.scenes);
    c.w.open("Sample");
    c.w.open("ArrangerAutomation");
    c.w.empty("Events");
    c.w.close("ArrangerAutomation");
    c.w.close("Sample");
    target(c, "VolumeModulationTarget", c.nextId());
    c.w.close("FreezeSequencer");
    c.w.close("DeviceChain");
    c.w.close(t.kind);
}

} // namespace

// Although const, this updates the Id counter and the target Ids inside the tracks. Elements are
// left out, written empty or filled depending on the settings, because a reader may treat a
// missing element differently from an empty one.
std::string LiveSetBuilder::xml() const
{
    Writer w;
    const bool live12 = m_spelling == Spelling::live12;
    const LiveVersions::Header& h = LiveVersions::header(live12 ? LiveVersion::live12 : LiveVersion::live11);
    w.out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    w.open("Ableton", std::string("MajorVersion=\"") + h.majorVersion + "\" MinorVersion=\"" + h.minorVersion
                          + "\" SchemaChangeCount=\"" + h.schemaChangeCount + "\" Creator=\"" + h.creator
                          + "\" Revision=\"" + h.revision + "\"");
    // Gives a well-formed file with the right root but some other child in place of the set, for
    // tests of how that is turned down.
    if (!m_writeLiveSet) {
        w.empty("Other");
        w.close("Ableton");
        return w.out;
    }
    Context c { w, live12, [this] { return nextInnerId(); }, m_scenes };
    // Restarting here keeps the numbering from depending on earlier calls. The start lies above
    // the fixed target Ids 8, 9 and 10 of the main track, so the two ranges stay apart.
    m_innerId = 1000;
    w.open("LiveSet");
    if (m_nextPointeeId)
        w.value("NextPointeeId", std::to_string(*m_nextPointeeId));
    w.value("OverwriteProtectionNumber", "3073");
    w.value("LomId", "0");
    w.value("LomIdView", "0");
    // Counted while the tracks are written, so SendsPre has to come after them. With the tracks
    // left out it stays 0.
    int returns = 0;
    if (m_writeTracks) {
        std::deque<TrackSpec>& tracks = m_tracks;
        if (tracks.empty()) {
            w.empty("Tracks");
        } else {
            w.open("Tracks");
            for (TrackSpec& t : tracks) {
                writeTrack(c, t);
                returns += t.kind == "ReturnTrack" ? 1 : 0;
            }
            w.close("Tracks");
        }
    }
    // The main track: tempo target 8 (modulation 9), time signature 10, as Live writes them.
    const std::string main = live12 ? "MainTrack" : "MasterTrack";
    w.open(main);
    w.value("LomId", "0");
    w.open("Name");
    w.value("EffectiveName", live12 ? "Main" : "Master");
    w.value("UserName", "");
    w.close("Name");
    w.value("Color", "-1");
    std::vector<EnvelopeSpec> lanes;
    if (m_tempoLane) {
        // The first event lies far before beat 0 and carries the initial value, so the lane has a
        // value ahead of any added event. The first field names the target: 10 for the meter, 8
        // for the tempo, matching the Ids written in the mixer below. Meter events are marked as
        // enum events.
        EnvelopeSpec meterLane { 10, { { -63072000, double(m_meter) } }, true };
        for (const auto& e : m_meterEvents)
            meterLane.events.push_back(e);
        EnvelopeSpec tempoLane { 8, { { -63072000, m_tempo } }, false };
        for (const auto& e : m_tempoEvents)
            tempoLane.events.push_back(e);
        lanes = { meterLane, tempoLane };
    }
    envelopes(c, lanes);
    w.value("TrackGroupId", "-1");
    w.open("DeviceChain");
    routing(c, "AudioOutputRouting", "AudioOut/External/S0", "Ext. Out", "1/2");
    w.open("Mixer");
    w.value("LomId", "0");
    w.empty("Sends");
    w.open("Tempo");
    w.value("LomId", "0");
    // The starting tempo is repeated here, so a set without the tempo lane still states it.
    w.value("Manual", num(m_tempo));
    w.open("MidiControllerRange");
    w.value("Min", "60");
    w.value("Max", "200");
    w.close("MidiControllerRange");
    target(c, "AutomationTarget", 8);
    target(c, "ModulationTarget", 9);
    w.close("Tempo");
    w.open("TimeSignature");
    w.value("LomId", "0");
    w.value("Manual", std::to_string(m_meter));
    target(c, "AutomationTarget", 10);
    w.close("TimeSignature");
    w.close("Mixer");
    w.close("DeviceChain");
    w.close(main);
    // A negative setting means one entry per return track written above; an explicit 0 forces the
    // empty element even when there are returns.
    int sendsPre = m_sendsPre >= 0 ? m_sendsPre : returns;
    if (sendsPre == 0) {
        w.empty("SendsPre");
    } else {
        w.open("SendsPre");
        for (int i = 0; i < sendsPre; ++i)
            w.empty("SendPreBool", idAttr(i) + " Value=\"false\"");
        w.close("SendsPre");
    }
    // A set without the Scenes element and one with an empty Scenes element are separate cases,
    // and scenes(0) gives the second.
    if (m_writeScenes) {
        if (m_scenes == 0) {
            w.empty("Scenes");
        } else {
            w.open("Scenes");
            for (int i = 0; i < m_scenes; ++i) {
                w.open("Scene", idAttr(i));
                w.value("Name", "");
                w.value("Tempo", "120");
                w.close("Scene");
            }
            w.close("Scenes");
        }
    }
    w.open("Locators");
    if (m_writeInnerLocators) {
        if (m_locators.empty()) {
            w.empty("Locators");
        } else {
            w.open("Locators");
            // Locators keep the order in which they were added and are not sorted by time, so a
            // test can place them out of order.
            for (const LocatorSpec& l : m_locators) {
                w.open("Locator", idAttr(c.nextId()));
                w.value("LomId", "0");
                w.value("Time", num(l.time));
                w.value("Name", l.name);
                w.value("Annotation", "");
                w.value("IsSongStart", "false");
                w.close("Locator");
            }
            w.close("Locators");
        }
    }
    w.close("Locators");
    w.open("GroovePool");
    w.value("LomId", "0");
    if (m_grooves.empty()) {
        w.empty("Grooves");
    } else {
        w.open("Grooves");
        for (const auto& [id, name] : m_grooves) {
            w.open("Groove", idAttr(id));
            w.value("LomId", "0");
            w.value("Name", name);
            w.close("Groove");
        }
        w.close("Grooves");
    }
    w.close("GroovePool");
    if (m_linkedGroups.empty()) {
        w.empty("LinkedTrackGroups");
    } else {
        w.open("LinkedTrackGroups");
        for (int64_t id : m_linkedGroups)
            w.empty("LinkedTrackGroup", idAttr(id));
        w.close("LinkedTrackGroups");
    }
    w.close("LiveSet");
    w.close("Ableton");
    return w.out;
}

QString LiveSetBuilder::write(const QString& path) const
{
    return writeGzip(path, xml());
}

// Goes through the XML text and the real parser, so a test in memory reads the same content that
// write() would put in a file.
std::unique_ptr<ALSDocument> LiveSetBuilder::document() const
{
    return ALSDocument::fromXMLText(xml());
}

// The sample count is seconds times rate with any fraction dropped: half a second at 44100 gives
// 22050. The conversion is to an unsigned number, so the length must not be negative.
QString writeSilentWav(const QString& path, double seconds, int sampleRate, int channels)
{
    return writeBytes(path, pcmWavBytes(uint32_t(sampleRate), channels, uint32_t(seconds * sampleRate)));
}

} // namespace testsupport
