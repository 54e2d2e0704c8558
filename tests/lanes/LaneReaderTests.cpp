// Lane readers of a song set: missing media, lyric clips and the opening meter and tempo.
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

using readerfixtures::named;
using readerfixtures::setWithTracks;

// Feeds whole set documents to the readers that only look: the one that lists missing media, the
// one that collects lyric lanes and the one that finds the opening meter and tempo. Shared
// fixtures cover ordinary songs, and small XML fragments written in the tests add the odd cases.
// Each reader takes a document root and returns plain values that are compared whole. The media
// reader also needs the song's folder, because relative paths are resolved from there.
TEST(SampleReferencesTest, MissingMediaOnce)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("Song");
    testsupport::writeBytes(QDir(folder).filePath("Samples/Keys.wav"), "RIFF");
    testsupport::writeBytes(dir.filePath("Audio/Bass.wav"), "RIFF");
    auto doc = readerfixtures::load("song-set");
    const QString existing = dir.filePath("Audio/Bass.wav");
    // Drums.flac is missing from two folders but is reported once, since names are compared
    // without their path. The preset Pad.adg is not media, Bass.wav is found by relative and by
    // absolute path, and a reference with both paths empty is ignored. Loop.OGG shows that the
    // extension's case does not matter.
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
    // The nodes belong to another document and must be copied in before they are appended. They go
    // to the end of the set, so their names follow the fixture's own.
    doc->root().firstChild("LiveSet").append(doc->copyIn(extra->root()));
    EXPECT_EQ(missingSampleNames(doc->root(), folder),
        (QStringList { "New Click - Woodblock - Accent-2.wav", "Blank Audio File (Tempo).aif", "Drums.flac", "Loop.OGG" }));
}

TEST(LyricClipsTest, LanesOfTheSongSet)
{
    auto doc = readerfixtures::load("song-set");
    const std::vector<LyricLaneClips> lanes = lyricClipsOfRoot(doc->root());
    ASSERT_EQ(lanes.size(), 1u);
    EXPECT_EQ(lanes[0].name, "Lyrics +LYRICS");
    EXPECT_EQ(lanes[0].clips, (std::vector<std::pair<double, QString>> { { 16, "Amazing grace" }, { 20, "How sweet the sound" } }));

    // An arrangement container without clips still gives a lane, with an empty list. The other two
    // tracks have no container and are left out.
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
    // Two events share beat 16, a jump from 120 to 90. The opening tempo is therefore 120 and the
    // count of changes is 1, as the repeated values at 16 and 64 add nothing. The envelope is tied
    // to the tempo by id 8.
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
    // No tempo envelope is present here, so 120 comes from the mixer's manual value and the count
    // of changes is 0.
    EXPECT_EQ(read("<LiveSet><MasterTrack><AutomationEnvelopes><Envelopes>" + stray + "</Envelopes></AutomationEnvelopes>" + mixer
                  + "</MasterTrack></LiveSet>"),
        (TimeSigAutomation { "3:4", 120.0, 0 }));

    // A ramp counts once per distinct value; equal starts take the last of them.
    const std::string ramp = R"(<LiveSet><MainTrack><DeviceChain><Mixer><Tempo><ArrangerAutomation><Events>
        <FloatEvent Time="0" Value="100" /><FloatEvent Time="0" Value="110" /><FloatEvent Time="4" Value="111" />
        <FloatEvent Time="5" Value="112" /><FloatEvent Time="6" Value="112.0000001" /></Events></ArrangerAutomation></Tempo></Mixer></DeviceChain></MainTrack></LiveSet>)";
    // The tempo opens at 110, then 111 and 112 make two changes; 112.0000001 is too close to 112
    // to be a third. There is no meter to read, so that field stays empty.
    EXPECT_EQ(read(ramp), (TimeSigAutomation { std::nullopt, 110.0, 2 }));

    // Without a LiveSet element the reader returns its defaults instead of failing.
    EXPECT_EQ(read("<Other />"), (TimeSigAutomation {}));
}

} // namespace
