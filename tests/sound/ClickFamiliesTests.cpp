// Click families: pad kinds from file names, new-click names, the family tree, the user's own
// sounds and copying a sound in.
#include "sound/ClickFamilies.h"

#include "foundation/Files.h"
#include "sound/SampleTree.h"

#include <unistd.h>

namespace {

using namespace GuidePack;

// Checks how click sounds are sorted into families and parts from their folders and file names,
// and how the user's own sounds are found and imported. The tests lay out files under the click
// folder of a sample tree, then ask for the flat list, the nested tree or a single sound. A file
// name of the "New Click" form supplies family and part itself; otherwise the folder is the family
// and the base name gives the part. The import tests compare file contents, since a copy must keep
// the sound even when source and destination are the same file.
class ClickFamiliesTest : public soundtest::SampleTree {
protected:
    QString clicks() const { return data("Click Samples"); }
    // Makes the files by name alone and gives them no content, as families and parts are read from
    // the names.
    void clickFiles(std::initializer_list<const char*> relatives)
    {
        for (const char* r : relatives)
            touch(clicks(), QString::fromUtf8(r));
    }
    QString click(const char* relative) const { return QDir(clicks()).filePath(QString::fromUtf8(relative)); }
};

TEST_F(ClickFamiliesTest, EntriesFromFileNames)
{
    clickFiles({ "Classic/Accent.wav", "Classic/16ths.aif", "Classic/Quarter.AIFF", "Classic/._Accent.wav", "Classic/Eighth.mp3",
        "Classic/Other.wav", "New Click - Dark Wood - Hi - Accent.wav", "Loose Accent.wav", "Extra/New Click - Wood.wav",
        "Extra/New Click - - Accent.wav", "New Click - Wood.wav" });
    // Entries come in path order. The two files in Extra do not parse as new-click names, so they
    // take the folder as family and a part from the base name. The last name splits at its final
    // dash, leaving "Dark Wood - Hi" as the family, and keeps "Accent" as written. Hidden files,
    // the mp3, names without a part and loose files that do not parse are left out.
    const std::vector<ClickEntry> expected {
        { "Classic", "sixteenth", click("Classic/16ths.aif") },
        { "Classic", "accents", click("Classic/Accent.wav") },
        { "Classic", "quarter", click("Classic/Quarter.AIFF") },
        { "Extra", "accents", click("Extra/New Click - - Accent.wav") },
        { "Extra", "quarter", click("Extra/New Click - Wood.wav") },
        { "Dark Wood - Hi", "Accent", click("New Click - Dark Wood - Hi - Accent.wav") },
    };
    EXPECT_EQ(clickFamilies(clicks()), expected);
    // Family names are sorted by themselves, so "Dark Wood - Hi" comes before Extra although its
    // file is last in the entries.
    EXPECT_EQ(clickFamilyNames(clicks()), (QStringList { "Classic", "Dark Wood - Hi", "Extra" }));
    // Family and part are both matched without regard to case.
    EXPECT_EQ(clickSoundURL(clicks(), "classic", "ACCENTS"), click("Classic/Accent.wav"));
    // An Eighth file exists, but as an mp3, which is not accepted in click families.
    EXPECT_FALSE(clickSoundURL(clicks(), "Classic", "eighth"));
    EXPECT_TRUE(clickFamilies(data("Nowhere")).empty());
}

TEST_F(ClickFamiliesTest, PartAndNewClickNames)
{
    // The order of the tests inside matters: in "Quarter 8" the number wins over the word, while
    // in "Accent 4" the word wins over the number.
    const std::vector<std::pair<QString, std::optional<QString>>> parts {
        { "Quarter 8", "eighth" }, { "Click 16", "sixteenth" }, { "Accent 4", "accents" }, { "Hi 4", "quarter" },
        { "Eighth", "eighth" }, { "Wood", std::nullopt },
    };
    for (const auto& [base, part] : parts)
        EXPECT_EQ(clickPartName(base), part) << base.toStdString();
    using Named = std::optional<std::pair<QString, QString>>;
    // The prefix is matched in any case and the spaces around the dashes are optional, but family
    // and part must both be present and not blank.
    const std::vector<std::pair<QString, Named>> names {
        { "New Click - Woodblock - Accent", std::make_pair(QString("Woodblock"), QString("Accent")) },
        { "new click-A-B", std::make_pair(QString("A"), QString("B")) },
        { "New Click - Wood", std::nullopt },
        { "New Click - - Accent", std::nullopt },
        { "Old Click - A - B", std::nullopt },
    };
    for (const auto& [base, named] : names)
        EXPECT_EQ(newClickName(base), named) << base.toStdString();
}

TEST_F(ClickFamiliesTest, ClickTracksFolderIsTheRootOnlyWhenItIsAFolder)
{
    // "Click Tracks" is first made as a plain file, which must not be taken for the root.
    clickFiles({ "Click Tracks", "Classic/Accent.wav" });
    EXPECT_EQ(clickRoot(clicks()), clicks());
    EXPECT_EQ(clickFamilyNames(clicks()), QStringList { "Classic" });
    // The file has to go first, because a folder of the same name cannot be made beside it.
    QFile::remove(click("Click Tracks"));
    clickFiles({ "Click Tracks/Modern/Accent.wav" });
    EXPECT_EQ(clickRoot(clicks()), click("Click Tracks"));
    // Once the root moves into the subfolder, Classic lies outside it and is no longer listed.
    EXPECT_EQ(clickFamilyNames(clicks()), QStringList { "Modern" });
}

TEST_F(ClickFamiliesTest, TreeOfGroups)
{
    clickFiles({ "Vendor/Pack/Classic/accent.wav", "Classic/accent.wav", "Extra/New Click - Wood - Accent.wav",
        "Vendor/classic/Quarter.wav", "Vendor/Classic/Accent.wav", "Vendor/Pack/Zeta/accent.wav" });
    const ClickNode tree = clickTree(clicks());
    EXPECT_EQ(tree.name, "");
    // "Classic" and "classic" in one group appear once, as met first ("Classic" sorts first).
    EXPECT_EQ(tree.families, QStringList { "Classic" });
    // The children are indexed below, so a wrong count has to stop the test here.
    ASSERT_EQ(tree.children.size(), 2u);
    EXPECT_EQ(tree.children[0].name, "Extra");
    // A new-click file names its own family, so the folder holding it becomes a group; Classic, in
    // contrast, is itself a family of the level above.
    EXPECT_EQ(tree.children[0].families, QStringList { "Wood" });
    const ClickNode& vendor = tree.children[1];
    EXPECT_EQ(vendor.name, "Vendor");
    EXPECT_EQ(vendor.families, QStringList { "Classic" });
    ASSERT_EQ(vendor.children.size(), 1u);
    EXPECT_EQ(vendor.children[0].name, "Pack");
    EXPECT_EQ(vendor.children[0].families, (QStringList { "Classic", "Zeta" }));
    // The flat list gathers all levels and merges only identical names, so both spellings of
    // Classic remain where the tree shows one per group.
    EXPECT_EQ(clickFamilyNames(clicks()), (QStringList { "Classic", "classic", "Wood", "Zeta" }));
    EXPECT_TRUE(clickTree(data("Nowhere")).children.empty());
}

TEST_F(ClickFamiliesTest, MyClickSounds)
{
    touch(data("My Clicks"), "Accent.WAV");
    touch(data("My Clicks"), "Snap.mp3");
    touch(data("My Clicks"), "Tick.m4a");
    touch(data("My Clicks"), "notes.txt");
    touch(data("My Clicks"), "._Snap.mp3");
    // The lookup uses the name without its extension and ignores case.
    EXPECT_EQ(myClickSounds("accent", userLibrary()), data("My Clicks/Accent.WAV"));
    EXPECT_FALSE(myClickSounds("notes", userLibrary()));
    QStringList names;
    for (const SoundEntry& s : myClickSoundList(userLibrary()))
        names << s.name;
    // The mp3 counts here, unlike in click families; the text file and the hidden file do not.
    EXPECT_EQ(names, (QStringList { "Accent", "Snap", "Tick" }));
    // Clicks and cues are kept apart, so the files above must not turn up among the cues.
    EXPECT_TRUE(myCueSounds(userLibrary()).empty());
}

TEST_F(ClickFamiliesTest, ImportSound)
{
    const QString source = touch(tmp.path(), "in/Take.aif", "new");
    const QString bare = touch(tmp.path(), "in/Raw", "raw");
    const QString folder = data("My Cues");
    struct Case {
        QString source;
        QString name;
        QString expected;
    };
    // The slash would otherwise open a subfolder. A blank name falls back to the source's own, and
    // the extension comes from the source, with wav where it has none.
    const std::vector<Case> cases {
        { source, "Kick/Snare", "Kick-Snare.aif" },
        { source, " \t", "Take.aif" },
        { bare, "Plain", "Plain.wav" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(importSound(c.source, c.name, folder), QDir(folder).filePath(c.expected)) << c.expected.toStdString();
        EXPECT_EQ(tressom::readFile(QDir(folder).filePath(c.expected)), tressom::readFile(c.source));
    }
    // An existing file is replaced.
    touch(folder, "Old.aif", "old");
    importSound(source, "Old", folder);
    EXPECT_EQ(tressom::readFile(QDir(folder).filePath("Old.aif")), QByteArray("new"));
    // Re-adding the destination itself keeps its bytes.
    const QString kept = QDir(folder).filePath("Old.aif");
    // Source and destination are one file, so clearing the destination before copying would
    // destroy the only copy.
    EXPECT_EQ(importSound(kept, "Old", folder), kept);
    EXPECT_EQ(tressom::readFile(kept), QByteArray("new"));
    // So does a hard link to it.
    const QString link = tmp.filePath("link.aif");
    // The two paths differ but lead to the same file, so comparing paths is not enough to notice
    // it. The POSIX call needs the names as encoded bytes.
    ASSERT_EQ(::link(tressom::encodeFileName(kept).constData(), tressom::encodeFileName(link).constData()), 0);
    EXPECT_EQ(importSound(link, "Old", folder), kept);
    EXPECT_EQ(tressom::readFile(kept), QByteArray("new"));
}

TEST_F(ClickFamiliesTest, ImportSoundThrowsWithThePathAndKeepsTheOldSound)
{
    const QString source = touch(tmp.path(), "in/Take.wav", "new");
    // A file where the folder should be.
    touch(tmp.path(), "Blocked", "x");
    try {
        importSound(source, "A", tmp.filePath("Blocked/Sub"));
        // Without this line the test would pass when nothing is thrown.
        ADD_FAILURE() << "no error";
    } catch (const FileSystemError& e) {
        // The error names the folder that could not be made, not the source or the target file.
        EXPECT_EQ(e.path, tmp.filePath("Blocked/Sub"));
    }
    EXPECT_THROW(importSound(tmp.filePath("missing.wav"), "A", tmp.filePath("out")), FileSystemError);
    // A folder in the destination's place cannot be replaced; it stays as it was.
    QDir().mkpath(tmp.filePath("out/A.wav/inside"));
    EXPECT_THROW(importSound(source, "A", tmp.filePath("out")), FileSystemError);
    // The inner folder shows that the old one was not emptied on the way to the failure.
    EXPECT_TRUE(QFileInfo(tmp.filePath("out/A.wav/inside")).isDir());
}

} // namespace
