// The User Library lookup, the data folder with its legacy move, and the blank tempo AIFF.
#include "document/UserLibrary.h"

#include "foundation/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

namespace {

class UserLibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        GuidePack::setUserLibraryOverride(QString());
        GuidePack::setUserLibraryPathSetting(std::nullopt);
    }
    void TearDown() override
    {
        GuidePack::setUserLibraryOverride(QString());
        GuidePack::setUserLibraryPathSetting(std::nullopt);
    }
    QTemporaryDir tmp;
};

TEST_F(UserLibraryTest, OverrideThenExistingStoredPathThenHome)
{
    const QString home = QDir(QDir::homePath()).filePath(QStringLiteral("Music/Ableton/User Library"));
    const QString stored = tmp.filePath(QStringLiteral("Stored Library"));
    const QString overridden = tmp.filePath(QStringLiteral("Override (not on disk)"));

    EXPECT_EQ(GuidePack::userLibraryURL(), home);

    // A stored path counts only once something exists there; an empty one is no path.
    GuidePack::setUserLibraryPathSetting(stored);
    EXPECT_EQ(GuidePack::userLibraryURL(), home);
    ASSERT_TRUE(QDir().mkpath(stored));
    EXPECT_EQ(GuidePack::userLibraryURL(), stored);
    EXPECT_EQ(tressom::UserDefaults::standard().stringValue(QStringLiteral("TressomUserLibraryPath")), stored);

    // The override wins without looking at the disk; clearing it falls back again.
    GuidePack::setUserLibraryOverride(overridden);
    EXPECT_EQ(GuidePack::userLibraryURL(), overridden);
    GuidePack::setUserLibraryOverride(QString());
    EXPECT_EQ(GuidePack::userLibraryURL(), stored);

    tressom::UserDefaults::standard().setString(QStringLiteral("TressomUserLibraryPath"), QString());
    EXPECT_EQ(GuidePack::userLibraryURL(), home);
    // A value of another type is no path either.
    tressom::UserDefaults::standard().setInteger(QStringLiteral("TressomUserLibraryPath"), 7);
    EXPECT_EQ(GuidePack::userLibraryURL(), home);
}

TEST_F(UserLibraryTest, DataFolderMovesLegacyFolderOnlyWhenCurrentIsMissing)
{
    const QDir lib(tmp.path());

    // Neither present: the path comes back and nothing is created.
    EXPECT_EQ(GuidePack::dataFolder(tmp.path()), lib.filePath(QStringLiteral("ZelkCore")));
    EXPECT_FALSE(QFileInfo::exists(lib.filePath(QStringLiteral("ZelkCore"))));

    // Only the legacy folder: it moves, contents and all.
    ASSERT_TRUE(lib.mkpath(QStringLiteral("Tressom/Cards")));
    EXPECT_EQ(GuidePack::dataFolder(tmp.path()), lib.filePath(QStringLiteral("ZelkCore")));
    EXPECT_TRUE(QFileInfo(lib.filePath(QStringLiteral("ZelkCore/Cards"))).isDir());
    EXPECT_FALSE(QFileInfo::exists(lib.filePath(QStringLiteral("Tressom"))));

    // A legacy folder beside an existing current one is left alone.
    ASSERT_TRUE(lib.mkpath(QStringLiteral("Tressom/Other")));
    GuidePack::dataFolder(tmp.path());
    EXPECT_TRUE(QFileInfo(lib.filePath(QStringLiteral("Tressom/Other"))).isDir());
    EXPECT_FALSE(QFileInfo::exists(lib.filePath(QStringLiteral("ZelkCore/Other"))));
}

uint32_t be32(const QByteArray& b, qsizetype at)
{
    return (uint32_t(uint8_t(b[at])) << 24) | (uint32_t(uint8_t(b[at + 1])) << 16)
        | (uint32_t(uint8_t(b[at + 2])) << 8) | uint32_t(uint8_t(b[at + 3]));
}
uint16_t be16(const QByteArray& b, qsizetype at)
{
    return uint16_t((uint16_t(uint8_t(b[at])) << 8) | uint16_t(uint8_t(b[at + 1])));
}
// 80-bit extended to double, independent of the writer's encoding.
double extendedAt(const QByteArray& b, qsizetype at)
{
    const int exponent = ((uint8_t(b[at]) & 0x7F) << 8) | uint8_t(b[at + 1]);
    uint64_t mantissa = 0;
    for (int i = 0; i < 8; ++i)
        mantissa = (mantissa << 8) | uint8_t(b[at + 2 + i]);
    return std::ldexp(double(mantissa), exponent - 16383 - 63);
}

TEST_F(UserLibraryTest, BlankTempoFileIsOneSecondOfStereo16BitSilence)
{
    const QString lib = tmp.filePath(QStringLiteral("Lib"));
    const auto file = GuidePack::blankTempoAudioFile(lib);
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(*file, lib + QStringLiteral("/ZelkCore/Tools/Blank Audio File (Tempo).aif"));

    QFile f(*file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray b = f.readAll();
    f.close();
    ASSERT_EQ(b.size(), 12 + 26 + 16 + 44100 * 4);

    EXPECT_EQ(b.mid(0, 4), "FORM");
    EXPECT_EQ(be32(b, 4), uint32_t(b.size() - 8));
    EXPECT_EQ(b.mid(8, 4), "AIFF");
    EXPECT_EQ(b.mid(12, 4), "COMM");
    EXPECT_EQ(be32(b, 16), 18u);
    EXPECT_EQ(be16(b, 20), 2);        // channels
    EXPECT_EQ(be32(b, 22), 44100u);   // frames
    EXPECT_EQ(be16(b, 26), 16);       // bits
    EXPECT_EQ(extendedAt(b, 28), 44100.0);
    EXPECT_EQ(b.mid(38, 4), "SSND");
    EXPECT_EQ(be32(b, 42), uint32_t(8 + 44100 * 4));
    EXPECT_EQ(be32(b, 46), 0u); // offset
    EXPECT_EQ(be32(b, 50), 0u); // block size
    EXPECT_EQ(b.mid(54).count('\0'), 44100 * 4);

    // Found again as it is, never rewritten.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("x");
    f.close();
    EXPECT_EQ(GuidePack::blankTempoAudioFile(lib), file);
    EXPECT_EQ(QFileInfo(*file).size(), 1);
}

TEST_F(UserLibraryTest, BlankTempoFileIsNothingWhenToolsCannotBeMade)
{
    const QString lib = tmp.filePath(QStringLiteral("Lib"));
    ASSERT_TRUE(QDir().mkpath(lib + QStringLiteral("/ZelkCore")));
    QFile blocker(lib + QStringLiteral("/ZelkCore/Tools"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should go
    blocker.close();
    EXPECT_FALSE(GuidePack::blankTempoAudioFile(lib).has_value());
}

} // namespace
