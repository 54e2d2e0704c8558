/*
 * Tests the passes that keep references by id intact when Live sets are joined: envelopes to their
 * targets, clips to grooves, tracks to linked groups, and also the no-shift tag in track names.
 * The first tests build small sets from XML text, call one pass directly and compare the resulting
 * ids and values in document order. The last test writes two songs and a template to a run folder,
 * merges them in full and checks the same links in the result, once for each Live version.
 */
#include "document/ALSDocument.h"
#include "document/ALSStructureDiff.h"
#include "document/ElementIds.h"
#include "merger/MergePasses.h"
#include "support/LiveSetBuilder.h"
#include "support/MergeRun.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace ALSMerger;
using namespace testsupport;

namespace {

std::vector<std::string> values(const XMLElement& root, const char* name)
{
    std::vector<std::string> out;
    root.forEachDescendant(name, [&](const XMLElement& e) { out.push_back(e.attributeValue("Value").value_or("<none>")); });
    return out;
}

// Works on a list of elements already picked, not on a subtree, so the order compared is that of
// the siblings.
std::vector<std::string> ids(const std::vector<XMLElement>& elements)
{
    std::vector<std::string> out;
    for (const XMLElement& e : elements)
        out.push_back(e.attributeValue("Id").value_or("<none>"));
    return out;
}

// A null id gives a GrooveId element with no Value attribute at all, which is a different case
// from the value "-1".
std::string clipWithGroove(const char* grooveId)
{
    return std::string("<MidiClip><GrooveSettings><GrooveId ") + (grooveId ? std::string("Value=\"") + grooveId + "\"" : "")
        + " /></GrooveSettings></MidiClip>";
}

// The pool text goes in unchanged between HighlightedTrackIndex and AutomationMode, so a test can
// check where a newly made pool is placed among its siblings.
std::string setWithGrooveRefs(const std::vector<const char*>& refs, const std::string& pool)
{
    std::string clips;
    for (const char* ref : refs)
        clips += clipWithGroove(ref);
    return "<Ableton><LiveSet><Tracks><MidiTrack><Events>" + clips + "</Events></MidiTrack></Tracks>"
        + "<HighlightedTrackIndex Value=\"0\" />" + pool + "<AutomationMode Value=\"false\" /></LiveSet></Ableton>";
}

// The name is what tells two grooves with the same id apart once they are in a pool.
std::string groove(const char* id, const char* name)
{
    return std::string("<Groove Id=\"") + id + "\"><Name Value=\"" + name + "\" /></Groove>";
}

// The grooves the songs brought, one of them text that does not parse.
GrooveIndex songGrooves()
{
    // The keys are text, and the ids are chosen so that text order and number order differ: "10"
    // sorts before "9". The entry for 11 stops in the middle of a tag.
    return {
        { "1", groove("1", "Swing A") },
        { "2", groove("2", "Other") },
        { "9", groove("9", "Nine") },
        { "10", groove("10", "Ten") },
        { "11", "<Groove Id=\"11\"><Name" },
    };
}

} // namespace

// Of the three envelopes, the one naming 12 finds its target in the main track's own mixer, the
// one naming 500 points into an audio track, and the third has no PointeeId. That leaves one pair.
TEST(MainTrackEnvelopes, PairsFollowTheirTargetsThroughRenumbering)
{
    auto doc = ALSDocument::fromXMLText(R"(<Ableton><LiveSet>
        <Tracks><AudioTrack Id="3"><Volume><AutomationTarget Id="500" /></Volume></AudioTrack></Tracks>
        <MainTrack><AutomationEnvelopes><Envelopes>
            <AutomationEnvelope Id="0"><EnvelopeTarget><PointeeId Value="12" /></EnvelopeTarget></AutomationEnvelope>
            <AutomationEnvelope Id="1"><EnvelopeTarget><PointeeId Value="500" /></EnvelopeTarget></AutomationEnvelope>
            <AutomationEnvelope Id="2"><EnvelopeTarget /></AutomationEnvelope>
          </Envelopes></AutomationEnvelopes>
          <DeviceChain><Mixer><Volume><AutomationTarget Id="12" /></Volume></Mixer></DeviceChain></MainTrack>
      </LiveSet></Ableton>)");
    const std::vector<EnvelopePair> pairs = mainTrackEnvelopeTargets(doc->root());
    // Only the envelope that drives something of the main track itself.
    ASSERT_EQ(pairs.size(), 1u);
    // The pair holds the target element, not its number, which is why it still leads to the right
    // place after the number changes.
    XMLElement volume = doc->liveSet().element("MainTrack/DeviceChain/Mixer/Volume/AutomationTarget");
    EXPECT_EQ(pairs[0].target, volume);

    // The pairs have to be taken before this call, because envelope and target are matched by the
    // ids they carried until now.
    renumberIds(doc->root());
    // Set by hand after the renumbering, so a PointeeId of 777 can come only from repointing
    // through the pair.
    volume.setAttribute("Id", "777");
    repointMainTrackEnvelopes(pairs);
    // The envelope of a parameter outside the main track is left to the renumbering alone.
    const std::string outside = doc->liveSet().element("Tracks/AudioTrack/Volume/AutomationTarget").attributeValue("Id").value_or("?");
    // The second expected value is read from the audio track, because the test does not fix which
    // number the renumbering hands out. The envelope without a PointeeId adds nothing to the list.
    EXPECT_EQ(values(doc->liveSet().firstChild("MainTrack"), "PointeeId"), (std::vector<std::string> { "777", outside }));

    // Live 11 names the track MasterTrack; a set without either yields nothing.
    auto live11 = ALSDocument::fromXMLText(R"(<Ableton><LiveSet><MasterTrack><Tempo><AutomationTarget Id="8" /></Tempo>
        <AutomationEnvelope><EnvelopeTarget><PointeeId Value="8" /></EnvelopeTarget></AutomationEnvelope></MasterTrack></LiveSet></Ableton>)");
    // Here the envelope sits directly under the track, with no AutomationEnvelopes around it, so
    // finding it must not depend on that path.
    EXPECT_EQ(mainTrackEnvelopeTargets(live11->root()).size(), 1u);
    auto none = ALSDocument::fromXMLText("<Ableton><LiveSet><Tracks /></LiveSet></Ableton>");
    EXPECT_TRUE(mainTrackEnvelopeTargets(none->root()).empty());
    // An empty list of pairs has to be accepted; the call merely needs to return.
    repointMainTrackEnvelopes({});
}

TEST(GroovePools, MissingGroovesAddedInTextOrderAndUnknownReferencesCleared)
{
    // The references mix the cases: 1, 9 and 10 can be supplied by the songs, 2 is already in the
    // pool, 7 is unknown, 11 is broken text, and one clip names 1 a second time.
    auto doc = ALSDocument::fromXMLText(setWithGrooveRefs({ "1", "7", "-1", nullptr, "9", "10", "2", "11", "1" },
                                                          "<GroovePool><LomId Value=\"0\" /><Grooves>" + groove("2", "Own") + "</Grooves></GroovePool>"));
    const GrooveIndex index = songGrooves();
    mergeGroovePools(doc->root(), index);
    const XMLElement grooves = doc->liveSet().element("GroovePool/Grooves");
    // The pool's own groove stays first, and the added ones follow sorted as text, so 10 comes
    // before 9. Groove 1 is named twice but added once.
    EXPECT_EQ(ids(grooves.children("Groove")), (std::vector<std::string> { "2", "1", "10", "9" }));
    // The songs also have a groove 2, named "Other". The set's own must win, or clips already
    // using it would change their feel.
    EXPECT_EQ(grooves.children("Groove")[0].element("Name").attributeValue("Value"), "Own");
    EXPECT_EQ(grooves.children("Groove")[1].element("Name").attributeValue("Value"), "Swing A");
    // 7 is in no song's pool and 11 did not parse; "-1" and a reference without a Value stay.
    EXPECT_EQ(values(doc->liveSet().firstChild("Tracks"), "GrooveId"),
              (std::vector<std::string> { "1", "-1", "-1", "<none>", "9", "10", "2", "-1", "1" }));
    // The ids come back as a set, so the expected order here is that of the text and not that of
    // the pool.
    EXPECT_EQ(grooveIds(grooves), (std::set<std::string> { "1", "10", "2", "9" }));
}

TEST(GroovePools, ASetWithoutAPoolGetsOne)
{
    // Groove 1 can be supplied and 4 cannot, so the new pool gets one entry and the second clip
    // ends at "-1".
    auto doc = ALSDocument::fromXMLText(setWithGrooveRefs({ "1", "4" }, ""));
    mergeGroovePools(doc->root(), { { "1", groove("1", "Swing A") } });
    const XMLElement pool = doc->liveSet().firstChild("GroovePool");
    // Stops the test here if no pool was made, since the lines below read from it.
    ASSERT_TRUE(pool);
    // The new pool goes straight after HighlightedTrackIndex, and so before AutomationMode, rather
    // than at the end of the set.
    EXPECT_EQ(pool.previousElement().name(), std::string("HighlightedTrackIndex"));
    EXPECT_EQ(ids(pool.element("Grooves").children("Groove")), (std::vector<std::string> { "1" }));
    EXPECT_EQ(values(doc->liveSet().firstChild("Tracks"), "GrooveId"), (std::vector<std::string> { "1", "-1" }));

    // A pool without its Grooves list gets the list.
    auto bare = ALSDocument::fromXMLText(setWithGrooveRefs({ "1" }, "<GroovePool><LomId Value=\"0\" /></GroovePool>"));
    mergeGroovePools(bare->root(), { { "1", groove("1", "Swing A") } });
    EXPECT_EQ(ids(bare->liveSet().element("GroovePool/Grooves").children("Groove")), (std::vector<std::string> { "1" }));
    // The list is added inside the existing pool; a second pool beside it would fail here.
    EXPECT_EQ(bare->liveSet().children("GroovePool").size(), 1u);
}

TEST(GroovePools, GroovesNamedAcrossTheWholeSet)
{
    // Clips naming grooves outside the track list, on several tracks and on the main track.
    struct Case {
        const char* name;
        std::vector<const char*> before;
        // One inner list per track; an empty one makes a track without clips.
        std::vector<std::vector<const char*>> tracks;
        std::vector<const char*> main;
        std::string pool;
        // The pool's own ids first, then the added ones in text order.
        std::vector<std::string> poolIds;
        std::vector<std::string> references; // in document order
    };
    // In the second case the pool owns 2, while 10 is named before the tracks and 1 on the main
    // track. The result is 2, 1, 10. If the pass looked at the track list alone, neither 1 nor 10
    // would be added.
    const Case cases[] {
        { "each groove joins once, in text order, whichever tracks name it", {}, { { "9" }, { "10", "1" }, { "9", "1" } }, {}, "",
          { "1", "10", "9" }, { "9", "10", "1", "9", "1" } },
        { "the pool's own is not added again; grooves named only outside the tracks join too", { "10" }, { { "2" }, { "-1" } }, { "1" },
          groove("2", "Own"), { "2", "1", "10" }, { "10", "2", "-1", "1" } },
        { "references to no song's groove or to one that did not parse are cleared everywhere", { "7" }, { { "7", "1" }, {}, { "11" } },
          { "7" }, "", { "1" }, { "-1", "-1", "1", "-1", "-1" } },
    };
    const GrooveIndex index = songGrooves();
    auto clips = [](const std::vector<const char*>& refs) {
        std::string out;
        for (const char* ref : refs)
            out += clipWithGroove(ref);
        return out;
    };
    for (const Case& c : cases) {
        // Names the case in a failure message, since all cases share the same two checks.
        SCOPED_TRACE(c.name);
        std::string tracks;
        for (size_t i = 0; i < c.tracks.size(); ++i)
            tracks += "<MidiTrack Id=\"" + std::to_string(i + 1) + "\"><Events>" + clips(c.tracks[i]) + "</Events></MidiTrack>";
        // The parts are laid out as before, tracks, main, and the expected references of a case
        // are listed in that same order.
        auto doc = ALSDocument::fromXMLText("<Ableton><LiveSet><Elsewhere>" + clips(c.before) + "</Elsewhere><Tracks>" + tracks
            + "</Tracks><MainTrack>" + clips(c.main) + "</MainTrack><HighlightedTrackIndex Value=\"0\" /><GroovePool><LomId Value=\"0\" /><Grooves>"
            + c.pool + "</Grooves></GroovePool></LiveSet></Ableton>");
        mergeGroovePools(doc->root(), index);
        EXPECT_EQ(ids(doc->liveSet().element("GroovePool/Grooves").children("Groove")), c.poolIds);
        // Reads from the root, not from Tracks, so that references outside the track list are
        // compared too.
        EXPECT_EQ(values(doc->root(), "GrooveId"), c.references);
    }
}

// The offset is added to the song's ids: with 1000, groups 0 and 3 become 1000 and 1003. The group
// already in the built set keeps its id 1 and its place in front.
TEST(LinkedTrackGroups, CopiedWithTheSongOffset)
{
    auto song = ALSDocument::fromXMLText(R"(<Ableton><LiveSet><LinkedTrackGroups>
        <LinkedTrackGroup Id="0"><TrackIds><TrackId Id="0" /></TrackIds></LinkedTrackGroup><LinkedTrackGroup Id="3" />
      </LinkedTrackGroups></LiveSet></Ableton>)");
    auto built = ALSDocument::fromXMLText(R"(<Ableton><LiveSet><LinkedTrackGroups><LinkedTrackGroup Id="1" /></LinkedTrackGroups></LiveSet></Ableton>)");
    mergeLinkedTrackGroups(song->root(), built->liveSet(), 1000);
    EXPECT_EQ(ids(built->liveSet().firstChild("LinkedTrackGroups").children("LinkedTrackGroup")),
              (std::vector<std::string> { "1", "1000", "1003" }));
    // The song keeps its own.
    EXPECT_EQ(ids(song->liveSet().firstChild("LinkedTrackGroups").children("LinkedTrackGroup")), (std::vector<std::string> { "0", "3" }));

    // Made when the built set has none; a song without groups adds no empty element.
    auto bare = ALSDocument::fromXMLText("<Ableton><LiveSet><Tracks /></LiveSet></Ableton>");
    auto none = ALSDocument::fromXMLText("<Ableton><LiveSet><LinkedTrackGroups /></LiveSet></Ableton>");
    mergeLinkedTrackGroups(none->root(), bare->liveSet(), 1000);
    EXPECT_FALSE(bare->liveSet().firstChild("LinkedTrackGroups"));
    // The same song is copied again with another offset. Getting 2000 and 2003, not 3000 and 3003,
    // shows that the copy starts from the song's untouched ids.
    mergeLinkedTrackGroups(song->root(), bare->liveSet(), 2000);
    EXPECT_EQ(ids(bare->liveSet().firstChild("LinkedTrackGroups").children("LinkedTrackGroup")),
              (std::vector<std::string> { "2000", "2003" }));
}

// The map is keyed by the name without its tag; true asks for the tag and false for its removal.
// Names not in the map, such as Vox, stay as they are.
TEST(NoShiftTags, SetOrRemovedAsTheMapSays)
{
    auto doc = ALSDocument::fromXMLText(R"(<Ableton><LiveSet><Tracks>
        <AudioTrack><Name><EffectiveName Value="Bass" /><UserName Value="" /></Name></AudioTrack>
        <MidiTrack><Name><EffectiveName Value="Keys [noshift]" /><UserName Value="Keys [noshift]" /></Name></MidiTrack>
        <AudioTrack><Name><EffectiveName Value="Bass [noshift]" /><UserName Value="Bass  [noshift]" /></Name></AudioTrack>
        <AudioTrack><Name><EffectiveName Value="Vox" /></Name></AudioTrack>
        <MidiTrack><Name><EffectiveName Value="Keys [No Shift]" /></Name></MidiTrack>
        <GroupTrack><Name><EffectiveName Value="Bass" /></Name></GroupTrack>
        <ReturnTrack><Name><EffectiveName Value="Keys [noshift]" /></Name></ReturnTrack>
        <AudioTrack />
      </Tracks></LiveSet></Ableton>)");
    const XMLElement tracks = doc->liveSet().firstChild("Tracks");
    const std::string before = doc->xmlText();
    // With an empty map the whole document text must stay the same, tags included.
    applyNoShiftTags(tracks, {});
    EXPECT_EQ(doc->xmlText(), before);

    applyNoShiftTags(tracks, { { "Bass", true }, { "Keys", false } });
    // Seven names for eight tracks, as the last has no Name and is passed over. The spelling "[No
    // Shift]" counts as a tag and is removed. The group track "Bass" and the return track "Keys
    // [noshift]" match the map but keep their names, so the pass is limited to audio and MIDI
    // tracks.
    EXPECT_EQ(values(tracks, "EffectiveName"),
              (std::vector<std::string> { "Bass [noshift]", "Keys", "Bass [noshift]", "Vox", "Keys", "Bass", "Keys [noshift]" }));
    // An unchanged name keeps its UserName as it was; a missing UserName is made.
    EXPECT_EQ(values(tracks, "UserName"), (std::vector<std::string> { "Bass [noshift]", "Keys", "Bass  [noshift]", "Keys" }));
}

namespace {

// A song whose Band group holds a clip using groove 1 of its own pool, the given other tracks and
// a linked track group.
LiveSetBuilder grooveSong(Spelling spelling, const std::string& grooveName, const std::string& bassName, int keysGroove)
{
    LiveSetBuilder b(spelling);
    // Both songs are built with groove 1 and linked group 5, so their ids clash when they are
    // merged.
    b.tempo(120).groove(1, grooveName).linkedTrackGroup(5);
    const int64_t band = b.group("Band").id;
    ClipSpec bass = ClipSpec::at(0, 16);
    bass.grooveId = 1;
    b.audio(bassName, band).withSends({ "1" }).linkedTo(5).withClip(bass);
    ClipSpec keys = ClipSpec::at(0, 16);
    // The caller passes 7 for a groove that the song's pool does not hold, or -1 for none.
    keys.grooveId = keysGroove;
    keys.keyTracks.push_back({ 60, { { 0, 1, 100 } } });
    b.midi("Keys", band).withSends({ "1" }).linkedTo(5).withClip(keys);
    b.returnTrack("A-Reverb");
    b.locator(0, "Intro").locator(16, "SONG END");
    return b;
}

// A plain template whose main track automates its own volume.
QString templateWithVolumeEnvelope(const MergeRun& run, Spelling spelling)
{
    LiveSetBuilder b(spelling);
    b.tempo(120);
    b.midi("Click").withSends({ kSendOff });
    b.returnTrack("A-Reverb").withSends({ kSendOff });
    std::unique_ptr<ALSDocument> doc = b.document();
    // The main track's element name depends on the version, and looking for the wrong one would
    // find nothing to add the volume to.
    XMLElement main = doc->liveSet().firstChild(spelling == Spelling::live12 ? "MainTrack" : "MasterTrack");
    XMLElement volume = main.element("DeviceChain/Mixer").addChild("Volume");
    volume.addChild("LomId").setAttribute("Value", "0");
    volume.addChild("Manual").setAttribute("Value", "1");
    XMLElement target = volume.addChild("AutomationTarget");
    // This id is what joins the two halves: the envelope's PointeeId below carries the same 9000.
    // If either is changed alone, the template no longer holds a working envelope.
    target.setAttribute("Id", "9000");
    target.addChild("LockEnvelope").setAttribute("Value", "0");
    XMLElement envelope = main.element("AutomationEnvelopes/Envelopes").addChild("AutomationEnvelope");
    envelope.setAttribute("Id", "2");
    envelope.addChild("EnvelopeTarget").addChild("PointeeId").setAttribute("Value", "9000");
    XMLElement events = envelope.addChild("Automation").addChild("Events");
    XMLElement event = events.addChild("FloatEvent");
    event.setAttribute("Id", "9001");
    event.setAttribute("Time", "-63072000");
    event.setAttribute("Value", "0.5");
    const QString path = QDir(run.folder()).filePath("Template.als");
    doc->save(path);
    return path;
}

std::vector<std::string> grooveNames(const ALSDocument& set)
{
    std::vector<std::string> names;
    for (const XMLElement& g : set.liveSet().element("GroovePool/Grooves").children("Groove"))
        names.push_back(g.value("Name").value_or("?"));
    return names;
}

// Looks at the track's first arranger clip, which is enough here because the songs give each of
// their tracks a single clip.
std::string clipGroove(const XMLElement& track)
{
    return track.arrangerEvents().childElements().at(0).value("GrooveSettings/GrooveId").value_or("?");
}

} // namespace

class LinkRepairsMerge : public ::testing::TestWithParam<LiveVersion> {};

TEST_P(LinkRepairsMerge, GroovesLinkedGroupsNoShiftNamesAndEnvelopesSurvive)
{
    const Spelling spelling = GetParam() == LiveVersion::live11 ? Spelling::live11 : Spelling::live12;
    MergeRun run;
    MergeRequest r;
    r.liveVersion = GetParam();
    r.routing = OutputRouting::standard();
    r.templatePath = templateWithVolumeEnvelope(run, spelling);
    // Covers three outcomes at once: song A's Bass lacks the tag and gains it, song B's already
    // has it, and Keys is asked to lose one it does not have.
    r.noShiftTag = { { "Bass", true }, { "Keys", false } };
    r.songs.push_back(SongSpec(run.write(grooveSong(spelling, "Swing A", "Bass", 7), "Song A"), 0, QStringLiteral("Song A"),
                               std::nullopt, SongTransition::gap(1)));
    r.songs.push_back(SongSpec(run.write(grooveSong(spelling, "Swing B", "Bass [noshift]", -1), "Song B"), 0,
                               QStringLiteral("Song B"), std::nullopt, SongTransition::gap(1)));
    std::unique_ptr<ALSDocument> set = run.merge(r);

    // Both songs name groove 1; the template lacks it, so the first song's enters the pool and
    // both songs' clips use it. Groove 7 is in no pool.
    EXPECT_EQ(grooveNames(*set), (std::vector<std::string> { "Swing A" }));
    // Read from the merged set instead of assuming 1, so the check holds whatever id the groove
    // ends up with.
    const std::string grooveId = set->liveSet().element("GroovePool/Grooves/Groove").attributeValue("Id").value_or("?");
    // The no-shift map: song A's Bass gains the tag, song B's keeps it, Keys has none to lose.
    const std::vector<XMLElement> bass = tracksNamed(*set, "Bass [noshift]");
    // Finding two tracks under the tagged name is the check on the tag itself; an untagged or
    // doubly tagged Bass would change the count.
    ASSERT_EQ(bass.size(), 2u);
    EXPECT_EQ(clipGroove(bass[0]), grooveId);
    EXPECT_EQ(clipGroove(bass[1]), grooveId);
    const std::vector<XMLElement> keys = tracksNamed(*set, "Keys");
    ASSERT_EQ(keys.size(), 2u);
    // Song A's Keys named groove 7, so its reference is cleared instead of being left pointing at
    // nothing.
    EXPECT_EQ(clipGroove(keys[0]), "-1");

    // Each song's linked group comes along with its own number; its tracks still name it.
    const std::vector<XMLElement> linked = set->liveSet().element("LinkedTrackGroups").children("LinkedTrackGroup");
    ASSERT_EQ(linked.size(), 2u);
    // Both songs numbered their group 5. With equal ids the tracks of the two songs would fall
    // into one group.
    EXPECT_NE(linked[0].attributeValue("Id"), linked[1].attributeValue("Id"));
    EXPECT_EQ(bass[0].value("LinkedTrackGroupId"), linked[0].attributeValue("Id"));
    EXPECT_EQ(keys[0].value("LinkedTrackGroupId"), linked[0].attributeValue("Id"));
    EXPECT_EQ(keys[1].value("LinkedTrackGroupId"), linked[1].attributeValue("Id"));

    // The template's volume envelope still drives the main track's volume.
    const XMLElement main = set->liveSet().firstChild(spelling == Spelling::live12 ? "MainTrack" : "MasterTrack");
    const std::optional<std::string> volumeId = main.element("DeviceChain/Mixer/Volume/AutomationTarget").attributeValue("Id");
    // Needed before the search below: an absent id would equal the absent PointeeId of some other
    // envelope, and the test would pass without a real link.
    ASSERT_TRUE(volumeId);
    bool found = false;
    // One matching envelope is enough, as the main track may hold others beside the one from the
    // template.
    for (const XMLElement& envelope : main.element("AutomationEnvelopes/Envelopes").children("AutomationEnvelope"))
        found = found || envelope.value("EnvelopeTarget/PointeeId") == volumeId;
    EXPECT_TRUE(found);

    // Reads the output file back from disk, so the last checks apply to what was saved and not to
    // the document in memory.
    const std::optional<ALSStructureDiff::Snapshot> snapshot = ALSStructureDiff::readSnapshot(run.output());
    ASSERT_TRUE(snapshot.has_value());
    // Two clips a song, and each song's INTRO on the section lane.
    EXPECT_EQ(snapshot->totalClips(), 6);
    for (const ALSStructureDiff::LaneSummary& lane : snapshot->lanes)
        EXPECT_FALSE(lane.outOfOrder) << lane.name.toStdString();
}

// The generator gives the two runs readable names. GoogleTest requires such names to be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(BothVersions, LinkRepairsMerge, ::testing::Values(LiveVersion::live11, LiveVersion::live12),
                         [](const ::testing::TestParamInfo<LiveVersion>& info) {
                             return info.param == LiveVersion::live11 ? std::string("Live11") : std::string("Live12");
                         });
