// Guide and click lane kinds of a set, and the AbleSet cues plug-in test.
#include "document/GuideLaneKind.h"

#include "document/ClickLanes.h"
#include "support/ReaderFixtures.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace TemplateSongBuilder;

std::string plugin(const std::string& inner)
{
    return "<PluginDevice Id=\"0\">" + inner + "</PluginDevice>";
}

std::string track(const char* element, const char* name, const std::string& inner = "")
{
    return std::string("<") + element + "><Name><EffectiveName Value=\"" + name + "\" /></Name>" + inner + "</" + element + ">";
}

const std::string withClip
    = "<DeviceChain><MainSequencer><Sample><ArrangerAutomation><Events><AudioClip /></Events></ArrangerAutomation></Sample></MainSequencer></DeviceChain>";
const std::string drumRack = "<DeviceChain><DrumGroupDevice /></DeviceChain>";

GuideLaneKind kindOf(const std::string& tracks)
{
    auto doc = readerfixtures::parse("<Ableton><LiveSet><Tracks>" + tracks + "</Tracks></LiveSet></Ableton>");
    return detectGuideLaneKind(doc->root());
}

TEST(LaneKindsTest, RawValues)
{
    for (auto kind : { GuideLaneKind::none, GuideLaneKind::audioEmpty, GuideLaneKind::audio, GuideLaneKind::drumRack, GuideLaneKind::ableSetCues })
        EXPECT_EQ(guideLaneKindFromRawValue(rawValue(kind)), kind);
    for (auto kind : { ClickLaneKind::none, ClickLaneKind::audioEmpty, ClickLaneKind::audio, ClickLaneKind::drumRack })
        EXPECT_EQ(clickLaneKindFromRawValue(rawValue(kind)), kind);
    EXPECT_EQ(rawValue(GuideLaneKind::ableSetCues), "ableSetCues");
    EXPECT_EQ(rawValue(ClickLaneKind::audioEmpty), "audioEmpty");
    EXPECT_FALSE(guideLaneKindFromRawValue("DrumRack"));
    EXPECT_FALSE(clickLaneKindFromRawValue("AUDIO"));
    EXPECT_FALSE(clickLaneKindFromRawValue("ableSetCues"));
}

TEST(GuideLaneKindTest, PluginNames)
{
    struct Case {
        const char* label;
        std::string element;
        bool expected;
    };
    const std::vector<Case> cases {
        { "browser path with %20", plugin(R"(<BrowserContentPath Value="query:Plugins#VST3:AbleSet%20Cues" />)"), true },
        { "plug name, other order", plugin(R"(<PluginDesc><Vst3PluginInfo><Name Value="Cues for ABLESET" /></Vst3PluginInfo></PluginDesc>)"), true },
        { "PlugName", plugin(R"(<PluginDesc><AuPluginInfo><PlugName Value="AbleSet Cues" /></AuPluginInfo></PluginDesc>)"), true },
        { "only AbleSet", plugin(R"(<PluginDesc><Name Value="AbleSet" /></PluginDesc>)"), false },
        { "only Cues", plugin(R"(<BrowserContentPath Value="Cues" />)"), false },
        { "a Name outside the description", plugin(R"(<Name Value="AbleSet Cues" />)"), false },
        { "not a plug-in device", R"(<AuPluginDevice><BrowserContentPath Value="AbleSet Cues" /></AuPluginDevice>)", false },
    };
    for (const auto& c : cases) {
        auto doc = readerfixtures::parse("<Devices>" + c.element + "</Devices>");
        EXPECT_EQ(hasAbleSetCuesPlugin(doc->root()), c.expected) << c.label;
    }
}

TEST(GuideLaneKindTest, Precedence)
{
    const std::string cues = "<DeviceChain>" + plugin(R"(<BrowserContentPath Value="AbleSet%20Cues" />)") + "</DeviceChain>";
    struct Case {
        const char* label;
        std::string tracks;
        GuideLaneKind expected;
    };
    const std::vector<Case> cases {
        { "plug-in on any track beats a guide drum rack", track("MidiTrack", "+GUIDE", drumRack) + track("AudioTrack", "Keys", cues),
            GuideLaneKind::ableSetCues },
        { "guide drum rack", track("AudioTrack", "Guide", withClip) + track("MidiTrack", "+GUIDE 2", drumRack), GuideLaneKind::drumRack },
        { "+GUIDE without rack falls to the audio test", track("AudioTrack", "+GUIDE", withClip), GuideLaneKind::audio },
        { "a MIDI track named Guide is no guide audio", track("MidiTrack", "Guide", withClip), GuideLaneKind::none },
        { "Click Guide Mix is guide audio", track("AudioTrack", "Click Guide Mix"), GuideLaneKind::audioEmpty },
        { "the first guide audio track decides", track("AudioTrack", "Guide A") + track("AudioTrack", "Guide B", withClip),
            GuideLaneKind::audioEmpty },
        { "lower-case +guide is no guide lane", track("MidiTrack", "+guide", drumRack), GuideLaneKind::none },
        { "no tracks", "", GuideLaneKind::none },
    };
    for (const auto& c : cases)
        EXPECT_EQ(kindOf(c.tracks), c.expected) << c.label;
    auto noLiveSet = readerfixtures::parse("<Ableton><Tracks /></Ableton>");
    EXPECT_EQ(detectGuideLaneKind(noLiveSet->root()), GuideLaneKind::none);
}

TEST(GuideLaneKindTest, SharedSongSetAndItsPluginVariant)
{
    auto doc = readerfixtures::load("song-set");
    EXPECT_EQ(detectGuideLaneKind(doc->root()), GuideLaneKind::drumRack);
    EXPECT_EQ(clickLaneKind(doc->root()), ClickLaneKind::drumRack);

    // The same set with the AbleSet cues plug-in on the guide audio track.
    XMLElement guide = doc->root().element("LiveSet/Tracks").childElements()[5];
    auto snippet = readerfixtures::parse(plugin(R"(<BrowserContentPath Value="query:Plugins#AU:AbleSet%20Cues" />)"));
    guide.append(doc->copyIn(snippet->root()));
    EXPECT_EQ(detectGuideLaneKind(doc->root()), GuideLaneKind::ableSetCues);
}

TEST(GuideLaneKindTest, SetFiles)
{
    QTemporaryDir dir;
    const QString set = readerfixtures::writeSet(dir.path(), "Song.als", "song-set");
    EXPECT_EQ(guideLaneKindOfSet(set), GuideLaneKind::drumRack);
    EXPECT_EQ(clickLaneKindOfSet(set), ClickLaneKind::drumRack);
    const QString plain = testsupport::writeBytes(dir.filePath("plain.als"), "<Ableton><LiveSet /></Ableton>");
    const QString zlib = testsupport::writeBytes(dir.filePath("zlib.als"), testsupport::zlibCompress(readerfixtures::xml("song-set")));
    for (const QString& path : { plain, dir.filePath("missing.als") }) {
        EXPECT_EQ(guideLaneKindOfSet(path), GuideLaneKind::none);
        EXPECT_EQ(clickLaneKindOfSet(path), ClickLaneKind::none);
    }
    EXPECT_EQ(guideLaneKindOfSet(zlib), GuideLaneKind::drumRack);
}

} // namespace
