/*
 * Packs temporary projects with SetTransfer::pack, then reads the zip back and compares entry
 * names, stored bytes and the returned counts with what was planted. The PackFixture tests start
 * from a ComputerA whose card SetUp writes before the clutter is added, and the PackPlayedAudio
 * tests build their own songs through transfertest::Packing. Failures are checked by their
 * wording, since that text is what the thrown SetTransfer::Failure describes. The SetTransferTools
 * tests call the static helpers directly and pack nothing. In the packing tests the order matters:
 * sources are written first, then the built set and its card, then the pack runs.
 */
#include "transfer/SetTransfer.h"

#include "TransferFixture.h"
#include "document/LiveVersion.h"
#include "document/TemplateResources.h"
#include "library/MultiTracksImporter.h"
#include "support/CardPrinters.h"
#include "support/MultiTracksDownload.h"
#include "support/SmallDisk.h"
#include "support/TestSupport.h"
#include "support/ZipReadBack.h"
#include "transfer/SetCard.h"
#include "transfer/TransferMap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using testsupport::fileBytes;
using testsupport::writeBytes;
using transfertest::ComputerA;

namespace {

// A built and carded project with the clutter a transfer must leave out.
class PackFixture : public ::testing::Test {
protected:
    // The card is written first, from the clean project, and the clutter follows. Each planted
    // file has a matching pattern in the absent list of the first test, so a new kind of clutter
    // needs a pattern there too.
    void SetUp() override
    {
        SetCard::write(a.builtSet(), a.project(), a.items(), "Gig", { a.searchFolder() });
        writeBytes(a.project() + "/Backup/Gig [old].als", "old");
        writeBytes(a.project() + "/.hidden", "h");
        // No reference in the built set names this stem, so it must stay behind. The click loop
        // test later refers to the same file and expects it to travel.
        writeBytes(a.project() + "/_MultiTracks/Unused.wav", "u");
        writeBytes(a.project() + "/Gig.als.bak", "bak");
        const QString songA = a.path("Songs/Song A");
        writeBytes(songA + "/._Bass.wav", "r");
        writeBytes(songA + "/.DS_Store", "d");
        writeBytes(songA + "/Song A Project/Backup/Song A [1].als", "b");
        writeBytes(songA + "/Song A Project/Song A.als.bak", "b");
    }

    // An unreadable zip fails the test here, yet an empty listing is still returned so the caller
    // can go on. A loop over the names of an empty listing checks nothing, so this expectation is
    // what keeps such loops from passing unnoticed.
    testsupport::ZipListing listing(const QString& zip)
    {
        std::optional<testsupport::ZipListing> read = testsupport::readZipListing(zip);
        EXPECT_TRUE(read);
        return read.value_or(testsupport::ZipListing {});
    }

    // GoogleTest makes a new fixture object for each test, so every test gets its own temporary
    // tree and may change it freely.
    ComputerA a;
};

// Only SetTransfer::Failure is turned into text; another exception type passes through and fails
// the test. A run that throws nothing gives "no failure", which matches none of the expected
// messages.
QString failureText(const std::function<void()>& run)
{
    try {
        run();
    } catch (const SetTransfer::Failure& f) {
        return f.description();
    }
    return "no failure";
}

} // namespace

TEST_F(PackFixture, StoresTheProjectAndSongsUnderTheTransferFolder)
{
    const QString zip = a.path("Gig.zip");
    // The running order holds four items: Song A, a click loop, Song B and a second Song A from
    // folder X. The click loop has no set file of its own, which leaves two songs to count.
    const SetTransfer::Packed packed = SetTransfer::pack(a.project(), a.items(), zip, a.userLibrary());
    EXPECT_EQ(packed.zip, zip);
    EXPECT_EQ(packed.bytes, QFileInfo(zip).size());
    // X's "Song A" shares its name with the first Song A and is passed over.
    EXPECT_EQ(packed.songs, 2);
    // Song A refers to the deleted Keys.wav three times, and it counts once. The built set's
    // gone/Hit.wav is absent too but does not count, because a Hit.wav lies below the search
    // folder given to the card.
    EXPECT_EQ(packed.missingStems, 1);

    const testsupport::ZipListing read = listing(zip);
    // Stops here on an empty listing, because the loop below would otherwise pass without checking
    // an entry.
    ASSERT_FALSE(read.entries.empty());
    for (const testsupport::ZipListing::Entry& e : read.entries) {
        EXPECT_TRUE(e.name.startsWith("Gig Transfer/")) << e.name.toStdString();
        // Method 0 in the zip format means stored without compression, so an entry takes as many
        // bytes in the zip as its file does on disk.
        EXPECT_EQ(e.method, 0) << e.name.toStdString();
        EXPECT_TRUE(e.crcMatches) << e.name.toStdString();
    }
    const QStringList names = read.names();
    // Two of these names show how clashes are settled. The copy "Song A 2" belongs to the second
    // Song A, which is copied beside the card although it gets no folder under Songs. "Hit-2.wav"
    // is needed because the library and the search folder hold different files that are both named
    // Hit.wav.
    for (const char* present : { "Gig Transfer/", "Gig Transfer/Songs/", "Gig Transfer/Gig Project/Gig.als",
             "Gig Transfer/Gig Project/Ableton Project Info/", "Gig Transfer/Gig Project/ZelkCore/Set Card.json",
             "Gig Transfer/Gig Project/ZelkCore/Songs/Song A 2/Song A.als", "Gig Transfer/Gig Project/Tools/Hit-2.wav",
             "Gig Transfer/Gig Project/_Transferred/Loop.wav", "Gig Transfer/Songs/Song A/_MultiTracks/Bass.wav",
             "Gig Transfer/Songs/Song A/Song A Project/Song A.als", "Gig Transfer/Songs/Song B/Song B.als",
             "Gig Transfer/Songs/Song B/Song B.zelkcore.json" })
        EXPECT_TRUE(names.contains(present)) << present;
    for (const QString& name : names) {
        // "/." catches hidden files at any depth, such as "/._Bass.wav" and "/.DS_Store". The last
        // two patterns make sure songs are filed under their own names and not under the folders X
        // and B Folder they came from.
        for (const char* absent : { "/Backup/", "/.", ".als.bak", "Gig Project/_MultiTracks", "Transfer/Songs/X", "Transfer/Songs/B Folder" })
            EXPECT_FALSE(name.contains(absent)) << name.toStdString();
    }
    // Loop.wav lies outside both the project and the song folders, so it travels in _Transferred,
    // and its bytes must equal the source.
    EXPECT_EQ(read.find("Gig Transfer/Gig Project/_Transferred/Loop.wav")->data, fileBytes(a.path("Elsewhere/Loop.wav")));
    EXPECT_EQ(read.find("Gig Transfer/Songs/Song B/Song B.zelkcore.json")->data, "{\"song\":\"B\"}");
    // Only the set and its card travel for a song whose folder is not its own.
    QStringList songB = names.filter("Gig Transfer/Songs/Song B/");
    // Sorted so the comparison does not depend on the order of entries in the zip.
    songB.sort();
    EXPECT_EQ(songB, (QStringList { "Gig Transfer/Songs/Song B/", "Gig Transfer/Songs/Song B/Song B.als",
                         "Gig Transfer/Songs/Song B/Song B.zelkcore.json" }));
}

TEST_F(PackFixture, ReferencedProjectStemsTravelAndClickLoopsGiveAnEmptySongsFolder)
{
    // Replaces the built set with one whose single reference is the stem that SetUp left unused.
    // Being referred to is the only thing that changes for that file.
    testsupport::writeGzip(a.builtSet(), transfertest::setXml({ a.project() + "/_MultiTracks/Unused.wav" }));
    const QString zip = a.path("Loops.zip");
    const SetTransfer::Packed packed = SetTransfer::pack(a.project(), { transfertest::clickLoopItem(4) }, zip, a.userLibrary());
    EXPECT_EQ(packed.songs, 0);
    EXPECT_EQ(packed.missingStems, 0);
    const QStringList names = listing(zip).names();
    EXPECT_TRUE(names.contains("Gig Transfer/Songs/"));
    EXPECT_TRUE(names.contains("Gig Transfer/Gig Project/_MultiTracks/Unused.wav"));
    // The folder entry itself is allowed; any longer name below it would mean that a song was
    // packed.
    for (const QString& name : names)
        EXPECT_FALSE(name.startsWith("Gig Transfer/Songs/") && name != "Gig Transfer/Songs/") << name.toStdString();
}

TEST_F(PackFixture, ReplacesAnOldZipAndNeverPacksItself)
{
    // The zip is placed inside the folder being packed, so a walk of the project meets both the
    // old zip and the one being written.
    const QString zip = a.project() + "/Gig.zip";
    writeBytes(zip, "an old zip");
    // The listing is taken before packing and compared afterwards, rather than expected to be
    // empty, so folders left in the temp directory by other runs do not fail the test.
    const QStringList tempBefore = QDir(QDir::tempPath()).entryList({ "Tressom-Transfer-*" }, QDir::AllEntries | QDir::Hidden);
    SetTransfer::pack(a.project(), a.items(), zip, a.userLibrary());
    // The first pack replaces plain text and the second replaces a real zip. Without the second
    // run, a finished transfer that packs its predecessor would go unseen.
    SetTransfer::pack(a.project(), a.items(), zip, a.userLibrary());
    for (const QString& name : listing(zip).names())
        EXPECT_FALSE(name.endsWith(".zip")) << name.toStdString();
    EXPECT_EQ(QDir(QDir::tempPath()).entryList({ "Tressom-Transfer-*" }, QDir::AllEntries | QDir::Hidden), tempBefore);
    // Nothing else is left beside the zip either.
    EXPECT_EQ(QDir(a.project()).entryList({ "Gig.zip*" }, QDir::Files | QDir::Hidden), QStringList { "Gig.zip" });
}

TEST_F(PackFixture, ALinkCycleInASongFolderEnds)
{
    // The link points at its own ancestor, so following it would give Song A Project/Loop
    // Back/Song A Project/Loop Back and so on. Returning from pack at all is half of the test; the
    // other half is that the link's name is nowhere in the zip.
    ASSERT_TRUE(QFile::link(a.path("Songs/Song A"), a.path("Songs/Song A/Song A Project/Loop Back")));
    const QString zip = a.path("Gig.zip");
    SetTransfer::pack(a.project(), a.items(), zip, a.userLibrary());
    for (const QString& name : listing(zip).names())
        EXPECT_FALSE(name.contains("Loop Back")) << name.toStdString();
}

TEST_F(PackFixture, FailuresSayWhatHappened)
{
    // The folder exists but holds no set, so this checks the lack of a set and not the lack of a
    // project. The zip must not be created either.
    QDir().mkpath(a.path("Empty Project"));
    EXPECT_EQ(failureText([&] { SetTransfer::pack(a.path("Empty Project"), a.items(), a.path("E.zip"), a.userLibrary()); }),
        "The set wasn't where it should be, so nothing was packed.");
    EXPECT_FALSE(QFileInfo::exists(a.path("E.zip")));

    // A plain file stands where the zip's parent folder should be, so the zip cannot be created
    // there. The file must come through with its content unchanged.
    writeBytes(a.path("Not A Folder"), "file");
    const QString zip = a.path("Not A Folder/Gig.zip");
    EXPECT_EQ(failureText([&] { SetTransfer::pack(a.project(), a.items(), zip, a.userLibrary()); }), "Couldn't write the transfer zip.");
    EXPECT_EQ(fileBytes(a.path("Not A Folder")), "file");
}

// Links that lead out of a song folder or the project carry nothing but the files a set uses,
// and the report names each; hidden names stay home at every depth.
TEST_F(PackFixture, NothingPrivateTravels)
{
    writeBytes(a.path("Private/.ssh/id_rsa"), "key");
    writeBytes(a.path("Private/passwords.txt"), "secret");
    writeBytes(a.path("Private/Keys.wav"), "keys");
    writeBytes(a.path("Shared/Pad.wav"), "pad");
    writeBytes(a.path("Shared/diary.txt"), "diary");
    const QString songA = a.path("Songs/Song A");
    // Nothing in the set is reached through this link, so none of Private may travel by it,
    // neither the passwords nor the hidden key folder.
    ASSERT_TRUE(QFile::link(a.path("Private"), songA + "/Stems"));
    ASSERT_TRUE(QFile::link(a.path("Private/.ssh"), songA + "/Song A Project/Keys"));
    // The set refers to these through links that lead out of the folder.
    ASSERT_TRUE(QFile::link(a.path("Private/Keys.wav"), songA + "/_MultiTracks/Keys.wav"));
    // One file behind this link is used and one is not: Pad.wav must travel and diary.txt must
    // stay, which is why the report words this link differently from the others.
    ASSERT_TRUE(QFile::link(a.path("Shared"), songA + "/Audio"));
    const QString keys = songA + "/_MultiTracks/Keys.wav";
    // Song A's set is rewritten to reach two of its three files through links. It no longer names
    // Elsewhere/Loop.wav, and Keys.wav, deleted in the plain fixture, now exists through its link.
    testsupport::writeGzip(a.songA(), transfertest::setXml({ songA + "/_MultiTracks/Bass.wav", keys, songA + "/Audio/Pad.wav" }));
    ASSERT_TRUE(QFile::link(a.path("Private"), a.project() + "/Samples"));
    writeBytes(songA + "/Song A Project/.git/config", "hidden");
    writeBytes(songA + "/_MultiTracks/.cache/Bass.peaks", "hidden");
    writeBytes(a.project() + "/ZelkCore/.token", "hidden");

    const QString zip = a.path("Gig.zip");
    const SetTransfer::Packed packed = SetTransfer::pack(a.project(), a.items(), zip, a.userLibrary());
    // The list is compared in order, with the project's link first and then the song's links by
    // name. The link at _MultiTracks/Keys.wav is not reported, because the file it leads to is
    // used and travels in full.
    EXPECT_EQ(packed.leftOut,
        (QStringList { "Gig Project/Samples: a link outside the project, not packed",
            "Song A/Audio: a link outside the song folder, only the files a set uses packed",
            "Song A/Song A Project/Keys: a link outside the song folder, not packed",
            "Song A/Stems: a link outside the song folder, not packed" }));
    // Zero here, against one in the first test, because the link supplies the Keys.wav that was
    // missing there.
    EXPECT_EQ(packed.missingStems, 0);
    const testsupport::ZipListing read = listing(zip);
    const QStringList names = read.names();
    for (const QString& name : names) {
        // "/Keys/" has a slash on both sides so that it matches the linked folder but not the stem
        // Keys.wav, which has to be present.
        for (const char* absent : { "/.", "/Stems", "Gig Project/Samples", "/Keys/", "id_rsa", "passwords", "diary" })
            EXPECT_FALSE(name.contains(absent)) << name.toStdString();
    }
    // find gives null for an absent entry, so its presence is asserted before the data is read.
    ASSERT_TRUE(read.find("Gig Transfer/Songs/Song A/_MultiTracks/Keys.wav"));
    EXPECT_EQ(read.find("Gig Transfer/Songs/Song A/_MultiTracks/Keys.wav")->data, "keys");
    ASSERT_TRUE(read.find("Gig Transfer/Songs/Song A/Audio/Pad.wav"));
    EXPECT_EQ(read.find("Gig Transfer/Songs/Song A/Audio/Pad.wav")->data, "pad");
    EXPECT_TRUE(names.contains("Gig Transfer/Songs/Song A/_MultiTracks/Bass.wav"));
    // Packing must leave the source behind a link as it was.
    EXPECT_EQ(fileBytes(a.path("Private/.ssh/id_rsa")), "key");
}

// The zip replaces a file only: a folder, a link or a device at its path is refused by name and
// left as it was.
TEST_F(PackFixture, AnOutputPathThatIsNoFileIsRefused)
{
    // This file is the target of one link and lies in the folder that the other points at. Writing
    // through either link would reach the user's own files, and the checks after the loop would
    // show it.
    writeBytes(a.path("Mine/notes.txt"), "notes");
    const QString folder = a.path("Gig.zip");
    writeBytes(folder + "/inside.txt", "inside");
    const QString link = a.path("Link.zip");
    ASSERT_TRUE(QFile::link(a.path("Mine"), link));
    const QString fileLink = a.path("File Link.zip");
    ASSERT_TRUE(QFile::link(a.path("Mine/notes.txt"), fileLink));
    // Each message contains the path, so the texts are built from the temporary paths at run time.
    // The cases cover a folder with content, a link to a folder, a link to a file, and a device.
    const struct {
        QString zip;
        QString text;
    } cases[] = {
        { folder, "Couldn't write the transfer zip: “" + folder + "” is a folder." },
        { link, "Couldn't write the transfer zip: “" + link + "” is a link." },
        { fileLink, "Couldn't write the transfer zip: “" + fileLink + "” is a link." },
        { "/dev/null", "Couldn't write the transfer zip: “/dev/null” is not a file." },
    };
    for (const auto& c : cases) {
        // Adds the output path to a failure message, since all four cases share one expectation.
        SCOPED_TRACE(c.zip.toStdString());
        EXPECT_EQ(failureText([&] { SetTransfer::pack(a.project(), a.items(), c.zip, a.userLibrary()); }), c.text);
    }
    // These checks run after all four attempts, so damage done by any one of them is seen.
    EXPECT_EQ(fileBytes(folder + "/inside.txt"), "inside");
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFileInfo(fileLink).isSymLink());
    EXPECT_EQ(fileBytes(a.path("Mine/notes.txt")), "notes");
    EXPECT_TRUE(QFileInfo("/dev/null").exists());
}

// The zip's drive fills up while the stems are written: the reason is given and nothing is left
// at the zip's place, neither a partial zip nor its temporary file.
TEST_F(PackFixture, AFullDriveGivesTheReasonAndNoPartialZip)
{
    const QString drive = a.path("Small Drive");
    const testsupport::SmallDisk disk(drive, "256k");
    // Mounting may not be possible on the machine that runs the tests, so the test is skipped with
    // the reason instead of failing.
    if (!disk.mounted())
        GTEST_SKIP() << "no small disk can be mounted here: " << disk.error().toStdString();
    // One mebibyte is four times the 256k drive. The repeated byte does not help it fit, because
    // entries are stored uncompressed. No set refers to Drums.wav; it travels because it lies in
    // Song A's folder.
    writeBytes(a.path("Songs/Song A/_MultiTracks/Drums.wav"), QByteArray(1024 * 1024, 'd'));
    const QString zip = drive + "/Gig.zip";
    EXPECT_EQ(failureText([&] { SetTransfer::pack(a.project(), a.items(), zip, a.userLibrary()); }),
        "Couldn't write the transfer zip: No space left on device.");
    // Hidden names are listed as well, so a temporary file with a leading dot would be found.
    EXPECT_EQ(QDir(drive).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList {});
}

// A tool that cannot be started gives false, just like one that exits with a non-zero status;
// neither case throws.
TEST(SetTransferTools, RunToolReportsTheExitStatus)
{
    EXPECT_TRUE(SetTransfer::runTool("/bin/true", {}));
    EXPECT_FALSE(SetTransfer::runTool("/bin/false", {}));
    EXPECT_FALSE(SetTransfer::runTool("/nonexistent/tool", { "-x" }));
}

// A reason, when there is one, follows a colon, and without one the sentence simply ends. Room is
// given in decimal megabytes: 1500000 / 1000000 = 1.5. what() returns a C string, hence the
// comparison by content.
TEST(SetTransferTools, FailureTexts)
{
    EXPECT_EQ(SetTransfer::Failure::tool("unpack that zip").description(), "Couldn't unpack that zip.");
    EXPECT_EQ(SetTransfer::Failure::tool("write the transfer zip", "disk full").description(), "Couldn't write the transfer zip: disk full.");
    EXPECT_EQ(SetTransfer::Failure::noRoom(1500000).description(), "Not enough room on that drive: this transfer needs 1.5 MB.");
    EXPECT_EQ(SetTransfer::Failure::notATransfer().description(), "That zip isn't a Tressom transfer.");
    EXPECT_STREQ(SetTransfer::Failure::noSet().what(), "The set wasn't where it should be, so nothing was packed.");
}

// The set a project was built as: named after the project, else the first that is no dated
// backup; a dated backup sorts before its set and never stands for it.
TEST(SetTransferTools, TheBuiltSetOfAProject)
{
    QTemporaryDir dir;
    // A null built means that no set is found, as when only a dated backup exists. "Gig (backup
    // notes).als" has no date, so it counts as a set and is chosen. "Plain" shows that a project
    // folder without the " Project" ending is matched by its full name.
    const struct {
        const char* project;
        QStringList sets;
        const char* built;
    } cases[] = {
        { "Gig Project", { "Gig (backup 2026-01-02 0304).als", "Gig.als" }, "Gig.als" },
        { "Gig Project", { "Another.als", "Gig.als" }, "Gig.als" },
        { "Gig Project", { "Encore (backup 2026-01-02 0304).als", "Encore.als" }, "Encore.als" },
        { "Gig Project", { "Gig (backup 2026-01-02 0304).als" }, nullptr },
        { "Gig Project", { "Gig (backup notes).als" }, "Gig (backup notes).als" },
        { "Plain", { "Plain (backup 2026-01-02 0304).als", "Plain.als" }, "Plain.als" },
    };
    int n = 0;
    for (const auto& c : cases) {
        // A numbered parent keeps the cases apart, since five of them use the same project name:
        // "1/Gig Project", "2/Gig Project" and so on.
        const QString project = dir.filePath(QString::number(++n) + "/" + c.project);
        for (const QString& set : c.sets)
            writeBytes(project + "/" + set, "set");
        SCOPED_TRACE(c.sets.join(", ").toStdString());
        const std::optional<QString> built = SetTransfer::builtSet(project);
        // Asserts that presence agrees with the table first, so c.built is not null when the paths
        // are compared below.
        ASSERT_EQ(built.has_value(), c.built != nullptr);
        if (built)
            EXPECT_EQ(*built, project + "/" + c.built);
    }
    EXPECT_TRUE(SetTransfer::isDatedBackup("Gig (backup 2026-01-02 0304).als"));
    // A date without the four-digit time does not make a dated backup.
    EXPECT_FALSE(SetTransfer::isDatedBackup("Gig (backup 2026-01-02).als"));
    EXPECT_FALSE(SetTransfer::isDatedBackup("Gig.als"));
}

namespace {

using transfertest::audio;
using transfertest::Sample;

// Gives nullopt when the zip has no map entry, so callers assert the result before they use it.
std::optional<TransferMap> mapIn(const testsupport::ZipListing& listing)
{
    const testsupport::ZipListing::Entry* entry = listing.find("Gig Transfer/Gig Project/ZelkCore/Transfer Map.json");
    return entry ? TransferMap::decode(entry->data) : std::nullopt;
}

} // namespace

// Two songs play files of one name from outside their folders: each different file travels under
// its own name, a file with the same bytes as one already packed shares its entry, and the map
// says which file each entry was.
TEST(PackPlayedAudio, OutsideFilesOfOneNameEachTravelOnce)
{
    transfertest::Packing a;
    a.buildSameNamedOutsideLoops();
    // An older map in the project is replaced.
    writeBytes(a.project() + "/ZelkCore/Transfer Map.json", R"({"songs":[],"transferred":[]})");

    // Three source files become two entries: Ext1 and Ext3 hold the same bytes and share Loop.wav,
    // while Ext2 differs and becomes Loop-2.wav. In the expected list Loop-2.wav comes first
    // because '-' sorts before '.'.
    const SetTransfer::Packed packed = a.pack();
    EXPECT_EQ(packed.missingStems, 0);
    const std::optional<testsupport::ZipListing> listing = testsupport::readZipListing(a.zip());
    ASSERT_TRUE(listing);
    EXPECT_EQ(listing->names().filter("/_Transferred/"),
        (QStringList { "Gig Transfer/Gig Project/_Transferred/", "Gig Transfer/Gig Project/_Transferred/Loop-2.wav",
            "Gig Transfer/Gig Project/_Transferred/Loop.wav" }));
    EXPECT_EQ(listing->find("Gig Transfer/Gig Project/_Transferred/Loop.wav")->data, "loop of song a");
    EXPECT_EQ(listing->find("Gig Transfer/Gig Project/_Transferred/Loop-2.wav")->data, "the loop of song b");
    // Replacing must not leave two entries of the same name; the two songs checked below show that
    // the remaining one is the new map.
    EXPECT_EQ(listing->names().filter("Transfer Map.json").size(), 1);

    const std::optional<TransferMap> map = mapIn(*listing);
    ASSERT_TRUE(map);
    ASSERT_EQ(map->songs.size(), 2u);
    EXPECT_EQ(map->songs[0].name, "Song A");
    EXPECT_EQ(map->songs[0].from, a.songs() + "/Song A");
    EXPECT_EQ(map->songs[0].set, a.songs() + "/Song A/Song A.als");
    EXPECT_EQ(map->songs[1].name, "Song B");
    const struct {
        QString from;
        const char* name;
    } expected[] = { { a.path("Ext1/Loop.wav"), "Loop.wav" }, { a.path("Ext2/Loop.wav"), "Loop-2.wav" }, { a.path("Ext3/Loop.wav"), "Loop.wav" } };
    // The map has a record for each source path, not for each entry, so Ext3 can still be traced
    // to Loop.wav although no file of its own was packed.
    ASSERT_EQ(map->transferred.size(), 3u);
    for (const auto& e : expected) {
        const TransferMap::Transferred* entry = map->transferredFrom(e.from);
        ASSERT_TRUE(entry) << e.from.toStdString();
        EXPECT_EQ(entry->name, e.name);
        EXPECT_EQ(entry->size, QFileInfo(e.from).size());
    }
}

// A song whose project folder stands in the songs folder, its Paths another computer's and its
// files where its relative paths say: it travels whole under its own name and nothing is missing.
// Without its files, each is named, wherever in the song it lay.
TEST(PackPlayedAudio, AProjectFolderSongTravelsWholeAndWhatIsMissingIsNamed)
{
    transfertest::Packing a;
    const QString folder = a.songs() + "/Song C Project";
    QDir().mkpath(folder + "/Ableton Project Info");
    writeBytes(folder + "/Kick.wav", "kick");
    writeBytes(folder + "/Samples/Imported/Snare.wav", "snare");
    // Neither absolute path belongs to the temporary tree, so only the relative text can lead to
    // the files. The sizes 4 and 5 are the lengths of "kick" and "snare".
    a.addSong("Song C Project/Song C.als", "Song C Project",
        { { "C:/Users/x/Music/Song C Project/Kick.wav", "Kick.wav", "1", 4 },
            { "/Users/x/Music/Song C Project/Samples/Imported/Snare.wav", "Samples/Imported/Snare.wav", "1", 5 } });
    // The merge wrote the paths it found on this computer into the built set.
    a.build({ { folder + "/Kick.wav", "Kick.wav", "1", 4 }, { folder + "/Samples/Imported/Snare.wav", "", "0", 5 } });
    const std::optional<SetCard> card = SetCard::read(a.project());
    ASSERT_TRUE(card);
    EXPECT_EQ(card->entries[0].copy, "ZelkCore/Songs/Song C Project/Song C.als");

    SetTransfer::Packed packed = a.pack();
    EXPECT_EQ(packed.songs, 1);
    EXPECT_EQ(packed.missingStems, 0);
    EXPECT_TRUE(packed.missingNames.isEmpty());
    QStringList names = testsupport::readZipListing(a.zip())->names();
    for (const char* present : { "Gig Transfer/Songs/Song C Project/Song C.als", "Gig Transfer/Songs/Song C Project/Kick.wav",
             "Gig Transfer/Songs/Song C Project/Samples/Imported/Snare.wav" })
        EXPECT_TRUE(names.contains(present)) << present;
    // Both samples lie inside the song's folder and travel with it, so no second copy goes to
    // _Transferred.
    EXPECT_TRUE(names.filter("_Transferred").isEmpty());

    // The sets and the card stay as they were and only the audio goes. The second pack writes to
    // the same zip path.
    QFile::remove(folder + "/Kick.wav");
    QFile::remove(folder + "/Samples/Imported/Snare.wav");
    packed = a.pack();
    EXPECT_EQ(packed.missingStems, 2);
    // A missing file is reported as the song's folder and the bare file name, so Samples/Imported
    // is dropped from Snare.wav. The song's set and the built set both refer to these files, yet
    // each is named once.
    EXPECT_EQ(packed.missingNames, (QStringList { "Song C Project/Kick.wav", "Song C Project/Snare.wav" }));
}

// A converted download whose stem has a name a Live set cannot hold: the set names a file that is
// not there, and the pack names it missing; the stem beside it travels.
TEST(PackPlayedAudio, AStemTheSetCannotNameIsMissing)
{
    transfertest::Packing a;
    testsupport::Download download;
    // XML 1.0 cannot hold U+0001, not even as a character reference, so the set ends up naming
    // "Pad.wav" while the file on disk keeps the control character.
    download.referenced = { QStringLiteral("Pad\u0001.wav"), QStringLiteral("Bass.wav") };
    download.stems = { { QStringLiteral("Pad\u0001.wav"), 1 }, { QStringLiteral("Bass.wav"), 1 } };
    const QString downloaded = download.write(a.songs());
    const QString converted = MultiTracksImporter::convert(downloaded, MultiTracksImporter::skeletonURL(LiveVersion::live12),
        a.songs() + "/Goodness", QStringLiteral("MultiTracks"), false)
                                  .alsURL;
    a.items.push_back(transfertest::songItem(converted, "Goodness", "Goodness"));
    // The built set gets no tracks, so the missing name and the packed stem both come from the
    // song's own set.
    a.build({});
    const SetTransfer::Packed packed = a.pack();
    EXPECT_EQ(packed.missingNames, QStringList { "Goodness/Pad.wav" });
    EXPECT_TRUE(testsupport::readZipListing(a.zip())->names().contains("Gig Transfer/Gig Project/_Transferred/Bass.wav"));
}
