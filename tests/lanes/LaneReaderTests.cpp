// Lane readers of a song set: tracks by exact name, set files read for one reader, click
// lanes, missing media, lyric clips and the opening meter and tempo.
#include "lanes/ClickLanes.h"
#include "lanes/LaneToolkit.h"
#include "lanes/LyricClips.h"
#include "lanes/SampleReferences.h"
#include "lanes/TempoLanes.h"

#include "document/BuildError.h"
#include "document/TrackLookup.h"
#include "support/ReaderFixtures.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace TemplateSongBuilder;

std::unique_ptr<ALSDocument> setWithTracks(const std::string& tracks)
{
    return readerfixtures::parse("<Ableton><LiveSet><Tracks>" + tracks + "</Tracks></LiveSet></Ableton>");
}

std::string named(const char* element, const char* name, const std::string& inner = "")
{
    return std::string("<") + element + "><Name><EffectiveName Value=\"" + name + "\" /></Name>" + inner + "</" + element + ">";
}

TEST(TrackNamedTest, ExactNamesOnly)
{
    LoadedSet set(setWithTracks(named("AudioTrack", "CLICK ") + named("MidiTrack", "click") + named("MidiTrack", "CLICK")
        + named("AudioTrack", "CLICK") + "<MidiTrack />"));
    XMLElement found = set.trackNamed("CLICK");
    EXPECT_TRUE(found.is("MidiTrack"));
    try {
        set.trackNamed("SECTIONS +CC");
        FAIL() << "no error";
    } catch (const BuildError& e) {
        EXPECT_EQ(e.kind(), BuildError::Kind::trackNotFound);
        EXPECT_EQ(e.trackName(), "SECTIONS +CC");
    }
    LoadedSet empty(readerfixtures::parse("<Ableton><LiveSet /></Ableton>"));
    EXPECT_THROW(empty.trackNamed("CLICK"), BuildError);
}

TEST(SetFileReadersTest, WithSetRootAndClipStarts)
{
    QTemporaryDir dir;
    const QString set = readerfixtures::writeSet(dir.path(), "Song.als", "song-set");
    auto trackCount = [](const XMLElement& root) { return root.element("LiveSet/Tracks").childElements(); };
    EXPECT_EQ(withSetRoot(set, trackCount).size(), 9u);
    const QString plain = testsupport::writeBytes(dir.filePath("plain.als"), QByteArray::fromStdString(readerfixtures::xml("song-set")));
    for (const QString& path : { plain, dir.filePath("missing.als") })
        EXPECT_TRUE(withSetRoot(path, trackCount).empty());
    const QString garbage = testsupport::writeGzip(dir.filePath("garbage.als"), "<Ableton><unclosed>");
    EXPECT_TRUE(withSetRoot(garbage, trackCount).empty());

    EXPECT_EQ(loadClipStartsAndNames(set),
        (std::vector<std::pair<double, QString>> { { 15.9, "VERSE" }, { 16.1, "chorus " }, { 32, "   " } }));
    EXPECT_EQ(loadSectionClipStartsAndNames(set).size(), 3u);
    EXPECT_TRUE(loadClipStartsAndNames(plain).empty());
}

TEST(ClickLaneTest, Kinds)
{
    const std::string clip = "<DeviceChain><MainSequencer><Sample><ArrangerAutomation><Events><AudioClip /></Events></ArrangerAutomation></Sample></MainSequencer></DeviceChain>";
    const std::string rack = "<DrumGroupDevice />";
    struct Case {
        const char* label;
        std::string tracks;
        ClickLaneKind expected;
    };
    const std::vector<Case> cases {
        { "CLICK rack beats an audio click", named("AudioTrack", "Click", clip) + named("MidiTrack", "CLICK 2", rack), ClickLaneKind::drumRack },
        { "audio click with clips", named("AudioTrack", "My click", clip), ClickLaneKind::audio },
        { "the first audio click decides", named("AudioTrack", "Click A") + named("AudioTrack", "Click B", clip), ClickLaneKind::audioEmpty },
        { "a CLICK MIDI track without rack", named("MidiTrack", "CLICK"), ClickLaneKind::none },
        { "Click with a rack is no CLICK lane", named("MidiTrack", "Click", rack), ClickLaneKind::none },
    };
    for (const auto& c : cases) {
        auto doc = setWithTracks(c.tracks);
        EXPECT_EQ(clickLaneKind(doc->root()), c.expected) << c.label;
    }
    auto noLiveSet = readerfixtures::parse("<Ableton />");
    EXPECT_EQ(clickLaneKind(noLiveSet->root()), ClickLaneKind::none);
}

TEST(ClickLaneTest, RackSamples)
{
    auto song = readerfixtures::load("song-set");
    EXPECT_EQ(clickRackSamples(song->root()), (std::map<QString, QString> { { "ACCENT", "New Click - Woodblock - Accent" } }));

    auto branch = [](const char* name, const char* path) {
        std::string b = std::string("<DrumBranch><Name><EffectiveName Value=\"") + name + "\" /></Name>";
        if (path)
            b += std::string("<SampleRef><FileRef><RelativePath Value=\"") + path + "\" /></FileRef></SampleRef>";
        return b + "</DrumBranch>";
    };
    auto doc = setWithTracks(named("MidiTrack", "CLICK",
                                 branch("Hi", "Click Samples/Click Hi-02.wav") + branch("Dash", "x/Click-Hi.wav") + branch("End", "Click-.wav")
                                     + branch("hi", "Later.aif") + branch("", "Nameless.wav") + branch("None", nullptr)
                                     + branch("Sup", "Click Lo-\u00b2.wav") + branch("Wide", "Tick-\U0001D7D9.wav"))
        + named("MidiTrack", "CLICK 2", branch("Other", "Other.wav")));
    EXPECT_EQ(clickRackSamples(doc->root()),
        (std::map<QString, QString> { { "HI", "Later" }, { "DASH", "Click-Hi" }, { "END", "Click-" }, { "NONE", "" },
            { "SUP", "Click Lo" }, { "WIDE", "Tick" } }));
}

TEST(SampleReferencesTest, MissingMediaOnce)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("Song");
    testsupport::writeBytes(QDir(folder).filePath("Samples/Keys.wav"), "RIFF");
    testsupport::writeBytes(dir.filePath("Audio/Bass.wav"), "RIFF");
    auto doc = readerfixtures::load("song-set");
    const QString existing = dir.filePath("Audio/Bass.wav");
    auto extra = readerfixtures::parse("<Refs>"
                                       "<FileRef><Path Value=\"/gone/Drums.flac\" /></FileRef>"
                                       "<FileRef><Path Value=\"/gone/Pad.adg\" /></FileRef>"
                                       "<FileRef><Path Value=\"/other/place/Drums.flac\" /></FileRef>"
                                       "<FileRef><RelativePath Value=\"../Audio/Bass.wav\" /></FileRef>"
                                       "<FileRef><Path Value=\""
        + existing.toStdString()
        + "\" /></FileRef>"
          "<FileRef><Path Value=\"\" /><RelativePath Value=\"\" /></FileRef>"
          "<FileRef><Path Value=\"/gone/Loop.OGG\" /></FileRef>"
          "</Refs>");
    doc->root().firstChild("LiveSet").append(doc->copyIn(extra->root()));
    EXPECT_EQ(sampleFileRefs(doc->root(), folder),
        (QStringList { "New Click - Woodblock - Accent-2.wav", "Blank Audio File (Tempo).aif", "Drums.flac", "Loop.OGG" }));
}

TEST(LyricClipsTest, LanesOfTheSongSet)
{
    auto doc = readerfixtures::load("song-set");
    const std::vector<LyricLaneClips> lanes = lyricClipsOfRoot(doc->root());
    ASSERT_EQ(lanes.size(), 1u);
    EXPECT_EQ(lanes[0].name, "Lyrics +LYRICS");
    EXPECT_EQ(lanes[0].clips, (std::vector<std::pair<double, QString>> { { 16, "Amazing grace" }, { 20, "How sweet the sound" } }));

    auto more = setWithTracks(named("MidiTrack", "+LYRICS Numbers", "<DeviceChain><MainSequencer><ClipTimeable><ArrangerAutomation><Events />"
                                                                    "</ArrangerAutomation></ClipTimeable></MainSequencer></DeviceChain>")
        + named("MidiTrack", "No container +LYRICS") + named("MidiTrack", "quiet +lyrics"));
    const auto found = lyricClipsOfRoot(more->root());
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], (LyricLaneClips { "+LYRICS Numbers", {} }));
}

TEST(TimeSigAutomationTest, SharedSongSets)
{
    for (const char* fixture : { "song-set", "live8-song-set" }) {
        auto doc = readerfixtures::load(QString::fromLatin1(fixture));
        EXPECT_EQ(readTimeSigAutomation(doc->root()), (TimeSigAutomation { "4:4", 120.0, 1 })) << fixture;
    }
}

TEST(TimeSigAutomationTest, Cases)
{
    auto read = [](const std::string& liveSet) {
        auto doc = readerfixtures::parse("<Ableton>" + liveSet + "</Ableton>");
        return readTimeSigAutomation(doc->root());
    };
    const std::string meter = R"(<AutomationEnvelope><EnvelopeTarget><PointeeId Value="10" /></EnvelopeTarget><Automation><Events><EnumEvent Time="-63072000" Value="200" /></Events></Automation></AutomationEnvelope>)";
    const std::string tempo = R"(<AutomationEnvelope><EnvelopeTarget><PointeeId Value="8" /></EnvelopeTarget><Automation><Events>
        <FloatEvent Time="0" Value="120" /><FloatEvent Time="16" Value="120" /><FloatEvent Time="16" Value="90" /><FloatEvent Time="64" Value="90" />
        </Events></Automation></AutomationEnvelope>)";
    const std::string mixer = R"(<DeviceChain><Mixer><Tempo><Manual Value="120" /><AutomationTarget Id="8" /></Tempo>
        <TimeSignature><Manual Value="201" /><AutomationTarget Id="10" /></TimeSignature></Mixer></DeviceChain>)";
    EXPECT_EQ(read("<LiveSet><MainTrack><AutomationEnvelopes><Envelopes>" + meter + tempo + "</Envelopes></AutomationEnvelopes>" + mixer
                  + "</MainTrack></LiveSet>"),
        (TimeSigAutomation { "3:4", 120.0, 1 }));

    // The envelope's PointeeId does not match: the master track's meter lane still gives it.
    std::string stray = meter;
    stray.replace(stray.find("\"10\""), 4, "\"77\"");
    EXPECT_EQ(read("<LiveSet><MasterTrack><AutomationEnvelopes><Envelopes>" + stray + "</Envelopes></AutomationEnvelopes>" + mixer
                  + "</MasterTrack></LiveSet>"),
        (TimeSigAutomation { "3:4", 120.0, 0 }));

    // A ramp counts once per distinct value; equal starts take the last of them.
    const std::string ramp = R"(<LiveSet><MainTrack><DeviceChain><Mixer><Tempo><ArrangerAutomation><Events>
        <FloatEvent Time="0" Value="100" /><FloatEvent Time="0" Value="110" /><FloatEvent Time="4" Value="111" />
        <FloatEvent Time="5" Value="112" /><FloatEvent Time="6" Value="112.0000001" /></Events></ArrangerAutomation></Tempo></Mixer></DeviceChain></MainTrack></LiveSet>)";
    EXPECT_EQ(read(ramp), (TimeSigAutomation { std::nullopt, 110.0, 2 }));

    EXPECT_EQ(read("<Other />"), (TimeSigAutomation {}));
}

} // namespace
