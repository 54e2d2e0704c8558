// Finding a song's guide stem and choosing the guide family that covers its cues.
#include "sound/GuideCueScan.h"

#include "sound/SampleTree.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace GuideCueScan;

class GuideStemTest : public ::testing::Test {
protected:
    QString touch(const QString& relative) { return testsupport::writeBytes(dir.filePath(relative), "x"); }
    QTemporaryDir dir;
};

// The stems are added from the weakest place to the strongest and none is removed, so each step
// shows that the new folder beats those already filled. The resulting order is the project's own
// _MultiTracks, then _MultiTracks beside the project, then MultiTracks beside it.
TEST_F(GuideStemTest, CandidateFoldersInOrder)
{
    const QString set = touch("Song/Song Project/Song.als");
    EXPECT_FALSE(guideAudioURL(set).has_value());
    touch("Song/MultiTracks/guide.mp3");
    EXPECT_EQ(guideAudioURL(set), dir.filePath("Song/MultiTracks/guide.mp3"));
    touch("Song/_MultiTracks/Guide.wav");
    EXPECT_EQ(guideAudioURL(set), dir.filePath("Song/_MultiTracks/Guide.wav"));
    touch("Song/Song Project/_MultiTracks/Vocal Guide.aiff");
    EXPECT_EQ(guideAudioURL(set), dir.filePath("Song/Song Project/_MultiTracks/Vocal Guide.aiff"));
}

TEST_F(GuideStemTest, OutsideAProjectFolder)
{
    const QString set = touch("Loose/Song.als");
    touch("_MultiTracks/Guide.wav"); // beside the song folder: only looked at for project folders
    // The word may stand anywhere in the name, and the extension may be in capitals.
    touch("Loose/MultiTracks/Click Guide.WAV");
    EXPECT_EQ(guideAudioURL(set), dir.filePath("Loose/MultiTracks/Click Guide.WAV"));
}

TEST_F(GuideStemTest, WhatCountsAsAGuideStem)
{
    const QString set = touch("S/Song.als");
    // Each name fails for its own reason: a leading dot, an extension that is not accepted, no
    // extension at all, or no "guide" in it.
    for (const char* name : { "._guide.wav", ".Guide.wav", "guide.ogg", "Guides", "Drums.wav", "guide" })
        touch(QStringLiteral("S/_MultiTracks/") + QString::fromLatin1(name));
    EXPECT_FALSE(guideAudioURL(set).has_value());
    QDir(dir.filePath("S/_MultiTracks")).mkdir("guide.wav"); // a folder is no recording
    EXPECT_FALSE(guideAudioURL(set).has_value());
    touch("S/_MultiTracks/MyGuideTrack.Caf");
    EXPECT_EQ(guideAudioURL(set), dir.filePath("S/_MultiTracks/MyGuideTrack.Caf"));
}

// Starting from the song folder, the order is not the one used from a set: here the song's own
// _MultiTracks beats those inside its project folders, and MultiTracks still comes last.
TEST_F(GuideStemTest, InASongFolder)
{
    touch("Song/MultiTracks/guide.mp3");
    EXPECT_EQ(guideAudioURLInFolder(dir.filePath("Song")), dir.filePath("Song/MultiTracks/guide.mp3"));
    // B is written before A, so a search that followed creation order would return B. The project
    // folders are tried by name.
    touch("Song/B Project/_MultiTracks/Guide B.wav");
    touch("Song/A Project/_MultiTracks/Guide A.wav");
    EXPECT_EQ(guideAudioURLInFolder(dir.filePath("Song")), dir.filePath("Song/A Project/_MultiTracks/Guide A.wav"));
    touch("Song/_MultiTracks/Guide.flac");
    EXPECT_EQ(guideAudioURLInFolder(dir.filePath("Song")), dir.filePath("Song/_MultiTracks/Guide.flac"));
    EXPECT_FALSE(guideAudioURLInFolder(dir.filePath("Missing")));
}

class BestFamilyTest : public soundtest::SampleTree { };

TEST_F(BestFamilyTest, Choices)
{
    // For the song below, A/F1 and B/F1 each cover both cues, B/F2 covers only the chorus and X
    // covers neither. An _Imported recording counts as much as one in MAIN.
    guides({ "A/F1/MAIN/VERSE 1.wav", "A/F1/MAIN/Chorus.wav", "B/F1/MAIN/verse-1.wav", "B/F1/_Imported/CHORUS.aif",
        "B/F2/Chorus.wav", "X/MAIN/Bridge.wav" });
    const auto table = GuidePack::init(guideSamples());
    ASSERT_TRUE(table);
    // Case, hyphens and surrounding white space must not stop a match, and the blank cue counts
    // for nobody.
    const QStringList song { "verse-1", " Chorus\n", "" };
    struct Case {
        const char* label;
        QString current;
        std::optional<QStringList> families;
        QString expected;
    };
    // No list means every family in the table may be chosen. In the first case A/F1 and B/F1 tie
    // at two cues, and the current family's "B/" prefix decides for B/F1. A current family that
    // already covers as many is returned as the caller spelled it, hence "a/f1".
    const std::vector<Case> cases {
        { "same group as the current family", "B/F2", std::nullopt, "B/F1" },
        { "no slash: all ties sorted", "X", std::nullopt, "A/F1" },
        { "the current family covers as many", "A/F1", std::nullopt, "A/F1" },
        { "current family is matched case-insensitively", "a/f1", std::nullopt, "a/f1" },
        { "an empty current family", "", std::nullopt, "A/F1" },
        { "a given family list", "X", QStringList { "", "B/F2", "B/F1" }, "B/F1" },
        { "nobody covers anything", "Mine", QStringList { "X" }, "Mine" },
        { "no families", "Mine", QStringList {}, "Mine" },
        { "group prefix without a match", "C/Z", std::nullopt, "A/F1" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(bestFamily(song, c.current, c.families, *table), c.expected) << c.label;
    // With only blank cues there is nothing to cover, so the current family stays even though the
    // table does not know it.
    EXPECT_EQ(bestFamily({ "", "  " }, "Keep", std::nullopt, *table), "Keep");
}

TEST_F(BestFamilyTest, SortsByCodePoints)
{
    // All three families cover the cue, so only the sort decides. "B" is code point 66, before "a"
    // at 97; an order that ignored case would start with "a".
    guides({ "b/Verse.wav", "B/Verse.wav", "a/Verse.wav" });
    const auto table = GuidePack::init(guideSamples());
    ASSERT_TRUE(table);
    EXPECT_EQ(bestFamily({ "verse" }, "", std::nullopt, *table), "B"); // capitals sort first
}

TEST(SortCueListTest, FileBrowserOrderAndStable)
{
    // "Chorus" and "chorus" compare as equal and keep their input order, 2 before 4. Digits
    // compare as numbers, so 2 comes before 10.
    std::vector<GuidePack::CueSample> cues { { "verse 10", "1" }, { "Chorus", "2" }, { "Verse 2", "3" }, { "chorus", "4" } };
    sortCueList(cues);
    EXPECT_EQ(cues, (std::vector<GuidePack::CueSample> { { "Chorus", "2" }, { "chorus", "4" }, { "Verse 2", "3" }, { "verse 10", "1" } }));
}

} // namespace
