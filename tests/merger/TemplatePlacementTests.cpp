#include "document/ALSDocument.h"
#include "document/ElementIds.h"
#include "merger/MergeDriver.h"
#include "merger/Placement.h"
#include "merger/PlacementKeys.h"
#include "merger/TemplatePlacement.h"
#include "support/LiveSetBuilder.h"
#include "support/MergeRun.h"
#include "support/PlacementKeyTexts.h"

#include <gtest/gtest.h>

using namespace ALSMerger;
using namespace testsupport;

namespace {

// Band (Keys, Bass), Vox (Lead Vox), a top-level CLICK and two returns.
LiveSetBuilder groupedTemplate()
{
    LiveSetBuilder b;
    b.midi("CLICK");
    const int64_t band = b.group("Band").id;
    b.audio("Keys", band).withClip(ClipSpec::at(0, 4));
    b.audio("Bass", band);
    const int64_t vox = b.group("Vox").id;
    b.audio("Lead Vox", vox);
    b.returnTrack("A-Reverb");
    b.returnTrack("B: Delay");
    return b;
}

struct Row {
    std::string name;
    std::string kind;
    std::string group; // the enclosing group's name, "" at the top level
    friend bool operator==(const Row&, const Row&) = default;
};

std::ostream& operator<<(std::ostream& out, const Row& r)
{
    return out << r.kind << " " << r.name << " in [" << r.group << "]";
}

std::vector<Row> rows(const XMLElement& tracks)
{
    const GroupIndex groups = groupsById(tracks);
    std::vector<Row> out;
    for (const XMLElement& t : tracks.childElements()) {
        const std::string g = trackGroupId(t);
        auto it = groups.find(g);
        out.push_back({ t.value("Name/EffectiveName").value_or("?"), t.name(),
                        g == "-1" ? "" : it == groups.end() ? "<missing " + g + ">" : it->second.value("Name/EffectiveName").value_or("?") });
    }
    return out;
}

// Places one song's elements (copied into the template's document, Ids offset) and returns
// the records.
class Placing {
public:
    Placing() : m_base(groupedTemplate().document()) {}

    XMLElement tracks() const { return m_base->liveSet().firstChild("Tracks"); }

    std::vector<Placement> place(const LiveSetBuilder& song, int64_t songIndex, TrackClaims* claims, const TemplateMap& user = {},
                                 const TemplateMap& songMap = {})
    {
        std::unique_ptr<ALSDocument> doc = song.document();
        std::vector<XMLElement> copies;
        for (const XMLElement& e : doc->liveSet().firstChild("Tracks").childElements()) {
            if (e.is("ReturnTrack"))
                continue;
            XMLElement copy = m_base->copyIn(e);
            offsetIds(copy, 1000 * (songIndex + 1));
            // As the merge moves each song to its own start.
            shiftTrackClips(copy, 16.0 * double(songIndex));
            copies.push_back(copy);
        }
        std::vector<Placement> records;
        placeSongTracks(copies, tracks(), user, songMap, songIndex, true, claims, [&](const Placement& p) { records.push_back(p); });
        return records;
    }

private:
    std::unique_ptr<ALSDocument> m_base;
};

LiveSetBuilder groupedSong(const std::string& groupName, std::vector<std::string> tracks)
{
    LiveSetBuilder b;
    const int64_t g = b.group(groupName).id;
    for (const std::string& t : tracks)
        b.audio(t, g).withClip(ClipSpec::at(8, 4));
    return b;
}

} // namespace

TEST(TemplatePlacement, SongTrackLandsOnTheTemplateTrackOfItsGroup)
{
    Placing p;
    TrackClaims claims;
    const std::vector<Placement> records = p.place(groupedSong("Band", { "Keys" }), 0, &claims);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].target, pathKey("", "Band", "GroupTrack"));
    EXPECT_FALSE(records[0].added);
    EXPECT_EQ(records[1].source, pathKey("Band", "Keys", "AudioTrack"));
    EXPECT_EQ(records[1].target, pathKey("Band", "Keys", "AudioTrack"));
    EXPECT_FALSE(records[1].added);
    EXPECT_FALSE(records[1].mapped);
    // Nothing new in the list; the template's Keys holds its own clip and the song's.
    EXPECT_EQ(p.tracks().childElements().size(), 8u);
    EXPECT_EQ(clipSpans(p.tracks().childElements()[2]).size(), 2u);
}

TEST(TemplatePlacement, UnknownGroupIsInsertedBeforeTheReturns)
{
    Placing p;
    TrackClaims claims;
    const std::vector<Placement> records = p.place(groupedSong("Rhythm", { "Keys" }), 0, &claims);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_TRUE(records[0].added);
    EXPECT_EQ(records[0].target, pathKey("", "Rhythm", "GroupTrack"));
    EXPECT_TRUE(records[1].added);
    EXPECT_EQ(records[1].target, pathKey("Rhythm", "Keys", "AudioTrack"));
    EXPECT_EQ(rows(p.tracks()), (std::vector<Row> { { "CLICK", "MidiTrack", "" }, { "Band", "GroupTrack", "" }, { "Keys", "AudioTrack", "Band" },
                                                    { "Bass", "AudioTrack", "Band" }, { "Vox", "GroupTrack", "" }, { "Lead Vox", "AudioTrack", "Vox" },
                                                    { "Rhythm", "GroupTrack", "" }, { "Keys", "AudioTrack", "Rhythm" },
                                                    { "A-Reverb", "ReturnTrack", "" }, { "B: Delay", "ReturnTrack", "" } }));
}

TEST(TemplatePlacement, GroupTargetMergesIntoATemplateGroup)
{
    Placing p;
    TrackClaims claims;
    const TemplateMap user { { pathKey("", "Rhythm", "GroupTrack"), TemplateTarget::group(pathKey("", "Band", "GroupTrack")) } };
    const std::vector<Placement> records = p.place(groupedSong("Rhythm", { "Keys", "Pad" }), 0, &claims, user);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].target, pathKey("", "Band", "GroupTrack"));
    EXPECT_TRUE(records[0].mapped);
    EXPECT_FALSE(records[0].perSong);
    EXPECT_FALSE(records[0].added);
    EXPECT_EQ(records[1].target, pathKey("Band", "Keys", "AudioTrack"));
    EXPECT_FALSE(records[1].added);
    // A track the template group lacks goes to the end of that group.
    EXPECT_TRUE(records[2].added);
    EXPECT_EQ(records[2].target, pathKey("Band", "Pad", "AudioTrack"));
    EXPECT_EQ(rows(p.tracks())[4], (Row { "Pad", "AudioTrack", "Band" }));
}

TEST(TemplatePlacement, TargetsRefusedIgnoredLeftOutAndHidden)
{
    {
        // Another track of the song reaches Keys by name: the explicit target is refused.
        Placing p;
        TrackClaims claims;
        const TemplateMap user { { pathKey("Band", "Pad", "AudioTrack"), TemplateTarget::track(pathKey("Band", "Keys", "AudioTrack")) } };
        const std::vector<Placement> records = p.place(groupedSong("Band", { "Keys", "Pad" }), 0, &claims, user);
        ASSERT_EQ(records.size(), 3u);
        EXPECT_TRUE(records[2].refused);
        EXPECT_EQ(records[2].wanted, pathKey("Band", "Keys", "AudioTrack"));
        EXPECT_TRUE(records[2].added);
        EXPECT_EQ(records[2].target, pathKey("Band", "Pad", "AudioTrack"));
    }
    {
        // A target of another kind is ignored without refusal.
        Placing p;
        TrackClaims claims;
        const TemplateMap user { { pathKey("Band", "Pad", "AudioTrack"), TemplateTarget::track(pathKey("", "CLICK", "MidiTrack")) } };
        const std::vector<Placement> records = p.place(groupedSong("Band", { "Pad" }), 0, &claims, user);
        EXPECT_TRUE(records[1].mapped);
        EXPECT_FALSE(records[1].refused);
        EXPECT_EQ(records[1].target, pathKey("Band", "Pad", "AudioTrack"));
    }
    {
        // A left-out group takes its members along, except one with a target of its own. When
        // that target names nothing, the member goes to the top level rather than naming the
        // group that is not there.
        Placing p;
        TrackClaims claims;
        const TemplateMap user { { pathKey("", "Band", "GroupTrack"), TemplateTarget::leaveOut() },
                                 { pathKey("Band", "Bass", "AudioTrack"), TemplateTarget::track(pathKey("Vox", "Lead Vox", "AudioTrack")) },
                                 { pathKey("Band", "Pad", "AudioTrack"), TemplateTarget::track(pathKey("Nowhere", "Pad", "AudioTrack")) } };
        const std::vector<Placement> records = p.place(groupedSong("Band", { "Keys", "Bass", "Pad" }), 0, &claims, user);
        ASSERT_EQ(records.size(), 4u);
        EXPECT_FALSE(records[0].target.has_value());
        EXPECT_FALSE(records[1].target.has_value());
        EXPECT_EQ(records[2].target, pathKey("Vox", "Lead Vox", "AudioTrack"));
        EXPECT_EQ(records[3].target, pathKey("", "Pad", "AudioTrack"));
        EXPECT_EQ(rows(p.tracks())[6], (Row { "Pad", "AudioTrack", "" }));
    }
    {
        // The song's "stay" hides the user's entry for the same key.
        Placing p;
        TrackClaims claims;
        const TemplateMap user { { pathKey("Band", "Keys", "AudioTrack"), TemplateTarget::track(pathKey("Band", "Bass", "AudioTrack")) } };
        const TemplateMap song { { pathKey("Band", "Keys", "AudioTrack"), TemplateTarget::stay() } };
        const std::vector<Placement> records = p.place(groupedSong("Band", { "Keys" }), 0, &claims, user, song);
        EXPECT_FALSE(records[1].mapped);
        EXPECT_EQ(records[1].target, pathKey("Band", "Keys", "AudioTrack"));
    }
    {
        // Two tracks of one name in one song: the second gets a track of its own.
        Placing p;
        TrackClaims claims;
        const std::vector<Placement> records = p.place(groupedSong("Band", { "Keys", "Keys" }), 0, &claims);
        EXPECT_FALSE(records[1].added);
        EXPECT_TRUE(records[2].added);
        EXPECT_EQ(rows(p.tracks())[4], (Row { "Keys", "AudioTrack", "Band" }));
    }
}

TEST(TemplatePlacement, ClaimsGiveEachSongItsOwnTrack)
{
    for (bool withClaims : { true, false }) {
        Placing p;
        TrackClaims claims;
        for (int64_t song = 0; song < 3; ++song)
            p.place(groupedSong("Band", { "Keys" }), song, withClaims ? &claims : nullptr);
        std::vector<Row> expected { { "CLICK", "MidiTrack", "" }, { "Band", "GroupTrack", "" }, { "Keys", "AudioTrack", "Band" } };
        if (withClaims) {
            // Song 1 takes the template's Keys; songs 2 and 3 line up right after it.
            expected.push_back({ "Keys", "AudioTrack", "Band" });
            expected.push_back({ "Keys", "AudioTrack", "Band" });
        }
        for (Row r : std::vector<Row> { { "Bass", "AudioTrack", "Band" }, { "Vox", "GroupTrack", "" }, { "Lead Vox", "AudioTrack", "Vox" },
                                        { "A-Reverb", "ReturnTrack", "" }, { "B: Delay", "ReturnTrack", "" } })
            expected.push_back(r);
        EXPECT_EQ(rows(p.tracks()), expected) << (withClaims ? "claims" : "shared");
        // Without claims all clips share the template's track.
        EXPECT_EQ(clipSpans(p.tracks().childElements()[2]).size(), withClaims ? 2u : 4u);
    }
}

TEST(TemplatePlacement, InsertIntoGroupBlockFollowsTheGroupsLastMember)
{
    std::unique_ptr<ALSDocument> doc = groupedTemplate().document();
    XMLElement tracks = doc->liveSet().firstChild("Tracks");
    const GroupIndex groups = groupsById(tracks);
    XMLElement extra = doc->copyIn(tracks.childElements()[3]);
    insertIntoGroupBlock(extra, tracks.childElements()[1].attributeValue("Id").value(), tracks, groups);
    EXPECT_EQ(tracks.childElements()[4], extra);
    XMLElement loose = doc->copyIn(tracks.childElements()[0]);
    insertIntoGroupBlock(loose, "-1", tracks, groups);
    EXPECT_EQ(tracks.childElements()[7], loose);
    EXPECT_TRUE(tracks.childElements()[8].is("ReturnTrack"));
}

// The grouped template merged end to end: songs land in the template's groups, claims on.
TEST(TemplatePlacement, GroupedTemplateMerge)
{
    MergeRun run;
    MergeRequest r;
    r.templatePath = run.write(groupedTemplate(), "Grouped");
    for (int i = 0; i < 3; ++i) {
        LiveSetBuilder song = groupedSong("Band", { "Keys" });
        song.returnTrack("A-Reverb");
        const QString name = QStringLiteral("Song %1").arg(i + 1);
        r.songs.push_back(SongSpec(run.write(song, name), 0, name, std::nullopt, SongTransition::gap(0)));
    }
    r.songs.push_back(SongSpec(run.write(groupedSong("Rhythm", { "Keys" }), "Song 4"), 0, QStringLiteral("Song 4"), std::nullopt,
                               SongTransition::gap(0)));
    std::unique_ptr<ALSDocument> set = run.merge(r, true);
    const std::vector<XMLElement> keys = tracksNamed(*set, "Keys");
    ASSERT_EQ(keys.size(), 4u);
    // Song 1's clip sits on the template's Keys after its own cleared clips; songs 2 and 3 follow.
    EXPECT_EQ(clipSpans(keys[0]), (std::vector<std::pair<std::string, std::string>> { { "8.0", "12.0" } }));
    EXPECT_EQ(clipSpans(keys[1]), (std::vector<std::pair<std::string, std::string>> { { "20.0", "24.0" } }));
    EXPECT_EQ(tracksNamed(*set, "Rhythm").size(), 1u);
    // The template keeps its layout: the returns stay where the template has them.
    EXPECT_EQ(trackNames(*set).back(), "B: Delay");
}

// Shared template tracks: an overlapping song's clips land on the same template track as the
// earlier song's. Live plays one clip at a time on a track and drops clips out of time order, so
// the earlier song's clips give way: one under the arriving clip goes, one running into it ends
// where it starts, and a crossfade still fits the outgoing clip to the arriving one. Every overlap
// on shared tracks is a crossfade zone; song 2 starts at 12, one bar before song 1's end.
TEST(TemplatePlacement, SharedTrackPlaysOneClipAtATime)
{
    using Spans = std::vector<std::pair<std::string, std::string>>;
    ClipSpec sampled = ClipSpec::at(0, 16);
    sampled.warpMarkers = { { 0, 0 }, { 8, 16 } };
    ClipSpec arriving = ClipSpec::at(0, 8);
    arriving.warpMarkers = { { 0, 0 }, { 4, 8 } };
    struct Case {
        const char* what;
        bool midi;
        std::vector<ClipSpec> first;
        std::vector<ClipSpec> second;
        Spans expected;
    };
    const std::vector<Case> cases {
        { "song 1's last clip lies under song 2's first", false, { ClipSpec::at(0, 8), ClipSpec::at(13, 3) }, { ClipSpec::at(0, 4) },
          { { "0.0", "8.0" }, { "12.0", "16.0" } } },
        { "a clip running into song 2's ends where it starts; one before it stays", false,
          { ClipSpec::at(0, 8), ClipSpec::at(9, 1), ClipSpec::at(10, 6) }, { ClipSpec::at(2, 4) },
          { { "0.0", "8.0" }, { "9.0", "10.0" }, { "10.0", "14.0" }, { "14.0", "18.0" } } },
        { "MIDI is never crossfaded: the outgoing clip ends where song 2's begins", true, { ClipSpec::at(0, 16) },
          { ClipSpec::at(0, 8) }, { { "0.0", "12.0" }, { "12.0", "20.0" } } },
        { "a crossfade keeps the outgoing clip to the zone's end, the arriving one starts there", false, { sampled }, { arriving },
          { { "0.0", "16.0" }, { "16.0", "20.0" } } },
    };
    for (const Case& c : cases) {
        MergeRun run;
        MergeRequest r;
        r.templatePath = run.write(groupedTemplate(), "Grouped");
        r.templateSharesTracks = true;
        LiveSetBuilder first;
        LiveSetBuilder second;
        for (auto [song, clips] : { std::pair { &first, &c.first }, std::pair { &second, &c.second } }) {
            const int64_t band = song->group("Band").id;
            auto& track = c.midi ? song->midi("Pad", band) : song->audio("Keys", band);
            for (const ClipSpec& clip : *clips)
                track.withClip(clip);
            song->locator(0, "Intro").locator(16, "End");
        }
        r.songs.push_back(SongSpec(run.write(first, "Song 1"), 0, QStringLiteral("Song 1"), std::nullopt, SongTransition::gap(0)));
        r.songs.push_back(SongSpec(run.write(second, "Song 2"), 0, QStringLiteral("Song 2"), std::nullopt,
                                   SongTransition::overlap(1, false)));
        std::unique_ptr<ALSDocument> set = run.merge(r, true);
        const char* name = c.midi ? "Pad" : "Keys";
        ASSERT_EQ(tracksNamed(*set, name).size(), 1u) << c.what;
        EXPECT_EQ(clipSpans(trackNamed(*set, name)), c.expected) << c.what;
    }
}
