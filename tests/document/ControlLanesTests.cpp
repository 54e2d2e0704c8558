// Control lanes of a set and their record.
#include "document/ControlLanes.h"

#include "document/ALSDocument.h"

#include <gtest/gtest.h>

using namespace SetlistLanes;

namespace {

TEST(ControlLanes, NameTest)
{
    for (const char* yes : { "Rescue", "click", "Count-In", "+Lights", "Song Title", "v-drum kit", "Full Mix" })
        EXPECT_TRUE(isControlLaneName(QString::fromUtf8(yes))) << yes;
    for (const char* no : { "Bass", "Keys", "" })
        EXPECT_FALSE(isControlLaneName(QString::fromUtf8(no))) << no;
    EXPECT_EQ(controlKeywords().size(), 17);
}

TEST(ControlLanes, TracksOfASet)
{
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
    EXPECT_EQ((*lanes)[1], (ControlLane { "Click L", "AudioTrack", false, false, false }));
    EXPECT_EQ((*lanes)[2].name, QStringLiteral("CUES"));
    EXPECT_EQ((*lanes)[2].hostsPlugin, true);
    EXPECT_EQ((*lanes)[2].hostsRack, false);
    // A track without TrackGroupId counts as top-level.
    EXPECT_TRUE((*lanes)[2].isTopLevel);

    EXPECT_FALSE(controlLanes(ALSDocument::fromXMLText("<Ableton><LiveSet/></Ableton>")->root()));
    auto empty = controlLanes(ALSDocument::fromXMLText("<Ableton><LiveSet><Tracks/></LiveSet></Ableton>")->root());
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

} // namespace
