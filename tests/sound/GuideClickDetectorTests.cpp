// Whether a song's set carries MIDI guide and click lanes, and finding an audio file by a word.
#include "sound/GuideClickDetector.h"

#include "support/TestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using GuideClickDetector::Availability;

// Builds one track element. A null group or name leaves that element out entirely, which differs
// from an empty value; "-1" is the value of a track outside any group. The inner text goes in
// after the name. Nothing is escaped, so names must not hold quotes, ampersands or angle brackets.
std::string track(const char* element, const char* name, const char* group = "-1", const std::string& inner = "")
{
    std::string xml = std::string("<") + element + " Id=\"1\">";
    if (group)
        xml += std::string("<TrackGroupId Value=\"") + group + "\" />";
    if (name)
        xml += std::string("<Name><EffectiveName Value=\"") + name + "\" /></Name>";
    return xml + inner + "</" + element + ">";
}

std::string set(const std::string& tracks) { return "<?xml version=\"1.0\"?><Ableton><LiveSet><Tracks>" + tracks + "</Tracks></LiveSet></Ableton>"; }

const std::string cuesPlugin = R"(<DeviceChain><PluginDevice Id="0"><PluginDesc><AuPluginInfo><PlugName Value="AbleSet Cues" /></AuPluginInfo></PluginDesc></PluginDevice></DeviceChain>)";

TEST(GuideClickDetector, Lanes)
{
    struct Case {
        const char* what;
        std::string tracks;
        Availability expected;
    };
    // The expected pair is guide first, then click. The near misses fix the limits: "Click Track"
    // counts but "My Click" does not, and "+LoopGuide" counts but "+JUMPGUIDE" does not.
    const std::vector<Case> cases {
        { "an audio +GUIDE track", track("AudioTrack", "+GUIDE"), { false, false } },
        { "a grouped MIDI +GUIDE track", track("MidiTrack", "+GUIDE", "12"), { false, false } },
        { "a MIDI +guide track", track("MidiTrack", "+guide Cues"), { true, false } },
        { "a MIDI +LoopGuide track", track("MidiTrack", "+LoopGuide"), { true, false } },
        { "a MIDI Click Track", track("MidiTrack", "Click Track"), { false, true } },
        { "a MIDI My Click", track("MidiTrack", "My Click"), { false, false } },
        { "a MIDI +JUMPGUIDE", track("MidiTrack", "+JUMPGUIDE"), { false, false } },
        { "an unnamed MIDI track with the AbleSet cues plug-in", track("MidiTrack", nullptr, "-1", cuesPlugin), { true, false } },
        { "no TrackGroupId: top level", track("MidiTrack", "CLICK", nullptr) + track("MidiTrack", "+GUIDE", nullptr), { true, true } },
        { "a group track named like a lane", track("GroupTrack", "+GUIDE") + track("ReturnTrack", "CLICK"), { false, false } },
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        // Each case overwrites the same file, so a result remembered by path would fail the next
        // case.
        const QString path = testsupport::writeGzip(dir.filePath("Song.als"), set(c.tracks));
        EXPECT_EQ(GuideClickDetector::detect(path), c.expected) << c.what;
    }
}

TEST(GuideClickDetector, UnreadableSetsHaveNoLanes)
{
    QTemporaryDir dir;
    const std::string lanes = set(track("MidiTrack", "+GUIDE") + track("MidiTrack", "CLICK"));
    // Both lanes must be found here first, or the plain XML result below would have nothing to be
    // compared with.
    ASSERT_EQ(GuideClickDetector::detect(testsupport::writeGzip(dir.filePath("ok.als"), lanes)), (Availability { true, true }));
    // A set saved as plain XML is read like its gzip twin.
    EXPECT_EQ(GuideClickDetector::detect(testsupport::writeBytes(dir.filePath("plain.als"), QByteArray::fromStdString(lanes))), (Availability { true, true }));
    // A default Availability is the answer for every failure below, so callers get a value and
    // need no error handling.
    const Availability none;
    EXPECT_EQ(GuideClickDetector::detect(dir.filePath("missing.als")), none);
    // This XML ends with its elements still open; the next two are well formed but lack the
    // LiveSet and then the Tracks element.
    EXPECT_EQ(GuideClickDetector::detect(testsupport::writeGzip(dir.filePath("broken.als"), "<Ableton><LiveSet>")), none);
    EXPECT_EQ(GuideClickDetector::detect(testsupport::writeGzip(dir.filePath("noset.als"), "<Ableton/>")), none);
    EXPECT_EQ(GuideClickDetector::detect(testsupport::writeGzip(dir.filePath("notracks.als"), "<Ableton><LiveSet/></Ableton>")), none);
}

TEST(GuideClickDetector, AudioFileByWord)
{
    QTemporaryDir dir;
    EXPECT_FALSE(GuideClickDetector::audioFile("click", dir.filePath("missing")));
    // One file has the right word and extension but a leading dot, the other the right word but no
    // audio extension. Neither may be returned.
    testsupport::writeBytes(dir.filePath(".click.wav"), "x");
    testsupport::writeBytes(dir.filePath("click.txt"), "x");
    EXPECT_FALSE(GuideClickDetector::audioFile("click", dir.path()));
    testsupport::writeBytes(dir.filePath("CLICK TRACK.WAV"), "x");
    testsupport::writeBytes(dir.filePath("click.mp3"), "x");
    // The word matches neither file's case, and one extension is in capitals, so both comparisons
    // must ignore case.
    const std::optional<QString> found = GuideClickDetector::audioFile("Click", dir.path());
    ASSERT_TRUE(found);
    // Two files match and the test leaves open which one is returned, so callers must not count on
    // an order.
    EXPECT_TRUE(*found == dir.filePath("CLICK TRACK.WAV") || *found == dir.filePath("click.mp3"));
}

} // namespace
