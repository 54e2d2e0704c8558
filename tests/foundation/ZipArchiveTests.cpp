// Zip archives: what extraction unpacks, what it refuses (each with its own reason, nothing
// written anywhere), and a writer that gives the same bytes for the same entries. Hostile
// archives are forged with libarchive directly, since our writer would never make them.
#include "foundation/Crc32.h"
#include "foundation/Files.h"
#include "foundation/ZipArchive.h"
#include "support/TestSupport.h"
#include "support/ZipForge.h"
#include "support/ZipReadBack.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <map>
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <memory>

namespace ZipArchive = tressom::ZipArchive;
using testsupport::Forged;
using testsupport::forgeZip;

namespace {

// Every path below the folder, relative, sorted.
QStringList treeOf(const QString& folder)
{
    QStringList paths;
    // Hidden and System bring in dot files and broken links, so a stray temporary file or link
    // shows up in the comparison.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << QDir(folder).relativeFilePath(it.next());
    paths.sort();
    return paths;
}

// Gives each test its own temporary folder, deleted with the fixture, so the archives and unpacked
// files of one test are not seen by another.
class ZipArchiveTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(tmp.isValid()); }
    QString path(const QString& relative) const { return tmp.filePath(relative); }
    QTemporaryDir tmp;
};

// libarchive composes the names it reads as UTF-8, so an NFD name arrives in its NFC form.
TEST_F(ZipArchiveTest, UnpacksNestedUtf8NamesStoredAndDeflatedButNoMacResources)
{
    const QString nfdSpanish = QStringLiteral("Espan\u0303ol");
    const QString spanish = QStringLiteral("Espa\u00F1ol");
    const std::vector<ZipArchive::Entry> entries {
        { "Guías/Ñandú/Coro.wav", false, std::nullopt, "coro" },
        { nfdSpanish + "/Verso.wav", false, std::nullopt, QByteArray(5000, 'v') },
        { "Empty", true, std::nullopt, {} },
        { "__MACOSX/._Coro.wav", false, std::nullopt, "resource" },
    };
    for (ZipArchive::Compression compression : { ZipArchive::Compression::store, ZipArchive::Compression::deflate }) {
        SCOPED_TRACE(int(compression));
        const QString zip = path("pack.zip");
        ZipArchive::write(zip, entries, compression);
        const QString out = path(QStringLiteral("out%1").arg(int(compression)));
        ZipArchive::extract(zip, out);
        // Español and Guías/Ñandú have no folder entries of their own; they exist because
        // extraction makes the parents of a file. The __MACOSX entry is absent.
        EXPECT_EQ(treeOf(out), (QStringList { "Empty", spanish, spanish + "/Verso.wav", "Guías", "Guías/Ñandú", "Guías/Ñandú/Coro.wav" }));
        EXPECT_EQ(testsupport::fileBytes(out + "/Guías/Ñandú/Coro.wav"), QByteArray("coro"));
        EXPECT_EQ(testsupport::fileBytes(out + "/" + spanish + "/Verso.wav"), QByteArray(5000, 'v'));
    }
}

// One forged archive and the refusal expected for it. The entries follow a good one, options and
// passphrase go to the forging, limits go to extraction, and reason is looked for as a part of the
// message, after the archive's name has been checked.
struct Refusal {
    const char* name;
    std::vector<Forged> entries;
    const char* reason;
    const char* options = nullptr;
    const char* passphrase = nullptr;
    ZipArchive::Limits limits = {};
};

// GoogleTest finds this by argument lookup and prints the name in failures in place of the
// struct's raw bytes.
void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

class ZipRefusals : public ZipArchiveTest, public ::testing::WithParamInterface<Refusal> {};

// A good entry comes first: the whole archive is refused before anything is written, and
// nothing appears outside the destination either.
TEST_P(ZipRefusals, RefuseTheWholeArchiveWithTheirOwnReason)
{
    const Refusal& r = GetParam();
    // Two rows lean on this entry: duplicate repeats its name, and encrypted is reported against
    // it, as encryption covers the whole archive and this entry is read first.
    std::vector<Forged> entries { { "Good.wav", "good" } };
    entries.insert(entries.end(), r.entries.begin(), r.entries.end());
    const QString zip = path("sub/pack.zip");
    QDir().mkpath(path("sub"));
    forgeZip(zip, entries, r.options, r.passphrase);
    // Two missing levels below sub keep an escape visible: ../escape.wav would land in sub/dest,
    // still inside the temporary folder that is listed at the end.
    const QString destination = path("sub/dest/inner");
    try {
        ZipArchive::extract(zip, destination, r.limits);
        FAIL() << "extracted";
    } catch (const ZipArchive::Error& e) {
        EXPECT_TRUE(e.reason.startsWith(QStringLiteral("Refused “pack.zip”: "))) << e.reason.toStdString();
        EXPECT_TRUE(e.reason.contains(QString::fromUtf8(r.reason))) << e.reason.toStdString();
    }
    EXPECT_EQ(treeOf(tmp.path()), (QStringList { "sub", "sub/pack.zip" }));
    // This path lies outside the temporary folder, so the listing above could not show it.
    EXPECT_FALSE(QFileInfo::exists("/abs.wav"));
}

// Limits are given as bytes, entries and expansion, and the rows that set them tighten one at a
// time. In entries, Good.wav, b.wav and c.wav make 3 against a limit of 2. In size, 4 + 4096 bytes
// pass 1000. In expansion, 1 MiB of zeros deflates to far less than a tenth of its size while
// staying well below 1 << 30 bytes. In folderTwice, a and a/ count as one name.
INSTANTIATE_TEST_SUITE_P(Hostile, ZipRefusals,
    ::testing::Values(
        Refusal { "dotdot", { { "../escape.wav", "x" } }, "the entry “../escape.wav” would unpack outside the destination folder." },
        Refusal { "innerDotdot", { { "a/../../x.wav", "x" } }, "the entry “a/../../x.wav” would unpack outside the destination folder." },
        Refusal { "absolute", { { "/abs.wav", "x" } }, "the entry “/abs.wav” has an absolute path." },
        Refusal { "symlink", { { "link.wav", "", AE_IFLNK, "/etc/passwd" } }, "the entry “link.wav” is a symbolic link." },
        Refusal { "duplicate", { { "Good.wav", "again" } }, "the entry “Good.wav” appears twice." },
        Refusal { "folderTwice", { { "a", "", AE_IFDIR }, { "a/", "", AE_IFDIR } }, "the entry “a/” appears twice." },
        Refusal { "encrypted", { { "secret.wav", "hidden" } }, "the entry “Good.wav” is encrypted.", "zip:encryption=zipcrypt", "pw" },
        Refusal { "entries", { { "b.wav", "b" }, { "c.wav", "c" } }, "it holds more than 2 entries.", nullptr, nullptr, { 1 << 20, 2, 0 } },
        Refusal { "size", { { "big.wav", std::string(4096, 'x') } }, "it unpacks to more than 1000 bytes.", nullptr, nullptr, { 1000, 100, 0 } },
        Refusal { "expansion", { { "zeros.wav", std::string(1 << 20, '\0') } }, "it unpacks to more than 10 times its own size.",
            "zip:compression=deflate", nullptr, { 1 << 30, 100, 10 } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ZipArchiveTest, ATruncatedOrDamagedArchiveIsRefused)
{
    const QString zip = path("pack.zip");
    forgeZip(zip, { { "a.wav", std::string(10000, 'a') }, { "b.wav", std::string(10000, 'b') } });
    QFile file(zip);
    // Half the file loses the central directory, which a zip keeps at its end; the junk file has
    // no zip structure at all.
    ASSERT_TRUE(file.resize(file.size() / 2));
    for (const QString& archive : { zip, testsupport::writeBytes(path("junk.zip"), "not a zip at all") }) {
        try {
            ZipArchive::extract(archive, path("dest"));
            FAIL() << "extracted";
        } catch (const ZipArchive::Error& e) {
            EXPECT_TRUE(e.reason.contains(QStringLiteral("the archive is damaged or incomplete"))) << e.reason.toStdString();
        }
        EXPECT_FALSE(QFileInfo::exists(path("dest")));
    }
    EXPECT_THROW(ZipArchive::extract(path("missing.zip"), path("dest")), ZipArchive::Error);
}

// A byte of entry data changed on the way: the entry does not match its CRC and the archive is
// damaged, stored or deflated, whichever side takes the CRC, in a small entry or one read in
// many blocks.
TEST_F(ZipArchiveTest, ChangedEntryDataIsRefusedAsDamaged)
{
    for (ZipArchive::Compression compression : { ZipArchive::Compression::store, ZipArchive::Compression::deflate }) {
        // The extra 5 bytes keep the large size off a power-of-two boundary, so with blocks of
        // such a size the last one is short.
        for (qsizetype size : { qsizetype(10000), qsizetype(3 << 20) + 5 }) {
            SCOPED_TRACE(testing::Message() << int(compression) << " " << size);
            const QString zip = path("pack.zip");
            QByteArray data(size, '\0');
            for (qsizetype i = 0; i < size; ++i)
                data[i] = char((i * 2654435761u) >> 13);
            ZipArchive::write(zip, { { "a.wav", false, std::nullopt, data }, { "b.wav", false, std::nullopt, "b" } }, compression);
            QFile file(zip);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            QByteArray bytes = file.readAll();
            // Half way between a.wav's header and b.wav's: inside a.wav's data, stored or deflated.
            const qsizetype at = (bytes.indexOf("a.wav") + 5 + bytes.indexOf("b.wav")) / 2;
            // One flipped bit keeps the lengths and offsets valid, so only the checksum, or the
            // deflate stream itself, can give the change away.
            bytes[at] = char(bytes[at] ^ 0x01);
            // readAll left the position at the end; without the seek the changed copy would be
            // appended after the sound one.
            ASSERT_TRUE(file.seek(0));
            file.write(bytes);
            file.close();
            try {
                ZipArchive::extract(zip, path("dest"));
                // ADD_FAILURE, unlike FAIL, does not return, so the folder is still cleared and
                // the remaining sizes still run.
                ADD_FAILURE() << "extracted";
            } catch (const ZipArchive::Error& e) {
                EXPECT_EQ(e.problem, ZipArchive::Error::Problem::damaged) << e.reason.toStdString();
            }
            QDir(path("dest")).removeRecursively();
        }
    }
}

// libarchive's zip reader never reports a hard link (zip has no such entry), nor any kind but
// files, folders and links; the entry check refuses them all the same.
TEST(ZipEntryCheck, HardLinksAndOtherKindsAreRefused)
{
    // Builds an ordinary file entry, lets the caller change one thing and runs the check on it, so
    // a refusal can only come from that change. The pointer frees the entry after the result has
    // been made.
    const auto refusal = [](auto setUp) {
        std::unique_ptr<archive_entry, void (*)(archive_entry*)> e(archive_entry_new(), archive_entry_free);
        archive_entry_set_pathname_utf8(e.get(), "x.wav");
        archive_entry_set_filetype(e.get(), AE_IFREG);
        setUp(e.get());
        return ZipArchive::entryRefusal("pack.zip", e.get());
    };
    // A hard link has no file type of its own in libarchive: the entry stays a regular file with a
    // link target set, so a check of the type alone would pass it.
    EXPECT_EQ(refusal([](archive_entry* e) { archive_entry_set_hardlink(e, "other.wav"); }),
        QStringLiteral("Refused “pack.zip”: the entry “x.wav” is a hard link."));
    EXPECT_EQ(refusal([](archive_entry* e) { archive_entry_set_filetype(e, AE_IFIFO); }),
        QStringLiteral("Refused “pack.zip”: the entry “x.wav” is neither a file nor a folder."));
    EXPECT_EQ(refusal([](archive_entry*) {}), std::nullopt);
}

TEST_F(ZipArchiveTest, TheWriterGivesTheSameBytesWithEntriesSorted)
{
    const QString source = testsupport::writeBytes(path("src/Chorus.wav"), QByteArray(3000, 'c'));
    std::vector<ZipArchive::Entry> entries {
        { "b/Verse.wav", false, std::nullopt, "verse" },
        { "a", true, std::nullopt, {} },
        { "a/Chorus.wav", false, source, {} },
        { "Ñ.wav", false, std::nullopt, "n" },
    };
    for (ZipArchive::Compression compression : { ZipArchive::Compression::store, ZipArchive::Compression::deflate }) {
        SCOPED_TRACE(int(compression));
        ZipArchive::write(path("one.zip"), entries, compression);
        std::reverse(entries.begin(), entries.end());
        ZipArchive::write(path("two.zip"), entries, compression);
        EXPECT_EQ(testsupport::fileBytes(path("one.zip")), testsupport::fileBytes(path("two.zip")));

        // Local headers in name order, the names in UTF-8.
        const QByteArray bytes = testsupport::fileBytes(path("one.zip"));
        // Local headers stand before the central directory, so the first match of each name is its
        // local header. The folder was given as a and is stored as a/. Ñ begins with byte 0xC3 in
        // UTF-8 and so sorts after the ASCII names. A missing name gives -1 and breaks the chain
        // below.
        const qsizetype folder = bytes.indexOf("a/"), chorus = bytes.indexOf("a/Chorus.wav"), verse = bytes.indexOf("b/Verse.wav"),
                        enye = bytes.indexOf(QStringLiteral("Ñ.wav").toUtf8());
        EXPECT_TRUE(0 <= folder && folder < chorus && chorus < verse && verse < enye)
            << folder << " " << chorus << " " << verse << " " << enye;

        const QString out = path(QStringLiteral("out%1").arg(int(compression)));
        ZipArchive::extract(path("one.zip"), out);
        EXPECT_EQ(testsupport::fileBytes(out + "/a/Chorus.wav"), QByteArray(3000, 'c'));
        // Nothing but the archive is left beside it.
        EXPECT_EQ(QDir(tmp.path()).entryList({ "*one.zip*", "*two.zip*" }, QDir::Files | QDir::Hidden), (QStringList { "one.zip", "two.zip" }));
    }
}

// Stored data is streamed through buffers of 1 MiB and its CRC taken behind the copy: a file
// larger than many buffers, and many files whose headers fall anywhere in a buffer, keep bytes
// and CRCs, in the central directory and their local headers, as an independent reader sees them.
TEST_F(ZipArchiveTest, StoredEntriesKeepTheirBytesAndCrcsAcrossTheBuffer)
{
    // The seed shifts the sequence: with seed 3, byte 0 equals byte 3 of seed 0. Files with
    // different seeds therefore differ, and swapped contents would show.
    const auto bytesOf = [](qsizetype size, unsigned seed) {
        QByteArray bytes(size, '\0');
        for (qsizetype i = 0; i < size; ++i)
            bytes[i] = char(((i + seed) * 2654435761u) >> 13);
        return bytes;
    };
    // 9,437,201 bytes: nine full buffers of 1 MiB and 17 bytes in a tenth.
    const QByteArray large = bytesOf(9 * 1024 * 1024 + 17, 0);
    const QString source = testsupport::writeBytes(path("src/Large.wav"), large);
    const QString empty = testsupport::writeBytes(path("src/Empty.wav"), QByteArray());
    std::vector<ZipArchive::Entry> entries {
        { "a.txt", false, std::nullopt, "first" },
        { "b/Large.wav", false, source, {} },
        { "b/Empty.wav", false, empty, {} },
        { "c.txt", false, std::nullopt, "last" },
    };
    std::map<QString, QByteArray> small;
    for (int i = 0; i < 60; ++i) {
        const QString name = QStringLiteral("d/%1.wav").arg(i, 2, 10, QLatin1Char('0'));
        // The sizes are scattered so that the headers fall at uneven offsets: i = 0 gives 0 +
        // 70000, i = 1 gives 293003, i = 3 gives 79009 + 70000.
        small[name] = bytesOf(qsizetype((i * 7919 * 37) % 400000) + (i % 3 == 0 ? 70000 : 0), unsigned(i + 1));
        entries.push_back({ name, false, testsupport::writeBytes(path("src/" + name), small[name]), {} });
    }
    ZipArchive::write(path("big.zip"), entries, ZipArchive::Compression::store);
    const std::optional<testsupport::ZipListing> read = testsupport::readZipListing(path("big.zip"));
    ASSERT_TRUE(read);
    ASSERT_EQ(read->entries.size(), entries.size());
    EXPECT_EQ(read->names().mid(0, 4), (QStringList { "a.txt", "b/Empty.wav", "b/Large.wav", "c.txt" }));
    for (const testsupport::ZipListing::Entry& e : read->entries) {
        EXPECT_EQ(e.method, 0) << e.name.toStdString();
        EXPECT_TRUE(e.crcMatches) << e.name.toStdString();
        // A writer that left the CRC to a data descriptor after the entry would have 0 in the
        // local header and fail here.
        EXPECT_EQ(e.localCrc, e.crc) << e.name.toStdString();
    }
    EXPECT_EQ(read->find("b/Large.wav")->data, large);
    EXPECT_EQ(read->find("c.txt")->data, "last");
    for (const auto& [name, bytes] : small)
        EXPECT_EQ(read->find(name)->data, bytes) << name.toStdString();
    ZipArchive::extract(path("big.zip"), path("out"));
    EXPECT_EQ(testsupport::fileBytes(path("out/b/Large.wav")), large);
    EXPECT_EQ(testsupport::fileBytes(path("out/d/59.wav")), small["d/59.wav"]);
}

// The zip code takes its CRCs through whichever method the processor runs, zlib's where it has
// none of the folds: each gives the same archive, which extraction accepts, and each finds a
// changed byte in a file read in many blocks.
TEST_F(ZipArchiveTest, EveryCrcMethodWritesTheSameArchiveAndChecksIt)
{
    namespace Crc32 = tressom::Crc32;
    // The chosen method is shared state that outlives the test. The destructor puts the fastest
    // one back even when an ASSERT returns early, so later tests do not run with the method of the
    // last pass.
    struct Restore {
        ~Restore() { Crc32::use(Crc32::fastest()); }
    } restore;
    QByteArray large(3 * 1024 * 1024 + 5, '\0');
    for (qsizetype i = 0; i < large.size(); ++i)
        large[i] = char((i * 2654435761u) >> 13);
    const QString source = testsupport::writeBytes(path("src/Large.wav"), large);
    const std::vector<ZipArchive::Entry> entries {
        { "a.txt", false, std::nullopt, QByteArray(1000, 'a') },
        { "b/Large.wav", false, source, {} },
        { "c.txt", false, std::nullopt, "c" },
    };
    QByteArray first;
    for (Crc32::Method method : { Crc32::Method::zlib, Crc32::Method::pclmul, Crc32::Method::avx2, Crc32::Method::avx512 }) {
        if (!Crc32::supported(method))
            continue;
        SCOPED_TRACE(int(method));
        Crc32::use(method);
        ASSERT_EQ(Crc32::current(), method);
        const QString zip = path("pack.zip");
        ZipArchive::write(zip, entries, ZipArchive::Compression::store);
        QByteArray bytes = testsupport::fileBytes(zip);
        // The first method that runs sets the reference for the others, so its own comparison
        // holds trivially.
        if (first.isEmpty())
            first = bytes;
        EXPECT_EQ(bytes, first);
        const std::optional<testsupport::ZipListing> read = testsupport::readZipListing(zip);
        ASSERT_TRUE(read);
        for (const testsupport::ZipListing::Entry& e : read->entries)
            EXPECT_TRUE(e.crcMatches && e.localCrc == e.crc) << e.name.toStdString();
        ZipArchive::extract(zip, path("out"));
        EXPECT_EQ(testsupport::fileBytes(path("out/b/Large.wav")), large);
        QDir(path("out")).removeRecursively();

        // The first match is the name in the local header, and stored data follows it unpacked, so
        // 2 MiB further on lies inside the 3 MiB of Large.wav, well past its beginning.
        const qsizetype at = bytes.indexOf("b/Large.wav") + 2 * 1024 * 1024;
        bytes[at] = char(bytes[at] ^ 0x40);
        testsupport::writeBytes(zip, bytes);
        try {
            ZipArchive::extract(zip, path("out"));
            ADD_FAILURE() << "extracted";
        } catch (const ZipArchive::Error& e) {
            EXPECT_EQ(e.problem, ZipArchive::Error::Problem::damaged) << e.reason.toStdString();
        }
        QDir(path("out")).removeRecursively();
    }
}

// Past 65,535 entries the count lives in the Zip64 end records only.
TEST_F(ZipArchiveTest, StoredArchivesPastTheEntryLimitOfPlainZipStayReadable)
{
    // The count in the plain end record has 16 bits: 65600 cut to that width would read as 64.
    std::vector<ZipArchive::Entry> entries;
    for (int i = 0; i < 65600; ++i)
        entries.push_back({ QStringLiteral("f/%1").arg(i), false, std::nullopt, QByteArray::number(i) });
    ZipArchive::write(path("many.zip"), entries, ZipArchive::Compression::store);
    ZipArchive::Limits limits;
    // A maximum of 0 means no limit on entries, as the 65600 accepted below show.
    limits.maxEntries = 0;
    EXPECT_EQ(ZipArchive::inspect(path("many.zip"), limits).entries, 65600);
    const std::optional<testsupport::ZipListing> read = testsupport::readZipListing(path("many.zip"));
    ASSERT_TRUE(read);
    ASSERT_EQ(read->entries.size(), 65600u);
    EXPECT_EQ(read->find("f/65599")->data, "65599");
    EXPECT_TRUE(read->find("f/65599")->crcMatches);
}

TEST_F(ZipArchiveTest, FolderEntriesNameEverythingBelowTheFolder)
{
    testsupport::writeBytes(path("pack/Stock/English/MAIN/Chorus.wav"), "c");
    testsupport::writeBytes(path("pack/.hidden"), "h");
    // folderEntries leaves the link out, though it points to a file in the folder; linkedEntries,
    // tested below, follows links.
    QFile::link(path("pack/.hidden"), path("pack/link"));
    QStringList names;
    // Entry names carry no trailing slash for folders, the flag tells them apart; the slash is
    // added here for the comparison.
    for (const ZipArchive::Entry& entry : ZipArchive::folderEntries(path("pack")))
        names << entry.name + (entry.folder ? "/" : "");
    names.sort();
    EXPECT_EQ(names, (QStringList { ".hidden", "Stock/", "Stock/English/", "Stock/English/MAIN/", "Stock/English/MAIN/Chorus.wav" }));
}

} // namespace

// A caught error can be handled without parsing its message: problem gives the kind, entry the
// name as stored, and detail the sentence without the archive's name and the final full stop that
// reason adds.
TEST_F(ZipArchiveTest, RefusalsCarryTheirProblemAndEntry)
{
    forgeZip(path("pack.zip"), { { "ok.wav", "x" }, { "../evil.wav", "x" } });
    try {
        ZipArchive::inspect(path("pack.zip"));
        FAIL() << "inspected";
    } catch (const ZipArchive::Error& e) {
        EXPECT_EQ(e.problem, ZipArchive::Error::Problem::outside);
        EXPECT_EQ(e.entry, "../evil.wav");
        EXPECT_EQ(e.detail, QStringLiteral("the entry “../evil.wav” would unpack outside the destination folder"));
    }
    forgeZip(path("good.zip"), { { "a.wav", std::string(300, 'a') }, { "f", "", AE_IFDIR }, { "f/b.wav", std::string(200, 'b') } });
    const ZipArchive::Summary summary = ZipArchive::inspect(path("good.zip"));
    // The folder counts as an entry but adds no bytes: 300 + 0 + 200 = 500.
    EXPECT_EQ(summary.entries, 3);
    EXPECT_EQ(summary.declaredBytes, 500);
}

// A name's bytes with an ASCII stand-in for each byte past ASCII: the same length, for
// respellName to put the bytes in.
std::string standIn(std::string raw)
{
    // char may be signed, in which case bytes past ASCII are negative and would never reach 0x80
    // without the cast.
    std::replace_if(raw.begin(), raw.end(), [](char c) { return uint8_t(c) >= 0x80; }, '_');
    return raw;
}

// Names without the UTF-8 flag are UTF-8 when their bytes are, else code page 437 (what
// Windows' own zipper writes); flagged names are composed; a flagged name that is not UTF-8 is
// refused, naming the entry, before anything is written.
TEST_F(ZipArchiveTest, EntryNamesAreReadByTheirFlagAsUtf8OrCodePage437)
{
    struct Name {
        std::string raw;
        bool flagged;
        QString unpacked;
    };
    // In the second name 0x82, 0xFF, 0x9E and 0xE1 are é, a no-break space, ₧ and ß in code page
    // 437. The third starts with 0x80, which cannot start a UTF-8 character, so it is read as Ç
    // and ├. The fourth is flagged, and its e with U+0301 is composed to é.
    const std::vector<Name> names {
        { "Caf\xC3\xA9/a.wav", false, QStringLiteral("Caf\u00E9/a.wav") },
        { "Caf\x82 \xFF\x9E\xE1/b.wav", false, QStringLiteral("Caf\u00E9 \u00A0\u20A7\u00DF/b.wav") },
        { "\x80\xC3/c.wav", false, QStringLiteral("\u00C7\u251C/c.wav") },
        { "Cafe\xCC\x81 2/d.wav", true, QStringLiteral("Caf\u00E9 2/d.wav") },
    };
    std::vector<Forged> entries;
    for (const Name& n : names)
        entries.push_back({ standIn(n.raw), "x" });
    const QString zip = path("names.zip");
    forgeZip(zip, entries);
    for (const Name& n : names)
        testsupport::respellName(zip, standIn(n.raw), n.raw, n.flagged);
    EXPECT_EQ(ZipArchive::inspect(zip).entries, 4);
    ZipArchive::extract(zip, path("out"));
    QStringList expected;
    for (const Name& n : names)
        expected << n.unpacked << n.unpacked.section('/', 0, 0);
    expected.sort();
    EXPECT_EQ(treeOf(path("out")), expected);

    const std::string bad = "Bad\xFF/e.wav";
    forgeZip(zip, { { "Good.wav", "good" }, { standIn(bad), "x" } });
    testsupport::respellName(zip, standIn(bad), bad, true);
    for (const bool unpack : { false, true }) {
        try {
            if (unpack)
                ZipArchive::extract(zip, path("bad"));
            else
                ZipArchive::inspect(zip);
            FAIL() << "read";
        } catch (const ZipArchive::Error& e) {
            EXPECT_EQ(e.problem, ZipArchive::Error::Problem::badName);
            // The byte 0xFF cannot occur in UTF-8 and is shown as U+FFFD, so the message can still
            // name the entry.
            EXPECT_EQ(e.detail, QStringLiteral("the entry \u201CBad\uFFFD/e.wav\u201D has a name marked as UTF-8 that is not UTF-8"));
        }
    }
    EXPECT_FALSE(QFileInfo::exists(path("bad")));
}

TEST_F(ZipArchiveTest, ExclusionPatternsMatchAcrossFolders)
{
    const QStringList patterns { "*/._*", "*/.DS_Store", "*/Backup/*", "*.als.bak" };
    struct Case {
        const char* name;
        bool excluded;
    };
    for (const Case& c : std::vector<Case> {
             { "T/a/._x.wav", true }, { "T/.DS_Store", true }, { "T/a/b/Backup/", true }, { "T/a/Backup/x.als", true },
             { "T/a/Song.als.bak", true }, { "T/a/x.wav", false }, { "T/a/Backup.wav", false }, { "T/a/Song.als", false },
             { "._top", false } })
        EXPECT_EQ(ZipArchive::matchesAny(c.name, patterns), c.excluded) << c.name;
}

TEST_F(ZipArchiveTest, LinkedEntriesFollowLinksButEndCycles)
{
    testsupport::writeBytes(path("outside/Loop.wav"), "loop");
    testsupport::writeBytes(path("song/a.wav"), "a");
    testsupport::writeBytes(path("song/Backup/old.als"), "old");
    testsupport::writeBytes(path("song/skip.zip"), "zip");
    ASSERT_TRUE(QFile::link(path("outside"), path("song/linked")));
    // The path runs through song/linked, so the link is really made in outside and leads from
    // there back to song.
    ASSERT_TRUE(QFile::link(path("song"), path("song/linked/again")));
    // T takes the place of the song folder's name in the archive, the patterns drop the Backup
    // folder with its content, and the last list names single files to leave out.
    const std::vector<ZipArchive::Entry> entries
        = ZipArchive::linkedEntries(path("song"), "T", { "*/Backup/*" }, { path("song/skip.zip") });
    QStringList names;
    for (const ZipArchive::Entry& e : entries)
        names << e.name + (e.folder ? "/" : "");
    // "again" leads back to the song folder, which is open on this path: not entered.
    EXPECT_EQ(names, (QStringList { "T/a.wav", "T/linked/", "T/linked/Loop.wav" }));
    // The path goes through the link and is not resolved to outside/Loop.wav. The index holds
    // since the order returned is part of what the line above checks.
    EXPECT_EQ(entries[2].file, path("song/linked/Loop.wav"));
}
