/*
 * Writes a card into a project folder, through SetCard::write or by encoding entries by hand, and
 * checks what SetCard::load makes of it. The resolved songs are keyed by their position in the
 * running order, so a click loop leaves a gap in the keys. Songs that can't be found are listed by
 * name, and stems that can't be found are counted per song title. A running count of audio index
 * builds shows whether load had to search for stems.
 */
#include "transfer/SetCard.h"

#include "TransferFixture.h"
#include "support/CardPrinters.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using testsupport::fileBytes;
using testsupport::writeBytes;
using transfertest::ComputerA;

TEST(SetCardLoad, SongsStillInTheLibraryResolveWithoutAnAudioIndex)
{
    ComputerA a;
    SetCard::write(a.builtSet(), a.project(), a.items(), "Gig", {});
    // Read after write, so that an index built while writing isn't counted against load.
    const int indexes = SetCard::audioIndexBuildCount();
    const std::optional<SetCard::Resolved> resolved = SetCard::load(a.project());
    ASSERT_TRUE(resolved);
    EXPECT_EQ(SetCard::audioIndexBuildCount(), indexes);
    ASSERT_EQ(resolved->songs.size(), 3u);
    EXPECT_FALSE(resolved->songs.count(1)); // the click loop
    EXPECT_EQ(resolved->songs.at(0).id, QUrl::fromLocalFile(a.songA()));
    EXPECT_EQ(resolved->songs.at(2).id, QUrl::fromLocalFile(a.songB()));
    EXPECT_EQ(resolved->songs.at(3).id, QUrl::fromLocalFile(a.otherSongA()));
    EXPECT_TRUE(resolved->missingSongs.isEmpty());
    EXPECT_TRUE(resolved->missingStems.isEmpty());
}

TEST(SetCardLoad, MovedProjectResolvesFromCopiesAndRelinksStems)
{
    ComputerA a;
    SetCard::write(a.builtSet(), a.project(), a.items(), "Gig", {});
    // Computer B: the project elsewhere, the library gone, one stem travelled inside the project.
    const QString project = a.path("B/Gig Project");
    // Only the parent is made here, because the rename fails if the target folder already exists.
    QDir().mkpath(a.path("B"));
    ASSERT_TRUE(QDir().rename(a.project(), project));
    writeBytes(project + "/Stems/Bass.wav", QByteArray(20, 'b'));
    // From here on the stored urls lead nowhere, which forces load to fall back to the copies in
    // the project.
    ASSERT_TRUE(QDir(a.path("Songs")).removeRecursively());

    const int indexes = SetCard::audioIndexBuildCount();
    const std::optional<SetCard::Resolved> resolved = SetCard::load(project);
    ASSERT_TRUE(resolved);
    EXPECT_EQ(SetCard::audioIndexBuildCount(), indexes + 1);
    EXPECT_EQ(resolved->project, project);
    ASSERT_EQ(resolved->songs.size(), 3u);
    EXPECT_EQ(resolved->songs.at(0).id, QUrl::fromLocalFile(project + "/ZelkCore/Songs/Song A/Song A.als"));
    EXPECT_EQ(resolved->songs.at(3).id, QUrl::fromLocalFile(project + "/ZelkCore/Songs/Song A 2/Song A.als"));
    EXPECT_TRUE(resolved->missingSongs.isEmpty());
    // Keys.wav, referenced three times, counts once.
    EXPECT_EQ(resolved->missingStems, (QMap<QString, int> { { resolved->songs.at(0).title, 1 } }));

    const std::vector<transfertest::Ref> refs = transfertest::refsIn(project + "/ZelkCore/Songs/Song A/Song A.als");
    ASSERT_EQ(refs.size(), 5u);
    EXPECT_EQ(refs[0].path, project + "/Stems/Bass.wav");
    EXPECT_EQ(refs[0].type, "0");
    // A stem that isn't found keeps its old path in the copy; it is neither cleared nor guessed.
    EXPECT_EQ(refs[1].path, a.path("Songs/Song A/_MultiTracks/Keys.wav"));
}

TEST(SetCardLoad, MissingSongsAreNamedAndCopiesStayInsideTheProject)
{
    ComputerA a;
    const QString project = a.project();
    writeBytes(a.path("Out/Evil/Evil.als"), "outside");
    SetCard::Entry byCopy;
    byCopy.copy = "ZelkCore/Songs/Song/Song.als";
    byCopy.url = "file:///nowhere/Other.als";
    SetCard::Entry byUrl;
    byUrl.url = "file:///nowhere/My.Song.als";
    SetCard::Entry neither;
    SetCard::Entry escaping;
    // ZelkCore/.. comes back to the project and the second .. leaves it, so the prefix alone
    // doesn't prove that a copy lies inside.
    escaping.copy = "ZelkCore/../../Evil/Evil.als";
    SetCard::Entry notAFileUrl;
    notAFileUrl.url = "https://example.com/Web.als";
    SetCard::Entry loop;
    loop.clickLoop = TemplateSongBuilder::ArrangedSection::makeClickLoop(1);
    QDir().mkpath(project + "/ZelkCore");
    writeBytes(SetCard::cardFileURL(project),
        *SetCard::init("Gig", { byCopy, loop, byUrl, neither, escaping, notAFileUrl }).encode());

    const std::optional<SetCard::Resolved> resolved = SetCard::load(project);
    ASSERT_TRUE(resolved);
    EXPECT_TRUE(resolved->songs.empty());
    // Six entries give five names, since the loop is skipped. The copy's name wins over the url's
    // ("Song", not "Other"), only the last suffix is cut, so My.Song.als keeps "My.Song", and an
    // entry with neither becomes "?".
    EXPECT_EQ(resolved->missingSongs, QStringList({ "Song", "file:///nowhere/My.Song", "?", "Evil", "https://example.com/Web" }));
    EXPECT_EQ(fileBytes(a.path("Out/Evil/Evil.als")), "outside");
}

TEST(SetCardLoad, NoCardOrABrokenCardGivesNothing)
{
    ComputerA a;
    EXPECT_FALSE(SetCard::load(a.project()));
    // One field of the wrong type is enough to void the whole card.
    writeBytes(SetCard::cardFileURL(a.project()), "{\"version\":1,\"setName\":\"G\",\"entries\":[{\"transpose\":\"x\"}]}");
    EXPECT_FALSE(SetCard::load(a.project()));
}
