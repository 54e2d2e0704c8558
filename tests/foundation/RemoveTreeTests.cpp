// Removing a tree never reaches through a link and never leaves the folder the program owns; the
// program's own folders are made real where a link stood in their way.
#include "foundation/RemoveTree.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using testsupport::fileBytes;
using testsupport::writeBytes;
using tressom::OwnedFolder;

namespace {

class RemoveTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        owner = dir.filePath("Owner");
        outside = dir.filePath("Outside");
        secret = writeBytes(outside + "/id_rsa", "private");
        QDir().mkpath(owner);
    }

    bool secretKept() const { return fileBytes(secret) == "private"; }
    OwnedFolder project() const { return OwnedFolder::project(owner); }

    QTemporaryDir dir;
    QString owner;
    QString outside;
    QString secret;
};

TEST_F(RemoveTree, ALinkAtThePathGoesAsALink)
{
    const QString link = owner + "/Cues";
    ASSERT_TRUE(QFile::link(outside, link));
    const tressom::TreeRemoval removal = tressom::removeTree(link, project());
    EXPECT_TRUE(removal.removed) << removal.reason.toStdString();
    EXPECT_TRUE(removal.wasLink);
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(link));
    EXPECT_TRUE(secretKept());

    // Also when the path is spelled with a final "/", which would resolve the link.
    ASSERT_TRUE(QFile::link(outside, link));
    EXPECT_TRUE(tressom::removeTree(link + "/", project()).wasLink);
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(secretKept());
}

TEST_F(RemoveTree, ALinkInsideTheTreeIsNotFollowed)
{
    const QString tree = owner + "/Work";
    writeBytes(tree + "/a.wav", "a");
    writeBytes(tree + "/Deep/b.wav", "b");
    writeBytes(tree + "/Deep/.hidden/c", "c");
    ASSERT_TRUE(QFile::link(outside, tree + "/Deep/Shared"));
    ASSERT_TRUE(QFile::link(secret, tree + "/key"));
    ASSERT_TRUE(QFile::link(dir.filePath("nowhere"), tree + "/dangling"));
    const tressom::TreeRemoval removal = tressom::removeTree(tree, project());
    EXPECT_TRUE(removal.removed) << removal.reason.toStdString();
    EXPECT_FALSE(removal.wasLink);
    EXPECT_FALSE(QFileInfo::exists(tree));
    EXPECT_TRUE(secretKept());
    EXPECT_TRUE(QFileInfo(outside).isDir());
}

// Each of these lies outside the owner folder or names no entry of its own: refused, nothing touched.
TEST_F(RemoveTree, APathNotBelowTheOwnerIsRefused)
{
    ASSERT_TRUE(QFile::link(outside, owner + "/AbleSet"));
    writeBytes(outside + "/Cues/Custom/Verse.wav", "v");
    const QString workFolder = dir.filePath("Work");
    writeBytes(workFolder + "/kept.wav", "w");
    const struct {
        const char* name;
        QString path;
        OwnedFolder owner;
    } cases[] = {
        { "a folder beside the owner", outside, project() },
        { "the owner itself", owner, project() },
        { "climbing out with ..", owner + "/../Outside", project() },
        { "below a link that leads out", owner + "/AbleSet/Cues/Custom", project() },
        { "a name of ..", owner + "/x/..", project() },
        { "no owner", outside, OwnedFolder::project(QString()) },
        { "the owner is the file system's root", outside, OwnedFolder::dataFolder("/") },
        { "the owner is the home folder", QDir::homePath() + "/Tressom test never here", OwnedFolder::project(QDir::homePath()) },
        { "a work folder's parent", outside, OwnedFolder::workFolder(workFolder) },
        { "the data folder itself", owner, OwnedFolder::dataFolder(owner) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const tressom::TreeRemoval removal = tressom::removeTree(c.path, c.owner);
        EXPECT_FALSE(removal.removed);
        EXPECT_FALSE(removal.reason.isEmpty());
        EXPECT_TRUE(secretKept());
        EXPECT_EQ(fileBytes(outside + "/Cues/Custom/Verse.wav"), "v");
        EXPECT_TRUE(QFileInfo(owner).isDir());
        EXPECT_EQ(fileBytes(workFolder + "/kept.wav"), "w");
    }
    EXPECT_TRUE(tressom::removeTree(outside, project()).reason.contains("is not inside"));
    // Only a work folder may be removed whole.
    EXPECT_FALSE(tressom::removeWorkFolder(project()).removed);
    EXPECT_TRUE(QFileInfo(owner).isDir());
}

// The owner reached through a link of its own still owns what lies below it; a missing path is
// removed already.
TEST_F(RemoveTree, TheOwnerMayBeSpelledThroughALink)
{
    const QString alias = dir.filePath("Alias");
    ASSERT_TRUE(QFile::link(owner, alias));
    writeBytes(owner + "/Work/a.wav", "a");
    EXPECT_TRUE(tressom::removeTree(owner + "/Work", OwnedFolder::project(alias)).removed);
    EXPECT_FALSE(QFileInfo::exists(owner + "/Work"));
    EXPECT_TRUE(tressom::removeTree(alias + "/Gone", project()).removed);
    EXPECT_TRUE(QFileInfo(owner).isDir());
}

// A work folder goes whole; one replaced by a link goes as a link and owns nothing it leads to.
TEST_F(RemoveTree, AWorkFolderGoesItselfAndALinkInItsPlaceOwnsNothing)
{
    const QString work = dir.filePath("Tressom-Work");
    writeBytes(work + "/Deep/a.wav", "a");
    ASSERT_TRUE(QFile::link(outside, work + "/Deep/Shared"));
    EXPECT_TRUE(tressom::removeWorkFolder(OwnedFolder::workFolder(work)).removed);
    EXPECT_FALSE(QFileInfo::exists(work));

    ASSERT_TRUE(QFile::link(outside, work));
    const OwnedFolder linked = OwnedFolder::workFolder(work);
    EXPECT_FALSE(tressom::removeTree(work + "/id_rsa", linked).removed);
    const tressom::TreeRemoval removal = tressom::removeWorkFolder(linked);
    EXPECT_TRUE(removal.removed) << removal.reason.toStdString();
    EXPECT_TRUE(removal.wasLink);
    EXPECT_FALSE(QFileInfo(work).isSymLink());
    EXPECT_TRUE(secretKept());
}

TEST_F(RemoveTree, OwnFoldersReplaceTheLinksInTheirWay)
{
    // A link at the first step and one further down; the folder between them is real.
    ASSERT_TRUE(QFile::link(outside, owner + "/ZelkCore"));
    const tressom::OwnFolder made = tressom::makeOwnFolder(project(), "ZelkCore/Songs");
    EXPECT_TRUE(made.made) << made.reason.toStdString();
    EXPECT_EQ(made.replacedLinks, QStringList { "ZelkCore" });
    EXPECT_TRUE(QFileInfo(owner + "/ZelkCore/Songs").isDir());
    EXPECT_FALSE(QFileInfo(owner + "/ZelkCore").isSymLink());
    EXPECT_EQ(QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList { "id_rsa" });

    ASSERT_TRUE(QFile::link(outside, owner + "/ZelkCore/Songs/Gig"));
    const tressom::OwnFolder again = tressom::makeOwnFolder(project(), "ZelkCore/Songs/Gig/Ableton Project Info");
    EXPECT_TRUE(again.made);
    EXPECT_EQ(again.replacedLinks, QStringList { "ZelkCore/Songs/Gig" });
    EXPECT_TRUE(QFileInfo(owner + "/ZelkCore/Songs/Gig/Ableton Project Info").isDir());
    EXPECT_TRUE(secretKept());

    // A folder already its own is left as it is; a file in the way, or a way out, stops it.
    writeBytes(owner + "/ZelkCore/Songs/Gig/kept.als", "set");
    EXPECT_TRUE(tressom::makeOwnFolder(project(), "ZelkCore/Songs/Gig").replacedLinks.isEmpty());
    EXPECT_EQ(fileBytes(owner + "/ZelkCore/Songs/Gig/kept.als"), "set");
    EXPECT_FALSE(tressom::makeOwnFolder(project(), "ZelkCore/Songs/Gig/kept.als/x").made);
    EXPECT_EQ(fileBytes(owner + "/ZelkCore/Songs/Gig/kept.als"), "set");
    EXPECT_FALSE(tressom::makeOwnFolder(project(), "../Outside").made);
    EXPECT_FALSE(tressom::makeOwnFolder(OwnedFolder::project("/"), "tmp").made);
}

} // namespace
