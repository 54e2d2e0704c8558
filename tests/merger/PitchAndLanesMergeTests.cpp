// Whole merges through transposition, the click lanes, the title lane and the overlap trim: a
// transposed song with MIDI and audio clips, a 6/8 MIDI click, a title lane, a no-shift map, the
// AUPitch method and where it is refused, and a first song as the base.
#include "document/ALSDocument.h"
#include "merger/AUPitch.h"
#include "merger/MergeDriver.h"
#include "support/LiveInvariants.h"
#include "support/LiveSetBuilder.h"
#include "support/MergeInvariants.h"
#include "support/MergeRun.h"
#include "support/StructureChecks.h"
#include "support/TrackLookups.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using namespace ALSMerger;
using namespace testsupport;

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;
using Keys = std::vector<std::string>;

ClipSpec warpedClipAt(double time, double length)
{
    ClipSpec c = ClipSpec::at(time, length);
    c.warpMarkers = { { 0, 0 }, { length / 2, length } };
    return c;
}

ClipSpec keyClip(double length, std::vector<int> keys)
{
    ClipSpec c = ClipSpec::at(0, length);
    for (int k : keys)
        c.keyTracks.push_back({ k, { { 0, 1, 100 } } });
    return c;
}

ClipSpec clickClip(double length, std::vector<double> times)
{
    ClipSpec c = ClipSpec::at(0, length);
    KeyTrackSpec k { 60, {} };
    for (double t : times)
        k.notes.push_back({ t, 0.25, 100 });
    c.keyTracks.push_back(k);
    return c;
}

// A template with a song-title lane (its clips are cleared for the songs) and one return.
LiveSetBuilder titleTemplate(Spelling spelling = Spelling::live12)
{
    LiveSetBuilder b(spelling);
    b.tempo(120).meter(201);
    ClipSpec title = keyClip(8, { 60 });
    title.name = "TEMPLATE";
    b.midi("SONG TITLE").withSends({ kSendOff }).withClip(title);
    b.returnTrack("A-Reverb").withSends({ kSendOff });
    return b;
}

// In 6/8, two semitones up: a grouped band, a loose MIDI click, a loose guide and its own title
// clip, which the template's title lane receives.
LiveSetBuilder opener(Spelling spelling)
{
    LiveSetBuilder b(spelling);
    b.tempo(120).meter(302);
    ClipSpec title = keyClip(48, { 60 });
    title.name = "OPENER";
    b.midi("SONG TITLE").withClip(title);
    b.midi("Click").withClip(clickClip(48, { 0, 1.5, 3, 4.5, 2.9999999999999996, 0.5 }));
    b.audio("Guide").withClip(warpedClipAt(0, 48));
    const int64_t band = b.group("Band").id;
    b.midi("Keys", band).withClip(keyClip(48, { 60, 127 }));
    b.audio("Pad", band).withClip(warpedClipAt(0, 48));
    b.midi("Bass [noshift]", band).withClip(keyClip(48, { 40 }));
    b.midi("Piano Shift", band).withClip(keyClip(48, { 60 }));
    b.locator(0, "Opener {Key: Am}").locator(48, "SONG END");
    return b;
}

// A band only: no loose track, so it gets a title clip.
LiveSetBuilder bandOnly(double tempo, double length, bool withPad, Spelling spelling = Spelling::live12)
{
    LiveSetBuilder b(spelling);
    b.tempo(tempo).meter(201);
    const int64_t band = b.group("Band").id;
    b.midi("Keys", band).withClip(keyClip(length, { 60 }));
    if (withPad)
        b.audio("Pad", band).withClip(warpedClipAt(0, length));
    b.locator(0, "Start").locator(length, "SONG END");
    return b;
}

// Sets the PitchCoarse of the named track's first clip in a written set.
void setPitchCoarse(const QString& path, const std::string& track, const char* value)
{
    ALSDocument song(path);
    for (const XMLElement& t : song.liveSet().firstChild("Tracks").childElements())
        if (t.value("Name/EffectiveName") == track)
            t.firstDescendant("AudioClip").firstChild("PitchCoarse").setAttribute("Value", value);
    song.save(path);
}

XMLElement firstClip(const XMLElement& track, const char* kind = "AudioClip")
{
    return track.firstDescendant(kind);
}

int devicesNamed(const ALSDocument& set, const char* name)
{
    return int(set.root().descendants(name).size());
}

class PitchAndLanesVersions : public ::testing::TestWithParam<LiveVersion> {
protected:
    Spelling spelling() const { return GetParam() == LiveVersion::live11 ? Spelling::live11 : Spelling::live12; }
};

} // namespace

TEST_P(PitchAndLanesVersions, TransposedSongClickAndTitles)
{
    MergeRun run;
    MergeRequest r;
    r.liveVersion = GetParam();
    r.routing = OutputRouting::standard();
    r.templatePath = run.write(titleTemplate(spelling()), "Template");
    const QString first = run.write(opener(spelling()), "Opener");
    // The producer pitched the opener's pad a fifth up.
    setPitchCoarse(first, "Pad", "7");
    r.songs.push_back(SongSpec(first, 2, QStringLiteral("Opener"), QStringLiteral("Am"), SongTransition::gap(0)));
    r.songs.push_back(SongSpec(run.write(bandOnly(120, 32, false, spelling()), "Middle"), 0, QStringLiteral("Middle"), std::nullopt,
                               SongTransition::overlap(1, false)));
    r.songs.push_back(SongSpec(run.write(bandOnly(100, 16, true, spelling()), "Closer"), -1, QStringLiteral("Closer"), std::nullopt,
                               SongTransition::gap(0)));
    // The no-shift map: "Bass" carries the tag, "Keys" does not.
    r.noShiftTag = { { QStringLiteral("Bass"), true }, { QStringLiteral("Keys"), false } };
    std::unique_ptr<ALSDocument> set = run.merge(r);

    // The opener moves up two semitones, notes piling up at 127; the closer moves down one.
    const std::vector<XMLElement> keys = tracksNamed(*set, "Keys");
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(midiKeys(keys[0]), (Keys { "62", "127" }));
    EXPECT_EQ(midiKeys(keys[1]), (Keys { "60" }));
    EXPECT_EQ(midiKeys(keys[2]), (Keys { "59" }));
    // Clip pitch adds to the clip's own, and the clip is warped in mode 4.
    const std::vector<XMLElement> pads = tracksNamed(*set, "Pad");
    ASSERT_EQ(pads.size(), 2u);
    EXPECT_EQ(firstClip(pads[0]).value("PitchCoarse"), "9");
    EXPECT_EQ(firstClip(pads[0]).value("WarpMode"), "4");
    EXPECT_EQ(firstClip(pads[1]).value("PitchCoarse"), "-1");
    // No-shift names, the click and the guide stay at pitch.
    EXPECT_EQ(midiKeys(trackNamed(*set, "Bass [noshift]")), (Keys { "40" }));
    EXPECT_EQ(midiKeys(trackNamed(*set, "Piano Shift")), (Keys { "60" }));
    EXPECT_EQ(firstClip(trackNamed(*set, "Guide")).value("PitchCoarse"), "0");
    // The locator's key tag follows.
    bool tagged = false;
    for (const auto& [time, name] : locatorList(*set))
        tagged = tagged || name == "Opener {Key: Bm}";
    EXPECT_TRUE(tagged);

    // The middle song overlaps the opener's last 6/8 bar: it starts at 45, where the opener's
    // guide is cut, its out marker pulled in with it.
    const XMLElement guide = firstClip(trackNamed(*set, "Guide"));
    EXPECT_EQ(guide.value("CurrentEnd"), "45.0");
    EXPECT_EQ(guide.value("Loop/OutMarker"), "45.0");
    EXPECT_EQ(guide.value("Loop/LoopEnd"), "45.0");

    // The 6/8 click accents every bar line, also a note a hair before one.
    const XMLElement click = trackNamed(*set, "Click", "MidiTrack");
    ASSERT_TRUE(click);
    const XMLElement clickClip = firstClip(click, "MidiClip");
    std::vector<std::pair<std::string, std::vector<std::string>>> keyed;
    for (const XMLElement& k : clickClip.element("Notes/KeyTracks").children("KeyTrack")) {
        keyed.push_back({ k.value("MidiKey").value_or("?"), {} });
        for (const XMLElement& n : k.firstChild("Notes").children("MidiNoteEvent"))
            keyed.back().second.push_back(n.attributeValue("Time").value_or("?"));
    }
    EXPECT_EQ(keyed, (std::vector<std::pair<std::string, std::vector<std::string>>> {
                         { "36", { "0", "2.9999999999999996", "3" } }, { "37", { "1.5", "4.5" } }, { "38", { "0.5" } } }));

    // Songs without loose tracks get a copy of the lane's first clip at their start, lasting the
    // song and named after it, in time order; the opener's own title is cut where the middle
    // song overlaps it.
    ASSERT_EQ(tracksNamed(*set, "SONG TITLE").size(), 1u);
    const XMLElement lane = trackNamed(*set, "SONG TITLE", "MidiTrack");
    std::vector<std::pair<std::string, std::string>> titles;
    for (const XMLElement& c : lane.firstDescendant("ArrangerAutomation").firstChild("Events").childElements())
        titles.emplace_back(c.attributeValue("Time").value_or("?"), c.value("Name").value_or("?"));
    EXPECT_EQ(titles, (Pairs { { "0.0", "OPENER" }, { "45.0", "MIDDLE" }, { "77.0", "CLOSER" } }));
    EXPECT_EQ(clipSpans(lane), (Pairs { { "0.0", "45.0" }, { "45.0", "77.0" }, { "77.0", "93.0" } }));
}

// An unwarped clip is warped along the song's tempo for its clip pitch and marked for the
// native-tempo pass, which re-warps it and removes the mark.
TEST(PitchAndLanesMerge, UnwarpedClipsAreWarpedForPitch)
{
    MergeRun run;
    LiveSetBuilder song;
    song.tempo(120).meter(201);
    ClipSpec unwarped = ClipSpec::at(0, 16);
    unwarped.warped = false;
    song.audio("Vox", song.group("Band").id).withClip(unwarped);
    song.locator(0, "Start").locator(32, "SONG END");
    MergeRequest r;
    r.routing = OutputRouting::standard();
    r.templatePath = run.write(titleTemplate(), "Template");
    r.output = run.output();
    r.songs.push_back(SongSpec(run.write(song, "Song"), 2, QStringLiteral("Song"), std::nullopt, SongTransition::gap(0)));
    ALSMerger::merge(r);
    ASSERT_TRUE(QFileInfo::exists(r.output));

    EXPECT_EQ(fatalStructureFindings(r.output, r.liveVersion), "");
    EXPECT_EQ(mergeInvariantFindings(r.output), "");
    const std::unique_ptr<ALSDocument> set = ALSDocument::load(r.output);
    std::string live;
    const std::string liveAll = liveInvariantFindings(*set);
    for (size_t at = 0; at < liveAll.size();) {
        const size_t end = std::min(liveAll.find('\n', at), liveAll.size() - 1) + 1;
        const std::string line = liveAll.substr(at, end - at);
        if (line.find("send holders [] differ") == std::string::npos)
            live += line;
        at = end;
    }
    EXPECT_EQ(live, "");

    const XMLElement vox = firstClip(trackNamed(*set, "Vox"));
    ASSERT_TRUE(vox);
    EXPECT_EQ(vox.value("IsWarped"), "true");
    EXPECT_EQ(vox.value("WarpMode"), "4");
    EXPECT_EQ(vox.value("PitchCoarse"), "2");
}

// The AUPitch method puts one device on each audio track of a transposed song, after its own
// devices; its clips keep their pitch and warping, and MIDI notes still move.
TEST_P(PitchAndLanesVersions, AUPitchOnEachAudioTrackOfTheSong)
{
    ASSERT_TRUE(auPitchTemplate()) << "the core resources are not laid out";
    MergeRun run;
    MergeRequest r;
    r.liveVersion = GetParam();
    r.routing = OutputRouting::standard();
    r.useAUPitch = true;
    r.templatePath = run.write(titleTemplate(spelling()), "Template");
    r.songs.push_back(SongSpec(run.write(bandOnly(120, 16, true, spelling()), "One"), 2, QStringLiteral("One"), std::nullopt, SongTransition::gap(0)));
    r.songs.push_back(SongSpec(run.write(bandOnly(120, 16, true, spelling()), "Two"), 0, QStringLiteral("Two"), std::nullopt, SongTransition::gap(0)));
    std::unique_ptr<ALSDocument> set = run.merge(r);
    const std::vector<XMLElement> pads = tracksNamed(*set, "Pad");
    ASSERT_EQ(pads.size(), 2u);
    const std::vector<XMLElement> devices = pads[0].element("DeviceChain/DeviceChain/Devices").childElements();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_TRUE(devices[0].is("AuPluginDevice"));
    EXPECT_TRUE(pads[1].element("DeviceChain/DeviceChain/Devices").childElements().empty());
    EXPECT_EQ(firstClip(pads[0]).value("PitchCoarse"), "0");
    EXPECT_EQ(firstClip(pads[0]).value("WarpMode"), "0");
    EXPECT_EQ(midiKeys(tracksNamed(*set, "Keys")[0]), (Keys { "62" }));
    EXPECT_EQ(devicesNamed(*set, "AuPluginDevice"), 1);
}

INSTANTIATE_TEST_SUITE_P(BothVersions, PitchAndLanesVersions, ::testing::Values(LiveVersion::live11, LiveVersion::live12),
                         [](const auto& info) { return info.param == LiveVersion::live11 ? "Live11" : "Live12"; });

// Where songs share tracks (a grouped template, a consolidation plan) a device would pitch every
// song on the track: the clips are transposed instead.
TEST(PitchAndLanesMerge, AUPitchRefusedWhereTracksAreShared)
{
    ASSERT_TRUE(auPitchTemplate()) << "the core resources are not laid out";
    for (const bool consolidate : { false, true }) {
        MergeRun run;
        MergeRequest r;
        r.routing = OutputRouting::standard();
        r.useAUPitch = true;
        if (consolidate) {
            r.templatePath = run.write(titleTemplate(), "Template");
            r.consolidation = ConsolidationPlan();
        } else {
            r.templatePath = run.writeFixture(QStringLiteral("merger/grouped-template.xml"), "Grouped");
        }
        r.songs.push_back(SongSpec(run.write(bandOnly(120, 16, true), "One"), 2, QStringLiteral("One"), std::nullopt, SongTransition::gap(0)));
        std::unique_ptr<ALSDocument> set = run.merge(r, !consolidate);
        EXPECT_EQ(devicesNamed(*set, "AuPluginDevice"), 0) << consolidate;
        const XMLElement pad = trackNamed(*set, "Pad");
        ASSERT_TRUE(pad) << consolidate;
        EXPECT_EQ(firstClip(pad).value("PitchCoarse"), "2") << consolidate;
    }
}

// A producer's pitch pushed past Live's range is set to its edge and reported with the song's
// name: for the first song as the base as for a song laid onto it.
TEST(PitchAndLanesMerge, PitchBeyondLivesRangeIsAWarning)
{
    MergeRun run;
    const QString first = run.write(bandOnly(120, 16, true), "First");
    const QString second = run.write(bandOnly(120, 16, true), "Second");
    setPitchCoarse(first, "Pad", "45");
    setPitchCoarse(second, "Pad", "-45");
    MergeRequest r;
    r.routing = OutputRouting::standard();
    r.output = run.output();
    r.songs.push_back(SongSpec(first, 5, QStringLiteral("Opener"), std::nullopt, SongTransition::gap(0)));
    r.songs.push_back(SongSpec(second, -5, std::nullopt, std::nullopt, SongTransition::gap(0)));
    const MergeResult merged = mergeDocument(r);
    EXPECT_EQ(merged.warnings,
        (QStringList { QStringLiteral("Pad in Opener: +50 semitones is beyond Live's range; set to +48"),
            QStringLiteral("Pad in Second: -50 semitones is beyond Live's range; set to -48") }));
    const std::vector<XMLElement> pads = tracksNamed(*merged.document, "Pad");
    ASSERT_EQ(pads.size(), 2u);
    EXPECT_EQ(firstClip(pads[0]).value("PitchCoarse"), "48");
    EXPECT_EQ(firstClip(pads[1]).value("PitchCoarse"), "-48");

    // Within the range nothing is reported.
    r.songs[0].semitones = 2;
    r.songs[1].semitones = -2;
    EXPECT_EQ(mergeDocument(r).warnings, QStringList {});
}

// The first song as the base: only its grouped tracks move, with a device on each grouped audio
// track; its loose bass and click stay.
TEST(PitchAndLanesMerge, FirstSongAsBase)
{
    ASSERT_TRUE(auPitchTemplate()) << "the core resources are not laid out";
    MergeRun run;
    LiveSetBuilder song = bandOnly(120, 16, true);
    song.midi("Bass").withClip(keyClip(16, { 40 }));
    song.audio("Click Track").withClip(warpedClipAt(0, 16));
    song.audio("Loops").withClip(warpedClipAt(0, 16));
    MergeRequest r;
    r.routing = OutputRouting::standard();
    r.useAUPitch = true;
    r.songs.push_back(SongSpec(run.write(song, "Base"), 3, QStringLiteral("Base"), std::nullopt, SongTransition::gap(0)));
    r.songs.push_back(SongSpec(run.write(bandOnly(120, 16, true), "Next"), 3, QStringLiteral("Next"), std::nullopt, SongTransition::gap(0)));
    std::unique_ptr<ALSDocument> set = run.merge(r);
    const std::vector<XMLElement> keys = tracksNamed(*set, "Keys");
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(midiKeys(keys[0]), (Keys { "63" }));
    EXPECT_EQ(midiKeys(keys[1]), (Keys { "63" }));
    EXPECT_EQ(midiKeys(trackNamed(*set, "Bass")), (Keys { "40" }));
    // Devices on both songs' grouped Pads, none on the base's loose audio tracks.
    EXPECT_EQ(devicesNamed(*set, "AuPluginDevice"), 2);
    EXPECT_TRUE(trackNamed(*set, "Loops").element("DeviceChain/DeviceChain/Devices").childElements().empty());
    EXPECT_TRUE(trackNamed(*set, "Click Track").element("DeviceChain/DeviceChain/Devices").childElements().empty());
}
