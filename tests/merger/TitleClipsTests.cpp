// The song-title lane and the trim of overlapping arrangement clips.
#include "document/ALSDocument.h"
#include "document/ElementIds.h"
#include "merger/MergePasses.h"
#include "merger/TitleClips.h"
#include "support/LiveSetBuilder.h"
#include "support/TrackLookups.h"

#include <gtest/gtest.h>

#include <limits>

using namespace ALSMerger;
using namespace testsupport;

namespace {

using SpanTexts = std::vector<std::pair<std::string, std::string>>;

// Returns the raw attribute texts, so number spelling counts: "0" comes from the builder while
// "96.0" was written by the code under test. A clip without Time yields "?" and keeps its place in
// the list.
std::vector<std::string> times(const XMLElement& track)
{
    std::vector<std::string> out;
    for (const XMLElement& c : firstLaneClips(track))
        out.push_back(c.attributeValue("Time").value_or("?"));
    return out;
}

// Pairs each clip's start and end as stored text. A trimmed end shows up as "96.0", whereas an
// untouched one keeps the builder's "160", so the spelling tells whether the pass wrote the value.
SpanTexts spans(const XMLElement& track)
{
    SpanTexts out;
    for (const XMLElement& c : firstLaneClips(track))
        out.emplace_back(c.value("CurrentStart").value_or("?"), c.value("CurrentEnd").value_or("?"));
    return out;
}

// The name and the single note on key 60 are marks to look for in a copy: the name has to be
// replaced, the note has to survive.
ClipSpec titleClip(double time, double length)
{
    ClipSpec c = ClipSpec::at(time, length);
    c.name = "TEMPLATE";
    c.keyTracks.push_back({ 60, { { 0, 1, 100 } } });
    return c;
}

// Lists the clip's own Id first, then one entry for each element visited. Elements without an Id
// are entered as "none", so two clips of the same shape can be compared index by index.
std::vector<std::string> treeIds(const XMLElement& clip)
{
    std::vector<std::string> out { clip.attributeValue("Id").value_or("none") };
    clip.forEachElement([&](const XMLElement& e) { out.push_back(e.attributeValue("Id").value_or("none")); });
    return out;
}

} // namespace

TEST(SongTitleClips, OneClipPerSong)
{
    LiveSetBuilder b;
    b.audio("SONG TITLE").withClip(ClipSpec::at(0, 8));
    // The group is created while the arguments are evaluated, so it comes before this lane: the
    // tracks are audio 0, group 1, this lane 2 and the second MIDI lane 3. The audio track bears
    // the exact name but is passed over because it is not MIDI.
    b.midi("Song Title Lane", b.group("Control").id).withClip(titleClip(0, 8)).withClip(titleClip(200, 8));
    b.midi("SONG TITLE").withClip(titleClip(0, 8));
    std::unique_ptr<ALSDocument> doc = b.document();
    const std::vector<XMLElement> tracks = tracksElement(*doc).childElements();
    const XMLElement lane = tracks[2];
    ASSERT_EQ(songTitleLane(tracksElement(*doc)), lane);

    // Passed by reference: each placement takes its new Ids from this counter and leaves it
    // advanced for the next call.
    int64_t counter = idCounterStart;
    placeSongTitleClips(tracksElement(*doc), QStringLiteral("My Song"), counter, 96, 64);
    // The clip lands in time order on the first MIDI lane named so (grouped or not).
    EXPECT_EQ(times(lane), (std::vector<std::string> { "0", "96.0", "200" }));
    // Neither the audio track nor the later MIDI lane gains a clip, although both names match.
    EXPECT_EQ(firstLaneClips(tracks[0]).size(), 1u);
    EXPECT_EQ(firstLaneClips(tracks[3]).size(), 1u);
    // The lane is read again after the placement, since the new clip has moved to index 1, between
    // the clips at 0 and 200.
    const XMLElement first = firstLaneClips(lane)[0];
    const XMLElement title = firstLaneClips(lane)[1];
    EXPECT_EQ(title.value("CurrentStart"), "96.0");
    // The current values lie on the arrangement timeline, so the end is 96 + 64 = 160. The loop
    // values below count from the clip's own start and therefore run from 0 to 64.
    EXPECT_EQ(title.value("CurrentEnd"), "160.0");
    EXPECT_EQ(title.value("Loop/LoopStart"), "0");
    EXPECT_EQ(title.value("Loop/LoopEnd"), "64.0");
    EXPECT_EQ(title.value("Loop/OutMarker"), "64.0");
    EXPECT_EQ(title.value("Loop/HiddenLoopStart"), "0");
    EXPECT_EQ(title.value("Loop/HiddenLoopEnd"), "64.0");
    EXPECT_EQ(title.value("Name"), "MY SONG");
    // The rest is the first clip's, notes included.
    EXPECT_EQ(title.value("Notes/KeyTracks/KeyTrack/MidiKey"), "60");
    // Every Id differs from the first clip's at the same place; no element gained one.
    const std::vector<std::string> before = treeIds(first);
    const std::vector<std::string> after = treeIds(title);
    ASSERT_EQ(before.size(), after.size());
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(before[i] == "none", after[i] == "none") << i;
        if (before[i] != "none")
            EXPECT_NE(before[i], after[i]) << i;
    }
    EXPECT_GT(counter, idCounterStart);

    // A start equal to a clip's adds nothing; one 1e-9 away adds a clip.
    placeSongTitleClips(tracksElement(*doc), QStringLiteral("Again"), counter, 96, 64);
    // Start 0 belongs to the clip that serves as the model, which blocks a placement just as the
    // clip added at 96 does.
    placeSongTitleClips(tracksElement(*doc), QStringLiteral("Template"), counter, 0, 64);
    EXPECT_EQ(firstLaneClips(lane).size(), 3u);
    placeSongTitleClips(tracksElement(*doc), QStringLiteral("Near"), counter, 96 + 1e-9, 64);
    EXPECT_EQ(firstLaneClips(lane).size(), 4u);
    // A start or length that is no number adds nothing.
    placeSongTitleClips(tracksElement(*doc), QStringLiteral("Bad"), counter, std::numeric_limits<double>::quiet_NaN(), 8);
    placeSongTitleClips(tracksElement(*doc), QStringLiteral("Bad"), counter, 300, std::numeric_limits<double>::infinity());
    EXPECT_EQ(firstLaneClips(lane).size(), 4u);
}

// A lane is not enough: a new title is a copy of the lane's first clip, so an empty lane stays
// empty. The audio track of the same name is no substitute, and no Id is used up when nothing is
// placed.
TEST(SongTitleClips, LaneWithoutClipsOrNone)
{
    LiveSetBuilder b;
    b.midi("SONG TITLE");
    b.audio("Song Title").withClip(ClipSpec::at(0, 8));
    std::unique_ptr<ALSDocument> doc = b.document();
    int64_t counter = idCounterStart;
    placeSongTitleClips(tracksElement(*doc), QStringLiteral("My Song"), counter, 96, 64);
    EXPECT_TRUE(firstLaneClips(tracksElement(*doc).childElements()[0]).empty());
    EXPECT_EQ(firstLaneClips(tracksElement(*doc).childElements()[1]).size(), 1u);
    EXPECT_EQ(counter, idCounterStart);
    // With no tracks at all the lookup gives an empty element, which tests as false.
    EXPECT_FALSE(songTitleLane(tracksElement(*ALSDocument::fromXMLText("<Ableton><LiveSet><Tracks/></LiveSet></Ableton>"))));
}

// Numbering runs parent before children, in document order: A, C, D, E become 1 to 4. B has no Id,
// so it neither receives one nor uses up a number. The old text does not matter: "x" and the empty
// Id are replaced like "9".
TEST(SongTitleClips, ReassignIds)
{
    std::unique_ptr<ALSDocument> doc = ALSDocument::fromXMLText("<A Id=\"0\"><B/><C Id=\"x\"><D Id=\"\"/></C><E Id=\"9\"/></A>");
    int n = 0;
    reassignIds(doc->root(), [&n] { return std::to_string(++n); });
    EXPECT_EQ(doc->root().attributeValue("Id"), "1");
    EXPECT_FALSE(doc->root().firstChild("B").attributeValue("Id"));
    EXPECT_EQ(doc->root().element("C").attributeValue("Id"), "2");
    EXPECT_EQ(doc->root().element("C/D").attributeValue("Id"), "3");
    EXPECT_EQ(doc->root().element("E").attributeValue("Id"), "4");
}

TEST(TrimOverlappingClips, EarlierClipEndsAtItsSuccessor)
{
    LiveSetBuilder b;
    b.audio("Two").withClip(ClipSpec::at(0, 100)).withClip(ClipSpec::at(96, 64));
    // The overlap here is only 0.0000005 beats. The pass tolerates so small an excess and leaves
    // the end as it was.
    b.audio("Hair").withClip(ClipSpec::at(0, 96.0000005)).withClip(ClipSpec::at(96, 64));
    // The first clip reaches past both others and must end at the nearer one, 10 rather than 30.
    // The second ends at 20, before its successor starts, and stays whole.
    b.midi("Three").withClip(ClipSpec::at(0, 100)).withClip(ClipSpec::at(10, 10)).withClip(ClipSpec::at(30, 10));
    // Document order differs from start order; two clips on one beat.
    b.audio("Unsorted").withClip(ClipSpec::at(50, 20)).withClip(ClipSpec::at(0, 60)).withClip(ClipSpec::at(50, 5));
    b.audio("Unreadable").withClip(ClipSpec::at(0, 100)).withClip(ClipSpec::at(10, 10)).withClip(ClipSpec::at(30, 10));
    b.audio("Grouped", b.group("Band").id).withClip(ClipSpec::at(0, 100)).withClip(ClipSpec::at(10, 10));
    std::unique_ptr<ALSDocument> doc = b.document();
    const auto track = [&](const std::string& name) {
        for (const XMLElement& t : tracksElement(*doc).childElements())
            if (t.value("Name/EffectiveName") == name)
                return t;
        return XMLElement();
    };
    // The edit goes through a temporary handle and still reaches the document, because elements
    // refer to the tree instead of holding a copy.
    firstLaneClips(track("Unreadable"))[1].firstChild("CurrentEnd").setAttribute("Value", "nan");

    trimOverlappingClips(tracksElement(*doc));
    EXPECT_EQ(spans(track("Two")), (SpanTexts { { "0", "96.0" }, { "96", "160" } }));
    EXPECT_EQ(spans(track("Hair")), (SpanTexts { { "0", "96.0000005" }, { "96", "160" } }));
    EXPECT_EQ(spans(track("Three")), (SpanTexts { { "0", "10.0" }, { "10", "20" }, { "30", "40" } }));
    // By start the order is 0, 50, 50. The clip from 0 to 60 is cut at 50; the first clip at 50 is
    // cut at its equal-start successor and keeps zero length; the last one has no successor and
    // still ends at 55.
    EXPECT_EQ(spans(track("Unsorted")), (SpanTexts { { "50", "50.0" }, { "0", "50.0" }, { "50", "55" } }));
    // A clip without a readable end neither is cut nor cuts; the clips around it are compared.
    EXPECT_EQ(spans(track("Unreadable")), (SpanTexts { { "0", "30.0" }, { "10", "nan" }, { "30", "40" } }));
    // A grouped track plays one clip at a time as well.
    EXPECT_EQ(spans(track("Grouped")), (SpanTexts { { "0", "10.0" }, { "10", "20" } }));
    // Only CurrentEnd changes.
    const XMLElement cut = firstLaneClips(track("Two"))[0];
    EXPECT_EQ(cut.attributeValue("Time"), "0");
    // The loop still spans 100 beats although the clip now plays only 96 of them.
    EXPECT_EQ(cut.value("Loop/LoopEnd"), "100");
    EXPECT_EQ(cut.value("Loop/OutMarker"), "100");
}
