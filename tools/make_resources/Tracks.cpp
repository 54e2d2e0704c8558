/*
 * Builds the track elements of a set by appending XML nodes as the calls run, so the order of the
 * calls is both the order of the elements and the order in which Ids are drawn. A public function
 * starts a track with trackHead, adds a DeviceChain and fills it with lanes, routings, a mixer and
 * the inner device list, plus sequencers where the track type has them. The Form passed down
 * carries the Live version, which picks tag names and optional fields, and the shared Id counter.
 * The main track alone splits its Ids over two counters, because its envelopes refer to targets by
 * fixed number.
 */
#include "Tracks.h"

#include "Clips.h"

namespace resources {

namespace {

enum class Kind { audio, midi, group, ret, main, prehear };

const char* elementName(Kind kind, const Form& form)
{
    // The tag also depends on the version for one kind: the main track is MainTrack in Live 12 and
    // MasterTrack in Live 11.
    switch (kind) {
    case Kind::audio:
        return "AudioTrack";
    case Kind::midi:
        return "MidiTrack";
    case Kind::group:
        return "GroupTrack";
    case Kind::ret:
        return "ReturnTrack";
    case Kind::main:
        return form.live12() ? "MainTrack" : "MasterTrack";
    case Kind::prehear:
        return "PreHearTrack";
    }
    // The switch covers each enumerator, so this return only serves a value outside them.
    return "AudioTrack";
}

// From LomId to LinkedTrackGroupId: what every track element starts with.
Node trackHead(const Node& parent, Kind kind, int64_t id, const std::string& name, const std::string& userName,
    int color, int64_t groupId, bool unfolded, const Form& form)
{
    // The main and prehear tracks get no Id attribute, so the id their callers pass (0) is
    // dropped.
    Node track = parent.add(elementName(kind, form));
    if (kind == Kind::audio || kind == Kind::midi || kind == Kind::group || kind == Kind::ret)
        track.attr("Id", id);
    // Live 12.2 and later write the MIDI tool panel state on every track, main and prehear too.
    if (form.live12())
        track.attr("SelectedToolPanel", "7").attr("SelectedTransformationName", "").attr("SelectedGeneratorName", "");
    track.value("LomId", "0").value("LomIdView", "0");
    track.value("IsContentSelectedInDocument", false).value("PreferredContentViewMode", "0");
    track.add("TrackDelay").value("Value", "0").value("IsValueSampleBased", false);
    track.add("Name")
        .value("EffectiveName", name)
        .value("UserName", userName)
        .value("Annotation", "")
        .value("MemorizedFirstClipName", "");
    // The cast is needed: a plain int converts equally well to the int64_t and bool overloads of
    // value(), and the call would be ambiguous.
    track.value("Color", int64_t(color));
    // Envelopes starts empty here. mainTrack looks it up again by these two names to add the tempo
    // and meter envelopes, so renaming or moving it breaks that lookup.
    track.add("AutomationEnvelopes").add("Envelopes");
    track.value("TrackGroupId", groupId).value("TrackUnfolded", unfolded);
    track.wrapper("DevicesListWrapper").wrapper("ClipSlotsListWrapper");
    if (form.live12())
        track.wrapper("ArrangementClipsListWrapper").wrapper("TakeLanesListWrapper");
    track.value("ViewData", "{}");
    // The outer TakeLanes holds an inner element of the same name, the list itself, next to the
    // folded flag.
    Node takeLanes = track.add("TakeLanes");
    takeLanes.add("TakeLanes");
    takeLanes.value("AreTakeLanesFolded", true);
    track.value("LinkedTrackGroupId", "-1");
    return track;
}

// Live 12.2 and later close every track with its tuning flag (MIDI tracks within their own tail).
void tuningFlag(const Node& track, const Form& form)
{
    if (form.live12())
        track.value("IsTuned", false);
}

void automationLanes(const Node& deviceChain)
{
    // As with TakeLanes, the list is nested in an element of its own name. It holds a single lane
    // whose Id is a position in the list and not drawn from the counter.
    Node lanes = deviceChain.add("AutomationLanes");
    lanes.add("AutomationLanes")
        .addWithId("AutomationLane", 0)
        .value("SelectedDevice", "0")
        .value("SelectedEnvelope", "0")
        .value("IsContentSelectedInDocument", false)
        .value("LaneHeight", "68");
    lanes.value("AreAdditionalAutomationLanesFolded", false);
    deviceChain.add("ClipEnvelopeChooserViewState")
        .value("SelectedDevice", "0")
        .value("SelectedEnvelope", "0")
        .value("PreferModulationVisible", false);
}

void routings(const Node& deviceChain, const Output& output, const Form& form)
{
    // Only the audio output differs between tracks; both inputs and the MIDI output are constant.
    // Routings draw no Ids, so they can't shift the main track's fixed numbering.
    routing(deviceChain, "AudioInputRouting", "AudioIn/External/S0", "Ext. In", "1/2", form);
    routing(deviceChain, "MidiInputRouting", "MidiIn/External.All/-1", "Ext: All Ins", "", form);
    routing(deviceChain, "AudioOutputRouting", output.target, output.upper, output.lower, form);
    routing(deviceChain, "MidiOutputRouting", "MidiOut/None", "None", "", form);
}

// The Ids of a mixer: `params` for the automation targets of the usual parameters, `extra` for
// the pointee and the parameters Live added later (the split pans). They are the same counter
// except on the main track, whose parameter Ids are fixed.
void mixer(const Node& deviceChain, const std::vector<std::string>& sends, const Form& params, const Form& extra,
    bool master, const MasterSpec* masterSpec)
{
    Node mixer = deviceChain.add("Mixer");
    // The On switch draws from `params` and the Pointee from `extra`. On the main track this
    // leaves 1 for On and 2 for Speaker, with no gap for the Pointee.
    deviceHead(mixer, params, "", false, false, &extra);

    Node sendList = mixer.add("Sends");
    for (size_t i = 0; i < sends.size(); ++i) {
        // The holder's Id is the position of the return, starting at 0. The Ids unique to the set
        // sit on the two targets inside Send.
        Node holder = sendList.addWithId("TrackSendHolder", int64_t(i));
        rangeParam(holder, "Send", sends[i], kSendOff, "1", extra);
        holder.value(params.live12() ? "EnabledByUser" : "Active", true);
    }
    switchParam(mixer, "Speaker", true, params);
    mixer.value("SoloSink", false).value("PanMode", "0");
    // Each range parameter draws two Ids, automation then modulation. On the main track Pan takes
    // 3 and 4, Volume 5 and 6, and the cross-fade state 7. The split pans between them must keep
    // drawing from `extra`, or Volume and everything after it would move.
    rangeParam(mixer, "Pan", "0", "-1", "1", params);
    rangeParam(mixer, "SplitStereoPanL", "-1", "-1", "1", extra);
    rangeParam(mixer, "SplitStereoPanR", "1", "-1", "1", extra);
    rangeParam(mixer, "Volume", "1", kSendOff, "1.99526238", params);
    mixer.value(params.live12() ? "ViewStateSessionTrackWidth" : "ViewStateSesstionTrackWidth", "93");
    Node crossFade = mixer.add("CrossFadeState");
    crossFade.value("LomId", "0").value("Manual", "1");
    target(crossFade, "AutomationTarget", params);
    if (params.live12())
        crossFade.add("MidiControllerRange").value("Min", "0").value("Max", "2");
    mixer.wrapper("SendsListWrapper");
    // `masterSpec` is read only in this branch, so callers that pass false may pass null. The
    // order is binding: Tempo takes 8 and 9, TimeSignature 10, GlobalGrooveAmount 11 and 12,
    // CrossFade 13 and 14. A parameter inserted earlier with `params` would leave the envelopes in
    // mainTrack pointing at the wrong targets.
    if (master) {
        rangeParam(mixer, "Tempo", masterSpec->tempo, "60", "200", params);
        enumParam(mixer, "TimeSignature", masterSpec->meter, params);
        rangeParam(mixer, "GlobalGrooveAmount", "100", "0", "131.25", params);
        rangeParam(mixer, "CrossFade", "0", "-1", "1", params);
        mixer.value("TempoAutomationViewBottom", "60").value("TempoAutomationViewTop", "200");
    }
}

void arrangerAutomation(const Node& parent, const std::function<void(const Node&)>& fill)
{
    Node automation = parent.add("ArrangerAutomation");
    Node events = automation.add("Events");
    // An empty function is allowed and leaves Events without children, as in the freeze
    // sequencers.
    if (fill)
        fill(events);
    automation.add("AutomationTransformViewState").value("IsTransformPending", false).add("TimeAndValueTransforms");
}

// A main or freeze sequencer. Audio sequencers hold the Sample lane and its modulation targets,
// MIDI ones the ClipTimeable lane and the 131 MIDI controller targets.
void sequencer(const Node& sequencerElement, bool midi, int slotCount, const std::function<void(const Node&, int)>& slotClip,
    const std::function<void(const Node&)>& arrangement, const Form& params, const Form& extra)
{
    const Node& s = sequencerElement;
    deviceHead(s, params, "", false, false, &extra);

    Node list = s.add("ClipSlotList");
    // One slot is written per scene, and a count of 0 leaves the list element empty. The inner
    // lambda holds `i` by reference, so it must be called before clipSlot returns and not be kept.
    for (int i = 0; i < slotCount; ++i) {
        if (slotClip)
            clipSlot(list, i, [&](const Node& value) { slotClip(value, i); });
        else
            emptyClipSlot(list, i);
    }
    s.value("MonitoringEnum", "1");
    if (params.live12())
        s.value("KeepRecordMonitoringLatency", true);
    // The MIDI form ends inside this branch: it has its own lane and Recorder, then the controller
    // targets, and none of the sample modulation targets below.
    if (midi) {
        arrangerAutomation(s.add("ClipTimeable"), arrangement);
        s.add("Recorder").value("IsArmed", false).value("TakeCounter", "1");
        Node controllers = s.add("MidiControllers");
        for (int c = 0; c <= 130; ++c)
            target(controllers, "ControllerTargets." + std::to_string(c), extra);
        return;
    }
    arrangerAutomation(s.add("Sample"), arrangement);
    // Targets written for both versions draw from `params`, those only Live 12 has from `extra`.
    // The main track's freeze sequencer therefore numbers the shared ones 16 to 20 in either
    // version, after 15 for its On switch.
    target(s, "VolumeModulationTarget", params);
    target(s, "TranspositionModulationTarget", params);
    if (params.live12())
        target(s, "TransientEnvelopeModulationTarget", extra);
    target(s, "GrainSizeModulationTarget", params);
    target(s, "FluxModulationTarget", params);
    target(s, "SampleOffsetModulationTarget", params);
    if (params.live12()) {
        target(s, "ComplexProFormantsModulationTarget", extra);
        target(s, "ComplexProEnvelopeModulationTarget", extra);
    }
    s.value("PitchViewScrollPosition", "-1073741824").value("SampleOffsetModulationScrollPosition", "-1073741824");
    s.add("Recorder").value("IsArmed", false).value("TakeCounter", "1");
}

void innerDeviceChain(const Node& deviceChain, const std::function<void(const Node&)>& devices)
{
    Node chain = deviceChain.add("DeviceChain");
    Node list = chain.add("Devices");
    // Without a function the Devices list is still written, but empty.
    if (devices)
        devices(list);
    chain.add("SignalModulations");
}

std::vector<std::string> sendLevels(const TrackSpec& spec, const SetShape& shape)
{
    std::vector<std::string> levels;
    // The result has exactly one level per return. With two returns and sends { "1" } it is "1"
    // and kSendOff; levels beyond the number of returns are ignored.
    for (int i = 0; i < shape.returns; ++i)
        levels.push_back(size_t(i) < spec.sends.size() ? spec.sends[size_t(i)] : kSendOff);
    return levels;
}

Node playerTrack(const Node& tracks, const TrackSpec& spec, const SetShape& shape, const Form& form, bool midi)
{
    // The name is written as both the effective and the user name, so it counts as chosen by the
    // user. The main and prehear tracks pass an empty user name instead.
    Node track = trackHead(tracks, midi ? Kind::midi : Kind::audio, spec.id, spec.name, spec.name, spec.color, spec.groupId,
        true, form);
    track.value("SavedPlayingSlot", "-1").value("SavedPlayingOffset", "0").value("Freeze", false);
    // Live 12.2 dropped the velocity detail.
    if (!form.live12())
        track.value("VelocityDetail", "0");
    track.value("NeedArrangerRefreeze", true).value("PostProcessFreezeClips", "0");
    Node dc = track.add("DeviceChain");
    automationLanes(dc);
    routings(dc, spec.output, form);
    // The same form serves as `params` and `extra`, so all of this track's targets are numbered
    // from the set's one counter.
    mixer(dc, sendLevels(spec, shape), form, form, false, nullptr);
    sequencer(dc.add("MainSequencer"), midi, shape.scenes, spec.slotClip, spec.arrangement, form, form);
    // The freeze sequencer takes the audio form on MIDI tracks too. It gets as many slots as the
    // main one, all of them empty.
    sequencer(dc.add("FreezeSequencer"), false, shape.scenes, nullptr, nullptr, form, form);
    innerDeviceChain(dc, spec.devices);
    if (midi) {
        // The ReWire tag is named differently in the two versions, but the value is the same.
        track.value(form.live12() ? "ReWireDeviceMidiTargetId" : "ReWireSlaveMidiTargetId", "0");
        track.value("PitchbendRange", "96");
        if (form.live12()) {
            // MIDI tracks write IsTuned here, ahead of the controller layout fields, which is why
            // the other branch alone calls tuningFlag.
            track.value("IsTuned", false).value("ControllerLayoutRemoteable", "0");
            track.add("ControllerLayoutCustomization")
                .value("PitchClassSource", "0")
                .value("OctaveSource", "2")
                .value("KeyNoteTarget", "60")
                .value("StepSize", "1")
                .value("OctaveEvery", "12")
                .value("AllowedKeys", "0")
                .value("FillerKeysMapTo", "0");
        }
    } else {
        tuningFlag(track, form);
    }
    return track;
}

} // namespace

Node audioTrack(const Node& tracks, const TrackSpec& spec, const SetShape& shape, const Form& form)
{
    return playerTrack(tracks, spec, shape, form, false);
}

Node midiTrack(const Node& tracks, const TrackSpec& spec, const SetShape& shape, const Form& form)
{
    return playerTrack(tracks, spec, shape, form, true);
}

Node groupTrack(const Node& tracks, const TrackSpec& spec, const SetShape& shape, const Form& form)
{
    Node track = trackHead(tracks, Kind::group, spec.id, spec.name, spec.name, spec.color, spec.groupId, true, form);
    // A group has no clips of its own, only one slot per scene with the scene's position as its
    // Id. The slotClip and arrangement functions of the spec are not called.
    Node groupSlots = track.add("Slots");
    for (int i = 0; i < shape.scenes; ++i)
        groupSlots.addWithId("GroupTrackSlot", i).value("LomId", "0");
    // These two flags are written for Live 12 only, whereas audio and MIDI tracks carry them in
    // both versions.
    if (form.live12())
        track.value("Freeze", false).value("NeedArrangerRefreeze", true);
    Node dc = track.add("DeviceChain");
    automationLanes(dc);
    routings(dc, spec.output, form);
    mixer(dc, sendLevels(spec, shape), form, form, false, nullptr);
    innerDeviceChain(dc, spec.devices);
    // A group's freeze slot list stays empty: Live 11 needs it so, and Live 12 writes it so.
    sequencer(dc.add("FreezeSequencer"), false, 0, nullptr, nullptr, form, form);
    tuningFlag(track, form);
    return track;
}

Node returnTrack(const Node& tracks, const TrackSpec& spec, const SetShape& shape, const Form& form)
{
    // A return is written outside any group and folded, whatever groupId the spec holds. Like the
    // other tracks it has a send for each return, its own included.
    Node track = trackHead(tracks, Kind::ret, spec.id, spec.name, spec.name, spec.color, -1, false, form);
    Node dc = track.add("DeviceChain");
    automationLanes(dc);
    routings(dc, spec.output, form);
    mixer(dc, sendLevels(spec, shape), form, form, false, nullptr);
    innerDeviceChain(dc, spec.devices);
    sequencer(dc.add("FreezeSequencer"), false, 0, nullptr, nullptr, form, form);
    tuningFlag(track, form);
    return track;
}

Node mainTrack(const Node& liveSet, const MasterSpec& spec, const Form& form)
{
    // The main track's parameters take the fixed Ids of every set Live writes; its pointees and
    // later parameters take Ids from the set's counter.
    IdPool fixed(1);
    // `params` points at the local counter, so it must not be kept beyond this call. Each draw
    // through it counts up from 1.
    const Form params { form.version, &fixed };
    const std::string name = form.live12() ? "Main" : "Master";
    Node track = trackHead(liveSet, Kind::main, 0, name, "", spec.color, -1, false, form);

    // A pugixml node is a handle into the tree, so envelopes added through it after the device
    // chain still land in their place near the start of the track.
    const Node envelopes(track.raw().child("AutomationEnvelopes").child("Envelopes"));
    Node dc = track.add("DeviceChain");
    automationLanes(dc);
    routings(dc, spec.output, form);
    mixer(dc, {}, params, form, true, &spec);
    // Here the sequencer is an AudioSequencer element inside FreezeSequencer; on the other tracks
    // FreezeSequencer is itself the sequencer.
    Node freeze = dc.add("FreezeSequencer").addWithId("AudioSequencer", 0);
    sequencer(freeze, false, 0, nullptr, nullptr, params, form);
    innerDeviceChain(dc, nullptr);
    tuningFlag(track, form);

    // The envelopes point at the mixer's TimeSignature (10) and Tempo (8) targets.
    const auto envelope = [&](int64_t id, const char* pointee, const char* eventName, const std::string& value) {
        Node e = envelopes.addWithId("AutomationEnvelope", id);
        e.add("EnvelopeTarget").value("PointeeId", pointee);
        Node automation = e.add("Automation");
        automation.add("Events").add(eventName).attr("Id", "0").attr("Time", "-63072000").attr("Value", value);
        automation.add("AutomationTransformViewState").value("IsTransformPending", false).add("TimeAndValueTransforms");
    };
    // The events take the same meter and tempo as the mixer's Manual values, so the envelopes and
    // the parameters agree from the start.
    envelope(0, "10", "EnumEvent", spec.meter);
    envelope(1, "8", "FloatEvent", spec.tempo);
    return track;
}

Node preHearTrack(const Node& liveSet, const Form& form)
{
    // The name is "Master" in both versions, unlike the main track's. Its mixer takes all Ids from
    // the set's counter and has no tempo or meter, and there is no sequencer.
    Node track = trackHead(liveSet, Kind::prehear, 0, "Master", "", -1, -1, false, form);
    Node dc = track.add("DeviceChain");
    automationLanes(dc);
    routings(dc, { "AudioOut/External/S0", "Ext. Out", "1/2" }, form);
    mixer(dc, {}, form, form, false, nullptr);
    innerDeviceChain(dc, nullptr);
    tuningFlag(track, form);
    return track;
}

} // namespace resources
