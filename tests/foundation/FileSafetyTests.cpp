// The atomic writer under injected faults, folders made with their parents, byte-exact file
// names, update locks, files kept aside, and the defaults store when its file cannot be written
// or read.
#include "foundation/Files.h"
#include "foundation/UserDefaults.h"
#include "support/CardPrinters.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <optional>
#include <thread>
#include <utility>
#include <unistd.h>

using tressom::UserDefaults;
using tressom::WriteFault;

namespace {

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

struct WriterFault {
    const char* name;
    WriteFault fault;
    const char* reason;
};

void PrintTo(const WriterFault& c, std::ostream* os) { *os << c.name; }

class AtomicWriteFaults : public ::testing::TestWithParam<WriterFault> {};

// Every way the write can fail leaves the old file as it was, no temporary file behind, and
// says why in the system's words.
TEST_P(AtomicWriteFaults, KeepTheOldFileAndSayWhy)
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath("settings.json");
    ASSERT_TRUE(tressom::writeFileAtomically(path, "the good content"));
    ::chmod(QFile::encodeName(path).constData(), 0640);

    QString error;
    {
        testsupport::WriteFaultScope guard(GetParam().fault);
        EXPECT_FALSE(tressom::writeFileAtomically(path, QByteArray(4096, 'n'), &error));
    }
    EXPECT_EQ(error, QString::fromLatin1(GetParam().reason));
    EXPECT_EQ(testsupport::fileBytes(path), QByteArray("the good content"));
    EXPECT_EQ(entriesOf(tmp.path()), QStringList { "settings.json" });

    // The fault is used up; the next write goes through and keeps the file's permissions.
    ASSERT_TRUE(tressom::writeFileAtomically(path, "new content", &error)) << error.toStdString();
    EXPECT_EQ(testsupport::fileBytes(path), QByteArray("new content"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

INSTANTIATE_TEST_SUITE_P(Files, AtomicWriteFaults,
    ::testing::Values(WriterFault { "fullDiskAtOnce", { WriteFault::Stage::write, ENOSPC, 0 }, "No space left on device" },
        WriterFault { "fullDiskAfterSomeBytes", { WriteFault::Stage::write, ENOSPC, 1000 }, "No space left on device" },
        WriterFault { "quotaExceeded", { WriteFault::Stage::write, EDQUOT, 10 }, "Disk quota exceeded" },
        WriterFault { "readOnlyFolder", { WriteFault::Stage::open, EACCES }, "Permission denied" },
        WriterFault { "readOnlyFileSystem", { WriteFault::Stage::open, EROFS }, "Read-only file system" },
        WriterFault { "renameRefused", { WriteFault::Stage::rename, EIO }, "Input/output error" }),
    [](const ::testing::TestParamInfo<WriterFault>& info) { return std::string(info.param.name); });

TEST(FilesTest, AMissingFolderFailsWithItsReason)
{
    QTemporaryDir tmp;
    QString error;
    EXPECT_FALSE(tressom::writeFileAtomically(tmp.filePath("no/such/folder/file.json"), "x", &error));
    EXPECT_EQ(error, QStringLiteral("No such file or directory"));
    EXPECT_EQ(tressom::errnoText(ENOSPC), QStringLiteral("No space left on device"));
}

// A folder is made with its missing parents, under the name's own bytes; a file in the way is
// left as it is and refused in the system's words.
TEST(FilesTest, FoldersAreMadeWithTheirParents)
{
    QTemporaryDir tmp;
    const QString file = testsupport::writeBytes(tmp.filePath("taken"), "file");
    const QByteArray latin1Bytes = QFile::encodeName(tmp.path()) + "/Caf\xE9/Set";
    const std::vector<std::pair<QString, std::optional<QString>>> cases {
        { tmp.filePath("a/b/c"), std::nullopt },
        { tmp.filePath("a/b/"), std::nullopt },
        { tressom::decodeFileName(latin1Bytes), std::nullopt },
        { file, QStringLiteral("Not a directory") },
        { file + QStringLiteral("/inner"), QStringLiteral("Not a directory") },
    };
    for (const auto& [path, reason] : cases) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(tressom::makeFolderWithParents(path), reason);
        EXPECT_EQ(std::filesystem::is_directory(tressom::fsPath(path)), !reason);
    }
    struct stat st {};
    EXPECT_EQ(::stat(latin1Bytes.constData(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(testsupport::fileBytes(file), QByteArray("file"));
}

TEST(FilesTest, ALinkStaysALinkAndLongNamesAreWritten)
{
    QTemporaryDir tmp;
    const QString real = testsupport::writeBytes(tmp.filePath("elsewhere/defaults.json"), "old");
    const QString link = tmp.filePath("defaults.json");
    ASSERT_TRUE(QFile::link(real, link));
    ASSERT_TRUE(tressom::writeFileAtomically(link, "new"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(testsupport::fileBytes(real), QByteArray("new"));

    // 250 bytes, close to the 255 a name may have.
    const QString longName = tmp.filePath(QString(236, QChar('x')) + QStringLiteral(".zelkcore.json"));
    QString error;
    ASSERT_TRUE(tressom::writeFileAtomically(longName, "card", &error)) << error.toStdString();
    EXPECT_EQ(testsupport::fileBytes(longName), QByteArray("card"));
}

// A copy replaces the destination only when it is complete; a copy of a file onto itself (also
// through a link) keeps it; a link at the destination is replaced, the file it names untouched.
TEST(FilesTest, CopiesReplaceOnlyWhenComplete)
{
    QTemporaryDir tmp;
    const QString source = testsupport::writeBytes(tmp.filePath("in/take.wav"), QByteArray(5000, 't'));
    const QString destination = testsupport::writeBytes(tmp.filePath("out/CHORUS.wav"), "old");
    QString error, failed;
    {
        testsupport::WriteFaultScope guard({ WriteFault::Stage::write, ENOSPC, 100, 1 });
        EXPECT_FALSE(tressom::copyFileAtomically(source, destination, &error, &failed));
    }
    EXPECT_EQ(error, QStringLiteral("No space left on device"));
    EXPECT_EQ(failed, destination);
    EXPECT_EQ(testsupport::fileBytes(destination), QByteArray("old"));
    EXPECT_EQ(entriesOf(tmp.filePath("out")), QStringList { "CHORUS.wav" });

    ASSERT_TRUE(tressom::copyFileAtomically(source, destination));
    EXPECT_EQ(testsupport::fileBytes(destination), QByteArray(5000, 't'));

    ASSERT_TRUE(QFile::link(destination, tmp.filePath("out/Alias.wav")));
    EXPECT_TRUE(tressom::copyFileAtomically(tmp.filePath("out/Alias.wav"), destination));
    EXPECT_TRUE(tressom::copyFileAtomically(destination, destination));
    EXPECT_EQ(testsupport::fileBytes(destination), QByteArray(5000, 't'));

    const QString elsewhere = testsupport::writeBytes(tmp.filePath("elsewhere/Keep.wav"), "keep");
    ASSERT_TRUE(QFile::link(elsewhere, tmp.filePath("out/Linked.wav")));
    ASSERT_TRUE(tressom::copyFileAtomically(source, tmp.filePath("out/Linked.wav")));
    EXPECT_FALSE(QFileInfo(tmp.filePath("out/Linked.wav")).isSymLink());
    EXPECT_EQ(testsupport::fileBytes(elsewhere), QByteArray("keep"));

    EXPECT_FALSE(tressom::copyFileAtomically(tmp.filePath("missing.wav"), destination, &error, &failed));
    EXPECT_EQ(failed, tmp.filePath("missing.wav"));
    EXPECT_FALSE(tressom::copyFileAtomically(tmp.filePath("in"), destination, &error, &failed));
    EXPECT_EQ(error, QStringLiteral("Is a directory"));
}

// A read with a limit holds what the file holds, never what the limit allows (a settings file of
// a few bytes once cost a buffer of its 16 MB limit on every load); a file above the limit, or a
// device that never ends, is too large; a folder or a missing file is unreadable.
TEST(FilesTest, ALimitedReadHoldsTheFileNotTheLimit)
{
    QTemporaryDir tmp;
    const QString small = testsupport::writeBytes(tmp.filePath("small.json"), "{}");
    bool tooLarge = true;
    const std::optional<QByteArray> bytes = tressom::readFile(small, qint64(1) << 30, &tooLarge);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, QByteArray("{}"));
    EXPECT_FALSE(tooLarge);
    EXPECT_LT(bytes->capacity(), qsizetype(1) << 16);

    const QString ten = testsupport::writeBytes(tmp.filePath("ten.txt"), "0123456789");
    EXPECT_EQ(tressom::readFile(ten, 10), QByteArray("0123456789"));
    EXPECT_EQ(tressom::readFile(ten, 9, &tooLarge), std::nullopt);
    EXPECT_TRUE(tooLarge);
    EXPECT_EQ(tressom::readFile(QStringLiteral("/dev/zero"), 100000, &tooLarge), std::nullopt);
    EXPECT_TRUE(tooLarge);

    for (const QString& unreadable : { tmp.path(), tmp.filePath("missing.json") }) {
        EXPECT_EQ(tressom::readFile(unreadable, 100, &tooLarge), std::nullopt);
        EXPECT_FALSE(tooLarge);
    }

    // A descriptor opened elsewhere is read to its end within the same limit, and left open.
    for (const auto& [limit, expected] : { std::pair<qint64, std::optional<QByteArray>> { 10, QByteArray("0123456789") }, { 9, std::nullopt } }) {
        const int fd = tressom::openForReading(ten);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(tressom::readDescriptor(fd, limit, &tooLarge), expected);
        EXPECT_EQ(tooLarge, !expected);
        EXPECT_EQ(::lseek(fd, 0, SEEK_SET), 0) << "closed";
        ::close(fd);
    }
}

struct NameCase {
    const char* name;
    QByteArray bytes;
    // What is shown: U+FFFD for each byte that is not UTF-8.
    QString shown;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class FileNameBytes : public ::testing::TestWithParam<NameCase> {};

// Every name comes back to its own bytes, exists on disk under the decoded path, and is shown
// with replacement characters where it is not UTF-8.
TEST_P(FileNameBytes, SurviveTheRoundTrip)
{
    const NameCase& c = GetParam();
    const QString text = tressom::decodeFileName(c.bytes);
    EXPECT_EQ(tressom::encodeFileName(text), c.bytes);
    EXPECT_EQ(tressom::displayText(text), c.shown);

    QTemporaryDir tmp;
    const QByteArray onDisk = QFile::encodeName(tmp.path()) + '/' + c.bytes;
    const int fd = ::open(onDisk.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    const QString path = tressom::decodeFileName(QFile::encodeName(tmp.path())) + '/' + text;
    EXPECT_TRUE(std::filesystem::exists(tressom::fsPath(path)));
    EXPECT_EQ(tressom::readFile(path), QByteArray(""));
    EXPECT_EQ(tressom::localPath(tressom::fileUrl(path)), path);
}

INSTANTIATE_TEST_SUITE_P(Files, FileNameBytes,
    ::testing::Values(NameCase { "ascii", "Song.als", "Song.als" },
        NameCase { "accented", "Caf\xC3\xA9.als", QString::fromUtf8("Caf\xC3\xA9.als") },
        NameCase { "fourByteCharacter", "\xF0\x9F\x8E\xB8 Riff", QString::fromUtf8("\xF0\x9F\x8E\xB8 Riff") },
        NameCase { "leadingByteOrderMark", "\xEF\xBB\xBFSong", QString(QChar(0xFEFF)) + "Song" },
        NameCase { "latin1", "Caf\xE9", QString::fromUtf8("Caf\xEF\xBF\xBD") },
        NameCase { "loneFF", "a\xFF" "b", QString::fromUtf8("a\xEF\xBF\xBD" "b") },
        NameCase { "overlongSlash", "x\xC0\xAFy", QString::fromUtf8("x\xEF\xBF\xBD\xEF\xBF\xBDy") },
        NameCase { "encodedSurrogate", "\xED\xA0\x80", QString::fromUtf8("\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD") },
        NameCase { "cutShort", "Euro\xE2\x82", QString::fromUtf8("Euro\xEF\xBF\xBD\xEF\xBF\xBD") },
        NameCase { "validThenInvalid", "\xF0\x9F\x8E\xB8\xFE", QString::fromUtf8("\xF0\x9F\x8E\xB8\xEF\xBF\xBD") }),
    [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

// A stamp is what the path names through links: a file's size and time, a folder's time, and
// nothing for what is not there; whether it is there is asked the same way.
TEST(FilesTest, AStampIsTheSizeAndTimeOfWhatThePathNames)
{
    QTemporaryDir tmp;
    const QString file = testsupport::writeBytes(tmp.path() + "/set.als", "twelve bytes");
    const QString empty = testsupport::writeBytes(tmp.path() + "/empty.als", "");
    const QString folder = tmp.path() + "/Folder";
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(tressom::setModificationTime(file, *tressom::modificationTime(file) - std::chrono::nanoseconds(123456789)));
    ASSERT_EQ(::symlink("set.als", QFile::encodeName(tmp.path() + "/link.als").constData()), 0);
    ASSERT_EQ(::symlink("gone.als", QFile::encodeName(tmp.path() + "/dangling.als").constData()), 0);
    const auto stampOf = [](qint64 size, const QString& timeOf) { return tressom::FileStamp { size, tressom::modificationTime(timeOf) }; };
    EXPECT_EQ(tressom::FileStamp::of(file), stampOf(12, file));
    EXPECT_EQ(tressom::FileStamp::of(empty), stampOf(0, empty));
    EXPECT_EQ(tressom::FileStamp::of(folder), stampOf(0, folder));
    EXPECT_EQ(tressom::FileStamp::of(tmp.path() + "/link.als"), stampOf(12, file));
    for (const QString& none : { tmp.path() + "/dangling.als", tmp.path() + "/missing.als", QString() }) {
        EXPECT_EQ(tressom::FileStamp::of(none).size, -1) << none.toStdString();
        EXPECT_FALSE(tressom::FileStamp::of(none).modified) << none.toStdString();
        EXPECT_FALSE(tressom::pathExists(none)) << none.toStdString();
    }
    for (const QString& there : { file, empty, folder, tmp.path() + "/link.als" })
        EXPECT_TRUE(tressom::pathExists(there)) << there.toStdString();
    // A name that is not UTF-8 is stamped as its own bytes.
    const QByteArray oddBytes = QFile::encodeName(tmp.path()) + "/Caf\xe9.als";
    const QString odd = testsupport::writeBytesNamed(oddBytes, "abc");
    // The temporary folder's own removal reads names as UTF-8 and would leave it behind.
    const auto removed = qScopeGuard([&] { ::unlink(oddBytes.constData()); });
    EXPECT_EQ(tressom::FileStamp::of(odd), stampOf(3, odd));
    EXPECT_TRUE(tressom::pathExists(odd));
}

TEST(FilesTest, OrdinaryPathsGiveTheUsualFileUrl)
{
    for (const QString& path : { QStringLiteral("/songs/My Song #live [red]/Song 100%.als"), QString::fromUtf8("/s/\xC3\xA9t\xC3\xA9.als") }) {
        EXPECT_EQ(tressom::fileUrl(path), QUrl::fromLocalFile(path));
        EXPECT_EQ(tressom::localPath(QUrl::fromLocalFile(path)), path);
    }
    EXPECT_EQ(tressom::localPath(QUrl(QStringLiteral("tressom://click-loop/X"))), QString());
}

TEST(FileUpdateLockTest, OneHolderAtATimeTheSameThreadMayNest)
{
    QTemporaryDir tmp;
    const QString file = tmp.filePath("sub/card.json");
    {
        tressom::FileUpdateLock outer(file);
        ASSERT_TRUE(outer);
        EXPECT_TRUE(QFile::exists(file + ".lock"));
        tressom::FileUpdateLock inner(file);
        EXPECT_TRUE(inner);

        // Another thread waits, and gives up after its time-out.
        std::atomic<bool> gotIt { true };
        QString why;
        std::thread([&] {
            tressom::FileUpdateLock other(file, std::chrono::milliseconds(150));
            gotIt = other.isLocked();
            why = other.errorText();
        }).join();
        EXPECT_FALSE(gotIt);
        EXPECT_FALSE(why.isEmpty());
    }
    EXPECT_FALSE(QFile::exists(file + ".lock"));
    std::atomic<bool> gotIt { false };
    std::thread([&] { gotIt = tressom::FileUpdateLock(file, std::chrono::milliseconds(150)).isLocked(); }).join();
    EXPECT_TRUE(gotIt);
}

TEST(FilesTest, AnUnreadableFileIsMovedAsideBesideItself)
{
    QTemporaryDir tmp;
    const QString path = testsupport::writeBytes(tmp.filePath("Song.zelkcore.json"), "{ not json");
    const std::optional<QString> first = tressom::moveAsideUnreadable(path);
    ASSERT_TRUE(first);
    EXPECT_TRUE(QRegularExpression("/Song\\.zelkcore\\.unreadable-\\d{4}-\\d\\d-\\d\\dT\\d\\d-\\d\\d-\\d\\dZ(-\\d+)?\\.json$").match(*first).hasMatch())
        << first->toStdString();
    EXPECT_EQ(testsupport::fileBytes(*first), QByteArray("{ not json"));
    EXPECT_FALSE(QFile::exists(path));

    // A second one in the same second gets a number instead of replacing the first.
    testsupport::writeBytes(path, "second");
    const std::optional<QString> second = tressom::moveAsideUnreadable(path);
    ASSERT_TRUE(second);
    EXPECT_NE(*second, *first);
    EXPECT_EQ(testsupport::fileBytes(*first), QByteArray("{ not json"));
    EXPECT_EQ(testsupport::fileBytes(*second), QByteArray("second"));
}

class DefaultsWriteFaults : public ::testing::TestWithParam<WriterFault> {};

// A write that fails leaves every default as it was, on disk and in the store, and the caller
// learns why.
TEST_P(DefaultsWriteFaults, KeepEveryDefault)
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath("tressom/user-defaults.json");
    UserDefaults store(path);
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(store.setInteger(QStringLiteral("key%1").arg(i), i));
    ASSERT_TRUE(store.setString("folder", "/songs"));
    const QByteArray before = testsupport::fileBytes(path);

    // Every failed write is told to the listeners, with its key and reason; a success is not.
    QStringList told;
    const int listener = store.addWriteFailureListener([&](const QString& key, const QString& why) { told << key + ": " + why; });
    QString error;
    {
        testsupport::WriteFaultScope guard(GetParam().fault);
        EXPECT_FALSE(store.setString("folder", "/elsewhere", &error));
    }
    EXPECT_EQ(error, QString::fromLatin1(GetParam().reason));
    EXPECT_EQ(told, QStringList { "folder: " + QString::fromLatin1(GetParam().reason) });
    EXPECT_EQ(testsupport::fileBytes(path), before);
    EXPECT_EQ(store.stringValue("folder"), QStringLiteral("/songs"));
    UserDefaults fresh(path);
    EXPECT_EQ(fresh.stringValue("folder"), QStringLiteral("/songs"));
    EXPECT_EQ(fresh.integerValue("key19"), 19);

    // A removal fails the same way.
    {
        testsupport::WriteFaultScope guard(GetParam().fault);
        EXPECT_FALSE(store.remove("key3", &error));
    }
    EXPECT_EQ(store.integerValue("key3"), 3);
    EXPECT_EQ(testsupport::fileBytes(path), before);
    EXPECT_EQ(told.size(), 2);

    // A removed listener hears nothing more.
    store.removeWriteFailureListener(listener);
    {
        testsupport::WriteFaultScope guard(GetParam().fault);
        EXPECT_FALSE(store.setBool("flag", true));
    }
    EXPECT_EQ(told.size(), 2);
}

INSTANTIATE_TEST_SUITE_P(UserDefaults, DefaultsWriteFaults,
    ::testing::Values(WriterFault { "fullDiskShortWrite", { WriteFault::Stage::write, ENOSPC, 100 }, "No space left on device" },
        WriterFault { "fullDiskNothingWritten", { WriteFault::Stage::write, ENOSPC, 0 }, "No space left on device" },
        WriterFault { "readOnlyFolder", { WriteFault::Stage::open, EACCES }, "Permission denied" },
        WriterFault { "readOnlyFileSystem", { WriteFault::Stage::open, EROFS }, "Read-only file system" }),
    [](const ::testing::TestParamInfo<WriterFault>& info) { return std::string(info.param.name); });

TEST(UserDefaultsTest, AStoreSeesWhatAnotherWroteAndKeepsIt)
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath("defaults.json");
    UserDefaults first(path);
    UserDefaults second(path);
    ASSERT_TRUE(first.setBool("a", true));
    EXPECT_EQ(second.boolValue("a"), true);
    ASSERT_TRUE(second.setBool("b", true));
    ASSERT_TRUE(first.setBool("c", true));
    UserDefaults fresh(path);
    EXPECT_EQ(fresh.boolValue("a"), true);
    EXPECT_EQ(fresh.boolValue("b"), true);
    EXPECT_EQ(fresh.boolValue("c"), true);
}

// Cut short, or a whole file padded past any settings file's size (never read whole).
TEST(UserDefaultsTest, AFileThatDoesNotReadIsKeptAsideBeforeTheNextWrite)
{
    const QByteArray rows[] = { "{\"half\": {\"type\": \"bool\", \"value\": tr",
        QByteArray("{\"half\": {\"type\": \"bool\", \"value\": true}}") + QByteArray(UserDefaults::maximumFileBytes, ' ') };
    for (const QByteArray& bytes : rows) {
        SCOPED_TRACE(bytes.size());
        QTemporaryDir tmp;
        const QString path = testsupport::writeBytes(tmp.filePath("defaults.json"), bytes);

        UserDefaults store(path);
        EXPECT_FALSE(store.contains("half"));
        ASSERT_TRUE(store.setBool("new", true));
        EXPECT_EQ(store.boolValue("new"), true);
        const QStringList aside = QDir(tmp.path()).entryList({ "defaults.unreadable-*.json" });
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(testsupport::fileBytes(tmp.filePath(aside.first())), bytes);
    }
}

} // namespace
