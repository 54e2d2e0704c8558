/*
 * Covers the writing side: SetCard::write collects audio into the project, copies the songs below
 * ZelkCore/Songs and leaves a card that records both places. Each of these tests works on a
 * throwaway folder tree and then inspects the references in the built set, the files on disk and
 * the card read back. Several write twice to the same project, because a later build depends on
 * what the earlier one left there: its copies, its collected samples and the urls in its card. The
 * last tests also check the path comparison and the audio index by themselves.
 */
#include "transfer/SetCard.h"

#include "TransferFixture.h"
#include "card/CardLocation.h"
#include "document/ALSDocument.h"
#include "support/CardPrinters.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using testsupport::fileBytes;
using testsupport::writeBytes;
using transfertest::ComputerA;

namespace {

// Hidden files are included so that leftovers show up, and sorting by name makes the result
// comparable to a fixed list. A folder that doesn't exist also gives an empty list, so an empty
// result alone doesn't prove that the folder is there.
QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

} // namespace

TEST(SetCardWrite, CollectsOutsideAudioAndCopiesSongs)
{
    ComputerA a;
    SetCard::write(a.builtSet(), a.project(), a.items(), "Gig", { a.searchFolder() });

    const std::vector<transfertest::Ref> refs = transfertest::refsIn(a.builtSet());
    ASSERT_EQ(refs.size(), 7u);
    const QString chorusRelative = "ZelkCore/Guide Samples/Stock/English/MAIN/CHORUS.wav";
    // Three references share one sample, and all of them must point at the same collected file,
    // with the relative and the absolute path in agreement.
    for (size_t i : { 0, 1, 4 }) {
        EXPECT_EQ(refs[i].type, "3") << i;
        EXPECT_EQ(refs[i].relative, chorusRelative) << i;
        EXPECT_EQ(refs[i].path, a.project() + "/" + chorusRelative) << i;
    }
    EXPECT_EQ(fileBytes(a.project() + "/" + chorusRelative), QByteArray(64, 'c'));

    // The two same-length Hit.wav files keep their own bytes.
    EXPECT_EQ(refs[2].relative, "Tools/Hit.wav");
    // Equal names and equal lengths aren't enough to share a file. The second sample differs in
    // its bytes, so it gets the suffix -2 and both survive.
    EXPECT_EQ(refs[3].relative, "Tools/Hit-2.wav");
    EXPECT_EQ(fileBytes(a.project() + "/Tools/Hit.wav"), QByteArray(100, 'h'));
    EXPECT_EQ(fileBytes(a.project() + "/Tools/Hit-2.wav"), QByteArray(100, 'g'));
    // Existing outside audio and stems stay where they are.
    EXPECT_EQ(refs[5].path, a.path("Elsewhere/Loop.wav"));
    EXPECT_EQ(refs[5].type, "0");
    EXPECT_EQ(refs[6].path, a.path("Songs/Song A/_MultiTracks/Bass.wav"));

    const QString songs = a.project() + "/ZelkCore/Songs";
    // Copies are named after the song's folder, not its set: Song B.als lands in "B Folder". The
    // second folder called "Song A" gets a 2, so the two sets named Song A.als don't overwrite
    // each other.
    EXPECT_EQ(entriesOf(songs), QStringList({ "B Folder", "Song A", "Song A 2" }));
    EXPECT_EQ(fileBytes(songs + "/Song A/Song A.als"), fileBytes(a.songA()));
    EXPECT_TRUE(entriesOf(songs + "/Song A/Ableton Project Info").isEmpty());
    EXPECT_EQ(fileBytes(songs + "/B Folder/Song B.als"), fileBytes(a.songB()));
    EXPECT_EQ(fileBytes(songs + "/Song A 2/Song A.als"), fileBytes(a.otherSongA()));
    // A song's own card travels with its copy, while a song without one gets none, even though its
    // set has the same file name.
    const std::optional<QString> copiedCard = TemplateSongBuilder::cardURL(songs + "/Song A/Song A.als");
    ASSERT_TRUE(copiedCard);
    EXPECT_EQ(fileBytes(*copiedCard), "{\"song\":\"A\"}");
    EXPECT_FALSE(TemplateSongBuilder::cardURL(songs + "/Song A 2/Song A.als"));

    const std::optional<SetCard> card = SetCard::read(a.project());
    ASSERT_TRUE(card);
    EXPECT_EQ(card->setName, "Gig");
    EXPECT_EQ(card->version, 1);
    ASSERT_EQ(card->entries.size(), 4u);
    EXPECT_EQ(card->entries[0].copy, "ZelkCore/Songs/Song A/Song A.als");
    EXPECT_EQ(card->entries[0].url, SetCard::urlText(a.songA()));
    EXPECT_FALSE(card->entries[1].url);
    EXPECT_TRUE(card->entries[1].isClickLoop());
    EXPECT_EQ(card->entries[2].copy, "ZelkCore/Songs/B Folder/Song B.als");
    EXPECT_EQ(card->entries[3].copy, "ZelkCore/Songs/Song A 2/Song A.als");
    std::vector<SetCard::Entry> expected;
    for (const SetItem& item : a.items())
        expected.push_back(SetCard::Entry::fromItem(item));
    // Entries made from items have no url or copy, so both are taken over from the card that was
    // read. They were checked above; the final comparison covers all the other fields.
    for (size_t i = 0; i < expected.size(); ++i) {
        expected[i].url = card->entries[i].url;
        expected[i].copy = card->entries[i].copy;
    }
    EXPECT_EQ(*card, SetCard::init("Gig", expected));
}

// The keys handed in go onto their items' song entries; a click loop's is not kept.
TEST(SetCardWrite, KeepsTheRowKeysItIsGiven)
{
    ComputerA a;
    const std::vector<SetItem> items = a.items();
    ASSERT_TRUE(items[1].isClickLoop());
    // Besides the song's key, the map holds one for a click loop and one for an id that no item
    // has. Neither may end up in an entry.
    const SetCard::RowKeys keys { { items[0].id, "Dmin" }, { items[1].id, "Amaj" }, { QUuid::createUuid(), "Cmaj" } };
    ASSERT_TRUE(SetCard::writeCardFile(items, "Gig", a.project(), keys));
    const std::optional<SetCard> card = SetCard::read(a.project());
    ASSERT_TRUE(card);
    ASSERT_EQ(card->entries.size(), 4u);
    EXPECT_EQ(card->entries[0].key, std::optional<QString>("Dmin"));
    for (size_t i : { 1, 2, 3 })
        EXPECT_FALSE(card->entries[i].key) << i;
}

TEST(SetCardWrite, RebuildAfterReopeningCopiesNothingAndKeepsUrls)
{
    ComputerA a;
    SetCard::write(a.builtSet(), a.project(), a.items(), "Gig", {});
    const std::optional<SetCard> first = SetCard::read(a.project());
    ASSERT_TRUE(first);

    // Reopened from its card: the items are the copies; the library's sets change meanwhile.
    const QString songs = a.project() + "/ZelkCore/Songs";
    // Listed in reverse, so that urls matched by position instead of by copy would come out
    // swapped.
    std::vector<SetItem> reopened = {
        transfertest::songItem(songs + "/Song A 2/Song A.als", "Song A", "Song A"),
        transfertest::songItem(songs + "/Song A/Song A.als", "Song A", "Song A"),
    };
    // Changes the library's set after the first build. The reopened items point at the copies, so
    // this text must not reach the project.
    writeBytes(a.songA(), "changed");
    SetCard::write(a.builtSet(), a.project(), reopened, "Gig", {});

    const std::optional<SetCard> second = SetCard::read(a.project());
    ASSERT_TRUE(second);
    ASSERT_EQ(second->entries.size(), 2u);
    // The item is now a file inside the project, so its library url can come only from the earlier
    // card. First in the new order, it takes the url of entry 3 from the old one.
    EXPECT_EQ(second->entries[0].url, first->entries[3].url);
    // The folder keeps its number although this song now comes first; renumbering would move
    // copies that are in use.
    EXPECT_EQ(second->entries[0].copy, "ZelkCore/Songs/Song A 2/Song A.als");
    EXPECT_EQ(second->entries[1].url, first->entries[0].url);
    EXPECT_NE(fileBytes(songs + "/Song A/Song A.als"), QByteArray("changed"));
    // "B Folder" is no longer used; the two reopened copies stay.
    EXPECT_EQ(entriesOf(songs), QStringList({ "Song A", "Song A 2" }));
}

TEST(SetCardWrite, ClickLoopsOnlyEmptyTheSongsFolder)
{
    ComputerA a;
    SetCard::write(a.builtSet(), a.project(), a.items(), "Gig", {});
    // A hidden file that no card mentions: clearing the songs folder has to remove it along with
    // the unused copies.
    writeBytes(a.project() + "/ZelkCore/Songs/.stray", "x");
    SetCard::write(a.builtSet(), a.project(), { transfertest::clickLoopItem(2) }, "Loops", {});
    EXPECT_TRUE(entriesOf(a.project() + "/ZelkCore/Songs").isEmpty());
    const std::optional<SetCard> card = SetCard::read(a.project());
    ASSERT_TRUE(card);
    ASSERT_EQ(card->entries.size(), 1u);
    EXPECT_TRUE(card->entries[0].isClickLoop());
    EXPECT_FALSE(card->entries[0].copy);

    // A fresh project with click loops only gets no songs folder.
    QDir().mkpath(a.path("Out/Loops Project"));
    // Calls the card writer alone on a folder without ZelkCore, to show that the card gets written
    // without a songs folder being made for it.
    SetCard::writeCardFile({ transfertest::clickLoopItem(2) }, "Loops", a.path("Out/Loops Project"));
    EXPECT_FALSE(QFileInfo::exists(a.path("Out/Loops Project/ZelkCore/Songs")));
    EXPECT_TRUE(SetCard::read(a.path("Out/Loops Project")));
}

TEST(SetCardWrite, UnchangedOrUnreadableSetKeepsItsBytesAndStillGetsItsCard)
{
    ComputerA a;
    // Only stems and existing outside audio: nothing to rewrite.
    testsupport::writeGzip(a.builtSet(), transfertest::setXml({ a.path("Elsewhere/Loop.wav"), a.path("Songs/Song A/_MultiTracks/Bass.wav") }));
    // Comparing the compressed bytes is stricter than comparing references: merely packing the
    // same XML again could already change them.
    const QByteArray before = fileBytes(a.builtSet());
    SetCard::write(a.builtSet(), a.project(), a.items(), "Gig", {});
    EXPECT_EQ(fileBytes(a.builtSet()), before);
    EXPECT_TRUE(SetCard::read(a.project()));

    // Without this, the card from the first write would satisfy the last check even if the second
    // write produced none.
    QFile::remove(SetCard::cardFileURL(a.project()));
    writeBytes(a.builtSet(), "not a set");
    SetCard::write(a.builtSet(), a.project(), a.items(), "Gig", {});
    EXPECT_EQ(fileBytes(a.builtSet()), "not a set");
    EXPECT_TRUE(SetCard::read(a.project()));
    EXPECT_TRUE(QFileInfo::exists(a.project() + "/ZelkCore/Songs/B Folder/Song B.als"));
}

TEST(SetCardWrite, ReusesOnlyACopyWithTheSameBytes)
{
    ComputerA a;
    // A previous build left the same Hit.wav in place, and the other one under "-2".
    writeBytes(a.project() + "/Tools/Hit.wav", QByteArray(100, 'h'));
    writeBytes(a.project() + "/Tools/Hit-2.wav", QByteArray(100, 'g'));
    testsupport::writeGzip(a.builtSet(), transfertest::setXml({ a.path("Library/Tools/Hit.wav"), a.path("gone/Hit.wav") }));
    SetCard::write(a.builtSet(), a.project(), {}, "Gig", { a.searchFolder() });
    const std::vector<transfertest::Ref> refs = transfertest::refsIn(a.builtSet());
    EXPECT_EQ(refs[0].relative, "Tools/Hit.wav");
    EXPECT_EQ(refs[1].relative, "Tools/Hit-2.wav");
    // No third file appears: the candidate under -2 is compared as well before a new name is
    // taken.
    EXPECT_EQ(entriesOf(a.project() + "/Tools"), QStringList({ "Hit-2.wav", "Hit.wav" }));
}

TEST(SetCardSamples, RelativePathKnowsThePrivateAlias)
{
    struct Case {
        const char* path;
        const char* folder;
        std::optional<QString> below;
    };
    // A folder matches whole path parts only, so /ab isn't inside /a, and a folder isn't below
    // itself. Trailing slashes and "." parts make no difference. On macOS /var is a link to
    // /private/var, so either spelling has to match the other: /var/x/c.wav in /private/var/x
    // gives c.wav.
    const std::vector<Case> cases = {
        { "/a/b/c.wav", "/a", "b/c.wav" },
        { "/a/b/c.wav", "/a/b/", "c.wav" },
        { "/a/./b/c.wav", "/a/./b", "c.wav" },
        { "/a/b/c.wav", "/a/./b", "c.wav" },
        { "/ab/c.wav", "/a", std::nullopt },
        { "/a", "/a", std::nullopt },
        { "/var/x/c.wav", "/private/var/x", "c.wav" },
        { "/private/var/x/c.wav", "/var/x", "c.wav" },
        { "/var/x/c.wav", "/tmp", std::nullopt },
    };
    for (const Case& c : cases)
        EXPECT_EQ(SetCard::relativePath(c.path, c.folder), c.below) << c.path << " in " << c.folder;
}

TEST(SetCardSamples, AudioIndexKeepsEveryPathOfANameButNoBackupOrHiddenOne)
{
    QTemporaryDir dir;
    writeBytes(dir.filePath("one/a/Kick.WAV"), "1");
    writeBytes(dir.filePath("one/Backup/Snare.wav"), "x");
    writeBytes(dir.filePath("one/deep/Backup/Tom.wav"), "x");
    writeBytes(dir.filePath("one/.Hidden.wav"), "x");
    writeBytes(dir.filePath("one/notes.txt"), "x");
    writeBytes(dir.filePath("two/Kick.WAV"), "2");
    writeBytes(dir.filePath("two/Hat.flac"), "2");
    // The middle folder doesn't exist and must not stop the search of the one after it.
    const QHash<QString, QStringList> index = SetCard::audioFileIndex({ dir.filePath("one"), dir.filePath("missing"), dir.filePath("two") });
    // Names keep their case, and the paths follow the order of the folders passed in, so "one"
    // comes before "two".
    EXPECT_EQ(index.value("Kick.WAV"), (QStringList { dir.filePath("one/a/Kick.WAV"), dir.filePath("two/Kick.WAV") }));
    EXPECT_EQ(index.value("Hat.flac"), QStringList { dir.filePath("two/Hat.flac") });
    // Only Kick.WAV and Hat.flac remain: the text file, the hidden file and whatever lies under a
    // Backup folder, at either depth, are left out.
    EXPECT_EQ(index.size(), 2);
}

// A song whose project folder stands in the songs folder is its own song folder: its copy is
// named after it, and its audio is left where it is.
TEST(SetCardWrite, AProjectFolderInTheSongsFolderIsTheSongsOwn)
{
    QTemporaryDir dir;
    const QString set = dir.filePath("Songs/Song C Project/Song C.als");
    const QString kick = dir.filePath("Songs/Song C Project/Kick.wav");
    writeBytes(kick, "kick");
    testsupport::writeGzip(set, transfertest::setXml({ kick }));
    const QString project = dir.filePath("Out/Gig Project");
    QDir().mkpath(project + "/Ableton Project Info");
    const QString built = testsupport::writeGzip(project + "/Gig.als", transfertest::setXml({ kick }));
    SetCard::write(built, project, { transfertest::songItem(set, "Song C Project", "Song C") }, "Gig", {});
    const std::optional<SetCard> card = SetCard::read(project);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->entries[0].copy, "ZelkCore/Songs/Song C Project/Song C.als");
    // The reference still names the file beside the song, although that lies outside the built
    // project.
    EXPECT_EQ(transfertest::pathsIn(built), QStringList { kick });
}
