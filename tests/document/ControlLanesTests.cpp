// Control lanes of a set and their record.
#include "document/ControlLanes.h"

#include "document/ALSDocument.h"
#include "support/LiveSetBuilder.h"
#include "support/TestSupport.h"

#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace SetlistLanes;

namespace {

// Checks which tracks of a Live set count as control lanes and what is recorded of each. A track's
// name decides first, then its kind, its group and its devices fill a record, read either from a
// parsed document or from a file on disk. Records are compared whole, so a change to one field
// shows up here. A failed reading gives no value, which differs from an empty list.
TEST(ControlLanes, NameTest)
{
    for (const char* yes : { "Rescue", "click", "Count-In", "+Lights", "Song Title", "v-drum kit", "Full Mix" })
        EXPECT_TRUE(isControlLaneName(QString::fromUtf8(yes))) << yes;
    for (const char* no : { "Bass", "Keys", "" })
        EXPECT_FALSE(isControlLaneName(QString::fromUtf8(no))) << no;
    // Adding or removing a keyword must change this count too.
    EXPECT_EQ(controlKeywords().size(), 17);
}

TEST(ControlLanes, TracksOfASet)
{
    // Of these seven tracks three are lanes, in document order. The group is left out although
    // "Click" passes the name test, "Bass" fails it, and the last track has no name to test.
    auto doc = ALSDocument::fromXMLText(
        "<Ableton><LiveSet><Tracks>"
        "<GroupTrack><Name><EffectiveName Value=\"Click\"/></Name><TrackGroupId Value=\"-1\"/></GroupTrack>"
        "<ReturnTrack><Name><EffectiveName Value=\"A-Cue\"/></Name></ReturnTrack>"
        "<MidiTrack><Name><EffectiveName Value=\"+GUIDE\"/></Name><TrackGroupId Value=\"-1\"/>"
        "<DeviceChain><DrumGroupDevice/></DeviceChain></MidiTrack>"
        "<AudioTrack><Name><EffectiveName Value=\"Click L\"/></Name><TrackGroupId Value=\"7\"/></AudioTrack>"
        "<AudioTrack><Name><EffectiveName Value=\"Bass\"/></Name></AudioTrack>"
        "<MidiTrack><Name><EffectiveName Value=\"CUES\"/></Name>"
        "<DeviceChain><PluginDevice><PluginDesc><AuPluginInfo><BrowserContentPath Value=\"query:Plugins#AbleSet%20Cues\"/>"
        "</AuPluginInfo></PluginDesc></PluginDevice></DeviceChain></MidiTrack>"
        "<AudioTrack><Name/></AudioTrack>"
        "</Tracks></LiveSet></Ableton>");
    const auto lanes = controlLanes(doc->root());
    ASSERT_TRUE(lanes);
    ASSERT_EQ(lanes->size(), 3u);
    EXPECT_EQ((*lanes)[0], (ControlLane { "+GUIDE", "MidiTrack", true, true, false }));
    // TrackGroupId 7 puts this track inside a group, so it is not top-level; -1, as on "+GUIDE",
    // means no group.
    EXPECT_EQ((*lanes)[1], (ControlLane { "Click L", "AudioTrack", false, false, false }));
    EXPECT_EQ((*lanes)[2].name, QStringLiteral("CUES"));
    EXPECT_EQ((*lanes)[2].hostsPlugin, true);
    EXPECT_EQ((*lanes)[2].hostsRack, false);
    // A track without TrackGroupId counts as top-level.
    EXPECT_TRUE((*lanes)[2].isTopLevel);

    // A set without a Tracks element gives no value, while an empty Tracks gives a list of size 0.
    EXPECT_FALSE(controlLanes(ALSDocument::fromXMLText("<Ableton><LiveSet/></Ableton>")->root()));
    auto empty = controlLanes(ALSDocument::fromXMLText("<Ableton><LiveSet><Tracks/></LiveSet></Ableton>")->root());
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

TEST(ControlLanes, GuideLanes)
{
    for (const char* yes : { "+GUIDE", "+guide drums", "+LOOPGUIDE", "+JumpGuide 2" })
        EXPECT_TRUE((ControlLane { QString::fromUtf8(yes) }).isGuideLane()) << yes;
    // The marker must start at the very first character: one leading space is enough to fail.
    for (const char* no : { "GUIDE", " +GUIDE", "Lead +GUIDE", "+GUID" })
        EXPECT_FALSE((ControlLane { QString::fromUtf8(no) }).isGuideLane()) << no;
}

TEST(ControlLanes, ACardEntryWithOnlyItsName)
{
    const auto lane = ControlLane::fromJson(QJsonObject { { "name", "Click" } });
    ASSERT_TRUE(lane);
    // Absent fields fall back to a top-level audio track, but rack and plugin stay unset, meaning
    // unknown rather than false.
    EXPECT_EQ(*lane, (ControlLane { "Click", "AudioTrack", true, std::nullopt, std::nullopt }));
    EXPECT_FALSE(ControlLane::fromJson(QJsonValue(QStringLiteral("Click"))));
}

TEST(ControlLanes, OfAFile)
{
    QTemporaryDir dir;
    testsupport::LiveSetBuilder b;
    b.midi("CLICK");
    b.audio("Bass");
    const auto lanes = controlLanesOfFile(b.write(dir.filePath("a.als")));
    ASSERT_TRUE(lanes);
    EXPECT_EQ(*lanes, (std::vector<ControlLane> { { "CLICK", "MidiTrack", true, false, false } }));
    EXPECT_FALSE(controlLanesOfFile(testsupport::writeBytes(dir.filePath("b.als"), "plain text")));
    EXPECT_FALSE(controlLanesOfFile(dir.filePath("missing.als")));
}

} // namespace
