// Readers shared by the lanes: tracks by exact name, set files read for one reader, and the
// click lane of a set.
#include "document/BuildError.h"
#include "document/ClickLanes.h"
#include "document/LaneToolkit.h"
#include "support/ReaderFixtures.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace TemplateSongBuilder;

using readerfixtures::named;
using readerfixtures::setWithTracks;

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

} // namespace
