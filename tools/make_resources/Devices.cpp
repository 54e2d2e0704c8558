/*
 * Builds the XML subtrees of three Live devices under a parent node: a drum rack, a VST3 cue
 * plug-in and the AUPitch Audio Unit. The rack path runs from drumRack through drumBranch to
 * simpler and multiSamplePart, each level adding its node and handing it to the next helper. The
 * two plug-ins share pluginHead, presetCommon and mpe, then add their own description and
 * parameters. No state is kept here between calls; the Form passed down decides which
 * version-dependent fields appear and supplies fresh Ids. The calls follow the order in which the
 * elements are to stand.
 */
#include "Devices.h"

#include "foundation/Numbers.h"
#include "merger/AUPitch.h"

#include <QByteArray>
#include <QtEndian>

#include <cstring>

namespace resources {

namespace {

// The bottom of the level ranges: the volume envelope starts and ends on it, and it is the minimum
// of the pad mixer's Volume and of the side-chain input's Volume.
constexpr const char* kLevelOff = "0.0003162277571";

// The rack's macros: sixteen knobs, none mapped.
constexpr int kMacros = 16;

std::string indexed(std::string_view name, int i)
{
    return std::string(name) + "." + std::to_string(i);
}

// Writes a zone range with its crossfade edges equal to its limits, so the zone has no fade at
// either end: KeyRange 0 to 127 also gets CrossfadeMin 0 and CrossfadeMax 127.
void range4(const Node& parent, std::string_view name, const char* min, const char* max)
{
    parent.add(name).value("Min", min).value("Max", max).value("CrossfadeMin", min).value("CrossfadeMax", max);
}

// An envelope of Simpler: attack, decay, sustain, release with their levels and slopes.
struct EnvelopeShape {
    // The members are filled by position from braces and share one type, so a changed order would
    // still compile and put levels into the wrong elements. The pointers are borrowed; the callers
    // pass string constants.
    const char* low; // the lowest level of the envelope's range
    const char* attackLevel;
    const char* decayLevel;
    const char* sustainLevel;
    const char* releaseLevel;
    const char* releaseTime;
};

// Writes the parameters that both Simpler envelopes have in common; what differs comes in through
// the shape. Levels take shape.low as minimum and 1 as maximum. IsOn, Amount and ScrollPosition
// are left to the caller, because the filter envelope has them and the volume envelope does not.
void envelopeBody(const Node& e, const EnvelopeShape& shape, const Form& form)
{
    rangeParam(e, "AttackTime", "0.1000000015", "0.1000000015", "20000", form);
    rangeParam(e, "AttackLevel", shape.attackLevel, shape.low, "1", form);
    rangeParam(e, "AttackSlope", "0", "-1", "1", form);
    rangeParam(e, "DecayTime", "599.999878", "1", "60000", form);
    rangeParam(e, "DecayLevel", shape.decayLevel, shape.low, "1", form);
    rangeParam(e, "DecaySlope", "1", "-1", "1", form);
    rangeParam(e, "SustainLevel", shape.sustainLevel, shape.low, "1", form);
    rangeParam(e, "ReleaseTime", shape.releaseTime, "1", "60000", form);
    rangeParam(e, "ReleaseLevel", shape.releaseLevel, shape.low, "1", form);
    rangeParam(e, "ReleaseSlope", "1", "-1", "1", form);
    enumParam(e, "LoopMode", "0", form);
    rangeParam(e, "LoopTime", "100.000031", "0.200000003", "20000", form);
    rangeParam(e, "RepeatTime", "3", "0", "14", form);
    rangeParam(e, "TimeVelScale", "0", "-100", "100", form);
    e.value("CurrentOverlay", "0");
}

// Adds a modulation source with two connections at Amount 0, so the source has no effect. The flag
// adds a Feedback field, which the MidiCtrl entries get and the key and velocity entries do not.
void modConnections(const Node& parent, std::string_view name, bool feedback)
{
    Node n = parent.add(name);
    n.add("ModConnections.0").value("Amount", "0").value("Connection", "0");
    n.add("ModConnections.1").value("Amount", "0").value("Connection", "0");
    if (feedback)
        n.value("Feedback", "0");
}

// Writes an optional section of Simpler in its unused state: switched off, with a Slot whose Value
// has no content. Filter and Lfo are off too but carry a body in their Slot, so simpler writes
// those out itself.
void emptySlot(const Node& parent, std::string_view name, const Form& form)
{
    Node n = parent.add(name);
    switchParam(n, "IsOn", false, form);
    n.add("Slot").add("Value");
}

// Describes a pad's one sample as a zone over the whole keyboard. pad.frames must be 1 or more and
// counted at 44100 Hz, since the last frame index and the warp markers are both worked out from
// it.
void multiSamplePart(const Node& parts, const Pad& pad, const Form& form)
{
    Node part = parts.addWithId("MultiSamplePart", 0);
    if (form.live12Fields())
        part.attr("InitUpdateAreSlicesFromOnsetsEditableAfterRead", "false");
    part.attr("HasImportedSlicePoints", "false").attr("NeedsAnalysisData", "false");
    // Frame positions count from 0, so the end is the last frame and not the length: 44100 frames
    // give 44099. The same text closes the sample and both loops, which keeps the loops inside the
    // sample.
    const std::string last = std::to_string(pad.frames - 1);
    part.value("LomId", "0").value("Name", pad.name);
    part.value("Selection", true).value("IsActive", true).value("Solo", false);
    range4(part, "KeyRange", "0", "127");
    range4(part, "VelocityRange", "1", "127");
    range4(part, "SelectorRange", "0", "127");
    part.value("RootKey", "60").value("Detune", "0").value("TuneScale", "100").value("Panorama", "0");
    part.value("Volume", "1").value("Link", false);
    part.value("SampleStart", "0").value("SampleEnd", last);
    part.add("SustainLoop").value("Start", "0").value("End", last).value("Mode", "0").value("Crossfade", "0").value("Detune", "0");
    part.add("ReleaseLoop").value("Start", "0").value("End", last).value("Mode", "3").value("Crossfade", "0").value("Detune", "0");
    sampleRef(part, pad.sample, pad.frames, 44100);
    part.value("SlicingThreshold", "100").value("SlicingBeatGrid", "4").value("SlicingRegions", "8").value("SlicingStyle", "0");

    Node warp = part.add("SampleWarpProperties");
    Node markers = warp.add("WarpMarkers");
    // The sample at its own tempo: one second is two beats at 120 BPM.
    const double seconds = double(pad.frames) / 44100.0;
    // Two markers fix a straight line from time to beats. The first pins the start at 0; for 66150
    // frames the second stands at 1.5 seconds and beat 3.
    markers.addWithId("WarpMarker", 0).attr("SecTime", "0").attr("BeatTime", "0");
    markers.addWithId("WarpMarker", 1).attr("SecTime", tressom::formatNumber(seconds)).attr("BeatTime", tressom::formatNumber(seconds * 2));
    // These settings are stored for later use: IsWarped at the end of the chain is false, so the
    // sample plays at its recorded speed.
    warp.value("WarpMode", "0")
        .value("GranularityTones", "30")
        .value("GranularityTexture", "65")
        .value("FluctuationTexture", "25")
        .value("ComplexProFormants", "100")
        .value("ComplexProEnvelope", "128")
        .value("TransientResolution", "6")
        .value("TransientLoopMode", "2")
        .value("TransientEnvelope", "100")
        .value("IsWarped", false);
    Node onsets = warp.add("Onsets");
    onsets.add("UserOnsets");
    onsets.value("HasUserOnsets", false);
    warp.add("TimeSignature")
        .add("TimeSignatures")
        .addWithId("RemoteableTimeSignature", 0)
        .value("Numerator", "4")
        .value("Denominator", "4")
        .value("Time", "0");
    warp.add("BeatGrid")
        .value("FixedNumerator", "1")
        .value("FixedDenominator", "16")
        .value("GridIntervalPixel", "20")
        .value("Ntoles", "2")
        .value("SnapToGrid", true)
        .value("Fixed", false);

    if (form.live12Fields())
        part.add("InitialSlicePointsFromOnsets");
    part.add("SlicePoints");
    part.add("ManualSlicePoints");
    part.add("BeatSlicePoints");
    part.add("RegionSlicePoints");
    part.value("UseDynamicBeatSlices", true).value("UseDynamicRegionSlices", true);
    if (form.live12Fields())
        part.value("AreSlicesFromOnsetsEditable", false);
}

// Simpler in classic mode playing one sample over the whole keyboard. Its release is long, so a
// short pad note lets the whole recording sound.
void simpler(const Node& devices, const Pad& pad, const Form& form)
{
    Node s = devices.addWithId("OriginalSimpler", 0);
    deviceHead(s, form, "", true, true);

    Node player = s.add("Player");
    Node map = player.add("MultiSampleMap");
    // The map holds the pad's single zone. A second sample would need another Id, as
    // multiSamplePart writes its part with Id 0.
    multiSamplePart(map.add("SampleParts"), pad, form);
    map.value("LoadInRam", false).value("LayerCrossfade", "0");
    map.add("SourceContext");
    if (form.live12Fields())
        map.value("RoundRobin", false).value("RoundRobinMode", "0").value("RoundRobinResetPeriod", "0").value("RoundRobinRandomSeed", "0");
    Node loop = player.add("LoopModulators");
    loop.value("IsModulated", false);
    rangeParam(loop, "SampleStart", "0", "0", "1", form);
    rangeParam(loop, "SampleLength", "1", "0", "1", form);
    switchParam(loop, "LoopOn", false, form);
    rangeParam(loop, "LoopLength", "1", "0", "1", form);
    rangeParam(loop, "LoopFade", "0", "0", "1", form);
    switchParam(player, "Reverse", false, form);
    switchParam(player, "Snap", false, form);
    rangeParam(player, "SampleSelector", "0", "0", "127", form);
    emptySlot(player, "SubOsc", form);
    player.value("InterpolationMode", "1").value("UseConstPowCrossfade", true);

    Node pitch = s.add("Pitch");
    rangeParam(pitch, "TransposeKey", "0", "-48", "48", form);
    rangeParam(pitch, "TransposeFine", "0", "-50", "50", form);
    rangeParam(pitch, "PitchLfoAmount", "0", "0", "1", form);
    Node pitchEnvelope = pitch.add("Envelope");
    switchParam(pitchEnvelope, "IsOn", false, form);
    pitchEnvelope.add("Slot").add("Value");
    pitch.value("ScrollPosition", "-1073741824");

    Node filter = s.add("Filter");
    switchParam(filter, "IsOn", false, form);
    Node filterBody = filter.add("Slot").add("Value").addWithId("SimplerFilter", 0);
    enumParam(filterBody, "LegacyType", "0", form);
    enumParam(filterBody, "Type", "0", form);
    enumParam(filterBody, "CircuitLpHp", "0", form);
    enumParam(filterBody, "CircuitBpNoMo", "0", form);
    switchParam(filterBody, "Slope", true, form);
    rangeParam(filterBody, "Freq", "22000", "30", "22000", form);
    rangeParam(filterBody, "LegacyQ", "0.6999999881", "0.3000000119", "10", form);
    rangeParam(filterBody, "Res", "0", "0", "1.25", form);
    rangeParam(filterBody, "X", "0", "0", "1", form);
    rangeParam(filterBody, "Drive", "0", "0", "24", form);
    Node filterEnvelope = filterBody.add("Envelope");
    // In member order: low 0, attack level 0, decay level 1, sustain level 0, release level 0,
    // release time 50.0000038. With Amount 0 and IsOn false below, this envelope does not move the
    // filter.
    envelopeBody(filterEnvelope, { "0", "0", "1", "0", "0", "50.0000038" }, form);
    switchParam(filterEnvelope, "IsOn", false, form);
    rangeParam(filterEnvelope, "Amount", "0", "-72", "72", form);
    filterEnvelope.value("ScrollPosition", "0");
    rangeParam(filterBody, "ModByPitch", "1", "0", "1", form);
    rangeParam(filterBody, "ModByVelocity", "0", "0", "1", form);
    rangeParam(filterBody, "ModByLfo", "0", "0", "24", form);

    emptySlot(s, "Shaper", form);

    Node volume = s.add("VolumeAndPan");
    rangeParam(volume, "Volume", "0", "-36", "36", form);
    // At 0 the velocity of a note does not change the level, so a soft pad note sounds as loud as
    // a hard one.
    rangeParam(volume, "VolumeVelScale", "0", "0", "1", form);
    rangeParam(volume, "VolumeKeyScale", "0", "-1", "1", form);
    rangeParam(volume, "VolumeLfoAmount", "0", "0", "1", form);
    rangeParam(volume, "Panorama", "0", "-1", "1", form);
    rangeParam(volume, "PanoramaKeyScale", "0", "-1", "1", form);
    rangeParam(volume, "PanoramaRnd", "0", "0", "1", form);
    rangeParam(volume, "PanoramaLfoAmount", "0", "0", "1", form);
    // The level rises from kLevelOff to 1 and holds there, as the decay and sustain levels are
    // both 1. The release time 60000 is the top of the range that envelopeBody writes; a small
    // value would fade the recording soon after a short note ends.
    envelopeBody(volume.add("Envelope"), { kLevelOff, kLevelOff, "1", "1", kLevelOff, "60000" }, form);
    Node oneShot = volume.add("OneShotEnvelope");
    rangeParam(oneShot, "FadeInTime", "0", "0", "2000", form);
    enumParam(oneShot, "SustainMode", "0", form);
    rangeParam(oneShot, "FadeOutTime", "0.1000000089", "0", "2000", form);

    emptySlot(s, "AuxEnv", form);
    Node lfo = s.add("Lfo");
    // Besides this switch, the amounts that would apply the LFO to pitch, filter, volume and
    // panorama are 0, so turning it on alone changes nothing audible.
    switchParam(lfo, "IsOn", false, form);
    Node lfoBody = lfo.add("Slot").add("Value").addWithId("SimplerLfo", 0);
    enumParam(lfoBody, "Type", "0", form);
    rangeParam(lfoBody, "Frequency", "1", "0.009999999776", "30", form);
    enumParam(lfoBody, "RateType", "0", form);
    rangeParam(lfoBody, "BeatRate", "4", "0", "21", form);
    enumParam(lfoBody, "StereoMode", "0", form);
    rangeParam(lfoBody, "Spin", "0", "0", "0.5", form);
    rangeParam(lfoBody, "Phase", "0", "0", "360", form);
    rangeParam(lfoBody, "Offset", "0", "0", "360", form);
    rangeParam(lfoBody, "FrequencyKeyScale", "0", "0", "1", form);
    rangeParam(lfoBody, "Smooth", "0.5", "0", "1", form);
    rangeParam(lfoBody, "Attack", "0.1000000015", "0.1000000015", "20000", form);
    switchParam(lfoBody, "Retrigger", true, form);
    rangeParam(lfoBody, "Width", "0", "0", "1", form);
    emptySlot(s, "AuxLfos.0", form);
    emptySlot(s, "AuxLfos.1", form);
    modConnections(s, "KeyDst", false);
    modConnections(s, "VelDst", false);
    modConnections(s, "RelVelDst", false);
    for (int i = 0; i < 6; ++i)
        modConnections(s, indexed("MidiCtrl", i), true);

    Node globals = s.add("Globals");
    globals.value("NumVoices", "0").value("NumVoicesEnvTimeControl", false).value("RetriggerMode", true).value("ModulationResolution", "2");
    rangeParam(globals, "SpreadAmount", "0", "0", "100", form);
    rangeParam(globals, "KeyZoneShift", "0", "-48", "48", form);
    enumParam(globals, "PortamentoMode", "0", form);
    rangeParam(globals, "PortamentoTime", "50.0000153", "0.1000000015", "10000", form);
    globals.value("PitchBendRange", "5").value("MpePitchBendRange", "48").value("ScrollPosition", "0");
    Node envScale = globals.add("EnvScale");
    rangeParam(envScale, "EnvTime", "0", "-100", "100", form);
    rangeParam(envScale, "EnvTimeKeyScale", "0", "-100", "100", form);
    switchParam(envScale, "EnvTimeIncludeAttack", true, form);
    globals.value("IsSimpler", true).value("PlaybackMode", "0").value("LegacyMode", false);
    s.add("ViewSettings")
        .value("SelectedPage", "0")
        .value("ZoneEditorVisible", false)
        .value("Seconds", false)
        .value("SelectedSampleChannel", "0")
        .value("VerticalSampleZoom", "1")
        .value("IsAutoSelectEnabled", false)
        .value("SimplerBreakoutVisible", false);
    // This PlaybackMode belongs to slicing and is separate from the one under Globals, which
    // selects classic mode.
    s.add("SimplerSlicing").value("PlaybackMode", "0");
}

// Writes the mixer of one pad's chain at volume 1 and centre panorama. SendInfos stays empty, in
// step with the empty ReturnBranches of drumRack.
void branchMixer(const Node& branch, const Form& form)
{
    Node m = branch.add("MixerDevice");
    deviceHead(m, form, "", false, true);
    switchParam(m, "Speaker", true, form);
    rangeParam(m, "Volume", "1", kLevelOff, "1.99526238", form);
    rangeParam(m, "Panorama", "0", "-1", "1", form);
    m.add("SendInfos");
    Node helper = m.add("RoutingHelper");
    routing(helper, "Routable", "AudioOut/None", "No Output", "", form);
    helper.value("TargetEnum", "0");
    m.wrapper("SendsListWrapper");
}

// Adds one pad: a branch with its name and colour, a chain holding a Simpler, the mixer and the
// note assignment. position is the branch's Id and also decides the selection, so it must be
// unique in the rack, and the pad at 0 comes out selected. A pad on note 36 is stored with
// ReceivingNote 92. SendingNote 60 equals the RootKey in multiSamplePart, so the sample plays
// untransposed; the two have to change together.
void drumBranch(const Node& branches, int64_t position, const Pad& pad, const Form& form)
{
    Node branch = branches.addWithId("DrumBranch", position);
    branch.value("LomId", "0");
    branch.add("Name").value("EffectiveName", pad.name).value("UserName", pad.name).value("Annotation", "").value("MemorizedFirstClipName", "");
    branch.value("IsSelected", position == 0);
    Node chain = branch.add("DeviceChain").addWithId("MidiToAudioDeviceChain", 0);
    simpler(chain.add("Devices"), pad, form);
    chain.add("SignalModulations");
    // The range is the single value 0, and drumRack sets ChainSelector to 0, so each pad is within
    // reach. Moving the selector off 0 would silence the rack.
    range4(branch, "BranchSelectorRange", "0", "0");
    branch.value("IsSoloed", false).value("SessionViewBranchWidth", "55").value("IsHighlightedInSessionView", false);
    branch.add("SourceContext").add("Value");
    branch.value("Color", int64_t(pad.color)).value("AutoColored", false).value("AutoColorScheme", "0");
    branch.value("SoloActivatedInSessionMixer", false);
    branch.wrapper("DevicesListWrapper");
    branchMixer(branch, form);
    // Live keeps a pad's note as 128 minus the MIDI note.
    branch.add("BranchInfo").value("ReceivingNote", int64_t(128 - pad.note)).value("SendingNote", "60").value("ChokeGroup", "0");
}

} // namespace

// Pads are written as given, without sorting or a check for equal notes, so the caller is in
// charge of order and notes. An empty list still gives a rack with its macros and view settings,
// but no branches.
void drumRack(const Node& devices, int64_t id, const std::vector<Pad>& pads, const Form& form)
{
    Node rack = devices.addWithId("DrumGroupDevice", id);
    deviceHead(rack, form, "", true, true);
    Node branches = rack.add("Branches");
    for (size_t i = 0; i < pads.size(); ++i)
        drumBranch(branches, int64_t(i), pads[i], form);
    rack.value("IsBranchesListVisible", false).value("IsReturnBranchesListVisible", false);
    rack.value("IsRangesEditorVisible", false).value("AreDevicesVisible", true).value("NumVisibleMacroControls", "8");
    // Each macro property has its own loop because the fields are grouped by property:
    // MacroControls.0 to MacroControls.15 come first, then the names, and so on. One shared loop
    // would mix the groups. Element indexes count from 0 and the shown names from 1, so
    // MacroDisplayNames.0 reads Macro 1.
    for (int i = 0; i < kMacros; ++i)
        rangeParam(rack, indexed("MacroControls", i), "0", "0", "127", form);
    for (int i = 0; i < kMacros; ++i)
        rack.value(indexed("MacroDisplayNames", i), "Macro " + std::to_string(i + 1));
    for (int i = 0; i < kMacros; ++i)
        rack.value(indexed("MacroDefaults", i), "-1");
    for (int i = 0; i < kMacros; ++i)
        rack.value(indexed("MacroAnnotations", i), "");
    for (int i = 0; i < kMacros; ++i)
        rack.value(indexed("ForceDisplayGenericValue", i), false);
    rack.value("AreMacroControlsVisible", false).value("IsAutoSelectEnabled", true);
    rangeParam(rack, "ChainSelector", "0", "0", "127", form);
    rack.value("ChainSelectorRelativePosition", "-1073741824").value("ViewsToRestoreWhenUnfolding", "0");
    rack.add("ReturnBranches");
    rack.value("BranchesSplitterProportion", "0.5").value("ShowBranchesInSessionMixer", false);
    for (int i = 0; i < kMacros; ++i)
        rack.value(indexed("MacroColor", i), "-1");
    rack.value("LockId", "0").value("LockSeal", "0");
    rack.wrapper("ChainsListWrapper").wrapper("ReturnChainsListWrapper");
    rack.add("MacroVariations").add("MacroSnapshots");
    for (int i = 0; i < kMacros; ++i)
        rack.value(indexed("ExcludeMacroFromRandomization", i), false);
    for (int i = 0; i < kMacros; ++i)
        rack.value(indexed("ExcludeMacroFromSnapshots", i), false);
    rack.value("AreMacroVariationsControlsVisible", false).value("ChainSelectorFilterMidiCtrl", false);
    rack.value("RangeTypeIndex", "1").value("ShowsZonesInsteadOfNoteNames", true).value("IsMidiSectionVisible", false);
    rack.value("AreSendsVisible", false).value("ArePadsVisible", true);
    // Scrolled so that the first pad's row of four shows.
    const int firstNote = pads.empty() ? 36 : pads.front().note;
    // Whole-number division gives the row: notes 36 to 39 give 9, note 40 gives 10. The first pad
    // in list order counts, not the lowest note. With no pads 36 is used, because front() needs a
    // list that is not empty.
    rack.value("PadScrollPosition", int64_t(firstNote / 4));
    rack.wrapper("DrumPadsListWrapper").wrapper("VisibleDrumPadsListWrapper");
}

namespace {

// Kept apart from presetCommon because the VST3 preset puts its MPE fields between the two.
void pluginPresetFlags(const Node& preset, const Form& form)
{
    preset.value("OverwriteProtectionNumber", overwriteProtectionNumber(form));
}

void presetCommon(const Node& preset)
{
    preset.add("ParameterSettings");
    preset.value("IsOn", true).value("PowerMacroControlIndex", "-1");
    preset.add("PowerMacroMappingRange").value("Min", "64").value("Max", "127");
    preset.value("IsFolded", false).value("StoredAllParameters", true);
    preset.value("DeviceLomId", "0").value("DeviceViewLomId", "0").value("IsOnLomId", "0").value("ParametersListWrapperLomId", "0");
}

void mpe(const Node& device)
{
    device.value("MpeEnabled", false);
    device.add("MpeSettings").value("ZoneType", "0").value("FirstNoteChannel", "1").value("LastNoteChannel", "15");
}

// Adds one entry to a plug-in's parameter list. position serves as list Id and VisualIndex, while
// parameterId is the plug-in's own number for the parameter; the two need not be equal. manual is
// the normalised value, as text between 0 and 1.
void floatParameter(const Node& list, int64_t position, const char* name, int64_t parameterId, const char* manual, const Form& form)
{
    Node p = list.addWithId("PluginFloatParameter", position);
    p.value("ParameterName", name).value("ParameterId", parameterId).value("ParameterIdFlankBool", false);
    p.value("VisualIndex", position);
    rangeParam(p, "ParameterValue", manual, "0", "1", form);
    p.add("LastUserRange").value("First", "Invalid").value("Last", "Invalid");
    p.add("LastInternalRange").value("First", "0").value("Last", "1");
}

// A plug-in's SourceContext: where the browser found it.
void browserSource(const Node& device, const char* browserPath, const char* deviceId, const Form& form)
{
    Node context = device.add("SourceContext").add("Value").addWithId("BranchSourceContext", 0);
    context.add("OriginalFileRef");
    context.value("BrowserContentPath", browserPath);
    if (form.live12Fields())
        context.value("LocalFiltersJson", "");
    context.add("PresetRef");
    context.value("BranchDeviceId", deviceId);
}

// The head of a plug-in device: the device fields with its browser source in place of an
// empty SourceContext.
void pluginHead(const Node& device, const char* browserPath, const char* deviceId, const Form& form)
{
    device.value("LomId", "0").value("LomIdView", "0").value("IsExpanded", true);
    if (form.live12Fields())
        device.value("BreakoutIsExpanded", false);
    switchParam(device, "On", true, form);
    device.value("ModulationSourceCount", "0").wrapper("ParametersListWrapper");
    // Takes a fresh Id from the Form's pool, unlike the device's own Id, which the caller passes
    // in.
    device.addWithId("Pointee", form.id());
    device.value("LastSelectedTimeableIndex", "0").value("LastSelectedClipEnvelopeIndex", "0");
    device.add("LastPresetRef").add("Value");
    device.add("LockedScripts");
    device.value("IsFolded", false).value("ShouldShowPresetName", true).value("UserName", "").value("Annotation", "");
    browserSource(device, browserPath, deviceId, form);
    if (form.live12Fields())
        device.value("MpePitchBendUsesTuning", true).value("ViewData", "{}");
}

// Packs a four-letter code into 32 bits with the first letter highest: appl becomes 0x6170706C, or
// 1634758764. The parameter type takes an array of exactly five chars, four letters and the
// terminator. The cast through uint8_t keeps a negative char from filling the higher bytes with
// ones.
constexpr uint32_t fourCC(const char (&code)[5])
{
    return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) | (uint32_t(uint8_t(code[2])) << 8)
        | uint32_t(uint8_t(code[3]));
}

} // namespace

// Assembles the device from the shared head, a Vst3PluginInfo with its nested preset, and the MPE,
// parameter and side-chain parts. ProcessorState, ControllerState and ParameterList stay empty, so
// the set carries no saved settings of the plug-in.
void ableSetCuesPlugin(const Node& devices, int64_t id, const Form& form)
{
    Node device = devices.addWithId("PluginDevice", id);
    pluginHead(device, "query:Plugins#VST3:AbleSet:AbleSet%20Cues", "device:vst3:instr:AbleSet%20Cues", form);
    Node info = device.add("PluginDesc").addWithId("Vst3PluginInfo", 0);
    info.value("WinPosX", "-1").value("WinPosY", "-1").value("NumAudioInputs", "0").value("NumAudioOutputs", "2");
    Node preset = info.add("Preset").addWithId("Vst3Preset", 0);
    pluginPresetFlags(preset, form);
    preset.value("MpeEnabled", "0");
    preset.add("MpeSettings").value("ZoneType", "0").value("FirstNoteChannel", "1").value("LastNoteChannel", "15");
    presetCommon(preset);
    // The plug-in's class identity is not known here: Live lists the device as missing until a
    // set saved with the installed plug-in provides it.
    const auto uid = [](const Node& parent) {
        Node u = parent.add("Uid");
        for (int i = 0; i < 4; ++i)
            u.value(indexed("Fields", i), "0");
    };
    // The identity stands in the preset and again in the plug-in description; writing both through
    // one lambda keeps them equal.
    uid(preset);
    preset.value("DeviceType", "1");
    preset.add("ProcessorState");
    preset.add("ControllerState");
    preset.value("Name", "");
    preset.add("PresetRef");
    info.value("Name", "AbleSet Cues");
    uid(info);
    info.value("DeviceType", "1");
    mpe(device);
    device.add("ParameterList");
    device.value("AxisX", "0").value("AxisY", "0");
    Node sideChain = device.add("SideChain");
    switchParam(sideChain, "OnOff", true, form);
    Node input = sideChain.add("RoutedInput");
    routing(input, "Routable", "AudioIn/None", "No Output", "", form);
    rangeParam(input, "Volume", "1", kLevelOff, "15.8489332", form);
    rangeParam(sideChain, "DryWet", "1", "0", "1", form);
}

// Builds the state in two layers: a 28-byte binary block, then a property list that carries it as
// base64 beside the component codes. Seven 32-bit words fill the block exactly: scope, element,
// count, and two pairs of Id and value. For -100 cents, bytes 24 to 27 hold C2 C8 00 00.
std::string auPitchStateText(float cents)
{
    // The Audio Unit's class data: parameters of the global scope, element 0, as (Id, value)
    // pairs, big-endian: Rate (Id 0) at 1, Pitch (Id 1) in cents at bytes 24-27.
    QByteArray block(28, '\0');
    // Stores big-endian whatever the host's own order. The offset is in bytes and must leave room
    // for four, so 24 is the last valid one.
    const auto put32 = [&block](int offset, uint32_t value) { qToBigEndian<uint32_t>(value, block.data() + offset); };
    const auto putFloat = [&put32](int offset, float value) {
        uint32_t bits;
        // Copies the bit pattern instead of converting the number: 1.0f gives 0x3F800000, where a
        // cast would give 1.
        std::memcpy(&bits, &value, sizeof bits);
        put32(offset, bits);
    };
    put32(0, 0); // scope
    put32(4, 0); // element
    // The count must match the pairs that follow; a third parameter would need 8 more bytes in the
    // block and a count of 3.
    put32(8, 2); // parameter count
    put32(12, 0);
    putFloat(16, 1.0f);
    put32(20, 1);
    putFloat(24, cents);

    std::string text;
    text += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    text += "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n";
    text += "<plist version=\"1.0\">\n<dict>\n";
    text += "\t<key>data</key>\n\t<data>\n\t" + block.toBase64().toStdString() + "\n\t</data>\n";
    // The property list holds the codes as decimal numbers: tmpt is 1953329268 and aufc is
    // 1635083875. auPitchDevice writes the same three codes into the plug-in description, and both
    // places must agree for the state to belong to that component.
    text += "\t<key>manufacturer</key>\n\t<integer>" + std::to_string(fourCC("appl")) + "</integer>\n";
    text += "\t<key>name</key>\n\t<string>Untitled</string>\n";
    text += "\t<key>subtype</key>\n\t<integer>" + std::to_string(fourCC("tmpt")) + "</integer>\n";
    text += "\t<key>type</key>\n\t<integer>" + std::to_string(fourCC("aufc")) + "</integer>\n";
    text += "\t<key>version</key>\n\t<integer>0</integer>\n";
    text += "</dict>\n</plist>\n";
    return text;
}

// Adds the AUPitch device at zero shift. The pitch is stored twice, as 0 cents in the state buffer
// and as the normalised 0.5 in the parameter list, so a different starting pitch has to change
// both.
void auPitchDevice(const Node& parent, int64_t id, const Form& form)
{
    Node device = parent.addWithId("AuPluginDevice", id);
    pluginHead(device, "query:Plugins#AU:Apple:AUPitch", "device:au:audiofx:AUPitch", form);
    Node info = device.add("PluginDesc").addWithId("AuPluginInfo", 0);
    info.value("WinPosX", "-1").value("WinPosY", "-1");
    info.value("Name", ALSMerger::auPitchDeviceName).value("Manufacturer", "Apple");
    info.value("ComponentType", int64_t(fourCC("aufc")));
    info.value("ComponentSubType", int64_t(fourCC("tmpt")));
    info.value("ComponentManufacturer", int64_t(fourCC("appl")));
    Node preset = info.add("Preset").addWithId("AuPreset", 0);
    pluginPresetFlags(preset, form);
    presetCommon(preset);
    const QByteArray state = QByteArray::fromStdString(auPitchStateText(0.0f));
    // The buffer is the property list's bytes as upper-case hex, two digits for each byte, so a
    // letter A in the text becomes 41. The block inside is thus encoded twice, first as base64 and
    // then as hex. pugixml copies the text, so the temporary string may go after the call.
    preset.add("Buffer").raw().text().set(state.toHex().toUpper().toStdString().c_str());
    preset.add("PresetRef");
    preset.value("Name", "");
    mpe(device);
    Node parameters = device.add("ParameterList");
    // Normalised: Rate 1x and Pitch 0 cents both sit at the middle of their ranges.
    floatParameter(parameters, 0, "Rate", 0, "0.5", form);
    floatParameter(parameters, 1, "Pitch", 1, "0.5", form);
}

} // namespace resources
