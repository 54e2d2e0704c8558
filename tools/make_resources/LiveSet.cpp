/*
 * Builds a whole Live set as an XML tree and returns it as an ALSDocument. liveSet owns the tree
 * and one IdPool, and hands the builders a Form with the version and a pointer to that pool, so
 * tracks and devices draw their Ids from one counter. Tracks, main track, scenes and the long tail
 * in settings are added in turn, and the next free Id is filled in after them. The tree is then
 * written to text, parsed into the document and stamped with the version. elementText stands apart
 * and turns a single element into text.
 */
#include "LiveSet.h"

#include "document/LiveVersion.h"

#include <charconv>
#include <sstream>

namespace resources {

namespace {

// Pointee and track Ids start above the main track's fixed parameter Ids (1 to 20) and above
// every list position (clip slots, scenes), so that none of them can be mistaken for another.
constexpr int64_t kFirstPooledId = 1000;

// Adds a scene whose Id is its place in the list. Tempo and time signature are stored but switched
// off, so launching the scene leaves the song's own values alone; the follow action is off in the
// same way.
void scene(const Node& scenes, int64_t position)
{
    Node s = scenes.addWithId("Scene", position);
    s.add("FollowAction")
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
    s.value("Name", "").value("Annotation", "").value("Color", "-1").value("Tempo", "120");
    s.value("IsTempoEnabled", false).value("TimeSignatureId", "201").value("IsTimeSignatureEnabled", false);
    s.value("LomId", "0").wrapper("ClipSlotsListWrapper");
}

void editorLanes(const Node& liveSet, const Form& form)
{
    // Live 11 lists the note editor's lanes as ExpressionLane rows; Live 12 renamed the rows.
    const char* row = form.live12() ? "MidiEditorLaneModel" : "ExpressionLane";
    struct Lane {
        const char* type;
        const char* size;
        bool minimized;
    };
    // Each call numbers its rows from 0 again, so the two lists get Ids 0 to 3 and 0 to 1, while
    // the Type values run on from 0 to 5 across both.
    const auto list = [&](const char* name, std::initializer_list<Lane> lanes) {
        Node l = liveSet.add(name);
        int64_t id = 0;
        for (const Lane& lane : lanes)
            l.addWithId(row, id++).value("Type", lane.type).value("Size", lane.size).value("IsMinimized", lane.minimized);
    };
    list("ExpressionLanes", { { "0", "41", false }, { "1", "41", false }, { "2", "41", true }, { "3", "41", true } });
    list("ContentLanes", { { "4", "41", false }, { "5", "25", true } });
}

// Writes which panels are shown. Live 12 has extra fields for the arrangement's mixer and splits
// the single mixer switch into volume and track options, so each version has its own complete
// list.
void viewStates(const Node& liveSet, const Form& form)
{
    Node v = liveSet.add("ViewStates");
    if (form.live12()) {
        v.value("MixerInArrangement", "0")
            .value("ArrangerMixerIO", "1")
            .value("ArrangerMixerSends", "1")
            .value("ArrangerMixerReturns", "1")
            .value("ArrangerMixerVolume", "1")
            .value("ArrangerMixerTrackOptions", "0")
            .value("ArrangerMixerCrossFade", "0")
            .value("ArrangerMixerTrackPerformanceImpactMeter", "0")
            .value("MixerInSession", "1")
            .value("SessionIO", "1")
            .value("SessionSends", "1")
            .value("SessionReturns", "1")
            .value("SessionVolume", "1")
            .value("SessionTrackOptions", "0")
            .value("SessionCrossFade", "0")
            .value("SessionTrackPerformanceImpactMeter", "0")
            .value("SessionShowOverView", "0")
            .value("ArrangerIO", "1")
            .value("ArrangerReturns", "1")
            .value("ArrangerVolume", "1")
            .value("ArrangerTrackOptions", "0")
            .value("ArrangerShowOverView", "1");
        // The two lists share names such as SessionIO, so running on into the second would add
        // those fields twice.
        return;
    }
    v.value("SessionIO", "1")
        .value("SessionSends", "1")
        .value("SessionReturns", "1")
        .value("SessionMixer", "1")
        .value("SessionTrackDelay", "0")
        .value("SessionCrossFade", "0")
        .value("SessionShowOverView", "0")
        .value("ArrangerIO", "1")
        .value("ArrangerReturns", "1")
        .value("ArrangerMixer", "1")
        .value("ArrangerTrackDelay", "0")
        .value("ArrangerShowOverView", "1");
}

// A single-precision value as Live writes it: ten significant digits ("0.05000000075").
std::string floatText(float value)
{
    // Ten digits with sign, point and leading zeros or exponent fit into 32 characters, so the
    // error code is not looked at. to_chars writes no terminating zero, hence the string built
    // from two pointers, and it ignores the locale, so the decimal sign stays a point.
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 10).ptr;
    return std::string(buffer, end);
}

// Live 12's MIDI transformation and generation tools with their default settings.
void noteAlgorithms(const Node& liveSet)
{
    // The Ids run from 0 to 11 in list order, so a tool put in between means renumbering those
    // after it.
    Node tools = liveSet.add("NoteAlgorithms");
    tools.addWithId("ArpeggiateAlgorithm", 0)
        .value("Rate", "10")
        .value("Steps", "2")
        .value("Distance", "12")
        .value("Gate", "1")
        .value("Style", "0");
    tools.addWithId("SpanAlgorithm", 1)
        .value("Mode", "1")
        .value("ChordThreshold", "10")
        .value("LengthVariation", "0")
        .value("LengthOffset", "0")
        .value("FixedLength", "0");
    tools.addWithId("ConnectAlgorithm", 2).value("Tie", "0").value("Density", "1").value("Spread", "0").value("Rate", "0");
    tools.addWithId("OrnamentAlgorithm", 3)
        .value("FlamEnabled", true)
        .value("FlamPosition", "-0.200000003")
        .value("FlamVelocity", "0.5")
        .value("GraceNotesEnabled", false)
        .value("GraceNotesChance", "1")
        .value("GraceNotesVelocity", "0.5")
        .value("GraceNotesPosition", "-0.200000003")
        .value("GraceNotesAmount", "3")
        .value("GraceNotesPitch", "1");
    tools.addWithId("RecombineAlgorithm", 4)
        .value("PermutePitches", true)
        .value("PermuteDurations", true)
        .value("PermuteVelocities", true)
        .value("Shuffle", false)
        .value("Mirror", false)
        .value("RotateAmount", "0");
    tools.addWithId("QuantizeAlgorithm", 5)
        .value("Reference", "0")
        .value("TripletReference", false)
        .value("QuantizeNoteStarts", true)
        .value("QuantizeNoteEnds", false)
        .value("Amount", "100");
    tools.addWithId("StrumAlgorithm", 6).value("ChordThreshold", "0").value("StrumLow", "0").value("StrumHigh", "0").value("TensionAmount", "0");
    // Time warp: a flat curve with its middle point switched off.
    Node warp = tools.addWithId("TimeWarpAlgorithm", 7);
    Node breakpoints = warp.add("Breakpoints");
    const char* times[] = { "0", "0.5", "1" };
    // The bound 3 must match the number of entries in times, which is read by index without a
    // check.
    for (int64_t i = 0; i < 3; ++i) {
        breakpoints.addWithId("Breakpoint", i)
            .value("Value", "0.5")
            .value("Time", times[i])
            .value("Control1X", "0.5")
            .value("Control1Y", "0.5")
            .value("Control2X", "0.5")
            .value("Control2Y", "0.5")
            .value("IsActive", i != 1);
    }
    warp.value("StretchNoteEnd", true).value("PreserveTimeRange", true).value("Quantize", false);
    tools.addWithId("RhythmAlgorithm", 8)
        .value("Density", "4")
        .value("Repetitions", "1")
        .value("Pattern", "14")
        .value("PatternLength", "8")
        .value("Pitch", "36")
        .value("Velocity", "100")
        .value("Accent", "127")
        .value("Period", "4")
        .value("Offset", "0")
        .value("Shift", "0")
        .value("StepDuration", "7")
        .value("Split", "0");
    // Each add call returns the new child, so the values at the end of this chain land on the
    // Chord and not on the algorithm or its Sequence.
    tools.addWithId("StacksAlgorithm", 9)
        .add("Sequence")
        .addWithId("Chord", 8)
        .value("RootDegree", "0")
        .value("Octave", "3")
        .value("RootPitch", "60")
        .value("Inversion", "0")
        .value("RuleNumber", "0")
        .value("Duration", "1")
        .value("Offset", "0");
    // Shape: levels rising in twentieths from 0 to 1.
    Node shape = tools.addWithId("ShapeAlgorithm", 10);
    Node levels = shape.add("ShapeLevels");
    // The bound is inclusive and gives 21 levels: 0 for i 0, 0.05000000075 for i 1, 0.5 for i 10
    // and 1 for i 20. The division is in single precision so that its rounding shows in the text;
    // in double precision the second level would read 0.05.
    for (int64_t i = 0; i <= 20; ++i)
        levels.addWithId("RemoteableFloat", i).attr("Value", floatText(float(i) / 20.0f));
    shape.value("ShapePresets", "2")
        .value("Rate", "0")
        .value("Tie", "0")
        .value("Density", "1")
        .value("MinPitch", "60")
        .value("MaxPitch", "84")
        .value("PitchVariation", "0");
    tools.addWithId("SeedAlgorithm", 11)
        .value("NotesDensity", "0.5")
        .value("MinPitch", "60")
        .value("MaxPitch", "84")
        .value("MinDuration", "-6")
        .value("MaxDuration", "-3")
        .value("MinVelocity", "30")
        .value("MaxVelocity", "100")
        .value("VerticalLimit", "4");
}

// Everything after the scenes: transport, grids, the key, view settings and the empty pools.
void settings(const Node& liveSet, const Form& form)
{
    // With LoopOn false the loop range is stored but not in use: it starts at 0 and is 16 beats
    // long.
    liveSet.add("Transport")
        .value("PhaseNudgeTempo", "10")
        .value("LoopOn", false)
        .value("LoopStart", "0")
        .value("LoopLength", "16")
        .value("LoopIsSongStart", false)
        .value("CurrentTime", "0")
        .value("PunchIn", false)
        .value("PunchOut", false)
        .value("MetronomeTickDuration", "0")
        .value("DrawMode", false);
    if (form.live12())
        liveSet.add("SessionScrollPos").attr("X", "0").attr("Y", "0");
    else
        liveSet.add("SongMasterValues").add("SessionScrollerPos").attr("X", "0").attr("Y", "0");
    liveSet.add("SignalModulations");
    liveSet.value("GlobalQuantisation", "4").value("AutoQuantisation", "0");
    liveSet.add("Grid")
        .value("FixedNumerator", "1")
        .value("FixedDenominator", "16")
        .value("GridIntervalPixel", "20")
        .value("Ntoles", "2")
        .value("SnapToGrid", true)
        .value("Fixed", false);
    // Each version's own scale form: Live 12 names the root "Root" and the scale by index.
    if (form.live12())
        liveSet.add("ScaleInformation").value("Root", "0").value("Name", "0");
    else
        liveSet.add("ScaleInformation").value("RootNote", "0").value("Name", "Major");
    liveSet.value("InKey", false).value("SmpteFormat", "0");
    liveSet.add("TimeSelection").value("AnchorTime", "0").value("OtherTime", "0");
    Node navigator = liveSet.add("SequencerNavigator");
    navigator.add("BeatTimeHelper").value("CurrentZoom", "0.254945054945054927");
    navigator.add("ScrollerPos").attr("X", "0").attr("Y", "0");
    navigator.add("ClientSize").attr("X", "1063").attr("Y", "582");
    liveSet.value("IsContentSplitterOpen", true).value("IsExpressionSplitterOpen", true);
    editorLanes(liveSet, form);
    liveSet.value("ViewStateFxSlotCount", "4");
    // Live 12 keeps separate mixer heights for session and arrangement; the older form has one
    // field, for the session.
    if (form.live12()) {
        liveSet.value("ViewStateSessionMixerVolumeSectionHeight", "120").value("ViewStateArrangerMixerVolumeSectionHeight", "120");
        liveSet.value("ShouldSceneTempoAndTimeSignatureBeVisible", false);
        liveSet.value("WaveformVerticalZoomFactor", "1").value("IsWaveformVerticalZoomActive", true);
    } else {
        liveSet.value("ViewStateSessionMixerHeight", "120");
    }
    // The outer element wraps a list of the same name, so a locator would go into the inner one.
    liveSet.add("Locators").add("Locators");
    liveSet.add("DetailClipKeyMidis");
    liveSet.wrapper("TracksListWrapper").wrapper("VisibleTracksListWrapper").wrapper("ReturnTracksListWrapper");
    liveSet.wrapper("ScenesListWrapper").wrapper("CuePointsListWrapper");
    // Live 12.2 replaced the chooser bar with a view selection whose values are not known here;
    // left out, Live takes its default.
    if (!form.live12())
        liveSet.value("ChooserBar", "0");
    liveSet.value("Annotation", "").value("SoloOrPflSavedValue", true).value("SoloInPlace", true);
    liveSet.value("CrossfadeCurve", "2").value("LatencyCompensation", "2").value("HighlightedTrackIndex", "0");
    Node groovePool = liveSet.add("GroovePool");
    groovePool.value("LomId", "0");
    groovePool.add("Grooves");
    liveSet.value("AutomationMode", false).value("SnapAutomationToGrid", true).value("ArrangementOverdub", false);
    liveSet.value("ColorSequenceIndex", "0");
    liveSet.add("AutoColorPickerForPlayerAndGroupTracks").value("NextColorIndex", "0");
    // The version changes just the element's name, Main or Master; the value after it is shared.
    liveSet.add(form.live12() ? "AutoColorPickerForReturnAndMainTracks" : "AutoColorPickerForReturnAndMasterTracks")
        .value("NextColorIndex", "0");
    liveSet.value("ViewData", "{}");
    liveSet.value("ResetNonautomatedMidiControllersOnClipStarts", true);
    liveSet.value("MidiFoldIn", false).value("MidiFoldMode", "0").value("MultiClipFocusMode", false);
    liveSet.value("MultiClipLoopBarHeight", "0").value("MidiPrelisten", false);
    liveSet.add("LinkedTrackGroups");
    if (form.live12())
        liveSet.value("NoteSpellingPreference", "0");
    liveSet.value("AccidentalSpellingPreference", "3").value("PreferFlatRootNote", false);
    liveSet.value("UseWarperLegacyHiQMode", false);
    liveSet.add("VideoWindowRect")
        .attr("Top", "-2147483648")
        .attr("Left", "-2147483648")
        .attr("Bottom", "-2147483648")
        .attr("Right", "-2147483648");
    liveSet.value("ShowVideoWindow", true);
    if (form.live12())
        liveSet.add("TuningSystems");
    liveSet.value("TrackHeaderWidth", "93");
    if (form.live12()) {
        liveSet.value("ViewStateMainWindowClipDetailOpen", false)
            .value("ViewStateMainWindowHiddenOtherDocViewTypeClipDetailOpen", false)
            .value("ViewStateMainWindowHiddenOtherDocViewTypeDeviceDetailOpen", true)
            .value("ViewStateMainWindowDeviceDetailOpen", true)
            .value("ViewStateSecondWindowClipDetailOpen", true)
            .value("ViewStateSecondWindowDeviceDetailOpen", false);
    } else {
        liveSet.value("ViewStateArrangerHasDetail", true).value("ViewStateSessionHasDetail", true);
        liveSet.value("ViewStateDetailIsSample", false);
    }
    // viewStates picks its field list from the Form itself and is called for each version.
    // noteAlgorithms takes no Form, so the test for Live 12 has to stand here.
    viewStates(liveSet, form);
    if (form.live12())
        noteAlgorithms(liveSet);
}

} // namespace

// Creates the set from the version, the track callback, the main-track data and the counts in
// spec. The caller owns the returned document. The tree, the pool and the Form end with this call,
// so spec.tracks must not keep nodes or the Form for later.
std::unique_ptr<ALSDocument> liveSet(const SetSpec& spec)
{
    IdPool ids(kFirstPooledId);
    // The Form points to ids, so ids is declared first and outlives it. One pool serves the whole
    // set; a second one started at 1000 would hand out the same numbers again.
    const Form form { spec.version, &ids };

    pugi::xml_document doc;
    const Node root(doc.append_child("Ableton"));
    const Node set = root.add("LiveSet");
    // Created now to hold its place at the head of the set, but given its value near the end,
    // because the highest Id is not known until the builders have run.
    const Node nextPointeeId = set.add("NextPointeeId");
    set.value("OverwriteProtectionNumber", overwriteProtectionNumber(form));
    set.value("LomId", "0").value("LomIdView", "0");
    spec.tracks(set.add("Tracks"), form);
    mainTrack(set, spec.master, form);
    preHearTrack(set, form);
    Node sendsPre = set.add("SendsPre");
    // One entry for each return track, with Ids from 0. With no returns the SendsPre element stays
    // empty.
    for (int i = 0; i < spec.shape.returns; ++i)
        sendsPre.addWithId("SendPreBool", i).attr("Value", "false");
    Node scenes = set.add("Scenes");
    // Scene Ids are positions, so spec.shape.scenes may be at most kFirstPooledId: 1000 scenes use
    // 0 to 999, just below the first pooled Id.
    for (int i = 0; i < spec.shape.scenes; ++i)
        scene(scenes, i);
    // Code that draws Ids has to run before the counter is read for NextPointeeId. Had the
    // builders used 1000 to 1041, the value would be 1042.
    settings(set, form);
    // Every Id was drawn from the counter or is a list position below it.
    nextPointeeId.attr("Value", ids.next());

    std::ostringstream out;
    // Leaves out the XML declaration, which pugixml would otherwise put before the root.
    doc.save(out, "\t", pugi::format_indent | pugi::format_no_declaration, pugi::encoding_utf8);
    auto document = ALSDocument::fromXMLText(out.str());
    // Stamping works on the parsed document, so it comes after the conversion; the Ableton root
    // gets no attributes in the steps above.
    LiveVersions::stamp(*document, spec.version);
    return document;
}

// Gives an element and its children as tab-indented text, without the line break that pugixml puts
// at the end. A null node prints nothing and gives an empty string.
std::string elementText(const pugi::xml_node& element)
{
    std::ostringstream out;
    element.print(out, "\t", pugi::format_indent, pugi::encoding_utf8);
    std::string text = out.str();
    // The test for empty comes first because back() on an empty string is undefined. Trimming
    // works from the end, so line breaks and indents inside the element stay.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '\t'))
        text.pop_back();
    return text;
}

} // namespace resources
