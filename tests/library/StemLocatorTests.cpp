// Stems of a song's set for previews: the samples its audio tracks play, moved samples found by
// name, the folder scan, and the preview skip words.
#include "library/StemLocator.h"

#include "QtPrinters.h"
#include "document/ALSDocument.h"
#include "foundation/UserDefaults.h"
#include "support/LiveSetBuilder.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using testsupport::ClipSpec;
using testsupport::LiveSetBuilder;

namespace {

// These tests run StemLocator against real files: one fixture covers the preview skip words, the
// other finds a set's stems in a temporary folder. A stem search reads the clips' sample
// references first and scans the set's folder only when those yield nothing; skip words filter
// both routes unless the caller asks for everything. The stored word list is shared state, because
// the stem tests expect the default words and set none themselves. The first fixture therefore
// clears its key after each test.
class SkipWordsTest : public ::testing::Test {
protected:
    void TearDown() override { tressom::UserDefaults::standard().remove(StemLocator::skipWordsKey); }
    static std::optional<QStringList> stored() { return tressom::UserDefaults::standard().stringListValue(StemLocator::skipWordsKey); }
};

TEST_F(SkipWordsTest, StoredOnlyWhenNotTheDefault)
{
    EXPECT_EQ(StemLocator::skipWords(), (QStringList { "click", "guide" }));
    // Same words as the default but in the other order. Order counts in the comparison, so this
    // list is stored, in lower case and as typed.
    ASSERT_TRUE(StemLocator::setSkipWords(StemLocator::parseSkipWords("Guide, CLICK")));
    EXPECT_EQ(stored(), (QStringList { "guide", "click" }));
    EXPECT_EQ(StemLocator::skipWords(), (QStringList { "guide", "click" }));
    EXPECT_EQ(StemLocator::skipWordsText(StemLocator::skipWords()), "guide, click");

    // Trimming, dropping the blank entry, lowering the case and removing the second click leave
    // click, guide. That equals the default, so setting it must also remove the list stored above.
    const QStringList parsed = StemLocator::parseSkipWords(" click , , GUIDE\n,click");
    EXPECT_EQ(parsed, StemLocator::defaultSkipWords());
    ASSERT_TRUE(StemLocator::setSkipWords(parsed));
    EXPECT_FALSE(stored());

    // Puts a value in place first, so that the clearing below has something to remove.
    StemLocator::setSkipWords({ "metronome" });
    ASSERT_TRUE(stored());
    // Clearing the field brings the default back: the words cannot all be switched off.
    StemLocator::setSkipWords({});
    EXPECT_FALSE(stored());
    EXPECT_EQ(StemLocator::skipWords(), StemLocator::defaultSkipWords());
}

TEST_F(SkipWordsTest, SkipTest)
{
    for (const char* skipped : { "Click Track", "Clicks", "LEAD GUIDE" })
        EXPECT_FALSE(StemLocator::passesSkipWords(QString::fromUtf8(skipped))) << skipped;
    for (const char* kept : { "Metronome", "", "Bass" })
        EXPECT_TRUE(StemLocator::passesSkipWords(QString::fromUtf8(kept))) << kept;
    // Words passed in directly are trimmed and matched without regard to case, just like parsed
    // ones.
    EXPECT_FALSE(StemLocator::passesSkipWords("Pad Loop", QStringList { " LOOP\t", "" }));
    // An explicit empty list skips nothing, unlike storing an empty list, which restores the
    // default.
    EXPECT_TRUE(StemLocator::passesSkipWords("Click", QStringList()));
}

class StemLocatorTest : public ::testing::Test {
protected:
    // The content is only a placeholder: stems are picked by path and name, so no decodable audio
    // is needed.
    QString file(const QString& relative)
    {
        return testsupport::writeBytes(dir.filePath(relative), "audio");
    }
    static ClipSpec playing(const std::string& relativePath, const std::string& path = {})
    {
        ClipSpec clip = ClipSpec::at(0, 4);
        clip.relativePath = relativePath;
        clip.path = path;
        return clip;
    }
    QTemporaryDir dir;
};

TEST_F(StemLocatorTest, TheSetsOwnSamples)
{
    const QString bass = file("Song/Samples/Bass.wav");
    const QString keys = file("Song/Samples/Moved/Keys.wav");
    const QString click = file("Song/Samples/Click.wav");
    // Exists and is referenced by a track, yet is left out of the results because of its
    // extension.
    file("Song/Drums.aac");
    // A directory with an audio name, which must not count as a sample.
    QDir().mkpath(dir.filePath("Song/Samples/Pad.wav"));
    LiveSetBuilder b;
    // Two spellings of one path must give one stem.
    b.audio("Bass").withClip(playing("Samples/Bass.wav")).withClip(playing("./Samples/../Samples/Bass.wav"));
    // Neither path exists, so Keys.wav has to be found by name in Samples/Moved.
    b.audio("Keys").withClip(playing("Old/Keys.wav", dir.filePath("Elsewhere/Keys.wav").toStdString()));
    b.audio("Click Track").withClip(playing("Samples/Click.wav"));
    b.audio("Drums").withClip(playing("Drums.aac"));
    b.audio("Pad").withClip(playing("Samples/Pad.wav"));
    const QString set = b.write(dir.filePath("Song/Song.als"));

    const QStringList stems = StemLocator::locateStems(set, false, 64);
    ASSERT_EQ(stems.size(), 2);
    EXPECT_EQ(QDir::cleanPath(stems[0]), bass);
    EXPECT_EQ(stems[1], keys);
    EXPECT_EQ(StemLocator::locateStems(set, true, 64).size(), 3);
    EXPECT_EQ(StemLocator::locateStems(set, false, 1).size(), 1);
    // Results follow track order, so the click comes third, after bass and keys.
    EXPECT_EQ(QDir::cleanPath(StemLocator::locateStems(set, true, 64)[2]), click);
}

TEST_F(StemLocatorTest, FolderScanWhenTheSetGivesNothing)
{
    file("Song/Click.wav");
    file("Song/Guide.aif");
    file("Song/Bass.wav");
    // Shares its base name with Bass.wav apart from case, so the two count as one stem. With Click
    // and Guide that makes three when nothing is skipped.
    file("Song/sub/bass.aif");
    file("Song/.hidden/Keys.wav");
    file("Song/notes.txt");
    QDir().mkpath(dir.filePath("Song/Folder.wav"));
    // Opening a FIFO for reading can block until a writer appears, so the scan must pass over it
    // despite its name.
    ASSERT_EQ(::mkfifo(dir.filePath("Song/Pipe.wav").toUtf8().constData(), 0600), 0);
    // A link back up would loop for ever if it were followed.
    ASSERT_EQ(::symlink(dir.filePath("Song").toUtf8().constData(), dir.filePath("Song/sub/loop").toUtf8().constData()), 0);
    const QString set = testsupport::writeBytes(dir.filePath("Song/Song.als"), "not a set");

    const QStringList stems = StemLocator::locateStems(set, false, 64);
    ASSERT_EQ(stems.size(), 1);
    // Lowered because either of the two bass files may be the one kept.
    EXPECT_EQ(QFileInfo(stems[0]).completeBaseName().toLower(), "bass");
    EXPECT_EQ(StemLocator::locateStems(set, true, 64).size(), 3);
    EXPECT_EQ(StemLocator::stemsInFolder(dir.filePath("Song"), true, 2).size(), 2);

    // Every audio track skipped: the folder scan again.
    LiveSetBuilder b;
    b.audio("Click").withClip(playing("Click.wav"));
    EXPECT_EQ(StemLocator::locateStems(b.write(set), false, 64).size(), 1);

    EXPECT_TRUE(StemLocator::stemsInFolder(dir.filePath("Nowhere"), true, 64).isEmpty());
    EXPECT_TRUE(StemLocator::audioFilesByName(dir.filePath("Nowhere")).isEmpty());
}

TEST_F(StemLocatorTest, FileRefs)
{
    const QString song = QDir(dir.filePath("Songs/Song")).absolutePath();
    const QString bass = file("Songs/Samples/Bass.wav");
    // Also creates Songs/Song, which has to exist for a path going through it and back up with ..
    // to resolve on disk.
    const QString old = file("Songs/Song/Older/Keys.aif");
    auto ref = [](const std::string& inner) { return ALSDocument::fromXMLText("<FileRef>" + inner + "</FileRef>"); };
    // An empty optional means that nothing may be found for that field.
    struct Case {
        const char* label;
        std::string inner;
        std::optional<QString> resolved;
        std::optional<QString> name;
    };
    // The element form joins Older and the Name into Older/Keys.aif, ignoring the empty element.
    // The absolute path is used once the relative one is missing, and a reference that resolves to
    // no file can still give a name to search by.
    const std::vector<Case> cases {
        { "relative with ..", R"(<RelativePath Value="../Samples/Bass.wav"/>)", QDir::cleanPath(song + "/../Samples/Bass.wav"), "Bass.wav" },
        { "path elements", R"(<RelativePath><RelativePathElement Dir="Older"/><RelativePathElement Dir=""/></RelativePath><Name Value="Keys.aif"/>)",
            old, "Keys.aif" },
        { "absolute", R"(<RelativePath Value="Gone/Bass.wav"/><Path Value=")" + bass.toStdString() + R"("/>)", bass, "Bass.wav" },
        { "nowhere", R"(<RelativePath Value="Gone/x.wav/"/><Path Value="/nowhere/y.wav"/>)", std::nullopt, "y.wav" },
        { "nothing", "", std::nullopt, std::nullopt },
    };
    for (const Case& c : cases) {
        auto doc = ref(c.inner);
        const std::optional<QString> resolved = StemLocator::resolveFileRef(doc->root(), song);
        EXPECT_EQ(resolved ? std::optional<QString>(QDir::cleanPath(*resolved)) : std::nullopt, c.resolved) << c.label;
        EXPECT_EQ(StemLocator::fileRefName(doc->root()), c.name) << c.label;
    }
}

} // namespace
