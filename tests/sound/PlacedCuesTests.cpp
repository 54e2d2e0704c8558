// The placed cues of the section-cue placement, nearness, section names, translated cue
// words, and the voice a build uses.
#include "sound/GuideVoices.h"
#include "sound/PlacedCues.h"
#include "sound/SoundLibrary.h"

#include <gtest/gtest.h>
#include <cmath>

namespace {

using namespace TemplateSongBuilder;

// One tempo from the start, 120 beats a minute, so a beat lasts half a second and beat 8 falls at
// 4 s.
const std::vector<std::pair<double, double>> k120 { { 0, 120 } };

TEST(PlacedCuesTest, PlacementOnTheHalfBeatGrid)
{
    struct Case {
        const char* what;
        std::vector<double> beats;
        std::vector<double> placed;
    };
    // Beats round to the nearest half, and a tie goes up: 3.75 lies midway between 3.5 and 4.0 and
    // becomes 4.0. In the blocking cases 4.2 lands on 4.0, which is taken, while 4.25 lands on 4.5
    // and is kept.
    const std::vector<Case> cases {
        { "3.74 snaps down", { 3.74 }, { 3.5 } },
        { "3.75 snaps up", { 3.75 }, { 4.0 } },
        { "-0.2 snaps to 0", { -0.2 }, { 0 } },
        { "-0.3 snaps to -0.5 and is dropped", { -0.3 }, {} },
        { "4.0 blocks 4.2", { 4.0, 4.2 }, { 4.0 } },
        { "4.0 does not block 4.25", { 4.0, 4.25 }, { 4.0, 4.5 } },
        { "a beat that is no number", { std::nan(""), std::numeric_limits<double>::infinity() }, {} },
    };
    for (const Case& c : cases) {
        std::vector<PlacedCue> cues;
        // All beats of a case go into the same list in order, because a cue placed earlier is what
        // blocks a later one.
        for (double beat : c.beats)
            addPlacedCue(cues, "VERSE", beat, std::nullopt, std::nullopt, "audio", 0.9f, k120);
        std::vector<double> placed;
        for (const PlacedCue& cue : cues)
            placed.push_back(cue.beat);
        EXPECT_EQ(placed, c.placed) << c.what;
        // Rounding -0.2 can give negative zero, which compares equal to 0 and so passes the check
        // above; only the sign bit shows it. The emptiness test is needed because front() on an
        // empty vector is undefined.
        if (!cues.empty())
            EXPECT_FALSE(std::signbit(cues.front().beat)) << c.what;
    }
}

TEST(PlacedCuesTest, StartAndEnd)
{
    struct Case {
        const char* what;
        double beat;
        std::optional<double> start, end;
        double expectedStart, expectedEnd;
    };
    // Without an end the cue lasts one second from its start, after the start has been corrected:
    // -0.2 becomes 0 and the end 1, not 0.8. A given end of 0.01 is moved out to 0.05.
    const std::vector<Case> cases {
        { "computed from the beat at 120 bpm", 8, std::nullopt, std::nullopt, 4, 5 },
        { "a start before 0 becomes 0", 8, -0.2, std::nullopt, 0, 1 },
        { "a start that is no number becomes 0", 8, std::nan(""), std::nullopt, 0, 1 },
        { "a short cue lasts 0.05 s", 8, 0, 0.01, 0, 0.05 },
        { "a given end is kept", 8, 2, 3.5, 2, 3.5 },
    };
    for (const Case& c : cases) {
        std::vector<PlacedCue> cues;
        // The list is new for each case, so no earlier cue can block this one.
        addPlacedCue(cues, "CHORUS", c.beat, c.start, c.end, "speech", 0.5f, k120);
        ASSERT_EQ(cues.size(), 1u) << c.what;
        EXPECT_DOUBLE_EQ(cues[0].start, c.expectedStart) << c.what;
        EXPECT_DOUBLE_EQ(cues[0].end, c.expectedEnd) << c.what;
        EXPECT_EQ(cues[0].label, "CHORUS");
        EXPECT_EQ(cues[0].source, "speech");
    }
}

TEST(PlacedCuesTest, NearnessAndNearestPoint)
{
    // With the cue at 10, both 6 and 14 still count as near, so the reach is 4 with its ends
    // included. Names are compared without regard to case.
    const std::vector<std::pair<QString, double>> cues { { "Chorus", 10 } };
    EXPECT_TRUE(hasCueNear(cues, "CHORUS", 14));
    EXPECT_TRUE(hasCueNear(cues, "chorus", 6));
    EXPECT_FALSE(hasCueNear(cues, "CHORUS", 14.01));
    EXPECT_FALSE(hasCueNear(cues, "VERSE", 10));
    EXPECT_FALSE(hasCueNear({}, "CHORUS", 10));
    // Comparisons with NaN are false, so a test written as "not farther than 4" would wrongly
    // report a cue here.
    EXPECT_FALSE(hasCueNear(cues, "CHORUS", std::nan("")));

    // Both points are 2 away from 12, and the earlier one wins the tie.
    EXPECT_EQ(nearestPoint({ { 10, 1 }, { 14, 2 } }, 12), std::make_pair(10.0, 1.0));
    EXPECT_EQ(nearestPoint({ { 10, 1 }, { 13, 2 } }, 12), std::make_pair(13.0, 2.0));
    // There is no greatest distance: a single point is the answer however far off it is.
    EXPECT_EQ(nearestPoint({ { 7, 3 } }, 100), std::make_pair(7.0, 3.0));
    EXPECT_EQ(nearestPoint({}, 12), std::nullopt);
}

TEST(PlacedCuesTest, NonBlankEntriesKeepLineBreakLabels)
{
    // Spaces and tabs alone make a label blank, but a line break counts as content, so a plain
    // trim would drop one entry too many.
    std::vector<PlacedCue> cues(4);
    cues[0].label = "VERSE";
    cues[1].label = " \t";
    cues[2].label = "\n";
    cues[3].label = "";
    const std::vector<PlacedCue> kept = nonBlankEntries(cues);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].label, "VERSE");
    EXPECT_EQ(kept[1].label, "\n");
}

TEST(PlacedCuesTest, SameSectionName)
{
    // Names match without regard to case, spaces or hyphens, and the answer is the pack's spelling
    // in capitals: "pre chorus" gives PRE-CHORUS with its hyphen. A name the pack lacks is only
    // put in capitals.
    const std::vector<GuidePack::CueSample> pack { { "Pre-Chorus", "/p/a.wav" }, { "Tag 2", "/p/b.wav" } };
    EXPECT_EQ(sameSectionName("pre chorus", pack), "PRE-CHORUS");
    EXPECT_EQ(sameSectionName("TAG-2", pack), "TAG 2");
    EXPECT_EQ(sameSectionName("verse", pack), "VERSE");
    EXPECT_EQ(sameSectionName("Blorp", pack), "BLORP");
}

TEST(PlacedCuesTest, TranslatedCueWords)
{
    EXPECT_TRUE(translatedCueWords("").isEmpty());
    EXPECT_TRUE(translatedCueWords("en").isEmpty());
    // "EN" is not "en", so it is looked up; English words translate to themselves.
    EXPECT_TRUE(translatedCueWords("EN").isEmpty());
    const QHash<QString, QString> spanish = translatedCueWords("es");
    EXPECT_FALSE(spanish.isEmpty());
    // Words that are the same in both languages are left out of the table, which is also why the
    // English lookup above comes back empty.
    for (auto it = spanish.begin(); it != spanish.end(); ++it)
        EXPECT_NE(it.key(), it.value());
}

TEST(GuideVoicesTest, SelectableAndDefaultVoices)
{
    // "English guide" gives way to the other English voice, while "Spanish guide" stays as the
    // only Spanish one.
    EXPECT_EQ(GuidePack::selectableVoices({ "English", "English guide", "Spanish guide" }), QStringList({ "English", "Spanish guide" }));
    EXPECT_EQ(GuidePack::selectableVoices({ "Stock/English Guide", "Stock/English Female" }), QStringList({ "Stock/English Female" }));

    struct Case {
        QStringList voices;
        QString expected;
    };
    // An English voice comes before others wherever it stands in the list, a female one before a
    // male one, and a plain one before a "guide". With no English voice the first entry is taken,
    // and an empty list gives an empty name.
    const std::vector<Case> cases {
        { { "Spanish Male", "english uk" }, "english uk" },
        { { "English Male", "ENGLISH FEMALE" }, "ENGLISH FEMALE" },
        { { "French", "Spanish" }, "French" },
        { { "English guide", "English" }, "English" },
        { {}, "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(GuidePack::defaultVoice(c.voices), c.expected) << c.voices.join(",").toStdString();
}

TEST(AbleSetTransferTest, SourceURL)
{
    SoundLibrary::AbleSetTransfer transfer;
    EXPECT_EQ(transfer.sourceURL(std::nullopt), std::nullopt);
    EXPECT_EQ(transfer.sourceURL(QString("/default")), QString("/default"));
    // A source that is set but empty counts as not set, so the default still applies; only a real
    // path replaces it.
    transfer.source = QString();
    EXPECT_EQ(transfer.sourceURL(QString("/default")), QString("/default"));
    transfer.source = QString("/mine");
    EXPECT_EQ(transfer.sourceURL(QString("/default")), QString("/mine"));
}

} // namespace
