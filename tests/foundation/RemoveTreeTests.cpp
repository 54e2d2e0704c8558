// Removing a tree never reaches through a link and never leaves the folder its caller owns.
#include "foundation/RemoveTree.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using testsupport::fileBytes;
using testsupport::writeBytes;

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

    QTemporaryDir dir;
    QString owner;
    QString outside;
    QString secret;
};

TEST_F(RemoveTree, ALinkAtThePathGoesAsALink)
{
    const QString link = owner + "/Cues";
    ASSERT_TRUE(QFile::link(outside, link));
    const tressom::TreeRemoval removal = tressom::removeTree(link, owner);
    EXPECT_TRUE(removal.removed) << removal.reason.toStdString();
    EXPECT_TRUE(removal.wasLink);
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(link));
    EXPECT_TRUE(secretKept());

    // Also when the path is spelled with a final "/", which would resolve the link.
    ASSERT_TRUE(QFile::link(outside, link));
    EXPECT_TRUE(tressom::removeTree(link + "/", owner).wasLink);
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(secretKept());
}

TEST_F(RemoveTree, ALinkInsideTheTreeIsNotFollowed)
{
    const QString tree = owner + "/Work";
    writeBytes(tree + "/a.wav", "a");
    writeBytes(tree + "/Deep/b.wav", "b");
    ASSERT_TRUE(QFile::link(outside, tree + "/Deep/Shared"));
    ASSERT_TRUE(QFile::link(secret, tree + "/key"));
    const tressom::TreeRemoval removal = tressom::removeTree(tree, owner);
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
    const struct {
        const char* name;
        QString path;
        QString owner;
    } cases[] = {
        { "a folder beside the owner", outside, owner },
        { "the owner itself", owner, owner },
        { "climbing out with ..", owner + "/../Outside", owner },
        { "below a link that leads out", owner + "/AbleSet/Cues/Custom", owner },
        { "a name of ..", owner + "/x/..", owner },
        { "no owner", outside, QString() },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const tressom::TreeRemoval removal = tressom::removeTree(c.path, c.owner);
        EXPECT_FALSE(removal.removed);
        EXPECT_FALSE(removal.reason.isEmpty());
        EXPECT_TRUE(secretKept());
        EXPECT_EQ(fileBytes(outside + "/Cues/Custom/Verse.wav"), "v");
        EXPECT_TRUE(QFileInfo(owner).isDir());
    }
    EXPECT_TRUE(tressom::removeTree(outside, owner).reason.contains("is not inside"));
}

// The owner reached through a link of its own still owns what lies below it; a missing path is
// removed already.
TEST_F(RemoveTree, TheOwnerMayBeSpelledThroughALink)
{
    const QString alias = dir.filePath("Alias");
    ASSERT_TRUE(QFile::link(owner, alias));
    writeBytes(owner + "/Work/a.wav", "a");
    EXPECT_TRUE(tressom::removeTree(owner + "/Work", alias).removed);
    EXPECT_FALSE(QFileInfo::exists(owner + "/Work"));
    EXPECT_TRUE(tressom::removeTree(alias + "/Gone", owner).removed);
    EXPECT_TRUE(QFileInfo(owner).isDir());
}

} // namespace
