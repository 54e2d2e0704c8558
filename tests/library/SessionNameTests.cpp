/*
 * Checks how a session's song name and hashtags are read from its path, and how tag text is split,
 * cleaned and compared. The path tests run with the user library pointed at an empty temporary
 * folder; the sessions they name are only strings and are never created. The last test passes
 * plain text and needs no fixture.
 */
#include "QtPrinters.h"
#include "library/SessionName.h"

#include "document/UserLibrary.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class SessionNames : public ::testing::Test {
protected:
    void SetUp() override { GuidePack::setUserLibraryOverride(library.path()); }
    void TearDown() override { GuidePack::setUserLibraryOverride(QString()); }
    QTemporaryDir library;
};

const QString summaryFolder = QStringLiteral("/Songs/Amazing Grace - Harbor Lane | G | 72 bpm");

} // namespace

TEST_F(SessionNames, NamesSessionsInsideSummaryFolders)
{
    // Ties the folder constant to the cases below: the artist "Harbor Lane" shortens to "HL",
    // which is the name most of the files start with.
    ASSERT_EQ(SessionName::folderSongName("Amazing Grace - Harbor Lane | G | 72 bpm"), QString("Amazing Grace - HL"));
    const struct {
        const char* file;
        const char* song;
        QStringList tags;
    } cases[] = {
        { "Amazing Grace - HL #acoustic #key-g.als", "Amazing Grace - HL", { "acoustic", "key-g" } },
        { "Amazing Grace - HL live.als", "Amazing Grace - HL live", {} },
        { "AMAZING GRACE - HL.als", "AMAZING GRACE - HL", {} },
        { "Other #x.als", "Other", { "x" } },
    };
    for (const auto& c : cases) {
        const QString session = summaryFolder + "/" + QString::fromUtf8(c.file);
        EXPECT_EQ(SessionName::songName(session), QString::fromUtf8(c.song)) << c.file;
        EXPECT_EQ(SessionName::sessionTags(session), c.tags) << c.file;
    }
}

TEST_F(SessionNames, NamesSessionsElsewhere)
{
    const struct {
        const char* session;
        const char* song;
        QStringList tags;
    } cases[] = {
        { "/Songs/Plain/Song #.als", "Song #", {} },
        { "/Songs/Plain/Song #-live.als", "Song #-live", {} },
        { "/Songs/Plain/Song #live #2.als", "Song", { "live", "2" } },
        { "/Songs/Plain/Song\t#live.als", "Song\t#live", {} },
        { "/Songs/Song/Song Project/Song.als", "Song", {} },
        { "/Songs/Way Home/Way Home Project/Way Home #acoustic.als", "Way Home", { "acoustic" } },
        { "/Songs/Way Home/Way Home Project/Way Home Live #acoustic.als", "Way Home Live", { "acoustic" } },
        // A folder name with "|" but not " | " is no summary.
        { "/Songs/A|B/Tune #x.als", "Tune", { "x" } },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SessionName::songName(QString::fromUtf8(c.session)), QString::fromUtf8(c.song)) << c.session;
        EXPECT_EQ(SessionName::sessionTags(QString::fromUtf8(c.session)), c.tags) << c.session;
    }
}

TEST_F(SessionNames, SummaryFolderNames)
{
    // Without " | " there is no summary, and with nothing in front of it there is no song, so both
    // give no value.
    EXPECT_FALSE(SessionName::folderSongName("Way Home|68 bpm"));
    EXPECT_FALSE(SessionName::folderSongName(" | 68 bpm"));
    // A slash cannot stand in a file name and becomes an underscore. Initials are made capitals
    // and keep the ampersand: "reed & vale" gives "R&V".
    EXPECT_EQ(SessionName::folderSongName("Up/Down | 68 bpm"), QString("Up_Down"));
    EXPECT_EQ(SessionName::folderSongName("Song - reed & vale | C"), QString("Song - R&V"));
}

TEST(SessionNameText, TrailingHashtagsAndHashtagText)
{
    // Tags are taken from the end backwards until a word that is none, so "#a Song #b" gives up
    // only "b". Both spaces before "#a" go with the tags.
    auto t = SessionName::trailingHashtags("Song  #a #b");
    EXPECT_EQ(t.rest, "Song");
    EXPECT_EQ(t.tags, (QStringList { "a", "b" }));
    t = SessionName::trailingHashtags("#a Song #b");
    EXPECT_EQ(t.rest, "#a Song");
    EXPECT_EQ(t.tags, QStringList { "b" });
    t = SessionName::trailingHashtags("#only");
    EXPECT_EQ(t.rest, "");
    EXPECT_EQ(t.tags, QStringList { "only" });

    EXPECT_EQ(SessionName::hashtagText({}), "");
    EXPECT_EQ(SessionName::hashtagText({ "a", "B" }), "#a #B");
    // Repeats are found regardless of case and the first spelling stays, so "live" falls to
    // "Live". Leading hyphens are cut and the slash becomes an underscore.
    EXPECT_EQ(SessionName::normalizedTags({ "#Live, live", "--acoustic/set" }), (QStringList { "Live", "acoustic_set" }));
    EXPECT_EQ(SessionName::newTags({ "Live", "Rock" }, { "live" }), QStringList { "Rock" });
    // Here spaces separate tags too. "!!!" leaves nothing once trimmed and gives no tag, while a
    // leading underscore is kept.
    EXPECT_EQ(SessionName::tagsFromText("#Live, live --acoustic/set !!! _intro"), (QStringList { "Live", "acoustic_set", "_intro" }));
    // A combining mark counts with the letters, so it is not trimmed from the front.
    EXPECT_EQ(SessionName::tagsFromText(QStringLiteral("\u0301x")), QStringList { QStringLiteral("\u0301x") });
}
