/*
 * Checks what the playback model says is heard at a given beat of a Live set: tempo and bars,
 * sample position and pitch, MIDI notes, routes to an output, and notes about values it cannot
 * read. Most tests build a small set in memory, edit its XML where needed, and then take a model;
 * after a further edit they take a new one. Tests about sample files work in a temporary folder,
 * because the result depends on which files exist. The last group reads sets saved by Live and is
 * skipped where there are none.
 */
#include "support/PlaybackModel.h"

#include "document/ALSDocument.h"
#include "support/LiveSetBuilder.h"
#include "support/TestAudio.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace playback;
using testsupport::ClipSpec;
using testsupport::LiveSetBuilder;
using testsupport::Spelling;

namespace {

// The model of a builder's set as if saved at setPath (for relative sample references).
PlaybackModel modelOf(const ALSDocument& document, const QString& setPath = QStringLiteral("/nowhere/Set.als"))
{
    return PlaybackModel::fromDocument(document, setPath);
}

// Finds the first clip in document order. The element is a handle into the document, so edits made
// through it change the set itself and the document must outlive it.
XMLElement firstClip(const ALSDocument& document, const char* kind = "AudioClip")
{
    return document.liveSet().firstDescendant(kind);
}

void setClipValue(const XMLElement& clip, std::string_view path, const std::string& value)
{
    XMLElement e = clip.element(path);
    // A path that is not in the clip fails here, so a misspelt path cannot pass as an edit without
    // effect. ASSERT leaves this helper but not the calling test, which carries on.
    ASSERT_TRUE(e) << path;
    e.setAttribute("Value", value);
}

// Returns a reference into the model's own tracks, so it must not be used after that model is
// replaced. With two tracks of one name the first is returned, and an unknown name ends the test
// by throwing.
const Track& trackNamed(const PlaybackModel& model, const std::string& name)
{
    for (const Track& track : model.tracks())
        if (track.name == name)
            return track;
    throw std::runtime_error("no track " + name);
}

bool reachesMain(const Track& track)
{
    for (const Destination& d : track.destinations)
        if (d.output == "Main")
            return true;
    return false;
}

// Builds an audio clip between two arrangement beats. A marker is { seconds in the sample, beat in
// the clip }, so { 0, 0 }, { 8, 16 } plays half a second of sample per beat. The loop starts at
// clip beat 0; tests that need another start edit the XML afterwards. With an empty marker list
// the tests look only at which clips play, not at sample positions.
ClipSpec warpedClip(double start, double end, std::vector<testsupport::WarpMarkerSpec> markers, double loopEnd, bool loopOn)
{
    ClipSpec c = ClipSpec::spanning(start, end, "Drums");
    c.path = "/samples/drums.wav";
    c.warpMarkers = std::move(markers);
    c.loopStart = 0;
    c.loopEnd = loopEnd;
    c.loopOn = loopOn;
    return c;
}

} // namespace

// ----- tempo and meter ---------------------------------------------------------------------

TEST(PlaybackTempo, RampsLinearlyInBeatsAndIntegratesSecondsExactly)
{
    LiveSetBuilder set;
    set.tempo(120).tempoEvent(0, 120).tempoEvent(16, 60);
    const PlaybackModel model = modelOf(*set.document());
    // A ramp is linear in beats, so the time is the integral of 60 / bpm. Here bpm falls by 60
    // over 16 beats, 3.75 per beat, which gives 60 / 3.75 × ln(120 / 60) = 16 ln 2, about 11.09
    // seconds. Averaging the two tempos to 90 would give 10.67.
    EXPECT_NEAR(model.tempo().secondsAt(16), 16 * std::log(2.0), 1e-9);
    EXPECT_NEAR(model.tempo().secondsAt(16), 11.0904, 1e-4);
    EXPECT_DOUBLE_EQ(model.tempo().bpmAt(8), 90);
    // After the last event the tempo holds: 4 more beats at 60 BPM.
    EXPECT_NEAR(model.tempo().secondsAt(20), 16 * std::log(2.0) + 4, 1e-9);
    // beatAt has to undo secondsAt. The beats cover the start of the ramp, its inside, its very
    // end, and the steady stretch after it, where a different formula applies.
    for (double beat : { 0.0, 3.5, 8.0, 15.9, 16.0, 30.0 })
        EXPECT_NEAR(model.tempo().beatAt(model.tempo().secondsAt(beat)), beat, 1e-9) << beat;
}

// One tempo curve and one point to query. The events are { beat, bpm } pairs and need at least one
// entry, because the test takes the initial tempo from the first.
struct TempoCase {
    const char* name;
    std::vector<std::pair<double, double>> events;
    double beat;
    double bpm;
    double seconds;
};

TEST(PlaybackTempo, StepsRampsAndHolds)
{
    // The expected seconds by hand: "step" is 8 beats at 100 BPM, 4.8 s, as the new tempo adds no
    // time at its own beat. "before a step" is 8 beats at 120 plus 4 at 60, 4 + 4 = 8 s. "ramp up"
    // gains 15 BPM per beat, so 60 / 15 × ln 2. "steady" is 10 × 0.6 s.
    const TempoCase cases[] = {
        // Two events at one beat: a step, the later value from that beat on.
        { "step", { { 8, 100 }, { 8, 140 } }, 8, 140, 4.8 },
        { "before a step", { { 0, 120 }, { 8, 120 }, { 8, 60 } }, 12, 60, 8 },
        // The initial value holds until the first event, then ramps to it.
        { "ramp up", { { 0, 60 }, { 4, 120 } }, 4, 120, 4 * std::log(2.0) },
        { "steady", { { 0, 100 } }, 10, 100, 6 },
    };
    for (const TempoCase& c : cases) {
        SCOPED_TRACE(c.name);
        LiveSetBuilder set;
        // The initial tempo equals the first event's, so the stretch before an event at beat 8
        // runs at that event's value.
        set.tempo(c.events.front().second);
        for (const auto& [beat, bpm] : c.events)
            set.tempoEvent(beat, bpm);
        const PlaybackModel model = modelOf(*set.document());
        EXPECT_DOUBLE_EQ(model.tempo().bpmAt(c.beat), c.bpm);
        EXPECT_NEAR(model.tempo().secondsAt(c.beat), c.seconds, 1e-9);
    }
}

TEST(PlaybackMeter, ChangesStartNewBarsAndNumberThem)
{
    LiveSetBuilder set;
    // 4/4, 6/8 from beat 16 (bar 5), 3/4 from beat 22.
    set.meter(201).meterEvent(16, 302).meterEvent(22, 200);
    const PlaybackModel model = modelOf(*set.document());
    // A meter holds from its own beat on: just before beat 16 the old one still counts, at 16 the
    // new one.
    EXPECT_EQ(model.meter().meterAt(15.9), (Meter { 4, 4 }));
    EXPECT_EQ(model.meter().meterAt(16), (Meter { 6, 8 }));
    // Beats are quarter notes. Four 4/4 bars fill beats 0 to 16, a 6/8 bar lasts 3 beats, so bars
    // 5 and 6 start at 16 and 19, and the 3/4 bars 7 and 8 at 22 and 25. Bar numbers run on across
    // meter changes, and barStart is the way back from number to beat.
    EXPECT_EQ(model.barNumber(0), 1);
    EXPECT_EQ(model.barNumber(15.9), 4);
    EXPECT_EQ(model.barNumber(16), 5);
    EXPECT_EQ(model.barNumber(19), 6);
    EXPECT_EQ(model.barNumber(22), 7);
    EXPECT_EQ(model.barNumber(25), 8);
    EXPECT_DOUBLE_EQ(model.meter().barStart(6), 19);
    EXPECT_DOUBLE_EQ(model.meter().barStart(8), 25);
}

// ----- audio segments -----------------------------------------------------------------------

TEST(PlaybackAudio, WarpedLoopRepeatsOverTheSpan)
{
    LiveSetBuilder set;
    set.audio("Drums").withClip(warpedClip(100, 164, { { 0, 0 }, { 8, 16 } }, 16, true));
    const auto document = set.document();
    const PlaybackModel model = modelOf(*document);
    ASSERT_EQ(model.segments().size(), 1u);
    const Segment& s = model.segments()[0];
    EXPECT_TRUE(s.loop.on);
    // No tempo is set in this test; the builder's own 120 BPM puts beat 100 at 50 s and beat 164
    // at 82 s.
    EXPECT_DOUBLE_EQ(s.startSeconds, 50);
    EXPECT_DOUBLE_EQ(s.endSeconds, 82);
    const std::optional<Moment> at120 = model.momentAt(s, 120);
    ASSERT_TRUE(at120);
    // Beat 120 is 20 beats into the clip. The 16-beat loop wraps that to clip beat 4, at half a
    // second per beat 2.0 s. Beat 163 is 63 beats in, which wraps to 15 and gives 7.5 s.
    EXPECT_NEAR(at120->sampleSeconds, 2.0, 1e-12);
    EXPECT_NEAR(model.momentAt(s, 163)->sampleSeconds, 7.5, 1e-12);
    // The end beat is exclusive, so a clip that starts at 164 would not overlap this one.
    EXPECT_FALSE(model.momentAt(s, 164));
    // One segment, four passes when expanded.
    const std::vector<Segment> passes = model.expandLoops(s);
    ASSERT_EQ(passes.size(), 4u);
    // 64 beats hold four passes of 16. The last starts at 100 + 3 × 16 = 148 and begins again at
    // the loop's start.
    EXPECT_DOUBLE_EQ(passes[3].startBeat, 148);
    EXPECT_DOUBLE_EQ(passes[3].loop.start, 0);
}

TEST(PlaybackAudio, StartOffsetAndRunInBeforeTheLoop)
{
    LiveSetBuilder set;
    set.audio("Drums").withClip(warpedClip(0, 32, { { 0, 0 }, { 8, 16 } }, 16, true));
    auto document = set.document();
    const XMLElement clip = firstClip(*document);
    setClipValue(clip, "Loop/LoopStart", "4");
    // StartRelative counts from LoopStart and not from the clip's beat 0: 4 + 6 = 10 is where
    // playing begins.
    setClipValue(clip, "Loop/StartRelative", "6");
    PlaybackModel model = modelOf(*document);
    const Segment& s = model.segments()[0];
    // From clip beat 10 to 16, then back to 4.
    EXPECT_DOUBLE_EQ(*model.clipPosition(s, 0), 10);
    // After 6 beats the position reaches the loop's end at 16 and jumps to 4. The loop is 12 beats
    // long, so the next jump comes at 6 + 12 = 18.
    EXPECT_DOUBLE_EQ(*model.clipPosition(s, 6), 4);
    EXPECT_DOUBLE_EQ(*model.clipPosition(s, 18), 4);
    // A start before the loop runs in, then loops.
    setClipValue(clip, "Loop/StartRelative", "-4");
    // The new model replaces the one that s points into, so the segment is fetched afresh in the
    // lines below.
    model = modelOf(*document);
    EXPECT_DOUBLE_EQ(*model.clipPosition(model.segments()[0], 2), 2);
    // The start is now 4 − 4 = 0. Beats 0 to 4 are the run-in, heard once; at beat 16 the loop's
    // end is reached and the position goes back to 4, not to 0.
    EXPECT_DOUBLE_EQ(*model.clipPosition(model.segments()[0], 4), 4);
    EXPECT_DOUBLE_EQ(*model.clipPosition(model.segments()[0], 16), 4);
}

TEST(PlaybackAudio, UnwarpedClipRunsInRealTimeResampledByItsTranspose)
{
    LiveSetBuilder set;
    set.tempo(120);
    ClipSpec c = ClipSpec::spanning(8, 24, "Vox");
    c.path = "/samples/vox.wav";
    c.warped = false;
    c.loopStart = 0;
    c.loopEnd = 30;
    set.audio("Vox").withClip(c);
    auto document = set.document();
    // Without warping the sample is resampled, so the transpose also changes the speed: 12
    // semitones up is a factor of 2^(12/12) = 2.
    setClipValue(firstClip(*document), "PitchCoarse", "12");
    const PlaybackModel model = modelOf(*document);
    const Segment& s = model.segments()[0];
    // Two seconds after its start (beat 12 at 120 BPM) it is four seconds in, an octave up.
    const std::optional<Moment> moment = model.momentAt(s, 12);
    ASSERT_TRUE(moment);
    EXPECT_NEAR(moment->sampleSeconds, 4.0, 1e-12);
    EXPECT_NEAR(moment->pitch, 12, 1e-12);
}

TEST(PlaybackAudio, PitchAddsTransposeDetuneAndTheTracksAUPitch)
{
    LiveSetBuilder set;
    set.audio("Keys").withClip(warpedClip(0, 16, { { 0, 0 }, { 8, 16 } }, 16, false));
    auto document = set.document();
    const XMLElement clip = firstClip(*document);
    setClipValue(clip, "PitchCoarse", "7");
    // PitchFine is in cents, so −25 is a quarter of a semitone down.
    setClipValue(clip, "PitchFine", "-25");
    // An AUPitch at +2 (0.5 + 2/48) on the track.
    const XMLElement devices = document->liveSet().firstDescendant("AudioTrack").element("DeviceChain/DeviceChain/Devices");
    // The Rate parameter stands ahead of Pitch on purpose for this check: read as the pitch, its
    // 0.9 would give (0.9 − 0.5) × 48 = 19.2 semitones instead of 2. The model has to pick the
    // parameter that is named Pitch.
    const XMLElement device = document->parseElement(
        "<AuPluginDevice Id=\"5\"><On><Manual Value=\"true\"/></On><PluginDesc><AuPluginInfo Id=\"0\"><Name Value=\"AUPitch\"/>"
        "</AuPluginInfo></PluginDesc><ParameterList><PluginFloatParameter Id=\"0\"><ParameterName Value=\"Rate\"/>"
        "<ParameterValue><Manual Value=\"0.9\"/></ParameterValue></PluginFloatParameter><PluginFloatParameter Id=\"1\">"
        "<ParameterName Value=\"Pitch\"/><ParameterValue><Manual Value=\"0.5416666666666666\"/></ParameterValue>"
        "</PluginFloatParameter></ParameterList></AuPluginDevice>");
    // The copy is needed because devices is const. It is a handle to the same node, so the device
    // lands in the document.
    XMLElement(devices).append(device);
    PlaybackModel model = modelOf(*document);
    EXPECT_NEAR(model.tracks()[0].devicePitch, 2, 1e-9);
    EXPECT_NEAR(model.momentAt(model.segments()[0], 1)->pitch, 7 - 0.25 + 2, 1e-9);

    // Re-Pitch: the transpose is off and the pitch follows the speed (8 s of sample over
    // 16 beats at 60 BPM is half speed: an octave down).
    setClipValue(clip, "WarpMode", "3");
    model = modelOf(*document);
    // At 120 BPM a beat lasts half a second, just what the markers give it, so the speed is
    // unchanged and Re-Pitch adds nothing. The detune drops out along with the transpose, while
    // the device's 2 semitones stay.
    EXPECT_NEAR(model.momentAt(model.segments()[0], 1)->pitch, 0 + 2, 1e-9);
    // The tempo's manual value and the events on the main track are both set to 60, so that no
    // event brings back the old tempo.
    document->liveSet().firstDescendant("Tempo").element("Manual").setAttribute("Value", "60");
    for (XMLElement e : document->liveSet().firstDescendant("MainTrack").descendants("FloatEvent"))
        e.setAttribute("Value", "60");
    model = modelOf(*document);
    EXPECT_NEAR(model.momentAt(model.segments()[0], 1)->pitch, -12 + 2, 1e-9);
}

TEST(PlaybackAudio, WarpMarkersExtrapolatePastTheOuterOnesAndOneMarkerServes)
{
    LiveSetBuilder set;
    set.audio("A").withClip(warpedClip(0, 40, { { 1, 0 }, { 3, 4 }, { 7, 8 } }, 40, false));
    const PlaybackModel model = modelOf(*set.document());
    const Segment& s = model.segments()[0];
    // Between two markers the position is interpolated. Beats 0 to 4 cover seconds 1 to 3, so beat
    // 2 is at 2 s; beats 4 to 8 cover seconds 3 to 7, so beat 6 is at 5 s.
    EXPECT_NEAR(model.momentAt(s, 2)->sampleSeconds, 2, 1e-12);
    EXPECT_NEAR(model.momentAt(s, 6)->sampleSeconds, 5, 1e-12);
    // Past the last marker the last pair's slope goes on.
    EXPECT_NEAR(model.momentAt(s, 12)->sampleSeconds, 11, 1e-12);

    LiveSetBuilder single;
    single.audio("A").withClip(warpedClip(0, 8, { { 2, 4 } }, 8, false));
    const PlaybackModel one = modelOf(*single.document());
    ASSERT_EQ(one.segments().size(), 1u);
    // One marker gives an anchor but no slope. The clip then moves at 120 BPM, half a second per
    // beat: 2 s at the marker's beat 4 and 3 s two beats later.
    EXPECT_NEAR(one.momentAt(one.segments()[0], 4)->sampleSeconds, 2, 1e-12);
    EXPECT_NEAR(one.momentAt(one.segments()[0], 6)->sampleSeconds, 3, 1e-12);
    // A single marker is valid input, so it leaves no note.
    EXPECT_TRUE(one.notes().empty());
}

TEST(PlaybackAudio, LoopEndNotAfterLoopStartDoesNotLoop)
{
    LiveSetBuilder set;
    set.audio("A").withClip(warpedClip(0, 32, { { 0, 0 }, { 8, 16 } }, 4, true));
    auto document = set.document();
    // Start and end are now both 4, a loop of length zero that a position could not be wrapped
    // into. The clip plays straight on, from 4 to 4 + 20 = 24 at beat 20, and expands to a single
    // pass though its loop switch is on.
    setClipValue(firstClip(*document), "Loop/LoopStart", "4");
    const PlaybackModel model = modelOf(*document);
    const Segment& s = model.segments()[0];
    EXPECT_FALSE(s.loop.on);
    EXPECT_DOUBLE_EQ(*model.clipPosition(s, 20), 24);
    EXPECT_EQ(model.expandLoops(s).size(), 1u);
}

TEST(PlaybackAudio, SilentPastTheFilesEndAndRelativeReferencesResolveToTheSetFolder)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString setPath = tmp.filePath(QStringLiteral("Song/Song.als"));
    QDir().mkpath(tmp.filePath(QStringLiteral("Song/Samples")));
    testsupport::writeWav(tmp.filePath(QStringLiteral("Song/Samples/bass.wav")), 4.0);
    LiveSetBuilder set;
    ClipSpec c = warpedClip(0, 16, { { 0, 0 }, { 4, 8 } }, 16, false);
    // The absolute path points to a place without the file, so finding the sample shows that the
    // relative path was used.
    c.path = "/elsewhere/bass.wav";
    c.relativePath = "Samples/bass.wav";
    c.relativePathType = "1";
    set.audio("Bass").withClip(c);
    set.write(setPath);
    std::string error;
    const std::optional<PlaybackModel> model = PlaybackModel::fromFile(setPath, &error);
    ASSERT_TRUE(model) << error;
    const SampleFile& file = model->files()[0];
    EXPECT_EQ(QString::fromStdString(file.path), QDir::cleanPath(tmp.filePath(QStringLiteral("Song/Samples/bass.wav"))));
    ASSERT_TRUE(file.seconds);
    EXPECT_NEAR(*file.seconds, 4.0, 1e-3);
    // The resolved path is the key for looking a file up, and the file in turn lists the segments
    // that play it by their index.
    EXPECT_EQ(model->fileIndex(file.path), 0);
    EXPECT_EQ(file.segments, std::vector<int> { 0 });
    const Segment& s = model->segments()[0];
    // The markers play half a second per beat, so the 4-second file ends at beat 8: beat 7.9 is at
    // 3.95 s, beat 8.1 at 4.05 s. The clip itself runs on to beat 16.
    EXPECT_TRUE(model->momentAt(s, 7.9)->sounding);
    EXPECT_FALSE(model->momentAt(s, 8.1)->sounding);

    // Without the file there, the set's absolute Path stands and no end is known.
    QFile::remove(tmp.filePath(QStringLiteral("Song/Samples/bass.wav")));
    // The set is read again because its files are looked up while it is read. A missing sample
    // does not make the set unreadable.
    const std::optional<PlaybackModel> missing = PlaybackModel::fromFile(setPath, &error);
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->files()[0].path, "/elsewhere/bass.wav");
    EXPECT_FALSE(missing->files()[0].seconds);
    // Beat 12 is at 6 s, past the end of the deleted file. With the length unknown, the clip
    // counts as sounding and not as silent.
    EXPECT_TRUE(missing->momentAt(missing->segments()[0], 12)->sounding);
}

// One reference to a sample, as the XML text of a whole FileRef element, and the path it should
// resolve to.
struct FileRefCase {
    const char* name;
    std::string fileRef;
    QString expected; // below the temporary folder when relative
};

TEST(PlaybackAudio, SampleReferencesResolveAsTheSetWritesThem)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString root = tmp.path();
    // This folder marks Project as the root of a Live project. The set lies one level deeper, in
    // Sets, so paths relative to the set and paths relative to the project lead to different
    // places and cannot be mixed up unnoticed.
    QDir().mkpath(root + QStringLiteral("/Project/Ableton Project Info"));
    QDir().mkpath(root + QStringLiteral("/Project/Sets"));
    testsupport::writeWav(root + QStringLiteral("/Project/Samples/a.wav"), 0.1);
    const QString setPath = root + QStringLiteral("/Project/Sets/Song.als");
    // Writes the newer layout, where the relative path is one string. The older layout, spelled
    // out in the table, splits it into one element per folder.
    const auto current = [](const char* type, const char* relative, const char* path) {
        return std::string("<FileRef><RelativePathType Value=\"") + type + "\"/><RelativePath Value=\"" + relative
             + "\"/><Path Value=\"" + path + "\"/></FileRef>";
    };
    // The relative path is tried first and counts if the file exists; otherwise the absolute path
    // or a file of that name in the project is taken. In the older layout an empty Dir means one
    // folder up: from Sets to Project, then Samples, then the name gives Project/Samples/a.wav.
    // When nothing is found, the path the set states is kept, so the result can name a file that
    // does not exist.
    const FileRefCase cases[] = {
        { "set folder", current("1", "../Samples/a.wav", "/gone/a.wav"), QStringLiteral("Project/Samples/a.wav") },
        { "set folder, not there", current("1", "Samples/x.wav", "/abs/x.wav"), QStringLiteral("/abs/x.wav") },
        { "project folder", current("3", "Samples/a.wav", ""), QStringLiteral("Project/Samples/a.wav") },
        { "absolute", current("0", "", "/abs/y.wav"), QStringLiteral("/abs/y.wav") },
        // Live searches the project by name: the one file of that name plays.
        { "found in the project", current("0", "", "/gone/a.wav"), QStringLiteral("Project/Samples/a.wav") },
        { "older layout", "<FileRef><HasRelativePath Value=\"true\"/><RelativePathType Value=\"1\"/><RelativePath>"
                          "<RelativePathElement Id=\"1\" Dir=\"\"/><RelativePathElement Id=\"2\" Dir=\"Samples\"/></RelativePath>"
                          "<Name Value=\"a.wav\"/></FileRef>",
          QStringLiteral("Project/Samples/a.wav") },
        { "older layout, not there", "<FileRef><HasRelativePath Value=\"true\"/><RelativePathType Value=\"1\"/><RelativePath>"
                                     "<RelativePathElement Id=\"1\" Dir=\"\"/></RelativePath><Name Value=\"c.wav\"/><SearchHint>"
                                     "<PathHint><RelativePathElement Id=\"0\" Dir=\"Users\"/><RelativePathElement Id=\"1\" "
                                     "Dir=\"mark\"/></PathHint></SearchHint></FileRef>",
          QStringLiteral("/Users/mark/c.wav") },
    };
    for (const FileRefCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto holder = ALSDocument::fromXMLText(c.fileRef);
        // An expected path with a leading slash stands as it is; the others are placed below the
        // temporary folder, whose name is not known beforehand.
        const QString expected = c.expected.startsWith(QLatin1Char('/')) ? c.expected : root + QLatin1Char('/') + c.expected;
        EXPECT_EQ(QString::fromStdString(rules::sampleFilePath(holder->root(), setPath)), QDir::cleanPath(expected));
    }
}

TEST(PlaybackAudio, OnlyArrangementClipsThatAreOnPlay)
{
    LiveSetBuilder set;
    set.audio("A").withClip(warpedClip(0, 8, {}, 8, false)).withClip(warpedClip(8, 16, {}, 8, false)).withClip(warpedClip(16, 24, {}, 8, false));
    auto document = set.document();
    const XMLElement track = document->liveSet().firstDescendant("AudioTrack");
    // The list is taken before the edits, so the indexes still fit after a clip has left the
    // arrangement.
    const std::vector<XMLElement> clips = track.arrangerEvents().children("AudioClip");
    // One deactivated, one moved into a take lane, a copy in a clip slot.
    setClipValue(clips[0], "Disabled", "true");
    XMLElement lane = document->parseElement("<TakeLanes><TakeLanes><TakeLane Id=\"0\"><ClipAutomation><Events/></ClipAutomation>"
                                             "</TakeLane></TakeLanes></TakeLanes>");
    XMLElement(track).append(lane);
    // Appending an element that is already in the document moves it, so this clip leaves the
    // arrangement.
    lane.element("TakeLanes/TakeLane/ClipAutomation/Events").append(clips[1]);
    XMLElement slot = track.element("DeviceChain/MainSequencer/ClipSlotList/ClipSlot/ClipSlot/Value");
    ASSERT_TRUE(slot);
    // copyIn makes a separate copy. The third clip therefore stays in the arrangement, and its
    // copy in the slot must not add a second segment.
    slot.append(document->copyIn(clips[2]));
    const PlaybackModel model = modelOf(*document);
    ASSERT_EQ(model.segments().size(), 1u);
    EXPECT_DOUBLE_EQ(model.segments()[0].startBeat, 16);
}

// ----- MIDI ---------------------------------------------------------------------------------

TEST(PlaybackMidi, LoopedNotesPlayOncePerPass)
{
    LiveSetBuilder set;
    ClipSpec c = ClipSpec::spanning(32, 48, "Beat");
    c.loopOn = true;
    c.loopEnd = 4;
    // Two notes in a 4-beat loop, as key and { start, length, velocity }. The second starts at 3.5
    // and would last until 4.5, half a beat past the loop's end.
    c.keyTracks = { { 36, { { 0, 1, 100 } } }, { 38, { { 3.5, 1, 90 } } } };
    set.midi("Kit").withClip(c);
    const PlaybackModel model = modelOf(*set.document());
    ASSERT_EQ(model.segments().size(), 1u);
    const std::vector<PlayedNote> notes = model.playedNotes(model.segments()[0]);
    int kicks = 0;
    for (const PlayedNote& n : notes) {
        if (n.key == 36) {
            // The 16 beats hold four passes, which puts this key at 32, 36, 40 and 44. Comparing
            // with a running count also requires its notes to come back in order of time.
            EXPECT_DOUBLE_EQ(n.beat, 32 + 4 * kicks);
            ++kicks;
        } else {
            // Cut at the loop's end.
            EXPECT_DOUBLE_EQ(n.duration, 0.5);
        }
    }
    EXPECT_EQ(kicks, 4);
    EXPECT_EQ(notes.size(), 8u);
}

// ----- routes and audibility ----------------------------------------------------------------

TEST(PlaybackRoutes, TracksReachMainThroughTheirGroupsAndAGroupSwitchedOffSilencesThem)
{
    LiveSetBuilder set;
    const int64_t drums = set.group("Drums").routedTo("AudioOut/Main", "Main").id;
    set.audio("Kick", drums);
    set.audio("Bass").routedTo("AudioOut/External/S1", "Ext. Out", "3/4");
    auto document = set.document();
    PlaybackModel model = modelOf(*document);
    const Track& kick = trackNamed(model, "Kick");
    ASSERT_EQ(kick.destinations.size(), 1u);
    EXPECT_EQ(kick.destinations[0].output, "Main");
    // via lists the tracks passed on the way to the output, as indexes into the model's tracks and
    // not as the ids used in the set.
    EXPECT_EQ(kick.destinations[0].via, std::vector<int> { trackNamed(model, "Drums").index });
    EXPECT_TRUE(kick.audibleAt(0));
    EXPECT_EQ(trackNamed(model, "Bass").destinations[0].output, "Ext. Out 3/4");

    // This switch is the group's activator. The route stays as it was, so reachesOutput remains
    // true; what changes is whether sound gets through it.
    document->liveSet().firstDescendant("GroupTrack").element("DeviceChain/Mixer/Speaker/Manual").setAttribute("Value", "false");
    // kick points into the model replaced here, so the tracks are looked up by name again below.
    model = modelOf(*document);
    EXPECT_TRUE(trackNamed(model, "Kick").reachesOutput());
    EXPECT_FALSE(trackNamed(model, "Kick").audibleAt(0));
    EXPECT_FALSE(trackNamed(model, "Kick").audibleDuring(0, 1000));
    EXPECT_TRUE(trackNamed(model, "Bass").audibleAt(0));
}

// A send with its amount and its own on-off switch, and whether sound should get through. Either
// one is enough to close it.
struct SendCase {
    const char* name;
    std::string level;
    bool enabled;
    bool reaches;
};

TEST(PlaybackRoutes, ASendOnlyGroupReachesWhatItsSendsThatAreOnReach)
{
    const SendCase cases[] = {
        { "full", "1", true, true },
        { "at the off level", testsupport::kSendOff, true, false },
        { "disabled", "1", false, false },
    };
    // The two spellings name the send's switch differently, Active in one and EnabledByUser in the
    // other, so each case runs in both.
    for (Spelling spelling : { Spelling::live11, Spelling::live12 }) {
        for (const SendCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (spelling == Spelling::live11 ? " (Live 11)" : " (Live 12)"));
            LiveSetBuilder set(spelling);
            // The group gets no route of its own here, which leaves its send as the way out. With
            // that send closed, the tracks inside reach no output.
            const int64_t group = set.group("Band").withSends({ c.level }).id;
            // The guitar's own send is off, so a path found below must lead through the group's
            // send.
            set.audio("Guitar", group).withSends({ testsupport::kSendOff });
            set.returnTrack("TRACKS", "AudioOut/External/S1");
            auto document = set.document();
            if (!c.enabled)
                document->liveSet().firstDescendant("GroupTrack").firstDescendant(spelling == Spelling::live11 ? "Active" : "EnabledByUser")
                    .setAttribute("Value", "false");
            const PlaybackModel model = modelOf(*document);
            const Track& guitar = trackNamed(model, "Guitar");
            EXPECT_EQ(guitar.reachesOutput(), c.reaches);
            EXPECT_EQ(guitar.audibleAt(4), c.reaches);
            if (c.reaches) {
                ASSERT_EQ(guitar.destinations.size(), 1u);
                EXPECT_EQ(guitar.destinations[0].output, "Ext. Out 3/4");
                // bySend keeps a path through a send apart from one through the track's own
                // output.
                EXPECT_TRUE(guitar.destinations[0].bySend);
            }
        }
    }
}

TEST(PlaybackRoutes, ASendBeforeTheFaderPassesAFaderDownButNotTheActivator)
{
    struct Case {
        const char* name;
        bool preFader;
        const char* volume;
        const char* speaker;
        bool audible;
    };
    // The fader comes after the point where a pre-fader send takes its signal, so turning it down
    // does not matter there. The activator cuts the track as a whole, and with it both kinds of
    // send.
    const Case cases[] = {
        { "after the fader, fader down", false, testsupport::kSendOff, "true", false },
        { "before the fader, fader down", true, testsupport::kSendOff, "true", true },
        { "before the fader, switched off", true, "1", "false", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LiveSetBuilder set;
        // Without an output of its own, the track is heard through its one send or not at all.
        set.audio("Vox").routedTo("AudioOut/None", "Sends Only").withSends({ "1" });
        set.returnTrack("Verb");
        auto document = set.document();
        document->liveSet().firstDescendant("SendPreBool").setAttribute("Value", c.preFader ? "true" : "false");
        const XMLElement mixer = document->liveSet().firstDescendant("AudioTrack").element("DeviceChain/Mixer");
        mixer.element("Volume/Manual").setAttribute("Value", c.volume);
        mixer.element("Speaker/Manual").setAttribute("Value", c.speaker);
        const PlaybackModel model = modelOf(*document);
        const Track& vox = trackNamed(model, "Vox");
        // Routing ignores fader and activator, so this holds in all three cases; audibleAt is what
        // takes them into account.
        EXPECT_TRUE(vox.reachesOutput());
        EXPECT_EQ(vox.audibleAt(0), c.audible);
    }
}

TEST(PlaybackRoutes, SpeakerAndVolumeAutomationSilenceStretches)
{
    LiveSetBuilder set;
    set.audio("Pad");
    auto document = set.document();
    const XMLElement track = document->liveSet().firstDescendant("AudioTrack");
    // An envelope finds its parameter by id: its PointeeId must equal the Id of the parameter's
    // AutomationTarget. The ids are read from the set because the builder hands them out.
    const std::string speaker = track.element("DeviceChain/Mixer/Speaker/AutomationTarget").attributeValue("Id").value();
    const std::string volume = track.element("DeviceChain/Mixer/Volume/AutomationTarget").attributeValue("Id").value();
    const XMLElement envelopes = track.element("AutomationEnvelopes/Envelopes");
    XMLElement(envelopes).append(document->parseElement(
        "<AutomationEnvelope Id=\"0\"><EnvelopeTarget><PointeeId Value=\"" + speaker + "\"/></EnvelopeTarget><Automation><Events>"
        "<BoolEvent Id=\"1\" Time=\"-63072000\" Value=\"true\"/><BoolEvent Id=\"2\" Time=\"8\" Value=\"false\"/>"
        "<BoolEvent Id=\"3\" Time=\"12\" Value=\"true\"/></Events></Automation></AutomationEnvelope>"));
    // Volume fades from 1 to the off level over 20–24, back up at 30.
    XMLElement(envelopes).append(document->parseElement(
        "<AutomationEnvelope Id=\"1\"><EnvelopeTarget><PointeeId Value=\"" + volume + "\"/></EnvelopeTarget><Automation><Events>"
        "<FloatEvent Id=\"4\" Time=\"-63072000\" Value=\"1\"/><FloatEvent Id=\"5\" Time=\"20\" Value=\"1\"/>"
        "<FloatEvent Id=\"6\" Time=\"24\" Value=\"0.0003162277571\"/><FloatEvent Id=\"7\" Time=\"30\" Value=\"0.0003162277571\"/>"
        "<FloatEvent Id=\"8\" Time=\"30\" Value=\"1\"/></Events></Automation></AutomationEnvelope>"));
    const PlaybackModel model = modelOf(*document);
    const Track& pad = model.tracks()[0];
    // The speaker is off from 8 to 12. The fade counts as audible until it arrives at the off
    // level at 24, and the two events at beat 30 form a step back to 1, so the second span is 24
    // to 30 and not 20 to 30.
    EXPECT_EQ(pad.silence, (std::vector<Span> { { 8, 12 }, { 24, 30 } }));
    EXPECT_TRUE(pad.audibleAt(23.9));
    EXPECT_FALSE(pad.audibleDuring(8, 12));
    // One audible part is enough: of 11 to 13 the second half can be heard. For false, the whole
    // stretch has to be silent.
    EXPECT_TRUE(pad.audibleDuring(11, 13));
}

TEST(PlaybackRoutes, OutputIntoAnotherTrackAndSideChainSources)
{
    LiveSetBuilder set;
    const int64_t bus = set.audio("Bus").id;
    set.audio("Synth").routedTo("AudioOut/Track." + std::to_string(bus) + "/TrackIn", "Bus");
    // The variable holds the id of the return named Sidechain, which the compressor below listens
    // to.
    const int64_t kick = set.returnTrack("Sidechain").id;
    set.audio("Bass");
    auto document = set.document();
    // Index 3 relies on the tracks standing in the order they were built: Bus, Synth, Sidechain,
    // Bass.
    const XMLElement bass = document->liveSet().firstChild("Tracks").childElements()[3];
    XMLElement(bass.element("DeviceChain/DeviceChain/Devices")).append(document->parseElement(
        "<Compressor2 Id=\"7\"><SideChain><OnOff><Manual Value=\"true\"/></OnOff><RoutedInput><Routable>"
        "<Target Value=\"AudioIn/Track." + std::to_string(kick) + "/PostFxOut\"/></Routable></RoutedInput></SideChain></Compressor2>"));
    const PlaybackModel model = modelOf(*document);
    const Track& synth = trackNamed(model, "Synth");
    ASSERT_EQ(synth.destinations.size(), 1u);
    EXPECT_EQ(synth.destinations[0].via, std::vector<int> { trackNamed(model, "Bus").index });
    const Track& bassTrack = trackNamed(model, "Bass");
    ASSERT_EQ(bassTrack.sideChains.size(), 1u);
    EXPECT_EQ(bassTrack.sideChains[0].device, "Compressor2");
    // The set refers to the source by its id, while the model stores the track's index, as it does
    // in via.
    EXPECT_EQ(bassTrack.sideChains[0].track, trackNamed(model, "Sidechain").index);
}

// A return without a device switched on passes the sound on dry, as a group does; one with a
// device is an effect, named for the path by what it holds, not by its name.
TEST(PlaybackRoutes, PathKindsTellDryReturnsFromEffects)
{
    LiveSetBuilder set;
    const int64_t band = set.group("Band").routedTo("AudioOut/Main", "Main").id;
    // The set has three returns, so a track lists three sends in the order of the returns: the
    // reverb, the echo, then TRACKS.
    set.audio("Dry", band).withSends({ testsupport::kSendOff, testsupport::kSendOff, testsupport::kSendOff });
    set.audio("Wet", band).withSends({ "0.5", testsupport::kSendOff, testsupport::kSendOff });
    set.audio("OnlyWet").routedTo("AudioOut/None", "Sends Only").withSends({ "1", "1", testsupport::kSendOff });
    set.audio("Bussed").routedTo("AudioOut/None", "Sends Only").withSends({ testsupport::kSendOff, testsupport::kSendOff, "1" });
    set.returnTrack("A-Reverb");
    set.returnTrack("B-Echo");
    set.returnTrack("TRACKS");
    auto document = set.document();
    std::vector<XMLElement> returns = document->liveSet().firstChild("Tracks").children("ReturnTrack");
    // This device has no On element at all and still counts as switched on.
    XMLElement(returns[0].element("DeviceChain/DeviceChain/Devices")).append(document->parseElement("<Reverb Id=\"1\" />"));
    // A device switched off leaves the return dry; the Echo's second device is.
    XMLElement(returns[1].element("DeviceChain/DeviceChain/Devices"))
        .append(document->parseElement("<Delay Id=\"2\"><On><Manual Value=\"true\" /></On></Delay>"));
    // The switched-off device must not show up: a path through this return lists the Delay alone.
    XMLElement(returns[1].element("DeviceChain/DeviceChain/Devices"))
        .append(document->parseElement("<Eq8 Id=\"3\"><On><Manual Value=\"false\" /></On></Eq8>"));
    XMLElement(returns[2].element("DeviceChain/DeviceChain/Devices"))
        .append(document->parseElement("<Utility Id=\"4\"><On><Manual Value=\"false\" /></On></Utility>"));
    const PlaybackModel model = modelOf(*document);
    using Effects = std::vector<std::pair<std::string, std::string>>;
    // Dry and Wet reach Main dry through their group, and Wet also passes the reverb. OnlyWet has
    // no output of its own, so no dry path is left. Bussed has none either, but its return holds
    // no active device and passes it on dry. The lists are compared in order: Delay comes before
    // Reverb, although the reverb's return stands first in the set.
    const struct {
        const char* track;
        bool dry;
        Effects effects;
    } cases[] = {
        { "Dry", true, {} },
        { "Wet", true, { { "Reverb", "Reverb" } } },
        { "OnlyWet", false, { { "Delay", "Echo" }, { "Reverb", "Reverb" } } },
        { "Bussed", true, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.track);
        const PathKind kind = model.pathKind(trackNamed(model, c.track));
        EXPECT_EQ(kind.dry, c.dry);
        EXPECT_EQ(kind.effects, c.effects);
        EXPECT_FALSE(kind.unread);
    }
    EXPECT_TRUE(trackNamed(model, "TRACKS").dryReturn);
    EXPECT_TRUE(printed(model).find("ReturnTrack \"A-Reverb\": output Main; effect") != std::string::npos) << printed(model);
}

// ----- bad input ----------------------------------------------------------------------------

// An output the model does not know is noted by track and value and taken as heard: its path is
// not known whole, and nothing about it is guessed.
TEST(PlaybackBadInput, AnOutputTheModelDoesNotKnowIsNoted)
{
    LiveSetBuilder set;
    set.audio("Odd").routedTo("AudioOut/Somewhere/9", "Somewhere").withClip(ClipSpec::at(0, 4));
    // No track in the set has the id 999, so this well-formed target leads nowhere and is treated
    // like an unknown output.
    set.audio("Gone").routedTo("AudioOut/Track.999/TrackIn", "Gone");
    const PlaybackModel model = modelOf(*set.document());
    // The complete list is compared, so one note per track is expected, in track order, and no
    // others.
    EXPECT_EQ(model.notes(), (std::vector<std::string> { "track Odd: output \"AudioOut/Somewhere/9\" is not one the model knows; it is taken as heard",
                                 "track Gone: output \"AudioOut/Track.999/TrackIn\" is not one the model knows; it is taken as heard" }));
    const Track& odd = trackNamed(model, "Odd");
    EXPECT_TRUE(odd.audibleAt(1));
    ASSERT_EQ(odd.destinations.size(), 1u);
    // The path is kept but marked unread, and pathKind passes the mark on, so a caller can tell an
    // assumed path from one that was read.
    EXPECT_TRUE(odd.destinations[0].unread);
    EXPECT_TRUE(model.pathKind(odd).unread);
}

// One value to spoil, by its path below the clip, and the text to put there.
struct BadValueCase {
    const char* path;
    const char* text;
};

TEST(PlaybackBadInput, UnreadableClipValuesSkipTheClipWithANote)
{
    // "nan" and "inf" are accepted by common number parsers, and 1e999 is beyond the range of a
    // double. A check that the text is a number is therefore not enough; the value also has to be
    // finite, or it would spread through later beat and time sums.
    const BadValueCase cases[] = {
        { "CurrentStart", "nan" }, { "CurrentEnd", "inf" }, { "Loop/LoopStart", "1e999" },
        { "Loop/LoopEnd", "nan" }, { "Loop/StartRelative", "-inf" }, { "PitchCoarse", "x" },
    };
    for (const BadValueCase& c : cases) {
        SCOPED_TRACE(c.path + std::string(" ") + c.text);
        LiveSetBuilder set;
        ClipSpec clip = warpedClip(0, 8, { { 0, 0 }, { 4, 8 } }, 8, true);
        clip.name = "Loop A";
        // The second clip is sound and starts at beat 8. It must remain as the only segment, which
        // shows that one bad clip does not take its track along.
        set.audio("Drums").withClip(clip).withClip(warpedClip(8, 16, {}, 8, false));
        auto document = set.document();
        setClipValue(firstClip(*document), c.path, c.text);
        const PlaybackModel model = modelOf(*document);
        ASSERT_EQ(model.segments().size(), 1u);
        EXPECT_DOUBLE_EQ(model.segments()[0].startBeat, 8);
        ASSERT_EQ(model.notes().size(), 1u);
        // The note has to name the track, the clip and the text that could not be read, so that
        // the place can be found in the set.
        EXPECT_NE(model.notes()[0].find("track Drums, clip \"Loop A\""), std::string::npos) << model.notes()[0];
        EXPECT_NE(model.notes()[0].find(c.text), std::string::npos) << model.notes()[0];
    }
}

TEST(PlaybackBadInput, UnreadableMarkersAndTempoEventsAreNotedNotGuessed)
{
    LiveSetBuilder set;
    set.tempo(120).tempoEvent(0, 120).tempoEvent(16, 90);
    set.audio("Drums").withClip(warpedClip(0, 8, { { 0, 0 }, { 4, 8 } }, 8, false));
    auto document = set.document();
    // One bad marker out of two drops the whole clip. Going on with the other would put the sample
    // at a guessed position.
    firstClip(*document).firstDescendant("WarpMarker").setAttribute("SecTime", "nan");
    // The event at beat 16 is found by its time as text. With it skipped, the event at beat 0
    // stands alone and 120 holds at beat 20, where the unspoiled set would give 90.
    for (XMLElement e : document->liveSet().firstDescendant("MainTrack").descendants("FloatEvent"))
        if (e.attributeValue("Time") == "16")
            e.setAttribute("Value", "1e999");
    const PlaybackModel model = modelOf(*document);
    EXPECT_TRUE(model.segments().empty());
    EXPECT_DOUBLE_EQ(model.tempo().bpmAt(20), 120);
    ASSERT_EQ(model.notes().size(), 2u);
    // Notes come in the order of reading, the tempo before the clips.
    EXPECT_NE(model.notes()[0].find("tempo"), std::string::npos);
    EXPECT_NE(model.notes()[1].find("warp marker"), std::string::npos);
}

TEST(PlaybackBadInput, UnreadableSetsNameTheFileAndTheReason)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    std::string error;
    // Three ways to fail: no file, a file that is not a packed set, and a packed XML file with the
    // wrong root element. All three return no model and put the file's name into the error.
    EXPECT_FALSE(PlaybackModel::fromFile(tmp.filePath(QStringLiteral("missing.als")), &error));
    EXPECT_NE(error.find("missing.als: no such file"), std::string::npos) << error;
    const QString text = testsupport::writeBytes(tmp.filePath(QStringLiteral("plain.als")), "not a set");
    EXPECT_FALSE(PlaybackModel::fromFile(text, &error));
    EXPECT_NE(error.find("plain.als: "), std::string::npos) << error;
    const QString other = testsupport::writeGzip(tmp.filePath(QStringLiteral("other.als")), "<?xml version=\"1.0\"?><Other/>");
    EXPECT_FALSE(PlaybackModel::fromFile(other, &error));
    EXPECT_NE(error.find("other.als: not a Live set"), std::string::npos) << error;
}

// ----- real sets ----------------------------------------------------------------------------

TEST(PlaybackRealSets, EverySetSavedByLivePrints)
{
    // An empty name means the sets are not on this machine; the test is then skipped and not
    // failed.
    const QString folder = testsupport::realSetsFolder();
    if (folder.isEmpty())
        GTEST_SKIP() << "no real sets";
    // This counter hides playback::printed inside the test, which is why the call below spells out
    // the namespace.
    int printed = 0;
    for (const QString& version : { QStringLiteral("live10"), QStringLiteral("live11"), QStringLiteral("live12") }) {
        const QDir dir(folder + QLatin1Char('/') + version);
        for (const QString& name : dir.entryList({ QStringLiteral("*.als") }, QDir::Files, QDir::Name)) {
            SCOPED_TRACE(name.toStdString());
            std::string error;
            const std::optional<PlaybackModel> model = PlaybackModel::fromFile(dir.filePath(name), &error);
            ASSERT_TRUE(model) << error;
            // The streamed text is evaluated after a failure only, so front() is not called on an
            // empty list.
            EXPECT_TRUE(model->notes().empty()) << model->notes().front();
            EXPECT_GE(model->mainTrack(), 0);
            const std::string text = playback::printed(*model);
            EXPECT_NE(text.find("Tempo: beat 0"), std::string::npos);
            // A segment without length, or one running backwards, would point to a wrong tempo or
            // clip end.
            for (const Segment& s : model->segments())
                EXPECT_GT(s.endSeconds, s.startSeconds);
            ++printed;
        }
    }
    // The exact count keeps an empty or half-filled folder from passing. It has to be raised when
    // a set is added.
    EXPECT_EQ(printed, 10);
}

TEST(PlaybackRealSets, TempoStepsAndLoopsOfALive12Set)
{
    const QString folder = testsupport::realSetsFolder();
    if (folder.isEmpty())
        GTEST_SKIP() << "no real sets";
    std::string error;
    const std::optional<PlaybackModel> tempo = PlaybackModel::fromFile(folder + QStringLiteral("/live12/tempo_automation.als"), &error);
    ASSERT_TRUE(tempo) << error;
    // Events 24 = 81.2461166 then 24 = 152: a step.
    EXPECT_NEAR(tempo->tempo().bpmAt(23.999), 81.25, 0.01);
    EXPECT_DOUBLE_EQ(tempo->tempo().bpmAt(24), 152);
    const std::optional<PlaybackModel> clips = PlaybackModel::fromFile(folder + QStringLiteral("/live12/clips.als"), &error);
    ASSERT_TRUE(clips) << error;
    int looped = 0;
    for (const Segment& s : clips->segments())
        looped += s.loop.on ? 1 : 0;
    // The number of loops is left open; the check is that loops in a set saved by Live are
    // recognised at all.
    EXPECT_GT(looped, 0);
}
