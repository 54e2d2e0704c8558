// Finding the core resource folder, and the fatal stops when it or a resource is missing.
#include "document/ALSDocument.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The candidates that must be passed over are a folder that doesn't exist, one without the bundle,
// and one where the bundle's name belongs to a plain file.
TEST(ResourceBundle, ThirdCandidateIsFoundWhenTheFirstTwoLackIt)
{
    QTemporaryDir tmp;
    const QDir base(tmp.path());
    const QString missing = base.filePath("missing");
    const QString empty = base.filePath("empty");
    const QString withFile = base.filePath("file");
    const QString third = base.filePath("third");
    ASSERT_TRUE(base.mkpath("empty") && base.mkpath("file") && base.mkpath("third/ZelkCore_ZelkCore.bundle"));
    QFile notAFolder(QDir(withFile).filePath("ZelkCore_ZelkCore.bundle"));
    ASSERT_TRUE(notAFolder.open(QIODevice::WriteOnly));
    notAFolder.close();

    EXPECT_EQ(ZelkCore::findBundle({ missing, empty, withFile, third }), QDir(third).filePath("ZelkCore_ZelkCore.bundle"));
    EXPECT_EQ(ZelkCore::locateBundleOrDie({ missing, third }), QDir(third).filePath("ZelkCore_ZelkCore.bundle"));
    // With no match this returns nothing, whereas locateBundleOrDie ends the process.
    EXPECT_EQ(ZelkCore::findBundle({ missing, empty }), std::nullopt);
}

TEST(ResourceBundleDeathTest, MissingBundleOrResourceStopsTheProcess)
{
    // In this style each death check starts a new process that runs the test from the top, so the
    // setup before the check happens there as well.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QTemporaryDir tmp;
    EXPECT_DEATH(ZelkCore::locateBundleOrDie({ tmp.path() }), "unable to find bundle named ZelkCore_ZelkCore");

    ASSERT_TRUE(QDir(tmp.path()).mkpath("ZelkCore_ZelkCore.bundle"));
    ZelkCore::setResourceBundleOverride(QDir(tmp.path()).filePath("ZelkCore_ZelkCore.bundle"));
    EXPECT_EQ(ZelkCore::resource("Skeleton.als"), std::nullopt);
    EXPECT_DEATH(ZelkCore::requiredResource("Skeleton.als"), "ZelkCore bundle is missing its Skeleton\\.als resource\\.");
    // The override points into the temporary folder, which is deleted when this test ends, so it
    // must not stay set for later tests.
    ZelkCore::setResourceBundleOverride(QString());
}

} // namespace
