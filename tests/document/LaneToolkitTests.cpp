// Readers shared by the lanes: tracks by exact name, set files read for one reader, and the
// click lane of a set.
#include "document/BuildError.h"
#include "document/ClickLanes.h"
#include "document/LaneToolkit.h"
#include "support/ReaderFixtures.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

namespace {

using namespace TemplateSongBuilder;

using readerfixtures::named;
using readerfixtures::setWithTracks;

TEST(TrackNamedTest, ExactNamesOnly)
{
    // The two audio tracks surround the wanted one: trimming "CLICK " would return the first, and
    // taking the last match would return the fourth. The track without a name must simply fail to
    // match when the search for a missing name runs past it.
    auto set = setWithTracks(named("AudioTrack", "CLICK ") + named("MidiTrack", "click") + named("MidiTrack", "CLICK")
        + named("AudioTrack", "CLICK") + "<MidiTrack />");
    XMLElement found = trackNamed(set->root(), "CLICK");
    EXPECT_TRUE(found.is("MidiTrack"));
    try {
        trackNamed(set->root(), "SECTIONS +CC");
        // FAIL leaves the test here; without it, a lookup that returned normally would pass
        // unnoticed.
        FAIL() << "no error";
    } catch (const BuildError& e) {
        EXPECT_EQ(e.kind(), BuildError::Kind::trackNotFound);
        EXPECT_EQ(e.trackName(), "SECTIONS +CC");
        EXPECT_EQ(e.description(), QStringLiteral("Template track \u201cSECTIONS +CC\u201d not found."));
    }
    // A set with no track list at all raises the same error type as a missing name.
    auto empty = readerfixtures::parse("<Ableton><LiveSet /></Ableton>");
    EXPECT_THROW(trackNamed(empty->root(), "CLICK"), BuildError);
}

TEST(SetFileReadersTest, WithSetRootAndClipStarts)
{
    QTemporaryDir dir;
    const QString set = readerfixtures::writeSet(dir.path(), "Song.als", "song-set");
    // Returns the track elements themselves, so a file that can't be read shows up below as an
    // empty vector, not as an exception.
    auto trackCount = [](const XMLElement& root) { return root.element("LiveSet/Tracks").childElements(); };
    EXPECT_EQ(withSetRoot(set, trackCount).size(), 9u);
    // A set saved as plain XML reads as its gzip twin.
    const QString plain = testsupport::writeBytes(dir.filePath("plain.als"), QByteArray::fromStdString(readerfixtures::xml("song-set")));
    EXPECT_EQ(withSetRoot(plain, trackCount).size(), 9u);
    EXPECT_TRUE(withSetRoot(dir.filePath("missing.als"), trackCount).empty());
    // The gzip layer is valid here, so it is the unclosed XML that makes the read fail.
    const QString garbage = testsupport::writeGzip(dir.filePath("garbage.als"), "<Ableton><unclosed>");
    EXPECT_TRUE(withSetRoot(garbage, trackCount).empty());

    // Starts keep their fractions and names come back untouched, including the trailing space in
    // "chorus " and the name made only of spaces. Any trimming or rounding is left to the caller.
    EXPECT_EQ(loadClipStartsAndNames(set),
        (std::vector<std::pair<double, QString>> { { 15.9, "VERSE" }, { 16.1, "chorus " }, { 32, "   " } }));
    EXPECT_EQ(loadSectionClipStartsAndNames(set).size(), 3u);
    EXPECT_EQ(loadClipStartsAndNames(plain), loadClipStartsAndNames(set));
}

TEST(BarBeatLabelTest, AcrossMeters)
{
    struct Case {
        std::vector<MeterPoint> points;
        double beat;
        const char* label;
    };
    const std::vector<MeterPoint> fourThenSixEight { { 8, 302 }, { 0, 201 } }; // sorted by the label
    // Beats are quarter notes counted from 0, while labels count from 1. With no meter points 4/4
    // applies, so 4.5 is half a beat into bar 2: "2.1.5". In the mixed list, 4/4 fills bars 1 and
    // 2 up to beat 8 and each 6/8 bar lasts 3 quarters, so 11.25 is a quarter past the start of
    // bar 4, half an eighth: "4.1.5". A beat just under 8 must round up to the new bar, and one
    // before 0 stays at "1.1".
    const Case cases[] {
        { {}, 0, "1.1" },
        { {}, 5, "2.2" },
        { {}, 4.5, "2.1.5" },
        { {}, 1.0 / 3, "1.1.33" },
        { fourThenSixEight, 8, "3.1" },
        { fourThenSixEight, 8.5, "3.2" }, // the beats of a 6/8 bar are eighth notes
        { fourThenSixEight, 7.999999999999, "3.1" },
        { fourThenSixEight, 11.25, "4.1.5" },
        { { { 0, 201 }, { 6, 200 } }, 6, "3.1" }, // a bar and a half of 4/4 counts as two bars
        { { { 0, 200 } }, -4, "1.1" },
        // Live's meter 0 decodes to no denominator: counted as 4/4, never "nan".
        { { { 0, 99 * 70 } }, 5, "2.2" },
        { { { 0, 99 * 70 }, { 8, 302 } }, 8.5, "3.2" },
        { { { std::nan(""), 302 } }, 5, "2.2" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(barBeatLabel(c.points, c.beat), QString::fromLatin1(c.label)) << c.beat << " " << c.label;
}

TEST(StemColorTableTest, WholeKeysOnly)
{
    // The -1 default lies outside the expected colors, so a missing key can't pass for a hit.
    // Lookup is by exact lower-case key: "drums 2" gets nothing from a shorter key.
    const QHash<QString, int64_t>& table = stemColorTable();
    EXPECT_EQ(table.size(), 36);
    EXPECT_EQ(table.value(QStringLiteral("vox fx"), -1), 16);
    EXPECT_EQ(table.value(QStringLiteral("vox"), -1), 3);
    EXPECT_EQ(table.value(QStringLiteral("aux drums"), -1), 14);
    EXPECT_FALSE(table.contains(QStringLiteral("Drums")));
    EXPECT_FALSE(table.contains(QStringLiteral("drums 2")));
}

TEST(SortSectionRecordsTest, StableByTheGivenOrder)
{
    std::vector<std::pair<QString, int>> records { { "Verse 10", 0 }, { "Verse", 1 }, { "Verse 2", 2 }, { "Chorus 2", 3 }, { "Verse", 4 } };
    sortSectionRecords(records, [](const auto& a, const auto& b) { return numberedNameOrder(a.first, b.first); });
    std::vector<int> order;
    for (const auto& record : records)
        order.push_back(record.second);
    // Unnumbered names come first, then 2 before 10, where plain text order would put "Verse 10"
    // ahead of "Verse 2". Equal numbers fall back to the name, and the two equal "Verse" records
    // keep their input order, 1 then 4.
    EXPECT_EQ(order, (std::vector<int> { 1, 4, 3, 2, 0 }));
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
    // The rack wins even though the audio track with clips stands before it, so track order
    // doesn't decide between the kinds. Audio names match in any case and anywhere in the name,
    // but the rack lane needs upper-case CLICK.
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
    // Without a LiveSet the answer is none, where trackNamed throws.
    auto noLiveSet = readerfixtures::parse("<Ableton />");
    EXPECT_EQ(clickLaneKind(noLiveSet->root()), ClickLaneKind::none);
}

TEST(ClickLaneTest, RackSamples)
{
    auto song = readerfixtures::load("song-set");
    EXPECT_EQ(clickRackSamples(song->root()), (std::map<QString, QString> { { "ACCENT", "New Click - Woodblock - Accent" } }));

    auto branch = [](const char* name, const char* path) {
        std::string b = std::string("<DrumBranch><Name><EffectiveName Value=\"") + name + "\" /></Name>";
        // A null path leaves out the whole SampleRef, giving a pad without a sample.
        if (path)
            b += std::string("<SampleRef><FileRef><RelativePath Value=\"") + path + "\" /></FileRef></SampleRef>";
        return b + "</DrumBranch>";
    };
    // "Hi" and "hi" share the key HI, so the later pad's sample replaces "Click Hi-02.wav". The
    // last two names end in a superscript two and a digit beyond 16 bits, which QString holds as
    // two units, so a check of single QChars would miss it.
    auto doc = setWithTracks(named("MidiTrack", "CLICK",
                                 branch("Hi", "Click Samples/Click Hi-02.wav") + branch("Dash", "x/Click-Hi.wav") + branch("End", "Click-.wav")
                                     + branch("hi", "Later.aif") + branch("", "Nameless.wav") + branch("None", nullptr)
                                     + branch("Sup", "Click Lo-\u00b2.wav") + branch("Wide", "Tick-\U0001D7D9.wav"))
        + named("MidiTrack", "CLICK 2", branch("Other", "Other.wav")));
    // Folder and extension go, and so does a dash followed by digits, but "Click-Hi" and "Click-"
    // keep theirs. A pad with no name is skipped, one with no sample maps to an empty string, and
    // the second CLICK track adds nothing.
    EXPECT_EQ(clickRackSamples(doc->root()),
        (std::map<QString, QString> { { "HI", "Later" }, { "DASH", "Click-Hi" }, { "END", "Click-" }, { "NONE", "" },
            { "SUP", "Click Lo" }, { "WIDE", "Tick" } }));
}

} // namespace
