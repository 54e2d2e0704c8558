#include "transfer/SetTransfer.h"

#include "TransferFixture.h"
#include "document/Compression.h"
#include "foundation/Files.h"
#include "foundation/FileSizeText.h"
#include "support/CardPrinters.h"
#include "support/SmallDisk.h"
#include "support/TestSupport.h"
#include "support/TreeFingerprint.h"
#include "support/ZipForge.h"
#include "support/ZipReadBack.h"
#include "transfer/SetCard.h"
#include "sound/ClickFamilies.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <algorithm>
#include <cstdio>
#include <future>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

using testsupport::fileBytes;
using testsupport::Forged;
using testsupport::writeBytes;
using transfertest::ComputerA;

namespace {

QStringList hiddenImports(const QString& songs)
{
    return QDir(songs).entryList({ ".Tressom Import*" }, QDir::AllEntries | QDir::Hidden);
}

// A name's bytes with an ASCII stand-in for each byte past ASCII: the same length, for
// respellName to put the bytes in.
std::string standIn(std::string raw)
{
    std::replace_if(raw.begin(), raw.end(), [](char c) { return uint8_t(c) >= 0x80; }, '_');
    return raw;
}

// Computer A packs; computer B has A's zip only, and a library with its own "Song A".
class ImportFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetCard::write(a.builtSet(), a.project(), a.items(), "Gig", {});
        zip = a.path("Gig.zip");
        SetTransfer::pack(a.project(), a.items(), zip, a.userLibrary());
        for (const char* gone : { "Songs", "Out", "Elsewhere", "Search", "Library" })
            ASSERT_TRUE(QDir(a.path(gone)).removeRecursively());
        songs = a.path("B/Songs");
        testsupport::writeGzip(songs + "/Song A/Mine.als", transfertest::setXml({}));
        writeBytes(songs + "/sentinel.txt", "keep me");
        library = { { "song a", songs + "/Song A" } };
        options.capacity = [](const QString&) { return std::optional<int64_t>(); };
    }

    SetTransfer::Imported import() { return SetTransfer::unpack(zip, songs, a.path("B/Out"), library, options); }

    QString failure(const QString& archive)
    {
        try {
            SetTransfer::unpack(archive, songs, a.path("B/Out"), library, options);
        } catch (const SetTransfer::Failure& f) {
            return f.description();
        }
        return "no failure";
    }

    // Nothing half-done: no import folder, the sentinel whole, nothing placed.
    void expectUntouched()
    {
        EXPECT_TRUE(hiddenImports(songs).isEmpty());
        EXPECT_EQ(fileBytes(songs + "/sentinel.txt"), "keep me");
        EXPECT_EQ(QDir(songs).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name), (QStringList { "Song A", "sentinel.txt" }));
        EXPECT_FALSE(QFileInfo::exists(a.path("B/Out")));
    }

    // A transfer of the smallest kind, with extra entries.
    QString forgedTransfer(const QString& name, std::vector<Forged> extra, const char* options = nullptr)
    {
        const QByteArray set = tressom::deflateGzip("<Ableton><LiveSet/></Ableton>", 29);
        std::vector<Forged> entries {
            { "Gig Transfer/Songs/", "", 0040000 },
            { "Gig Transfer/Gig Project/Gig.als", set.toStdString() },
            { "Gig Transfer/Gig Project/ZelkCore/Set Card.json", SetCard::init("Gig", {}).encode()->toStdString() },
        };
        entries.insert(entries.end(), extra.begin(), extra.end());
        const QString path = a.path(name);
        testsupport::forgeZip(path, entries, options);
        return path;
    }

    // The song folder holds exactly the files the zip carries for it, byte for byte.
    void expectWholeSong(const QString& song)
    {
        const testsupport::ZipListing listing = *testsupport::readZipListing(zip);
        const QString packed = "Gig Transfer/Songs/" + song + "/";
        QStringList expected;
        for (const testsupport::ZipListing::Entry& e : listing.entries) {
            if (e.name.startsWith(packed) && !e.name.endsWith('/'))
                expected << e.name.mid(packed.size());
        }
        QStringList found;
        QDirIterator it(songs + "/" + song, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString relative = QDir(songs + "/" + song).relativeFilePath(path);
            found << relative;
            const auto* entry = listing.find(packed + relative);
            ASSERT_TRUE(entry) << path.toStdString();
            EXPECT_EQ(fileBytes(path), entry->data) << path.toStdString();
        }
        expected.sort();
        found.sort();
        EXPECT_EQ(found, expected);
        EXPECT_FALSE(expected.isEmpty());
    }

    // The project holds every file the zip carries for it, byte for byte but for the set and the
    // card, which the import repoints.
    void expectWholeProject(const QString& project)
    {
        const testsupport::ZipListing listing = *testsupport::readZipListing(zip);
        const QString packed = "Gig Transfer/Gig Project/";
        int files = 0;
        for (const testsupport::ZipListing::Entry& e : listing.entries) {
            if (!e.name.startsWith(packed))
                continue;
            const QString placed = project + "/" + e.name.mid(packed.size());
            EXPECT_TRUE(QFileInfo::exists(placed)) << placed.toStdString();
            if (e.name.endsWith('/') || e.name.endsWith(".als") || e.name.endsWith("Set Card.json"))
                continue;
            EXPECT_EQ(fileBytes(placed), e.data) << placed.toStdString();
            ++files;
        }
        EXPECT_GT(files, 3);
    }

    void killImportsAtRandom(bool copyRoad);

    ComputerA a;
    QString zip;
    QString songs;
    QMap<QString, QString> library;
    SetTransfer::ImportOptions options;
};

} // namespace

TEST_F(ImportFixture, AddsMissingSongsPlacesTheProjectAndRepointsSetAndCard)
{
    const SetTransfer::Imported imported = import();
    EXPECT_EQ(imported.skipped, QStringList { "Song A" });
    EXPECT_EQ(imported.added, QStringList { "Song B" });
    EXPECT_EQ(imported.project, a.path("B/Out/Gig Project"));
    EXPECT_EQ(imported.als, a.path("B/Out/Gig Project/Gig.als"));
    // Bass.wav came only with the skipped Song A.
    EXPECT_EQ(imported.missing, 1);
    EXPECT_EQ(imported.missingNames, QStringList { "Song A/Bass.wav" });
    EXPECT_TRUE(hiddenImports(songs).isEmpty());
    EXPECT_TRUE(QFileInfo(songs + "/Song B/Song B.als").isFile());
    EXPECT_FALSE(QFileInfo::exists(songs + "/Song A/Song A Project"));

    const std::vector<transfertest::Ref> refs = transfertest::refsIn(imported.als);
    ASSERT_EQ(refs.size(), 7u);
    EXPECT_EQ(refs[5].type, "3");
    EXPECT_EQ(refs[5].relative, "_Transferred/Loop.wav");
    EXPECT_EQ(refs[5].path, imported.project + "/_Transferred/Loop.wav");

    const std::optional<SetCard> card = SetCard::read(imported.project);
    ASSERT_TRUE(card);
    // "Song A" by name and "Song A 2" by prefix, both to the library's best set there.
    EXPECT_EQ(card->entries[0].url, SetCard::urlText(songs + "/Song A/Mine.als"));
    EXPECT_EQ(card->entries[3].url, SetCard::urlText(songs + "/Song A/Mine.als"));

    const std::optional<SetCard::Resolved> resolved = SetCard::load(imported.project);
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->songs.size(), 3u);
    EXPECT_TRUE(resolved->missingSongs.isEmpty());

    const SetTransfer::Imported again = import();
    EXPECT_EQ(again.project, a.path("B/Out/Gig Project 2"));
    EXPECT_EQ(again.skipped, (QStringList { "Song A", "Song B" }));
    EXPECT_TRUE(again.added.isEmpty());
}

TEST_F(ImportFixture, AnExactSetNameWinsOverTheRankedOne)
{
    testsupport::writeGzip(songs + "/Song A/Song A.als", transfertest::setXml({}));
    const SetTransfer::Imported imported = import();
    const std::optional<SetCard> card = SetCard::read(imported.project);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->entries[0].url, SetCard::urlText(songs + "/Song A/Song A.als"));
}

TEST(SetTransferCard, PrefixMatchTakesTheExactNameThenTheLongestPrefix)
{
    QTemporaryDir dir;
    const QString project = dir.filePath("P");
    for (const char* folder : { "Song", "Song A", "Song A 2" })
        testsupport::writeGzip(dir.filePath(QString("L/%1/x.als").arg(folder)), transfertest::setXml({}));
    SetCard::Entry two, three;
    two.copy = "ZelkCore/Songs/Song A 2/x.als";
    three.copy = "ZelkCore/Songs/Song A 3/x.als";
    QDir().mkpath(project + "/ZelkCore");
    writeBytes(SetCard::cardFileURL(project), *SetCard::init("G", { two, three }).encode());
    const QMap<QString, QString> folders { { "Song", dir.filePath("L/Song") }, { "Song A", dir.filePath("L/Song A") },
        { "Song A 2", dir.filePath("L/Song A 2") } };
    SetTransfer::pointCardAtLibrary(project, folders);
    const std::optional<SetCard> card = SetCard::read(project);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->entries[0].url, SetCard::urlText(dir.filePath("L/Song A 2/x.als")));
    EXPECT_EQ(card->entries[1].url, SetCard::urlText(dir.filePath("L/Song A/x.als")));
}

TEST_F(ImportFixture, RefusesBadZipsAndLeavesNothingBehind)
{
    struct Case {
        const char* name;
        std::vector<Forged> extra;
        QString text;
    };
    const QString outside = "Couldn't unpack that zip: the entry “%1” would land outside the import folder.";
    const std::vector<Case> cases = {
        { "dotdot", { { "../evil.wav", "x" } }, outside.arg("../evil.wav") },
        { "inner dotdot", { { "Gig Transfer/../../evil.wav", "x" } }, outside.arg("Gig Transfer/../../evil.wav") },
        { "absolute", { { "/tmp/evil.wav", "x" } }, outside.arg("/tmp/evil.wav") },
        { "link to root", { { "Gig Transfer/Songs/root", "", 0120000, "/" } },
            "Couldn't unpack that zip: the entry “Gig Transfer/Songs/root” is a symbolic link." },
        { "link up", { { "Gig Transfer/Songs/up", "", 0120000, "../.." } },
            "Couldn't unpack that zip: the entry “Gig Transfer/Songs/up” is a symbolic link." },
        { "twice", { { "Gig Transfer/Songs/a.wav", "1" }, { "Gig Transfer/Songs/a.wav", "2" } },
            "Couldn't unpack that zip: the entry “Gig Transfer/Songs/a.wav” appears twice." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failure(forgedTransfer("bad.zip", c.extra)), c.text);
        expectUntouched();
    }
    EXPECT_FALSE(QFileInfo::exists("/tmp/evil.wav"));
    EXPECT_FALSE(QFileInfo::exists(a.path("evil.wav")));
    EXPECT_FALSE(QFileInfo::exists(a.path("B/evil.wav")));

    EXPECT_EQ(failure(writeBytes(a.path("text.zip"), "just text")), "Couldn't unpack that zip.");
    expectUntouched();
    const QString other = a.path("other.zip");
    testsupport::forgeZip(other, { { "Other/readme.txt", "hi" } });
    EXPECT_EQ(failure(other), "That zip isn't a Tressom transfer.");
    expectUntouched();
    testsupport::forgeZip(other, { { "Gig Transfer/Songs/", "", 0040000 }, { "Gig Transfer/Gig Project/Gig.als", "x" } });
    EXPECT_EQ(failure(other), "That zip isn't a Tressom transfer.");
    expectUntouched();

    // Stored data that runs past the size its headers declare.
    const QString longer = forgedTransfer("longer.zip", { { "Gig Transfer/Songs/Song C/long.wav", std::string(5000, 'l') } }, "zip:compression=store");
    testsupport::declareUnpackedSize(longer, "Gig Transfer/Songs/Song C/long.wav", 100);
    EXPECT_EQ(failure(longer), "Couldn't unpack that zip: the entry “Gig Transfer/Songs/Song C/long.wav” holds more than its declared size.");
    expectUntouched();

    // 20 MB of zeros deflate about a thousandfold.
    const QString bomb = a.path("bomb.zip");
    testsupport::forgeZip(bomb, { { "Gig Transfer/Songs/zeros.wav", std::string(20 << 20, '\0') } }, "zip:compression=deflate");
    EXPECT_TRUE(failure(bomb).startsWith("Couldn't unpack that zip: it unpacks to more than 100 times its own size"))
        << failure(bomb).toStdString();
    expectUntouched();
}

TEST_F(ImportFixture, ChecksRoomForTheDeclaredTotal)
{
    int64_t declared = 0;
    const auto listing = testsupport::readZipListing(zip);
    ASSERT_TRUE(listing);
    for (const testsupport::ZipListing::Entry& e : listing->entries)
        declared += int64_t(e.size);
    options.capacity = [&](const QString&) { return std::optional<int64_t>(declared - 1); };
    EXPECT_EQ(failure(zip), "Not enough room on that drive: this transfer needs " + tressom::formattedFileSize(declared) + ".");
    expectUntouched();

    options.capacity = [](const QString&) { return std::optional<int64_t>(0); };
    EXPECT_EQ(import().added, QStringList { "Song B" });
}

TEST_F(ImportFixture, AnInterruptedImportLeavesOnlyWholeSongs)
{
    int entries = 0;
    options.afterEntry = [&](const QString&) {
        if (++entries == 5)
            throw std::runtime_error("stopped");
    };
    EXPECT_THROW(import(), std::runtime_error);
    expectUntouched();

    options.afterEntry = nullptr;
    options.afterSongMoved = [](const QString&) { throw std::runtime_error("stopped"); };
    EXPECT_THROW(import(), std::runtime_error);
    EXPECT_TRUE(hiddenImports(songs).isEmpty());
    // Song B arrived whole and exactly as packed.
    expectWholeSong("Song B");
}

TEST_F(ImportFixture, ReportsBytesAndStopsAtItsSafePoints)
{
    std::vector<std::tuple<int64_t, int64_t, QString>> reports;
    options.progress = [&](int64_t done, int64_t total, const QString& entry) { reports.emplace_back(done, total, entry); };
    import();
    ASSERT_FALSE(reports.empty());
    const int64_t total = std::get<1>(reports.front());
    EXPECT_GT(total, 0);
    int64_t last = 0;
    for (const auto& [done, all, entry] : reports) {
        EXPECT_EQ(all, total);
        EXPECT_GE(done, last) << entry.toStdString();
        last = done;
    }
    EXPECT_EQ(last, total);
    ASSERT_TRUE(QDir(a.path("B/Out")).removeRecursively());
    ASSERT_TRUE(QDir(songs + "/Song B").removeRecursively());

    // Stopped while unpacking, while moving songs in, and before the project is placed.
    struct Row {
        const char* name;
        int askedBeforeStop;
        bool songBArrives;
    };
    const int asksWhileUnpacking = int(reports.size());
    for (const Row& row : std::vector<Row> { { "unpacking", 3, false }, { "first song", asksWhileUnpacking, false },
             { "project", asksWhileUnpacking + 1, true } }) {
        SCOPED_TRACE(row.name);
        int asked = 0;
        options.progress = nullptr;
        options.shouldStop = [&] { return ++asked > row.askedBeforeStop; };
        try {
            import();
            ADD_FAILURE() << "not stopped";
        } catch (const SetTransfer::Failure& f) {
            EXPECT_EQ(f.kind(), SetTransfer::Failure::Kind::cancelled);
            EXPECT_EQ(f.description(), "Import cancelled.");
        }
        EXPECT_TRUE(hiddenImports(songs).isEmpty());
        EXPECT_FALSE(QFileInfo::exists(a.path("B/Out")));
        EXPECT_EQ(QFileInfo(songs + "/Song B/Song B.als").isFile(), row.songBArrives);
        QDir(songs + "/Song B").removeRecursively();
    }
}

// Import folders no running import holds go at the next import, however new; a name an import
// never gives and a link named like an import folder stay (the link's target untouched).
TEST_F(ImportFixture, AbandonedImportFoldersGoAndComposedNamesMatch)
{
    const QString abandoned = songs + "/.Tressom Import 6F1C2A9E-0B7D-4C8E-9A3F-1D2E3F4A5B6C";
    writeBytes(abandoned + "/Contents/Gig Transfer/Songs/Song C/Stem.wav", "half");
    const QString other = songs + "/.Tressom Import OLD";
    writeBytes(other + "/x", "x");
    const QString outside = a.path("Outside");
    writeBytes(outside + "/keep.wav", "keep");
    const QString linked = songs + "/.Tressom Import 0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D";
    ASSERT_TRUE(QFile::link(outside, linked));

    // A folder spelled decomposed on disk stands for the composed name in the zip.
    const QString decomposed = QString("Cancio\u0301n");
    QDir().mkpath(songs + "/" + decomposed);
    const QString transfer = forgedTransfer("nfc.zip", { { "Gig Transfer/Songs/Canci\u00f3n/x.als", "x" } });
    const SetTransfer::Imported imported = SetTransfer::unpack(transfer, songs, a.path("B/Out"), library, options);
    EXPECT_EQ(imported.skipped, QStringList { QString("Canci\u00f3n") });
    EXPECT_TRUE(imported.added.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(abandoned));
    EXPECT_EQ(fileBytes(other + "/x"), "x");
    EXPECT_TRUE(QFileInfo(linked).isSymLink());
    EXPECT_EQ(fileBytes(outside + "/keep.wav"), "keep");
}

// Two imports into one songs folder at once: the second leaves the folder of the first, which
// it holds, alone, and both come in.
TEST_F(ImportFixture, AnImportLeavesTheFolderOfARunningOneAlone)
{
    std::promise<void> paused;
    std::promise<void> resume;
    std::shared_future<void> resumed = resume.get_future().share();
    SetTransfer::ImportOptions first = options;
    bool pausedOnce = false;
    first.afterEntry = [&](const QString&) {
        if (!std::exchange(pausedOnce, true)) {
            paused.set_value();
            resumed.wait();
        }
    };
    std::optional<SetTransfer::Imported> firstImport;
    QString firstError;
    std::thread runner([&] {
        try {
            firstImport = SetTransfer::unpack(zip, songs, a.path("B/Out"), library, first);
        } catch (const std::exception& e) {
            firstError = e.what();
        }
    });
    paused.get_future().wait();
    const QStringList held = hiddenImports(songs);
    std::optional<SetTransfer::Imported> second;
    QString secondError;
    try {
        second = import();
    } catch (const std::exception& e) {
        secondError = e.what();
    }
    const QStringList afterSecond = hiddenImports(songs);
    resume.set_value();
    runner.join();

    EXPECT_EQ(held.size(), 1);
    EXPECT_EQ(afterSecond, held);
    ASSERT_TRUE(second) << secondError.toStdString();
    ASSERT_TRUE(firstImport) << firstError.toStdString();
    EXPECT_EQ(second->added, QStringList { "Song B" });
    EXPECT_EQ(firstImport->skipped, (QStringList { "Song A", "Song B" }));
    EXPECT_EQ(firstImport->project, a.path("B/Out/Gig Project 2"));
    EXPECT_TRUE(hiddenImports(songs).isEmpty());
}

// Each song folder comes in whatever its name's encoding: UTF-8 with or without the zip's flag,
// code page 437 without it (Windows' own zipper). None is left out without a word: every one
// is added or skipped. A name flagged as UTF-8 that is not is refused, naming the entry.
TEST_F(ImportFixture, SongFoldersOfEveryNameEncodingComeIn)
{
    const std::string badName = "Gig Transfer/Songs/Bad\xFF Song/x.als";
    const QString bad = forgedTransfer("bad.zip", { { standIn(badName), "x" } });
    testsupport::respellName(bad, standIn(badName), badName, true);
    EXPECT_EQ(failure(bad),
        "Couldn't unpack that zip: the entry \u201CGig Transfer/Songs/Bad\uFFFD Song/x.als\u201D has a name marked as UTF-8 that is not UTF-8.");
    expectUntouched();

    struct Song {
        std::string raw;
        bool flagged;
        QString name;
    };
    const std::vector<Song> songsIn {
        { "Ni\xC3\xB1o", false, QStringLiteral("Ni\u00F1o") },
        { "Bad\xFF Song", false, QStringLiteral("Bad\u00A0 Song") },
        { "Caf\x82 Song", false, QStringLiteral("Caf\u00E9 Song") },
        { "Cancio\xCC\x81n", true, QStringLiteral("Canci\u00F3n") },
    };
    std::vector<Forged> entries;
    for (const Song& song : songsIn)
        entries.push_back({ standIn("Gig Transfer/Songs/" + song.raw + "/x.als"), song.raw });
    const QString transfer = forgedTransfer("names.zip", entries);
    for (const Song& song : songsIn)
        testsupport::respellName(transfer, standIn("Gig Transfer/Songs/" + song.raw + "/x.als"), "Gig Transfer/Songs/" + song.raw + "/x.als", song.flagged);
    // The library has the Windows-named song already.
    testsupport::writeGzip(songs + "/Caf\u00E9 Song/Mine.als", transfertest::setXml({}));
    library.insert(QStringLiteral("caf\u00E9 song"), songs + "/Caf\u00E9 Song");

    const SetTransfer::Imported imported = SetTransfer::unpack(transfer, songs, a.path("B/Out"), library, options);
    EXPECT_EQ(imported.added, (QStringList { QStringLiteral("Bad\u00A0 Song"), QStringLiteral("Canci\u00F3n"), QStringLiteral("Ni\u00F1o") }));
    EXPECT_EQ(imported.skipped, QStringList { QStringLiteral("Caf\u00E9 Song") });
    for (const Song& song : songsIn) {
        SCOPED_TRACE(song.name.toStdString());
        if (imported.added.contains(song.name))
            EXPECT_EQ(fileBytes(songs + "/" + song.name + "/x.als"), QByteArray::fromStdString(song.raw));
    }
    EXPECT_FALSE(QFileInfo::exists(songs + "/Caf\u00E9 Song/x.als"));
    EXPECT_TRUE(hiddenImports(songs).isEmpty());
}

// Whatever a zip holds beyond its songs and project is listed with its reason and stays out of
// the songs folder: a file or a hidden name among the songs, a second song folder of a name
// the library would take for the first (spelled decomposed, or in other letter case), entries
// beside the transfer, a second project, the Mac's own data. No song folder is left out
// without a word.
TEST_F(ImportFixture, WhatIsNotImportedIsListedWithItsReason)
{
    const QString composed = QStringLiteral("Canci\u00F3n");
    const std::string decomposed = "Cancio\xCC\x81n";
    const QString transfer = forgedTransfer("extras.zip",
        { { "Gig Transfer/Songs/notes.txt", "hello" }, { "Gig Transfer/Songs/.cache/peaks", "p" },
            { "Gig Transfer/Songs/Song C/x.als", "c" }, { "Gig Transfer/Songs/song c/x.als", "lower" },
            { standIn("Gig Transfer/Songs/" + decomposed + "/x.als"), "decomposed" },
            { standIn("Gig Transfer/Songs/Canci\xC3\xB3n/x.als"), "composed" },
            { "Gig Transfer/readme.txt", "r" }, { "Gig Transfer/Old Project/ZelkCore/Set Card.json", "{}" },
            { "Elsewhere/thing.wav", "w" }, { "__MACOSX/Gig Transfer/._readme.txt", "mac" } });
    // Windows' zipper flags no name; a Mac's spells them decomposed.
    testsupport::respellName(transfer, standIn("Gig Transfer/Songs/" + decomposed + "/x.als"), "Gig Transfer/Songs/" + decomposed + "/x.als", false);
    testsupport::respellName(transfer, standIn("Gig Transfer/Songs/Canci\xC3\xB3n/x.als"), "Gig Transfer/Songs/Canci\xC3\xB3n/x.als", true);

    const SetTransfer::Imported imported = SetTransfer::unpack(transfer, songs, a.path("B/Out"), library, options);
    EXPECT_EQ(imported.added, (QStringList { QString::fromUtf8(decomposed), "Song C" }));
    EXPECT_TRUE(imported.skipped.isEmpty());
    EXPECT_EQ(imported.leftOut,
        (QStringList { "Elsewhere: outside the transfer's songs and project, not imported",
            "Gig Transfer/Old Project: a second project, not imported",
            "Gig Transfer/Songs/.cache: a hidden name, not imported",
            "Gig Transfer/Songs/" + composed + ": the same name as the song folder \u201C" + QString::fromUtf8(decomposed) + "\u201D, not imported",
            "Gig Transfer/Songs/notes.txt: not a song folder, not imported",
            "Gig Transfer/Songs/song c: the same name as the song folder \u201CSong C\u201D, not imported",
            "Gig Transfer/readme.txt: outside the transfer's songs and project, not imported",
            "__MACOSX: the Mac's own file data, not imported" }));
    EXPECT_EQ(QDir(songs).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
        (QStringList { QString::fromUtf8(decomposed), "Song A", "Song C", "sentinel.txt" }));
    EXPECT_EQ(fileBytes(songs + "/Song C/x.als"), "c");
    EXPECT_TRUE(QFileInfo(imported.als).isFile());

    // A real transfer leaves nothing out.
    EXPECT_EQ(import().leftOut, QStringList {});
}

// The drive fills while unpacking, its reported room having been wrong: the import says the
// drive is full and leaves nothing behind.
TEST_F(ImportFixture, RunningOutOfRoomSaysTheDriveIsFull)
{
    const QString drive = a.path("Small");
    const testsupport::SmallDisk disk(drive, "256k");
    if (!disk.mounted())
        GTEST_SKIP() << "no small disk can be mounted here: " << disk.error().toStdString();
    songs = drive;
    testsupport::writeGzip(songs + "/Song A/Mine.als", transfertest::setXml({}));
    writeBytes(songs + "/sentinel.txt", "keep me");
    library = { { "song a", songs + "/Song A" } };
    options.capacity = [](const QString&) { return std::optional<int64_t>(int64_t(1) << 40); };
    const QString big = forgedTransfer("big.zip", { { "Gig Transfer/Songs/Song C/Stem.wav", std::string(1 << 20, 's') } }, "zip:compression=store");
    EXPECT_EQ(failure(big), "Couldn't unpack that zip: the drive is full.");
    expectUntouched();
}

// An import killed (SIGKILL) at seeded moments, in a second copy of this program: the user's
// songs stay as they were, a song folder is whole or not there, and the next import removes
// the import folder the killed one left. On the road a move across drives takes, the kills
// also land inside the copies: no half song or project shows under its real name, and the next
// import removes the hidden copies in the songs folder and beside the project.
void ImportFixture::killImportsAtRandom(bool copyRoad)
{
    const std::map<QString, QString> before = testsupport::fingerprint(songs);
    const QString out = a.path("B/Out");
    // Runs the import in a child that waits for a go after each of its steps ("ready", each
    // entry, each file copied, each song); with `killAfter` >= 0 kills it at that step, while it
    // waits there, or `delay` microseconds after it went on. The steps it reported.
    const auto runChild = [&](int killAfter, std::optional<unsigned> delay, bool& finished) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TRESSOM_IMPORT_ZIP", zip);
        environment.insert("TRESSOM_IMPORT_SONGS", songs);
        environment.insert("TRESSOM_IMPORT_OUT", out);
        if (copyRoad)
            environment.insert("TRESSOM_IMPORT_COPY", "1");
        child.setProcessEnvironment(environment);
        child.setStandardErrorFile(QProcess::nullDevice());
        child.start(QCoreApplication::applicationFilePath(),
            { "--gtest_also_run_disabled_tests", "--gtest_filter=DISABLED_ImportChild.ImportsAndTellsEachStep" });
        EXPECT_TRUE(child.waitForStarted(30000));
        int steps = 0;
        finished = false;
        while (killAfter < 0 || steps < killAfter) {
            if (!child.canReadLine() && !child.waitForReadyRead(60000))
                break;
            while (child.canReadLine()) {
                const QByteArray line = child.readLine().trimmed();
                if (line == "ready" || line == "entry" || line == "copy" || line == "song") {
                    ++steps;
                    if (steps == killAfter && !delay)
                        break;
                    child.write("\n");
                }
                finished = finished || line == "done";
            }
            if (killAfter >= 0 && steps >= killAfter)
                break;
        }
        if (killAfter >= 0) {
            ::usleep(delay.value_or(0));
            child.kill();
        }
        child.waitForFinished(60000);
        while (child.canReadLine())
            finished = child.readLine().trimmed() == "done" || finished;
        return steps;
    };
    const auto expectSongsKept = [&] {
        const std::map<QString, QString> now = testsupport::fingerprint(songs);
        for (const auto& [path, print] : before) {
            const auto found = now.find(path);
            EXPECT_TRUE(found != now.end() && found->second == print) << path.toStdString();
        }
        for (const QString& name : QDir(songs).entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
            if (name == "Song B")
                expectWholeSong(name);
            else
                EXPECT_TRUE(name == "Song A" || name == "sentinel.txt") << name.toStdString();
        }
        for (const QString& name : QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
            // A second when the killed import had placed one.
            EXPECT_TRUE(name == "Gig Project" || name == "Gig Project 2") << name.toStdString();
            expectWholeProject(out + "/" + name);
        }
    };
    const auto hiddenLeft = [&] {
        return !hiddenImports(songs).isEmpty() || !QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).filter(QRegularExpression("^\\.")).isEmpty();
    };
    const auto reset = [&] {
        QDir(songs + "/Song B").removeRecursively();
        QDir(out).removeRecursively();
    };

    bool finished = false;
    const int steps = runChild(-1, std::nullopt, finished);
    ASSERT_TRUE(finished);
    ASSERT_GT(steps, 5);
    expectSongsKept();
    EXPECT_FALSE(hiddenLeft());
    reset();

    int leftBehind = 0;
    int copiesLeftBeside = 0;
    for (quint32 seed = 1; seed <= 10; ++seed) {
        SCOPED_TRACE(seed);
        QRandomGenerator random(seed);
        const int killAfter = 1 + int(random.bounded(quint32(steps)));
        const unsigned delay = random.bounded(3000u);
        runChild(killAfter, seed % 2 ? std::nullopt : std::optional<unsigned>(delay), finished);
        expectSongsKept();
        leftBehind += hiddenLeft() ? 1 : 0;
        copiesLeftBeside += hiddenImports(out).isEmpty() ? 0 : 1;
        const SetTransfer::Imported imported = import();
        EXPECT_FALSE(hiddenLeft());
        EXPECT_TRUE(QFileInfo(imported.als).isFile());
        expectSongsKept();
        expectWholeSong("Song B");
        reset();
    }
    EXPECT_GT(leftBehind, 0);
    if (copyRoad)
        EXPECT_GT(copiesLeftBeside, 0);
}

TEST_F(ImportFixture, AKilledImportLeavesWholeSongsAndTheNextImportClearsItsFolder)
{
    killImportsAtRandom(false);
}

TEST_F(ImportFixture, AKilledCopyAcrossDrivesShowsNoHalfItemAndTheNextImportClearsIt)
{
    killImportsAtRandom(true);
}

// The import the tests above kill.
TEST(DISABLED_ImportChild, ImportsAndTellsEachStep)
{
    const QString zip = qEnvironmentVariable("TRESSOM_IMPORT_ZIP");
    const QString songs = qEnvironmentVariable("TRESSOM_IMPORT_SONGS");
    ASSERT_FALSE(zip.isEmpty());
    ASSERT_FALSE(songs.isEmpty());
    // Each step waits for the go on standard input.
    const auto tell = [](const char* step) {
        std::printf("%s\n", step);
        std::fflush(stdout);
        for (int c = std::getchar(); c != '\n' && c != EOF;)
            c = std::getchar();
    };
    SetTransfer::ImportOptions options;
    options.capacity = [](const QString&) { return std::optional<int64_t>(); };
    options.afterEntry = [&](const QString&) { tell("entry"); };
    options.afterSongMoved = [&](const QString&) { tell("song"); };
    options.copyEveryMove = qEnvironmentVariableIsSet("TRESSOM_IMPORT_COPY");
    options.afterFileCopied = [&](const QString&) { tell("copy"); };
    tell("ready");
    SetTransfer::unpack(zip, songs, qEnvironmentVariable("TRESSOM_IMPORT_OUT"), { { "song a", songs + "/Song A" } }, options);
    std::printf("done\n");
    std::fflush(stdout);
}

// The import folder lies in the songs folder; a destination on another drive gets the project
// by a copy to a hidden name and a rename. With room, everything arrives as packed (the set and
// card repointed); without, the destination is left without a project or a half-copied one.
TEST_F(ImportFixture, AProjectMovesWholeToAnotherDriveOrNotAtAll)
{
    struct Case {
        const char* name;
        const char* size;
        bool fits;
    };
    for (const Case& c : { Case { "room", "16m", true }, Case { "no room", "8k", false } }) {
        SCOPED_TRACE(c.name);
        const QString drive = a.path(QStringLiteral("Drive %1").arg(c.name));
        const testsupport::SmallDisk disk(drive, c.size);
        if (!disk.mounted())
            GTEST_SKIP() << "no small disk can be mounted here: " << disk.error().toStdString();
        ASSERT_FALSE(tressom::isSameFile(drive, songs));
        std::optional<SetTransfer::Imported> imported;
        QString failed;
        try {
            imported = SetTransfer::unpack(zip, songs, drive, library, options);
        } catch (const GuidePack::FileSystemError& e) {
            failed = e.reason;
        }
        EXPECT_TRUE(hiddenImports(songs).isEmpty());
        EXPECT_EQ(fileBytes(songs + "/sentinel.txt"), "keep me");
        if (!c.fits) {
            EXPECT_FALSE(imported);
            EXPECT_EQ(failed, "No space left on device");
            EXPECT_EQ(QDir(drive).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList {});
            continue;
        }
        ASSERT_TRUE(imported) << failed.toStdString();
        EXPECT_EQ(imported->project, drive + "/Gig Project");
        EXPECT_EQ(QDir(drive).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList { "Gig Project" });
        expectWholeProject(imported->project);
        const std::optional<SetCard::Resolved> resolved = SetCard::load(imported->project);
        ASSERT_TRUE(resolved);
        EXPECT_TRUE(resolved->missingSongs.isEmpty());
    }
}
