// Relinking the missing guide, click and tempo samples of a set made on another computer to the
// copies in this computer's User Library.
#include "lanes/SampleRelinking.h"

#include "document/ALSDocument.h"
#include "document/UserLibrary.h"
#include "foundation/Files.h"
#include "lanes/LoadedSet.h"
#include "support/LaneSetFixture.h"
#include "support/SavedSetChecks.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace TemplateSongBuilder;

// The type 3, the relative path and the size 1 are starting values that a relink has to replace,
// so a reference that was only half updated shows up in the tests. The path goes in unescaped.
std::string sampleFileRefXml(const std::string& path)
{
    return "<FileRef><RelativePathType Value=\"3\"/><RelativePath Value=\"Samples/x.wav\"/><Path Value=\"" + path +
           "\"/><Type Value=\"1\"/><OriginalFileSize Value=\"1\"/></FileRef>";
}

// Each test gets its own temporary folder, because gtest builds a new fixture object per test. The
// User Library is only a path at first; its folders appear with the first sample() call, and one
// test relies on it not existing.
class SampleRelinking : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed assertion in SetUp keeps the test body from running, so no test of this fixture
        // works on paths below an invalid folder.
        ASSERT_TRUE(dir.isValid());
        userLibrary = dir.filePath(QStringLiteral("User Library"));
    }
    // A file below the data folder, with as many bytes as its name has characters.
    QString sample(const QString& relative)
    {
        // The size follows from the relative name, so files with names of different length can be
        // told apart by size. The returned path is the one a relinked reference should hold.
        return testsupport::writeBytes(userLibrary + QStringLiteral("/ZelkCore/") + relative, relative.toUtf8());
    }
    // Each path in its own FileRef; relinked with the voice; the paths afterwards.
    std::vector<std::string> relinked(const std::vector<std::string>& paths, const QString& voice, int64_t* count = nullptr)
    {
        std::string refs;
        for (const std::string& path : paths)
            refs += sampleFileRefXml(path);
        // LoadedSet takes over the document, so the result is read back through set.doc()
        // afterwards.
        LoadedSet set(ALSDocument::fromXMLText("<Ableton><LiveSet><Refs>" + refs + "</Refs></LiveSet></Ableton>"));
        const int64_t changed = set.relinkGuideAndClickSamples(voice, userLibrary);
        if (count)
            *count = changed;
        std::vector<std::string> out;
        // References come back in document order, so entry i of the result belongs to entry i of
        // the input. "-" marks a reference without a Path, which would otherwise look the same as
        // an empty one.
        for (const XMLElement& ref : set.doc().root().descendants("FileRef"))
            out.push_back(ref.value("Path").value_or("-"));
        return out;
    }
    // Only builds the expected path, in the same form as sample() does, and creates nothing on
    // disk.
    std::string local(const QString& relative) const { return (userLibrary + QStringLiteral("/ZelkCore/") + relative).toStdString(); }

    QTemporaryDir dir;
    QString userLibrary;
};

TEST_F(SampleRelinking, MissingSamplesFindTheirLocalCopies)
{
    // Chorus lies in three voices so that the chosen voice, English, has to win over Aaa, which
    // sorts before it. Bridge lies only in Zed, to show that other voices are searched when the
    // chosen one has no match.
    sample(QStringLiteral("Guide Samples/Stock/Aaa/Chorus.wav"));
    sample(QStringLiteral("Guide Samples/Stock/English/Chorus.wav"));
    sample(QStringLiteral("Guide Samples/Stock/English/THREE.aiff"));
    // The "._" file and the text file below must not be taken for samples. They are the only
    // candidates for Verse and Intro, so those two references have to stay as they are.
    sample(QStringLiteral("Guide Samples/Stock/English/._Verse.wav"));
    sample(QStringLiteral("Guide Samples/Stock/English/Intro.txt"));
    sample(QStringLiteral("Guide Samples/Stock/Zed/Chorus.wav"));
    sample(QStringLiteral("Guide Samples/Stock/Zed/Stock - Bridge.mp3"));
    // Accent lies in two click sounds: Classic has to win although Beta sorts first.
    sample(QStringLiteral("Click Samples/Beta/Accent.wav"));
    sample(QStringLiteral("Click Samples/Classic/Accent.wav"));
    sample(QStringLiteral("Click Samples/Classic/Click.wav"));
    const std::string existing = testsupport::writeBytes(dir.filePath(QStringLiteral("Song/Chorus.wav")), "x").toStdString();

    // No sample() call creates this file, yet the blank tempo references are expected to point to
    // it. Their target does not depend on what the test puts into the library.
    const std::string blank = local(QStringLiteral("Tools/Blank Audio File (Tempo).aif"));
    // Matching goes by the name without extension, regardless of case. A trailing number goes, so
    // "Chorus-2" finds Chorus, and so does a prefix before " - ", as in "Other - chorus". The
    // digit 3 finds THREE, while 9 has no sample and stays. "Click Hi-02" falls back to Click.
    // Bass is no guide or click name, the existing file is not missing, and "Chorus.wav" without a
    // folder is left alone.
    const std::pair<std::string, std::string> cases[] {
        { "/far/Guide/Chorus-2.wav", local(QStringLiteral("Guide Samples/Stock/English/Chorus.wav")) },
        { "/far/Guide/Other - chorus.aif", local(QStringLiteral("Guide Samples/Stock/English/Chorus.wav")) },
        { "/far/3.wav", local(QStringLiteral("Guide Samples/Stock/English/THREE.aiff")) },
        { "/far/9.wav", "/far/9.wav" },
        { "/far/Bridge.wav", local(QStringLiteral("Guide Samples/Stock/Zed/Stock - Bridge.mp3")) },
        { "/far/Verse.wav", "/far/Verse.wav" },
        { "/far/Intro.wav", "/far/Intro.wav" },
        { "/far/Tools/Blank Audio File (Tempo).aif", blank },
        { "/far/Count Blank (Tempo).wav", blank },
        { "/far/Accent-1.wav", local(QStringLiteral("Click Samples/Classic/Accent.wav")) },
        { "/far/Click Hi-02.wav", local(QStringLiteral("Click Samples/Classic/Click.wav")) },
        { "/far/Audio/Bass.wav", "/far/Audio/Bass.wav" },
        { existing, existing },
        { "Chorus.wav", "Chorus.wav" },
        { "", "" },
    };
    std::vector<std::string> paths;
    std::vector<std::string> expected;
    for (const auto& [before, after] : cases) {
        paths.push_back(before);
        expected.push_back(after);
    }
    int64_t count = 0;
    const std::vector<std::string> after = relinked(paths, QStringLiteral("Stock/English"), &count);
    // The loop below indexes both lists by the size of the first, so a different length has to
    // stop the test here.
    ASSERT_EQ(after.size(), expected.size());
    for (size_t i = 0; i < after.size(); ++i)
        EXPECT_EQ(after[i], expected[i]) << paths[i];
    // The eight changed references are the two Chorus rows, 3, Bridge, the two tempo blanks,
    // Accent and Click Hi. References that were left alone do not count.
    EXPECT_EQ(count, 8);
}

TEST_F(SampleRelinking, WithoutTheVoicesSampleOrClassicsSoundTheSortedFirstWins)
{
    // Zed is written before Aaa, and below Zed before Beta, so the order of creation cannot
    // produce the expected result; only sorting by name does. English has a Verse but no Chorus,
    // and Classic has a Click but no Accent, so neither preferred folder can answer.
    sample(QStringLiteral("Guide Samples/Stock/Zed/Chorus.wav"));
    sample(QStringLiteral("Guide Samples/Stock/Aaa/Chorus.wav"));
    sample(QStringLiteral("Guide Samples/Stock/English/Verse.wav"));
    sample(QStringLiteral("Click Samples/Zed/Accent.wav"));
    sample(QStringLiteral("Click Samples/Beta/Accent.wav"));
    sample(QStringLiteral("Click Samples/Alpha/Click.wav"));
    sample(QStringLiteral("Click Samples/Classic/Click.wav"));
    // A voice without the sample, no voice and a voice without a folder all have to end in the
    // same sorted fallback.
    for (const QString& voice : { QStringLiteral("Stock/English"), QString(), QStringLiteral("Stock/Missing") })
        EXPECT_EQ(relinked({ "/far/Chorus-2.wav", "/far/Accent-1.wav" }, voice),
            (std::vector<std::string> { local(QStringLiteral("Guide Samples/Stock/Aaa/Chorus.wav")),
                local(QStringLiteral("Click Samples/Beta/Accent.wav")) }))
            << voice.toStdString();
    // Here the caller's list sets the order: Zed comes before Beta and wins, although Beta sorts
    // first. The kind "ACCENTS" finds Accent.wav in spite of its plural and capitals.
    EXPECT_EQ(clickSampleForKind(QStringLiteral("ACCENTS"), { QStringLiteral("Zed"), QStringLiteral("Beta") },
                  userLibrary + QStringLiteral("/ZelkCore/Click Samples")),
        std::optional<QString>(userLibrary + QStringLiteral("/ZelkCore/Click Samples/Zed/Accent.wav")));
    // Beta has only an Accent, so another kind gives no value rather than the nearest sample.
    EXPECT_FALSE(clickSampleForKind(QStringLiteral("eighth"), { QStringLiteral("Beta") }, userLibrary + QStringLiteral("/ZelkCore/Click Samples")));
}

TEST_F(SampleRelinking, TheReferenceTakesThePathAndSize)
{
    const QString chorus = sample(QStringLiteral("Guide Samples/Stock/English/Chorus.wav"));
    LoadedSet set(ALSDocument::fromXMLText("<Ableton><LiveSet>" + sampleFileRefXml("/far/Chorus.wav") + "</LiveSet></Ableton>"));
    EXPECT_EQ(set.relinkGuideAndClickSamples(QStringLiteral("Stock/English"), userLibrary), 1);
    const XMLElement ref = set.doc().root().firstDescendant("FileRef");
    EXPECT_EQ(ref.value("Path"), chorus.toStdString());
    // The type and the relative path have to change along with Path, since the old values
    // described a place relative to another project.
    EXPECT_EQ(ref.value("RelativePathType"), "0");
    EXPECT_EQ(ref.value("RelativePath"), "");
    // sample() writes the relative name as content, here 38 characters, so the size has to go from
    // 1 to 38.
    EXPECT_EQ(ref.value("OriginalFileSize"), std::to_string(QFileInfo(chorus).size()));
}

TEST_F(SampleRelinking, NothingMissingLeavesTheUserLibraryAlone)
{
    // Bass is missing on disk but is no guide, click or tempo sample. The path stays, and the
    // relinking must not create the library folder as a side effect.
    EXPECT_EQ(relinked({ "/far/Audio/Bass.wav" }, QStringLiteral("Stock/English")), std::vector<std::string> { "/far/Audio/Bass.wav" });
    EXPECT_FALSE(QFileInfo::exists(userLibrary));
    // A document without any content has no references to visit, so the count is 0 and nothing
    // throws.
    EXPECT_EQ(LoadedSet(std::make_unique<ALSDocument>()).relinkGuideAndClickSamples(QString(), userLibrary), 0);
}

// For relinkSamplesInFile, which takes no library argument. The override leads it to the temporary
// library instead of the one of the user who runs the tests.
class SampleRelinkingInFile : public SampleRelinking {
protected:
    void SetUp() override
    {
        // The base has to run first: it sets userLibrary, which the override below needs.
        SampleRelinking::SetUp();
        GuidePack::setUserLibraryOverride(userLibrary);
    }
    // The override is set through a static call and outlives the fixture object, so it is cleared
    // here. Otherwise later tests would look into a temporary folder that is already deleted.
    void TearDown() override { GuidePack::setUserLibraryOverride(QString()); }
};

TEST_F(SampleRelinkingInFile, SavesASetThatLiveOpensWithABackup)
{
    sample(QStringLiteral("Click Samples/Classic/Accent.wav"));
    sample(QStringLiteral("Click Samples/Classic/Click.wav"));
    const QString set = lanefixture::write(dir.filePath(QStringLiteral("Songs")));
    // Taken before the relink, because the backup has to match the bytes of the set as it was.
    const QByteArray before = testsupport::fileBytes(set);

    // Two blank tempo samples, six click pads and the click stem; the rim, stems and guide stay.
    EXPECT_EQ(relinkSamplesInFile(set, QStringLiteral("Stock/English")), 9);
    EXPECT_EQ(testsupport::fileBytes(set + QStringLiteral(".bak")), before);
    EXPECT_EQ(testsupport::setFileFindings(set), "");
    // Opened again from disk, so the counts below are about what was saved and not about a
    // document in memory.
    const ALSDocument saved(set);
    std::vector<std::string> paths;
    for (const XMLElement& ref : saved.root().descendants("FileRef"))
        paths.push_back(ref.value("Path").value_or("-"));
    // The three counts add up to the 9 reported above: 2 tempo blanks, 2 accents and 5 clicks. The
    // six pads and the click stem are the 7 references shared between Accent and Click.
    EXPECT_EQ(std::count(paths.begin(), paths.end(), local(QStringLiteral("Tools/Blank Audio File (Tempo).aif"))), 2);
    EXPECT_EQ(std::count(paths.begin(), paths.end(), local(QStringLiteral("Click Samples/Classic/Accent.wav"))), 2);
    EXPECT_EQ(std::count(paths.begin(), paths.end(), local(QStringLiteral("Click Samples/Classic/Click.wav"))), 5);
}

TEST_F(SampleRelinkingInFile, NothingToRelinkKeepsTheFileAsItWas)
{
    // Neither reference can be relinked: Bass is no guide or click name, and Chorus.wav is no full
    // path.
    const QString set = testsupport::writeGzip(dir.filePath(QStringLiteral("Song/Song.als")),
        "<Ableton><LiveSet>" + sampleFileRefXml("/far/Audio/Bass.wav") + sampleFileRefXml("Chorus.wav") + "</LiveSet></Ableton>");
    const QByteArray before = testsupport::fileBytes(set);
    // Two hours back, so that even a rewrite with identical bytes would show in the modification
    // time. With a time of just now it could go unnoticed.
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(2);
    ASSERT_TRUE(tressom::setModificationTime(set, old));

    EXPECT_EQ(relinkSamplesInFile(set, QStringLiteral("Stock/English")), 0);
    EXPECT_EQ(testsupport::fileBytes(set), before);
    EXPECT_EQ(tressom::modificationTime(set), old);
    // A backup belongs to a save, so without a change there must be none.
    EXPECT_FALSE(QFileInfo::exists(set + QStringLiteral(".bak")));

    // The file starts like gzip data but cannot be unpacked. Like the path without a file below,
    // it has to give 0 and not an exception.
    EXPECT_EQ(relinkSamplesInFile(testsupport::writeBytes(dir.filePath(QStringLiteral("Broken.als")), "\x1f\x8b broken"), QString()), 0);
    EXPECT_EQ(relinkSamplesInFile(dir.filePath(QStringLiteral("Missing.als")), QString()), 0);
}

} // namespace
