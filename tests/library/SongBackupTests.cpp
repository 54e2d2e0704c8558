// Session backups: one ".bak" beside the session, made once, never half-made.
#include "library/SongBackup.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cerrno>
#include <sys/stat.h>

using testsupport::fileBytes;
using testsupport::writeBytes;

namespace {

// GoogleTest builds a new fixture for each test, so each one starts with an empty folder and
// anything found there came from that test.
class SongBackupTest : public ::testing::Test {
protected:
    // The fault outlives the fixture, so a test that ends before its copy runs would otherwise
    // pass it on to the next test.
    void TearDown() override { SongBackup::setCopyFault(std::nullopt); }
    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
    // Names in the folder other than the given ones: leftovers of a copy.
    QStringList others(const QStringList& known) const
    {
        // Hidden is needed because a temporary copy with a dot name would otherwise go unseen.
        QStringList names = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        for (const QString& k : known)
            names.removeAll(k);
        return names;
    }
    QTemporaryDir dir;
};

TEST_F(SongBackupTest, MadeOnceAndKept)
{
    const QString session = writeBytes(path("Intro.als"), "first");
    EXPECT_EQ(SongBackup::backupURL(session), path("Intro.als.bak"));
    EXPECT_EQ(SongBackup::backUp(session), path("Intro.als.bak"));
    EXPECT_EQ(fileBytes(path("Intro.als.bak")), "first");
    writeBytes(session, "second");
    SongBackup::backUp(session);
    EXPECT_EQ(fileBytes(path("Intro.als.bak")), "first");
    EXPECT_TRUE(others({ "Intro.als", "Intro.als.bak" }).isEmpty());
}

TEST_F(SongBackupTest, AFolderNamedLikeTheBackupIsReused)
{
    const QString session = writeBytes(path("Intro.als"), "set");
    // A folder under the backup's name counts as an existing backup: backUp returns its path and
    // puts nothing inside.
    QDir().mkpath(path("Intro.als.bak"));
    EXPECT_EQ(SongBackup::backUp(session), path("Intro.als.bak"));
    EXPECT_TRUE(QDir(path("Intro.als.bak")).isEmpty());
    EXPECT_TRUE(others({ "Intro.als", "Intro.als.bak" }).isEmpty());
}

TEST_F(SongBackupTest, AMissingOrIrregularSessionThrows)
{
    EXPECT_THROW(SongBackup::backUp(path("Missing.als")), SongBackup::CopyError);
    QDir().mkpath(path("Folder.als"));
    EXPECT_THROW(SongBackup::backUp(path("Folder.als")), SongBackup::CopyError);
    // Opening a FIFO for reading normally waits for a writer, so a backUp that opened the session
    // before checking its type would hang here instead of throwing.
    ASSERT_EQ(::mkfifo(path("Pipe.als").toUtf8().constData(), 0600), 0);
    EXPECT_THROW(SongBackup::backUp(path("Pipe.als")), SongBackup::CopyError);
    EXPECT_TRUE(others({ "Folder.als", "Pipe.als" }).isEmpty());
}

TEST_F(SongBackupTest, ACopyThatDiesHalfWayLeavesNoBackup)
{
    const QString session = writeBytes(path("Intro.als"), QByteArray(5000, 'x'));
    SongBackup::setCopyFault(SongBackup::CopyFault { 1000, ENOSPC });
    try {
        SongBackup::backUp(session);
        FAIL() << "the copy should fail";
    } catch (const SongBackup::CopyError& e) {
        EXPECT_EQ(e.code, ENOSPC);
    }
    // A short ".bak" left here would count as the existing backup, and since a backup is made
    // once, the whole copy below would never replace it.
    EXPECT_TRUE(others({ "Intro.als" }).isEmpty());
    // The next backup is made whole.
    SongBackup::backUp(session);
    // The fault is not cleared between the two calls, so a whole backup also shows that the first
    // copy used it up.
    EXPECT_EQ(fileBytes(path("Intro.als.bak")), QByteArray(5000, 'x'));
}

TEST_F(SongBackupTest, Restore)
{
    const QString session = writeBytes(path("Intro.als"), "now");
    // Without a backup, restore answers false and leaves the session alone.
    EXPECT_FALSE(SongBackup::restore(session));
    EXPECT_EQ(fileBytes(session), "now");

    writeBytes(path("Intro.als.bak"), "before");
    // Restore copies rather than moves, so the backup still holds "before" and can be used again.
    EXPECT_TRUE(SongBackup::restore(session));
    EXPECT_EQ(fileBytes(session), "before");
    EXPECT_EQ(fileBytes(path("Intro.als.bak")), "before");
    EXPECT_TRUE(others({ "Intro.als", "Intro.als.bak" }).isEmpty());
}

} // namespace
