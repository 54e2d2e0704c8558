/*
 * Moves, copies and folder removals run on real files in a temporary directory, and are judged by
 * comparing tree fingerprints, file bytes and errno values before and after. Conditions that one
 * file system does not produce by itself are injected: setFaults takes an operation, which call of
 * it fails and the errno, while setCopyFault breaks off a copy part-way. An EXDEV on a move forces
 * the copy path and an EINVAL the fallback without the no-replace flag. Faults are set through
 * free functions, so a test arms them right before the call under test and the fixture clears them
 * afterwards.
 */
#include "foundation/FileMoves.h"

#include "support/SmallDisk.h"
#include "support/TestSupport.h"
#include "support/TreeFingerprint.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <gtest/gtest.h>
#include <unistd.h>

namespace FileMoves = tressom::FileMoves;
using testsupport::fingerprint;

namespace {

class FileMovesTest : public ::testing::Test {
protected:
    // Runs even after a fatal assertion has ended the test early, so a fault that was armed but
    // not used up cannot strike the next test.
    void TearDown() override
    {
        FileMoves::setFaults({});
        FileMoves::setCopyFault(std::nullopt);
    }
    QString path(const QString& relative) const { return tmp.path() + QLatin1Char('/') + relative; }
    QString write(const QString& relative, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path(relative)).absolutePath());
        return testsupport::writeBytes(path(relative), bytes);
    }
    // A small song-like tree: files, a subfolder, a link.
    void makeTree(const QString& folder)
    {
        write(folder + "/Bass.wav", QByteArray(70000, 'b'));
        write(folder + "/sub/Pad.wav", "pad");
        // The link's target is relative, so it resolves beside the link wherever the tree ends up,
        // and trees made under different folders can have equal fingerprints. A failed assertion
        // returns from this helper only, not from the calling test.
        ASSERT_EQ(::symlink("Bass.wav", QFile::encodeName(path(folder + "/Link.wav")).constData()), 0);
    }
    QTemporaryDir tmp;
};

TEST_F(FileMovesTest, NothingIsEverReplaced)
{
    struct Case {
        const char* name;
        bool folderSource;
        bool folderTarget;
        std::vector<FileMoves::Fault> faults;
    };
    // The fallback path of a file system without the no-replace flag, and the copy path across
    // devices, refuse just the same.
    const Case cases[] = {
        { "file over file", false, false, {} },
        { "folder over file", true, false, {} },
        { "file over empty folder", false, true, {} },
        { "folder over empty folder", true, true, {} },
        { "file over file across devices", false, false, { { FileMoves::Operation::move, 1, EXDEV } } },
        { "folder over folder across devices", true, true, { { FileMoves::Operation::move, 1, EXDEV } } },
        { "file over file without the flag", false, false, { { FileMoves::Operation::move, 1, EINVAL } } },
        { "folder over file without the flag", true, false, { { FileMoves::Operation::move, 1, EINVAL } } },
        { "folder over empty folder without the flag", true, true, { { FileMoves::Operation::move, 1, EINVAL } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own directory because all of them use the same two names.
        QTemporaryDir dir;
        const QString from = dir.path() + "/from";
        const QString to = dir.path() + "/to";
        // The comma expression creates the folder first and then yields the path of a file inside
        // it, so a folder source is never empty.
        if (c.folderSource)
            testsupport::writeBytes((QDir().mkpath(from), from + "/inside"), "a");
        else
            testsupport::writeBytes(from, "a");
        if (c.folderTarget)
            QDir().mkpath(to);
        else
            testsupport::writeBytes(to, "b");
        const auto before = fingerprint(dir.path());
        FileMoves::setFaults(c.faults);
        const FileMoves::Result r = FileMoves::move(from, to);
        // A plain rename would replace a file with a file and an empty folder with a folder, and
        // would give other errors for mixed kinds. Here every combination must give the same
        // EEXIST.
        EXPECT_EQ(r.error.value(), EEXIST);
        EXPECT_EQ(r.description(), "File exists");
        EXPECT_EQ(fingerprint(dir.path()), before);
    }
}

TEST_F(FileMovesTest, WithoutTheFlagFilesAndFoldersStillMove)
{
    makeTree("song/_MultiTracks");
    write("song/Intro.als", "session");
    QDir().mkpath(path("song/Project"));
    const auto before = fingerprint(path("song"));
    // The calls are counted across both moves below, so each needs its own entry: 1 for the
    // session file, 2 for the folder.
    FileMoves::setFaults({ { FileMoves::Operation::move, 1, EINVAL }, { FileMoves::Operation::move, 2, EINVAL } });
    ASSERT_TRUE(FileMoves::move(path("song/Intro.als"), path("song/Project/Intro.als")).ok());
    ASSERT_TRUE(FileMoves::move(path("song/_MultiTracks"), path("song/Project/_MultiTracks")).ok());
    // Project was there before and keeps its name, while everything else gains the prefix:
    // Intro.als becomes Project/Intro.als. The values stay the same, so a move that altered an
    // item would show.
    std::map<QString, QString> expected;
    for (const auto& [name, what] : before)
        expected[name == "Project" ? name : "Project/" + name] = what;
    EXPECT_EQ(fingerprint(path("song")), expected);
}

TEST_F(FileMovesTest, AMoveAcrossDevicesEndsLikeAPlainMove)
{
    makeTree("plain/_MultiTracks");
    makeTree("copied/_MultiTracks");
    QDir().mkpath(path("plain/Project"));
    QDir().mkpath(path("copied/Project"));
    ASSERT_TRUE(FileMoves::move(path("plain/_MultiTracks"), path("plain/Project/_MultiTracks")).ok());
    // Armed only after the plain move, so that call 1 is the move of the copied tree.
    FileMoves::setFaults({ { FileMoves::Operation::move, 1, EXDEV } });
    ASSERT_TRUE(FileMoves::move(path("copied/_MultiTracks"), path("copied/Project/_MultiTracks")).ok());
    EXPECT_EQ(fingerprint(path("copied")), fingerprint(path("plain")));
    EXPECT_FALSE(FileMoves::exists(path("copied/_MultiTracks")));
}

TEST_F(FileMovesTest, AFailureMidCopyLeavesTheSourceWholeAndNoTarget)
{
    makeTree("song/_MultiTracks");
    write("song/_MultiTracks/Drums.wav", QByteArray(50000, 'd'));
    QDir().mkpath(path("song/Project"));
    // Taken once for both cases, which works only because each failed move must restore exactly
    // this state.
    const auto before = fingerprint(path("song"));
    struct Case {
        const char* name;
        std::function<void()> fault;
        int error;
    };
    const Case cases[] = {
        { "the second file fails", [] { FileMoves::setFaults({ { FileMoves::Operation::move, 1, EXDEV }, { FileMoves::Operation::copy, 2, EIO } }); }, EIO },
        { "the disk fills half-way through a file", [] {
             // Without this EXDEV the move would succeed within one file system and never reach
             // the copy fault.
             FileMoves::setFaults({ { FileMoves::Operation::move, 1, EXDEV } });
             FileMoves::setCopyFault(FileMoves::CopyFault { 1000, ENOSPC });
         }, ENOSPC },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.fault();
        const FileMoves::Result r = FileMoves::move(path("song/_MultiTracks"), path("song/Project/_MultiTracks"));
        EXPECT_EQ(r.error.value(), c.error);
        // No partial target and no temporary copy: the tree is as it was.
        EXPECT_EQ(fingerprint(path("song")), before);
        // Cleared after each case so that no leftover fault reaches the next one, whatever their
        // order.
        FileMoves::setFaults({});
        FileMoves::setCopyFault(std::nullopt);
    }
}

TEST_F(FileMovesTest, ARealMoveToAnotherFileSystem)
{
    // A local of the test body, so it is destroyed before the fixture's temporary directory that
    // contains its path.
    testsupport::SmallDisk disk(path("other disk"), "4m");
    if (!disk.mounted())
        GTEST_SKIP() << "no second file system can be mounted here: " << disk.error().toStdString();
    makeTree("song/_MultiTracks");
    makeTree("expected/_MultiTracks");
    const FileMoves::Result r = FileMoves::move(path("song/_MultiTracks"), path("other disk/_MultiTracks"));
    ASSERT_TRUE(r.ok()) << r.description().toStdString();
    // Compares the whole disk, not just the moved folder, so a temporary copy left beside it would
    // fail the test too.
    EXPECT_EQ(fingerprint(path("other disk")), fingerprint(path("expected")));
    EXPECT_FALSE(FileMoves::exists(path("song/_MultiTracks")));
    // A single file too, and never over an existing one.
    write("song/Intro.als", "session");
    write("other disk/Taken.als", "theirs");
    // The refused move must also leave Intro.als in place, since the next line moves the same
    // file.
    EXPECT_EQ(FileMoves::move(path("song/Intro.als"), path("other disk/Taken.als")).error.value(), EEXIST);
    ASSERT_TRUE(FileMoves::move(path("song/Intro.als"), path("other disk/Intro.als")).ok());
    EXPECT_EQ(testsupport::fileBytes(path("other disk/Intro.als")), "session");
    EXPECT_EQ(testsupport::fileBytes(path("other disk/Taken.als")), "theirs");
}

TEST_F(FileMovesTest, CopiesNeverOverwriteAndLeaveNothingWhenTheyFail)
{
    write("a.als", "mine");
    write("b.als", "theirs");
    EXPECT_EQ(FileMoves::copyFile(path("a.als"), path("b.als")).error.value(), EEXIST);
    EXPECT_EQ(testsupport::fileBytes(path("b.als")), "theirs");
    FileMoves::setFaults({ { FileMoves::Operation::copy, 1, ENOSPC } });
    EXPECT_EQ(FileMoves::copyFile(path("a.als"), path("c.als")).error.value(), ENOSPC);
    // Only a.als and b.als may remain. Hidden entries are counted, so a temporary file with a
    // leading dot would be noticed.
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 2);
    // The single fault is used up, so the same copy now succeeds. A c.als left by the failed
    // attempt would make it end in EEXIST.
    ASSERT_TRUE(FileMoves::copyFile(path("a.als"), path("c.als")).ok());
    EXPECT_EQ(testsupport::fileBytes(path("c.als")), "mine");
}

TEST_F(FileMovesTest, SameItemMeansSameInode)
{
    write("Song.als", "a");
    // Needs a case-sensitive file system; otherwise this would write to Song.als again and the
    // first expectation below would fail.
    write("song.als", "a");
    ASSERT_EQ(::link(QFile::encodeName(path("Song.als")).constData(), QFile::encodeName(path("Linked.als")).constData()), 0);
    ASSERT_EQ(::symlink("Song.als", QFile::encodeName(path("Soft.als")).constData()), 0);
    EXPECT_FALSE(FileMoves::sameItem(path("Song.als"), path("song.als"))); // equal bytes, equal lower-case: two files
    EXPECT_TRUE(FileMoves::sameItem(path("Song.als"), path("Linked.als")));
    // A symbolic link has an inode of its own, so this holds only if links are followed to what
    // they name.
    EXPECT_TRUE(FileMoves::sameItem(path("Song.als"), path("Soft.als")));
    EXPECT_FALSE(FileMoves::sameItem(path("Song.als"), path("Missing.als")));
}

TEST_F(FileMovesTest, EmptiedFoldersOnlyGoWhenEmpty)
{
    write("Project/late.txt", "appeared");
    // The refusal is tried while late.txt is still inside, and the same call must succeed once
    // that file is gone.
    EXPECT_EQ(FileMoves::removeEmptyFolder(path("Project")).error.value(), ENOTEMPTY);
    EXPECT_EQ(testsupport::fileBytes(path("Project/late.txt")), "appeared");
    QFile::remove(path("Project/late.txt"));
    EXPECT_TRUE(FileMoves::removeEmptyFolder(path("Project")).ok());
    EXPECT_FALSE(FileMoves::exists(path("Project")));
}

} // namespace
