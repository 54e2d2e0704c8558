// Relinking what a set plays after a transfer or a move: by the path each file had where it was
// packed, through the transfer's map; without a map by name, when the size leaves one file.
#include "transfer/AudioRelinker.h"

#include "TransferFixture.h"
#include "document/ALSDocument.h"
#include "document/UserLibrary.h"
#include "foundation/ZipArchive.h"
#include "library/LibraryScanner.h"
#include "support/TestSupport.h"
#include "support/ZipReadBack.h"
#include "transfer/SetCard.h"
#include "transfer/SetTransfer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <gtest/gtest.h>

using testsupport::writeBytes;
using transfertest::audio;
using transfertest::Packing;
using transfertest::playedBytes;
using transfertest::Sample;

namespace {

using Bytes = QList<QByteArray>;

SetTransfer::ImportOptions noRoomCheck()
{
    SetTransfer::ImportOptions options;
    options.capacity = [](const QString&) { return std::optional<int64_t>(); };
    return options;
}

SetTransfer::Imported importInto(const Packing& a, const QString& songs, const QString& out, const QMap<QString, QString>& library = {})
{
    QDir().mkpath(songs);
    return SetTransfer::unpack(a.zip(), songs, out, library, noRoomCheck());
}

// Rewrites the zip without the entries `drop` picks, with the extra files added.
void rewriteZip(const QString& zip, const std::function<bool(const QString&)>& drop, const QMap<QString, QByteArray>& extra = {})
{
    const std::optional<testsupport::ZipListing> listing = testsupport::readZipListing(zip);
    ASSERT_TRUE(listing);
    std::vector<tressom::ZipArchive::Entry> entries;
    for (const testsupport::ZipListing::Entry& e : listing->entries) {
        if (drop(e.name))
            continue;
        const bool folder = e.name.endsWith('/');
        entries.push_back({ folder ? e.name.chopped(1) : e.name, folder, std::nullopt, folder ? QByteArray() : e.data });
    }
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        entries.push_back({ it.key(), false, std::nullopt, it.value() });
    tressom::ZipArchive::write(zip, std::move(entries), tressom::ZipArchive::Compression::store);
}

// The zip as a version without transfer maps made it.
void dropTheMap(const QString& zip)
{
    rewriteZip(zip, [](const QString& name) { return name.endsWith("Transfer Map.json"); });
}

std::vector<Sample> operator+(std::vector<Sample> a, const std::vector<Sample>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

// Two songs each have a Bass.wav and a Drums.wav of their own (the two basses of one length): on
// the other computer every reference of the built set plays its own song's file, and nothing is
// missing. With a "Song A" in the library there, Song A's references go to the library's files.
TEST(TransferRelink, SameNamedStemsEachPlayTheirOwnSong)
{
    Packing a;
    const auto stems = [&](const QString& song, const QByteArray& tag) {
        return std::vector<Sample> { audio(a.songs() + "/" + song + "/_MultiTracks/Bass.wav", "bass of " + tag),
            audio(a.songs() + "/" + song + "/_MultiTracks/Drums.wav", "drums of song " + tag) };
    };
    const std::vector<Sample> songA = stems("Song A", "A");
    const std::vector<Sample> songB = stems("Song B", "B");
    a.addSong("Song A/Song A Project/Song A.als", "Song A", songA);
    a.addSong("Song B/Song B.als", "Song B", songB);
    a.build(songA + songB);
    ASSERT_EQ(a.pack().missingStems, 0);
    a.leave();

    const SetTransfer::Imported imported = importInto(a, a.path("B/Songs"), a.path("B/Out"));
    EXPECT_EQ(imported.added, (QStringList { "Song A", "Song B" }));
    EXPECT_EQ(imported.missing, 0);
    EXPECT_TRUE(imported.missingNames.isEmpty());
    EXPECT_EQ(playedBytes(imported.als), (Bytes { "bass of A", "drums of song A", "bass of B", "drums of song B" }));

    const QString library = a.path("C/Songs/Song A");
    writeBytes(library + "/_MultiTracks/Bass.wav", "the library's bass");
    writeBytes(library + "/_MultiTracks/Drums.wav", "the library's drums");
    transfertest::writeSongSet(library + "/Song A.als", {});
    const SetTransfer::Imported again = importInto(a, a.path("C/Songs"), a.path("C/Out"), { { "song a", library } });
    EXPECT_EQ(again.skipped, QStringList { "Song A" });
    EXPECT_EQ(again.added, QStringList { "Song B" });
    EXPECT_EQ(again.missing, 0);
    EXPECT_EQ(playedBytes(again.als), (Bytes { "the library's bass", "the library's drums", "bass of B", "drums of song B" }));
}

// Outside files of one name: after the import each song's part of the set plays its own loop.
TEST(TransferRelink, SameNamedOutsideFilesEachPlayTheirOwn)
{
    Packing a;
    a.buildSameNamedOutsideLoops();
    a.pack();
    a.leave();
    const SetTransfer::Imported imported = importInto(a, a.path("B/Songs"), a.path("B/Out"));
    EXPECT_EQ(imported.missing, 0);
    EXPECT_EQ(playedBytes(imported.als), (Bytes { "loop of song a", "the loop of song b", "loop of song a" }));
    const std::vector<transfertest::Ref> refs = transfertest::refsIn(imported.als);
    EXPECT_EQ(refs[1].type, "3");
    EXPECT_EQ(refs[1].relative, "_Transferred/Loop-2.wav");
}

// Packed and imported on one computer into the songs folder it came from: no song comes in again,
// not even one that travelled as its set alone under another name, a new scan finds the songs it
// found before, and every entry of the card names the library's set.
TEST(TransferRelink, ImportingYourOwnTransferAddsNothing)
{
    Packing a;
    const QString c = a.songs() + "/Song C Project";
    QDir().mkpath(c + "/Ableton Project Info");
    writeBytes(c + "/Kick.wav", "kick");
    a.addSong("Song C Project/Song C.als", "Song C Project", { { "C:/Users/x/Song C Project/Kick.wav", "Kick.wav", "1", 4 } });
    const Sample pad = audio(a.songs() + "/B Folder/Pad.wav", "pad");
    a.addSong("B Folder/Song B.als", "Other Name", { pad });
    a.build({ { c + "/Kick.wav", "Kick.wav", "1", 4 }, pad });
    ASSERT_EQ(a.pack().missingStems, 0);
    std::vector<QString> before;
    for (const Song& song : LibraryScanner::scanFolder(a.songs()))
        before.push_back(song.id.toLocalFile());

    const SetTransfer::Imported imported = importInto(a, a.songs(), a.path("Out 2"));
    EXPECT_TRUE(imported.added.isEmpty());
    EXPECT_EQ(imported.skipped, (QStringList { "Song B", "Song C Project" }));
    EXPECT_EQ(imported.missing, 0);
    std::vector<QString> after;
    for (const Song& song : LibraryScanner::scanFolder(a.songs()))
        after.push_back(song.id.toLocalFile());
    EXPECT_EQ(after, before);
    const std::optional<SetCard> card = SetCard::read(imported.project);
    ASSERT_TRUE(card);
    ASSERT_EQ(card->entries.size(), 2u);
    EXPECT_EQ(card->entries[0].url, SetCard::urlText(a.songs() + "/Song C Project/Song C.als"));
    EXPECT_EQ(card->entries[1].url, SetCard::urlText(a.songs() + "/B Folder/Song B.als"));
    EXPECT_EQ(playedBytes(imported.als), (Bytes { "kick", "pad" }));

    // Into another songs folder of this computer the map's sets, outside it, mark nothing.
    const SetTransfer::Imported elsewhere = importInto(a, a.path("Other Songs"), a.path("Out 3"));
    EXPECT_EQ(elsewhere.added, (QStringList { "Song B", "Song C Project" }));
    EXPECT_TRUE(elsewhere.skipped.isEmpty());
}

// A project holding a dated backup of its set, which sorts first: the pack reads the set, the
// backup stays home, and the import places and relinks the set.
TEST(TransferRelink, ADatedBackupIsNeverTheBuiltSet)
{
    Packing a;
    const Sample bass = audio(a.songs() + "/Song A/_MultiTracks/Bass.wav", "bass");
    const Sample old = audio(a.path("Old/Bass.wav"), "an old bass");
    a.addSong("Song A/Song A.als", "Song A", { bass });
    a.build({ bass });
    const QString backup = a.project() + "/Gig (backup 2026-01-02 0304).als";
    transfertest::writeSongSet(backup, { old });
    const SetTransfer::Packed packed = a.pack();
    EXPECT_EQ(packed.missingStems, 0);
    const QStringList names = testsupport::readZipListing(a.zip())->names();
    EXPECT_TRUE(names.contains("Gig Transfer/Gig Project/Gig.als"));
    EXPECT_TRUE(names.filter("(backup").isEmpty());
    // The backup's outside file is not carried: the backup is not the set.
    EXPECT_TRUE(names.filter("_Transferred").isEmpty());
    // A zip of an older version carried the backup beside the set.
    const QByteArray backupBytes = testsupport::fileBytes(backup);
    rewriteZip(a.zip(), [](const QString&) { return false; }, { { "Gig Transfer/Gig Project/Gig (backup 2026-01-02 0304).als", backupBytes } });
    a.leave();

    const SetTransfer::Imported imported = importInto(a, a.path("B/Songs"), a.path("B/Out"));
    EXPECT_EQ(imported.als, a.path("B/Out/Gig Project/Gig.als"));
    EXPECT_EQ(playedBytes(imported.als), Bytes { "bass" });
    EXPECT_EQ(testsupport::fileBytes(a.path("B/Out/Gig Project/Gig (backup 2026-01-02 0304).als")), backupBytes);
}

// A zip from before transfer maps: a name one file has is relinked as ever, two files of one name
// are told apart by the reference's size, and where the sizes are equal too the reference stays
// and is named missing.
TEST(TransferRelink, AZipWithoutAMapRelinksByNameAndSize)
{
    Packing a;
    const Sample padA = audio(a.songs() + "/Song A/_MultiTracks/Pad.wav", "pad");
    const Sample bassA = audio(a.songs() + "/Song A/_MultiTracks/Bass.wav", "bass A");
    const Sample bassB = audio(a.songs() + "/Song B/_MultiTracks/Bass.wav", "bass of B!");
    const Sample drumsA = audio(a.songs() + "/Song A/_MultiTracks/Drums.wav", "drums A");
    const Sample drumsB = audio(a.songs() + "/Song B/_MultiTracks/Drums.wav", "drums B");
    a.addSong("Song A/Song A.als", "Song A", { padA, bassA, drumsA });
    a.addSong("Song B/Song B.als", "Song B", { bassB, drumsB });
    a.build({ padA, bassA, bassB, drumsA, drumsB });
    a.pack();
    dropTheMap(a.zip());
    a.leave();

    const SetTransfer::Imported imported = importInto(a, a.path("B/Songs"), a.path("B/Out"));
    EXPECT_EQ(imported.missingNames, QStringList { "Drums.wav" });
    EXPECT_EQ(imported.missing, 1);
    EXPECT_EQ(playedBytes(imported.als), (Bytes { "pad", "bass A", "bass of B!", "<missing>", "<missing>" }));
    const std::vector<transfertest::Ref> refs = transfertest::refsIn(imported.als);
    EXPECT_EQ(refs[3].path, drumsA.path);
}

// The map is read, never trusted: a map that names a source twice, or does not read, is ignored
// whole; an entry whose file would lie outside "_Transferred", a song path that climbs out of its
// song, and a file of another size than the map says are not followed.
TEST(TransferRelink, TheMapIsNotTrusted)
{
    QTemporaryDir dir;
    const QString project = dir.filePath("Out/Gig Project");
    QDir().mkpath(project + "/Ableton Project Info");
    writeBytes(project + "/_Transferred/Loop.wav", "loop");
    writeBytes(dir.filePath("Out/secret.wav"), "secret");
    writeBytes(dir.filePath("Songs/Song A/Kick.wav"), "kick");
    writeBytes(dir.filePath("Songs/Other/Snare.wav"), "snare");
    const QString set = transfertest::writeSongSet(project + "/Gig.als",
        { { "/a/Ext/Loop.wav", "", "0", 4 }, { "/a/Ext/secret.wav", "", "0", 6 }, { "/a/Songs/Song A/Kick.wav", "", "0", 4 },
            { "/a/Songs/Song A/../Other/Snare.wav", "", "0", 5 } });
    const QMap<QString, QString> songFolders { { "Song A", dir.filePath("Songs/Song A") } };
    const auto relinked = [&](const QByteArray& mapText) {
        std::optional<TransferMap> map = TransferMap::decode(mapText);
        const AudioRelinker relinker(project, map, songFolders, {});
        QStringList targets;
        ALSDocument document(set);
        document.root().forEachDescendant("FileRef", [&](XMLElement fileRef) {
            targets.append(relinker.target(SampleResolver::Reference::of(fileRef)).value_or("-"));
        });
        return targets;
    };
    const QByteArray good = R"({"songs":[{"name":"Song A","from":"/a/Songs/Song A","set":"/a/Songs/Song A/A.als"}],
        "transferred":[{"name":"Loop.wav","from":"/a/Ext/Loop.wav","size":4},{"name":"../../secret.wav","from":"/a/Ext/secret.wav","size":6}]})";
    EXPECT_EQ(relinked(good), (QStringList { project + "/_Transferred/Loop.wav", "-", dir.filePath("Songs/Song A/Kick.wav"), "-" }));

    QByteArray wrongSize = good;
    wrongSize.replace("\"size\":4", "\"size\":5");
    EXPECT_EQ(relinked(wrongSize)[0], "-");
    QByteArray twice = good;
    twice.replace("\"from\":\"/a/Ext/secret.wav\"", "\"from\":\"/a/Ext/Loop.wav\"");
    EXPECT_FALSE(TransferMap::decode(twice));
    EXPECT_FALSE(TransferMap::decode("not json"));
    EXPECT_FALSE(TransferMap::decode(R"({"songs":[{"name":"A","from":"/a","set":"/a/A.als"},{"name":"A","from":"/b","set":"/b/A.als"}],"transferred":[]})"));
    // A map that does not read is none: no path of it is followed.
    EXPECT_EQ(relinked("not json"), (QStringList { "-", "-", "-", "-" }));
}

// A song copy inside a transferred project, whose project holds two Loop.wav: the map takes each
// reference to the file it was; without the map the size decides, and a reference without a
// size to tell the two apart stays missing.
TEST(TransferRelink, SongCopiesFollowTheMapElseTheSize)
{
    QTemporaryDir dir;
    const QString project = dir.filePath("Gig Project");
    QDir().mkpath(project + "/Ableton Project Info");
    writeBytes(project + "/_Transferred/Loop.wav", "loop one");
    writeBytes(project + "/Tools/Loop.wav", "loop two!");
    const QString copy = project + "/ZelkCore/Songs/Song B/Song B.als";
    QDir().mkpath(project + "/ZelkCore/Songs/Song B/Ableton Project Info");
    const std::vector<Sample> samples { { "/a/Ext1/Loop.wav", "", "0", 0 }, { "/a/Ext2/Loop.wav", "", "0", 9 } };
    TransferMap map;
    map.transferred = { { "Loop.wav", "/a/Ext1/Loop.wav", 8 } };
    const QHash<QString, QStringList> index = SetCard::audioFileIndex({ project });

    transfertest::writeSongSet(copy, samples);
    EXPECT_EQ(SetCard::relinkSongCopy(copy, index, map), 1);
    EXPECT_EQ(playedBytes(copy), (Bytes { "loop one", "<missing>" }));
    // The file lies outside the copy's own project: an absolute reference.
    EXPECT_EQ(transfertest::refsIn(copy)[0].type, "0");

    transfertest::writeSongSet(copy, samples);
    EXPECT_EQ(SetCard::relinkSongCopy(copy, index), 1);
    EXPECT_EQ(playedBytes(copy), (Bytes { "<missing>", "loop two!" }));
}

// A built set's file that is gone is copied from the search folders only when one file of its name
// has its size; two of that size leave the reference as it was.
TEST(TransferRelink, CollectedSamplesMustBeTheOneOfTheirSize)
{
    QTemporaryDir dir;
    GuidePack::setUserLibraryOverride(dir.filePath("Library"));
    const QString project = dir.filePath("Out/Gig Project");
    QDir().mkpath(project + "/Ableton Project Info");
    writeBytes(dir.filePath("Search/one/Hit.wav"), "hit");
    writeBytes(dir.filePath("Search/two/Hit.wav"), "hit two");
    writeBytes(dir.filePath("Search/one/Tom.wav"), "tom 1");
    writeBytes(dir.filePath("Search/two/Tom.wav"), "tom 2");
    const QString built = transfertest::writeSongSet(project + "/Gig.als", { { "/gone/Hit.wav", "", "0", 7 }, { "/gone/Tom.wav", "", "0", 5 } });
    SetCard::write(built, project, {}, "Gig", { dir.filePath("Search") });
    GuidePack::setUserLibraryOverride(QString());
    EXPECT_EQ(playedBytes(built), (Bytes { "hit two", "<missing>" }));
    EXPECT_EQ(transfertest::refsIn(built)[1].path, "/gone/Tom.wav");
}

// The folder standing for a song here has a name XML cannot carry: a relink there would name
// another file, so none is written and the stem is named missing.
TEST(TransferRelink, ARelinkXmlWouldCleanIsNotWritten)
{
    QTemporaryDir dir;
    const QString project = dir.filePath("Out/Gig Project");
    QDir().mkpath(project + "/Ableton Project Info");
    const QString here = dir.filePath(QStringLiteral("Songs/Song\u0001A"));
    writeBytes(here + "/Kick.wav", "kick");
    const QString set = transfertest::writeSongSet(project + "/Gig.als", { { "/a/Songs/Song A/Kick.wav", "", "0", 4 } });
    TransferMap map;
    map.songs = { { "Song A", "/a/Songs/Song A", "/a/Songs/Song A/A.als" } };
    EXPECT_EQ(SetTransfer::relinkImportedSet(set, project, {}, map, { { "Song A", here } }), QStringList { "Song A/Kick.wav" });
    EXPECT_EQ(transfertest::refsIn(set)[0].path, "/a/Songs/Song A/Kick.wav");
}
