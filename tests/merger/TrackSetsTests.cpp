/*
 * Tests how a song's tracks are split and regrouped for a merge. splitSongTracks parts them into
 * loose tracks and a group block; the block's tracks are then promoted out of their group, or
 * consolidated into a host track of another song. Consolidation works in two steps that share a
 * ConsolidationState: consolidateSongTrack collects clips and hosts song by song, and
 * appendMovedClipsToHosts then hands the clips over. Tracks are matched by keys of name and track
 * type, so an audio and a MIDI track of one name stay apart.
 */
#include "document/ALSDocument.h"
#include "document/MergeTypes.h"
#include "merger/OutputRouting.h"
#include "merger/PlacementKeys.h"
#include "merger/TrackSets.h"
#include "support/LiveSetBuilder.h"
#include "support/TrackLookups.h"

#include <gtest/gtest.h>

using namespace ALSMerger;
using namespace testsupport;

namespace {

using Names = std::vector<std::string>;
const QChar keySep = keySeparator;

} // namespace

// The block holds the group track followed by its members. Ungrouped tracks are loose whether they
// stand before or after the group, and return tracks land in neither list.
TEST(TrackSets, SplitWithGroups)
{
    LiveSetBuilder b;
    b.audio("Click");
    b.audio("Guide");
    TrackSpec& band = b.group("Band");
    b.audio("Keys", band.id);
    b.audio("Bass", band.id);
    b.audio("Pad");
    b.returnTrack("A");
    b.returnTrack("B");
    auto doc = b.document();
    SongTrackSets sets = splitSongTracks(doc->root());
    EXPECT_EQ(effectiveNames(sets.loose), (Names { "Click", "Guide", "Pad" }));
    EXPECT_EQ(effectiveNames(sets.groupBlock), (Names { "Band", "Keys", "Bass" }));
}

// With no group in the set the tracks up to the first return track form the block and nothing is
// loose; the audio track after the return is left out.
TEST(TrackSets, SplitWithoutGroups)
{
    LiveSetBuilder b;
    b.audio("Click");
    b.audio("Keys");
    b.midi("Bass");
    b.returnTrack("A");
    b.audio("After return");
    auto doc = b.document();
    SongTrackSets sets = splitSongTracks(doc->root());
    EXPECT_TRUE(sets.loose.empty());
    EXPECT_EQ(effectiveNames(sets.groupBlock), (Names { "Click", "Keys", "Bass" }));
}

TEST(TrackSets, SplitOfABrokenSetThrows)
{
    for (LiveSetBuilder b : { LiveSetBuilder().withoutTracks(), LiveSetBuilder().withoutLiveSet() }) {
        auto doc = b.document();
        try {
            splitSongTracks(doc->root());
            // Reached only if the split did not throw, which would otherwise pass silently.
            ADD_FAILURE();
        } catch (const MergeError& e) {
            EXPECT_EQ(e, MergeError::badDocument());
        }
    }
}

TEST(TrackSets, TrackTests)
{
    auto doc = ALSDocument::fromXMLText(R"(<R>
        <AudioTrack n="a"/>
        <AudioTrack n="b"><TrackGroupId/></AudioTrack>
        <MidiTrack n="c"><TrackGroupId Value="-1"/></MidiTrack>
        <AudioTrack n="d"><TrackGroupId Value="4"/></AudioTrack>
        <GroupTrack n="e"><TrackGroupId Value="-1"/></GroupTrack>
        <ReturnTrack n="f"/></R>)");
    std::vector<XMLElement> all = doc->root().childElements();
    auto tags = [](const std::vector<XMLElement>& elements) {
        std::string out;
        for (const XMLElement& e : elements)
            out += e.attributeValue("n").value();
        return out;
    };
    // A missing TrackGroupId, one without a Value and a Value of -1 all count as ungrouped. The
    // group track e and the return track f are in neither result.
    EXPECT_EQ(tags(ungroupedAudioOrMidiTracks(all)), "abc");
    EXPECT_EQ(tags(groupedAudioOrMidiTracks(all)), "d");
}

TEST(TrackSets, Promotion)
{
    LiveSetBuilder b;
    TrackSpec& band = b.group("Band");
    b.audio("Keys", band.id);
    b.midi("Keys", band.id);
    b.audio("Bass", band.id);
    auto doc = b.document();
    std::vector<XMLElement> block = splitSongTracks(doc->root()).groupBlock;
    // The key is made of song number, track name and track type, so it fits the audio Keys of song
    // 2 and not the MIDI track of the same name.
    QSet<QString> promote { QString("2") + keySep + "Keys" + keySep + "AudioTrack" };
    std::vector<XMLElement> promoted;
    // The same key does nothing for the first song.
    for (const XMLElement& e : block)
        EXPECT_FALSE(ungroupPromotedTrack(e, promote, 1, promoted));
    // A true result means that the track was added to promoted, so it must leave the block;
    // otherwise it would be in both lists.
    std::erase_if(block, [&](const XMLElement& e) { return ungroupPromotedTrack(e, promote, 2, promoted); });
    EXPECT_EQ(effectiveNames(block), (Names { "Band", "Keys", "Bass" }));
    EXPECT_TRUE(block[1].is("MidiTrack"));
    ASSERT_EQ(promoted.size(), 1u);
    // A promoted track is cut loose from its group: its group reference becomes -1 and its output
    // goes to AudioOut/Main.
    EXPECT_EQ(trackGroupId(promoted[0]), "-1");
    EXPECT_EQ(outputTarget(promoted[0]), "AudioOut/Main");
}

TEST(TrackSets, ConsolidationCollectsClipsForTheHost)
{
    ALSDocument base;
    ConsolidationState state;
    // Maps a track's name and type to the number of the song whose track is the host: song 2 for
    // Keys, song 3 for Pad.
    QMap<QString, int64_t> hosts { { QString("Keys") + keySep + "AudioTrack", 2 }, { QString("Pad") + keySep + "AudioTrack", 3 } };

    LiveSetBuilder song1;
    TrackSpec& g1 = song1.group("Song 1");
    song1.audio("Keys", g1.id).withClip([] { ClipSpec c = ClipSpec::at(0, 4); c.name = "s1a"; return c; }())
        .withClip([] { ClipSpec c = ClipSpec::at(4, 4); c.name = "s1b"; return c; }());
    song1.audio("Pad", g1.id).withClip(ClipSpec::at(0, 4));
    song1.midi("Keys", g1.id);
    auto doc1 = song1.document();
    // The merge works on copies of the song's block held by the base document.
    std::vector<XMLElement> block1;
    for (const XMLElement& e : splitSongTracks(doc1->root()).groupBlock)
        block1.push_back(base.copyIn(e));
    // Audio Keys and Pad have their hosts in later songs, so their clips are collected and the
    // tracks leave the block. The MIDI Keys has no entry in hosts and stays.
    std::erase_if(block1, [&](const XMLElement& e) { return consolidateSongTrack(base, e, hosts, 1, state); });
    EXPECT_EQ(effectiveNames(block1), (Names { "Song 1", "Keys" }));
    EXPECT_TRUE(block1[1].is("MidiTrack"));

    LiveSetBuilder song2;
    TrackSpec& g2 = song2.group("Song 2");
    song2.audio("Keys", g2.id).withClip([] { ClipSpec c = ClipSpec::at(100, 4); c.name = "s2"; return c; }());
    auto doc2 = song2.document();
    std::vector<XMLElement> block2;
    for (const XMLElement& e : splitSongTracks(doc2->root()).groupBlock)
        block2.push_back(base.copyIn(e));
    // Song 2 is the host song for Keys, so its track stays in the block and is remembered in state
    // as the host.
    std::erase_if(block2, [&](const XMLElement& e) { return consolidateSongTrack(base, e, hosts, 2, state); });
    EXPECT_EQ(effectiveNames(block2), (Names { "Song 2", "Keys" }));

    // The songs' documents go away; the collected clips live in the base document.
    doc1.reset();
    doc2.reset();
    appendMovedClipsToHosts(state);
    std::vector<std::string> clipNames;
    for (const XMLElement& clip : arrangerEventsOf(block2[1]).childElements())
        clipNames.push_back(clip.value("Name").value());
    // Moved clips are appended in the order they were collected and not sorted by time: s2 at beat
    // 100 comes before s1a at 0 and s1b at 4.
    EXPECT_EQ(clipNames, (Names { "s2", "s1a", "s1b" }));
    // Pad's host song never came: its clips are dropped.
    EXPECT_EQ(state.hosts.count(QString("Pad") + keySep + "AudioTrack"), 0u);
}

TEST(TrackSets, OrderGroupMembers)
{
    LiveSetBuilder b;
    TrackSpec& band = b.group("Band");
    b.audio("Keys", band.id);
    b.audio("Pad", band.id);
    TrackSpec& inner = b.group("Inner", band.id);
    b.audio("Inner Bass", inner.id);
    b.audio("Bass", band.id);
    TrackSpec& ordered = b.group("Ordered");
    b.audio("Bass", ordered.id);
    b.audio("Keys", ordered.id);
    TrackSpec& single = b.group("Single");
    b.audio("Keys", single.id);
    auto doc = b.document();
    XMLElement tracks = doc->liveSet().firstChild("Tracks");
    std::vector<XMLElement> before = tracks.childElements();
    // Unlike in TrackOrder::sortTracks, a listed name is normalised too, so the entry with the
    // noshift tag finds the plain Bass. Band's own tracks Keys, Pad, Bass become Bass, Pad, Keys,
    // and the nested Inner follows them with its member, although Bass stood after it before.
    orderGroupMembers(tracks, { "Bass [noshift]", "Keys" });
    EXPECT_EQ(effectiveNames(tracks.childElements()),
              (Names { "Band", "Bass", "Pad", "Keys", "Inner", "Inner Bass", "Ordered", "Bass", "Keys", "Single", "Keys" }));
    // The group already in order keeps its very elements in place.
    std::vector<XMLElement> after = tracks.childElements();
    EXPECT_EQ(after[6], before[6]);
    EXPECT_EQ(after[7], before[7]);
}

TEST(TrackSets, MovedClipsReachAHostInAnotherDocument)
{
    ALSDocument base;
    LiveSetBuilder b;
    TrackSpec& g = b.group("G");
    b.audio("Keys", g.id).withClip(ClipSpec::at(0, 4));
    auto song = b.document();
    LiveSetBuilder h;
    TrackSpec& hg = h.group("H");
    h.audio("Keys", hg.id);
    auto hostDoc = h.document();
    ConsolidationState state;
    QMap<QString, int64_t> hosts { { QString("Keys") + keySep + "AudioTrack", 2 } };
    // Index 1 is the Keys track, as the group track comes first in the block. The result is true
    // for a track whose clips move away and false for the host.
    EXPECT_TRUE(consolidateSongTrack(base, splitSongTracks(song->root()).groupBlock[1], hosts, 1, state));
    EXPECT_FALSE(consolidateSongTrack(base, splitSongTracks(hostDoc->root()).groupBlock[1], hosts, 2, state));
    appendMovedClipsToHosts(state);
    EXPECT_EQ(arrangerEventsOf(state.hosts.begin()->second).childElements().size(), 1u);
}
