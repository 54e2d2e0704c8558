#include "transfer/SetTransfer.h"

#include "TransferFixture.h"
#include "document/Compression.h"
#include "foundation/Files.h"
#include "foundation/FileSizeText.h"
#include "support/CardPrinters.h"
#include "support/SmallDisk.h"
#include "support/TestSupport.h"
#include "support/ZipForge.h"
#include "support/ZipReadBack.h"
#include "transfer/SetCard.h"
#include "sound/ClickFamilies.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <chrono>
#include <gtest/gtest.h>

using testsupport::fileBytes;
using testsupport::Forged;
using testsupport::writeBytes;
using transfertest::ComputerA;

namespace {

QStringList hiddenImports(const QString& songs)
{
    return QDir(songs).entryList({ ".Tressom Import*" }, QDir::AllEntries | QDir::Hidden);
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
    const testsupport::ZipListing listing = *testsupport::readZipListing(zip);
    QDirIterator it(songs + "/Song B", QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    int files = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        const auto* entry = listing.find("Gig Transfer/Songs/Song B/" + QDir(songs + "/Song B").relativeFilePath(path));
        ASSERT_TRUE(entry) << path.toStdString();
        EXPECT_EQ(fileBytes(path), entry->data);
        ++files;
    }
    EXPECT_EQ(files, 2);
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

TEST_F(ImportFixture, OldLeftoversGoAndComposedNamesMatch)
{
    const QString old = songs + "/.Tressom Import OLD";
    const QString recent = songs + "/.Tressom Import RECENT";
    writeBytes(old + "/x", "x");
    writeBytes(recent + "/x", "x");
    ASSERT_TRUE(tressom::setModificationTime(old, std::filesystem::file_time_type::clock::now() - std::chrono::hours(48)));

    // A folder spelled decomposed on disk stands for the composed name in the zip.
    const QString decomposed = QString("Cancio\u0301n");
    QDir().mkpath(songs + "/" + decomposed);
    const QString transfer = forgedTransfer("nfc.zip", { { "Gig Transfer/Songs/Canci\u00f3n/x.als", "x" } });
    const SetTransfer::Imported imported = SetTransfer::unpack(transfer, songs, a.path("B/Out"), library, options);
    EXPECT_EQ(imported.skipped, QStringList { QString("Canci\u00f3n") });
    EXPECT_TRUE(imported.added.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(old));
    EXPECT_TRUE(QFileInfo::exists(recent));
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
        const testsupport::ZipListing listing = *testsupport::readZipListing(zip);
        const QString packed = "Gig Transfer/Gig Project/";
        int files = 0;
        for (const testsupport::ZipListing::Entry& e : listing.entries) {
            if (!e.name.startsWith(packed))
                continue;
            const QString placed = imported->project + "/" + e.name.mid(packed.size());
            EXPECT_TRUE(QFileInfo::exists(placed)) << placed.toStdString();
            if (e.name.endsWith('/') || e.name.endsWith(".als") || e.name.endsWith("Set Card.json"))
                continue;
            EXPECT_EQ(fileBytes(placed), e.data) << placed.toStdString();
            ++files;
        }
        EXPECT_GT(files, 3);
        const std::optional<SetCard::Resolved> resolved = SetCard::load(imported->project);
        ASSERT_TRUE(resolved);
        EXPECT_TRUE(resolved->missingSongs.isEmpty());
    }
}
