// The User Library lookup, the data folder with its legacy move, and the blank tempo AIFF.
#include "audio/AudioFile.h"
#include "document/UserLibrary.h"

#include "foundation/Files.h"
#include "foundation/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <vector>
#include <gtest/gtest.h>
#include <sndfile.h>

namespace {

// The override and the stored path both outlast a single test, so they are cleared before each one
// as well as after. A value left by an earlier run then cannot decide a lookup.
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

// Walks down the order of precedence: the override, then a stored path that exists, then the
// default folder under the home directory.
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
    // The setter writes to the user defaults under this key, which lets the steps below store odd
    // values there directly.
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
    // Called for its side effect only: had it moved or merged the legacy folder, the two checks
    // below would fail.
    GuidePack::dataFolder(tmp.path());
    EXPECT_TRUE(QFileInfo(lib.filePath(QStringLiteral("Tressom/Other"))).isDir());
    EXPECT_FALSE(QFileInfo::exists(lib.filePath(QStringLiteral("ZelkCore/Other"))));
}

// One preferences tree per case under a temporary home.
struct ConfigCase {
    const char* label;
    // The folder test is isNull(), so only a null array makes a folder; an empty array that is not
    // null would make an empty file.
    std::vector<std::pair<QString, QByteArray>> files; // relative to home; "" content makes a folder
    // Files not listed here keep the time at which they were written.
    std::vector<std::pair<QString, int>> ages; // seconds before now for a Library.cfg
    QString expected; // relative to home; "-" for nothing
};

// Builds the case's files and folders first and sets the dates last, since writing a file would
// renew its modification time.
void writeTree(const QString& home, const ConfigCase& c)
{
    for (const auto& [relative, bytes] : c.files) {
        const QString path = QDir(home).filePath(relative);
        if (bytes.isNull()) {
            QDir().mkpath(path);
            continue;
        }
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        // A fatal assertion in a helper ends only the helper, so the calling test goes on with an
        // incomplete tree and reports its own failures too.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Read once for all files, so that equal ages give exactly equal dates; the tie case depends
    // on it.
    const auto now = std::filesystem::file_time_type::clock::now();
    for (const auto& [relative, age] : c.ages)
        tressom::setModificationTime(QDir(home).filePath(relative), now - std::chrono::seconds(age));
}

// The value goes in as it is, without escaping, so cases can pass entities or bytes that are not
// UTF-8.
QByteArray cfg(const QByteArray& value) { return "<Ableton><UserLibrary><Lib><ProjectPath Value=\"" + value + "\" /></Lib></UserLibrary></Ableton>"; }

TEST_F(UserLibraryTest, LiveConfigurationCases)
{
    const QString prefs = QStringLiteral("Library/Preferences/Ableton/");
    const QByteArray none; // a null array makes a folder
    // Builds an absolute path below tmp. It serves as a placeholder, because the loop below swaps
    // the tmp part for the home of the case.
    auto at = [&](const char* folder) { return (tmp.path() + QLatin1Char('/') + QLatin1String(folder)).toUtf8(); };
    // The first case gives "Live 11" the smallest age, 5 seconds, so its "Old" path beats the
    // higher numbered "Live 12". A value is then resolved by what its folder holds: a "User
    // Library" inside is taken even beside Presets, Presets alone means the folder itself is the
    // library, and with neither, or no folder at all, "User Library" is appended. The path need
    // not exist to be returned.
    const std::vector<ConfigCase> cases {
        { "the later modification date wins",
            { { prefs + "Live 11/Library.cfg", cfg(at("Old")) }, { prefs + "Live 12/Library.cfg", cfg(at("New")) },
                { prefs + "Live 10/Library.cfg", cfg(at("Oldest")) } },
            { { prefs + "Live 10/Library.cfg", 300 }, { prefs + "Live 11/Library.cfg", 5 }, { prefs + "Live 12/Library.cfg", 100 } },
            "Old/User Library" },
        { "equal dates: the first by name",
            { { prefs + "B/Library.cfg", cfg(at("B")) }, { prefs + "A/Library.cfg", cfg(at("A")) } },
            { { prefs + "A/Library.cfg", 50 }, { prefs + "B/Library.cfg", 50 } }, "A/User Library" },
        { "a folder without the file and a plain file are skipped",
            { { prefs + "Empty", none }, { prefs + "Library.cfg", cfg(at("Plain")) }, { prefs + "Live/Library.cfg", cfg(at("Real")) } },
            {}, "Real/User Library" },
        { "a path before the section is ignored",
            { { prefs + "L/Library.cfg", "<ProjectPath Value=\"" + at("Before") + "\"/><UserLibrary><X/></UserLibrary><Y><ProjectPath Value=\"" + at("After") + "\"/>" } },
            {}, "After/User Library" },
        { "unterminated value", { { prefs + "L/Library.cfg", "<UserLibrary><ProjectPath Value=\"/nowhere" } }, {}, "-" },
        { "empty value", { { prefs + "L/Library.cfg", cfg("") } }, {}, "-" },
        { "no section", { { prefs + "L/Library.cfg", "<ProjectPath Value=\"/x\"/>" } }, {}, "-" },
        { "not UTF-8", { { prefs + "L/Library.cfg", cfg("/x\xff") } }, {}, "-" },
        { "the value's folder holds a User Library",
            { { prefs + "L/Library.cfg", cfg(at("Has")) }, { "Has/User Library", none }, { "Has/Presets", none } }, {},
            "Has/User Library" },
        { "the value's folder holds Presets only", { { prefs + "L/Library.cfg", cfg(at("Lib")) }, { "Lib/Presets", none } }, {},
            "Lib" },
        { "the value's folder holds neither", { { prefs + "L/Library.cfg", cfg(at("Bare")) } }, {}, "Bare/User Library" },
        { "entities are decoded",
            { { prefs + "L/Library.cfg", cfg(at("Rock &amp; Roll&#33;")) }, { "Rock & Roll!/Presets", none } }, {},
            "Rock & Roll!" },
    };
    for (const ConfigCase& c : cases) {
        // A new home for each case, removed at the end of the pass, keeps one case's configuration
        // files from being found by the next.
        QTemporaryDir home;
        const QString base = home.path();
        // The table is const, so the paths are rewritten in a copy. Null contents are passed on
        // untouched, because they must stay null to make folders.
        ConfigCase local = c;
        // Paths in the files point into this case's home.
        for (auto& file : local.files)
            file.second = file.second.isNull() ? file.second : QByteArray(file.second).replace(tmp.path().toUtf8(), base.toUtf8());
        writeTree(base, local);
        const std::optional<QString> found = GuidePack::readLiveLibraryConfig(base);
        if (c.expected == QStringLiteral("-"))
            EXPECT_FALSE(found.has_value()) << c.label;
        else
            EXPECT_EQ(found, QDir(base).filePath(c.expected)) << c.label;
    }
    EXPECT_FALSE(GuidePack::readLiveLibraryConfig(tmp.filePath(QStringLiteral("no home"))).has_value());
}

// The same text without the padding would be a valid configuration, so only the size, just over 4
// MiB, can make the result empty.
TEST_F(UserLibraryTest, OversizedConfigurationIsIgnored)
{
    const QString file = tmp.filePath(QStringLiteral("Library/Preferences/Ableton/L/Library.cfg"));
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(cfg("/x"));
    f.write(QByteArray(4 * 1024 * 1024, ' '));
    // Closing flushes the buffered bytes, so the reader meets the file at its full size.
    f.close();
    EXPECT_FALSE(GuidePack::readLiveLibraryConfig(tmp.path()).has_value());
}

// A family path is relative, and each part between slashes must be non-empty and neither "." nor
// "..". A trailing slash fails because it leaves an empty last part.
TEST(FamilyPathTest, WritableFamilyPaths)
{
    for (const char* ok : { "Stock/English", "Mine", "A/B/C" })
        EXPECT_TRUE(GuidePack::isWritableFamilyPath(QString::fromLatin1(ok))) << ok;
    for (const char* bad : { "", "/abs", "A//B", "A/./B", "../x", "A/..", "A/" })
        EXPECT_FALSE(GuidePack::isWritableFamilyPath(QString::fromLatin1(bad))) << bad;
}

// Each byte is made unsigned before it is widened. For 44100 the bytes are 00 00 AC 44; a signed
// 0xAC would fill the upper half with ones and give 0xFFFFAC44.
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
    // The mask drops the sign bit and leaves a 15-bit exponent with a bias of 16383.
    const int exponent = ((uint8_t(b[at]) & 0x7F) << 8) | uint8_t(b[at + 1]);
    uint64_t mantissa = 0;
    for (int i = 0; i < 8; ++i)
        mantissa = (mantissa << 8) | uint8_t(b[at + 2 + i]);
    // The mantissa has its integer bit at the top, so the binary point lies 63 bits up. For 44100
    // the exponent is 16398 and the mantissa 44100 * 2^48; scaling by 2^(15 - 63) gives 44100
    // again.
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
    // The same QFile is opened again for writing further down, and that open would fail if it were
    // still open here.
    f.close();
    // The parts are the FORM header, COMM with 8 + 18 bytes, the SSND header and the samples,
    // 176454 bytes together. This is a fatal check because the fixed offsets below index straight
    // into the array.
    ASSERT_EQ(b.size(), 12 + 26 + 16 + 44100 * 4);

    EXPECT_EQ(b.mid(0, 4), "FORM");
    // Chunk sizes leave out their own id and size fields, hence 8 less than the file: 176446.
    EXPECT_EQ(be32(b, 4), uint32_t(b.size() - 8));
    EXPECT_EQ(b.mid(8, 4), "AIFF");
    EXPECT_EQ(b.mid(12, 4), "COMM");
    // 2 bytes of channels, 4 of frames, 2 of bits and 10 of sample rate.
    EXPECT_EQ(be32(b, 16), 18u);
    EXPECT_EQ(be16(b, 20), 2);        // channels
    EXPECT_EQ(be32(b, 22), 44100u);   // frames
    EXPECT_EQ(be16(b, 26), 16);       // bits
    EXPECT_EQ(extendedAt(b, 28), 44100.0);
    EXPECT_EQ(b.mid(38, 4), "SSND");
    EXPECT_EQ(be32(b, 42), uint32_t(8 + 44100 * 4));
    EXPECT_EQ(be32(b, 46), 0u); // offset
    EXPECT_EQ(be32(b, 50), 0u); // block size
    // Samples start at 12 + 26 + 16 = 54, and the size is already fixed, so this count covers each
    // remaining byte.
    EXPECT_EQ(b.mid(54).count('\0'), 44100 * 4);

    // libsndfile reads it as the same file Live will.
    {
        // The inner scope releases the reader before the file is truncated below.
        const std::unique_ptr<AudioFile> audio = AudioFile::open(*file);
        ASSERT_TRUE(audio);
        EXPECT_EQ(audio->format().sndfileFormat, SF_FORMAT_AIFF | SF_FORMAT_PCM_16);
        EXPECT_EQ(audio->format().sampleRate, 44100);
        EXPECT_EQ(audio->format().channels, 2);
        EXPECT_EQ(audio->format().frames, 44100);
        const auto samples = audio->readInt(0, 44100);
        ASSERT_TRUE(samples);
        // The read asks for 44100 frames, and each frame holds one value per channel, so 88200
        // zeros are expected.
        EXPECT_EQ(std::count(samples->begin(), samples->end(), 0), 2 * 44100);
    }

    // Found again as it is, never rewritten.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // One byte that is no AIFF shows that an existing file is accepted by its presence, without a
    // look at its content.
    f.write("x");
    f.close();
    EXPECT_EQ(GuidePack::blankTempoAudioFile(lib), file);
    EXPECT_EQ(QFileInfo(*file).size(), 1);
}

TEST_F(UserLibraryTest, BlankTempoFileIsNothingWhenToolsCannotBeMade)
{
    const QString lib = tmp.filePath(QStringLiteral("Lib"));
    // ZelkCore is made beforehand, so Tools is the only folder that can fail.
    ASSERT_TRUE(QDir().mkpath(lib + QStringLiteral("/ZelkCore")));
    QFile blocker(lib + QStringLiteral("/ZelkCore/Tools"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should go
    blocker.close();
    EXPECT_FALSE(GuidePack::blankTempoAudioFile(lib).has_value());
}

} // namespace
