#include "document/ALSDocument.h"
#include "merger/SongReaders.h"
#include "support/LiveSetBuilder.h"

#include <gtest/gtest.h>

using namespace ALSMerger;
using namespace testsupport;

TEST(SongReaders, ReturnInfos)
{
    LiveSetBuilder b;
    b.returnTrack("A-Reverb", "AudioOut/External/S2").withDevice("Reverb");
    b.returnTrack("A-");
    b.returnTrack("M-Delay", "AudioOut/Master");
    b.returnTrack("a-Delay").writeOutputRouting = false;
    b.track("ReturnTrack", std::nullopt);
    auto doc = b.document();
    std::vector<ReturnInfo> infos = returnInfos(doc->root());
    ASSERT_EQ(infos.size(), 5u);
    EXPECT_EQ(infos[0], (ReturnInfo { "Reverb", "AudioOut/External/S2", "Ext. Out 5/6", true }));
    EXPECT_EQ(infos[1], (ReturnInfo { "A-", "AudioOut/Main", "Main", false }));
    EXPECT_EQ(infos[2], (ReturnInfo { "M-Delay", "AudioOut/Master", "Main", false }));
    EXPECT_EQ(infos[3], (ReturnInfo { "a-Delay", "", "", false }));
    EXPECT_EQ(infos[4].name, "Return");
    EXPECT_TRUE(returnInfos(LiveSetBuilder().withoutTracks().document()->root()).empty());
}

TEST(SongReaders, ReturnsInUse)
{
    LiveSetBuilder b;
    TrackSpec& g = b.group("G");
    g.withSends({ kSendOff, kSendOff, "1" });
    b.audio("A", g.id).withSends({ "0", kSendOff, kSendOff, "1" });
    b.audio("Missing");
    b.returnTrack("R1");
    b.returnTrack("R2");
    b.returnTrack("R3").withSends({ kSendOff, "1", kSendOff });
    auto doc = b.document();
    // A send of 0 is in use (only the exact send-off text is off); holders beyond the
    // returns and the returns' own sends do not count.
    EXPECT_EQ(returnsInUse(doc->root()), (std::vector<bool> { true, false, true }));
    EXPECT_TRUE(returnsInUse(LiveSetBuilder().withoutLiveSet().document()->root()).empty());
}

TEST(SongReaders, SongTracks)
{
    LiveSetBuilder b;
    b.audio("Loose Keys");
    TrackSpec& g = b.group("Band");
    b.audio("Keys", g.id).withColor(5).withSends({ kSendOff, "1", "1" });
    b.midi("Bass", g.id).withSends({ kSendOff, kSendOff });
    b.audio("Click Track", g.id);
    b.audio("guide", g.id);
    b.track("AudioTrack", std::nullopt, g.id).withSends({ kSendOff, kSendOff, "1" });
    b.audio("Odd colour", g.id).color = std::nullopt;
    b.returnTrack("R1");
    b.returnTrack("R2");
    auto doc = b.document();
    std::vector<XMLElement> tracks = doc->liveSet().firstChild("Tracks").childElements();
    tracks[7].setValue("Color", "x");
    std::vector<SongTrack> rows = readSongTracks(doc->root());
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], (SongTrack { "Keys", 1, 5, "AudioTrack" }));
    EXPECT_EQ(rows[1], (SongTrack { "Bass", 0, -1, "MidiTrack" }));
    // A send beyond the return count is ignored.
    EXPECT_EQ(rows[2], (SongTrack { "Track", 0, -1, "AudioTrack" }));
    EXPECT_EQ(rows[3], (SongTrack { "Odd colour", 0, -1, "AudioTrack" }));

    LiveSetBuilder ungrouped;
    ungrouped.audio("Keys");
    ungrouped.midi("Bass");
    EXPECT_TRUE(readSongTracks(ungrouped.document()->root()).empty());
}
