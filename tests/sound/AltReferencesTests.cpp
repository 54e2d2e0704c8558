// A family's further cue recordings in "_AltRefs": listing, saving slices, removing.
#include "sound/AltReferences.h"

#include "document/UserLibrary.h"
#include "support/TestAudio.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace GuidePack;

// Checks how extra recordings of a cue are listed, saved as slices of a longer take, and removed
// again. The files lie in one folder per cue under the family's root, and the tests reach them
// through a user library path inside a temporary directory. Nothing creates that library in
// advance, which lets a test prove that a refused request left no folder behind. Folder names are
// derived from cue names, so the naming rules decide where a saved slice shows up in the listing.
class AltReferencesTest : public ::testing::Test {
protected:
    QString library() const { return dir.filePath("User Library"); }
    QString root() const { return altReferencesFolder("Stock/English", library()); }
    // One byte is enough here, because the listing goes by folder and file name and does not need
    // playable audio.
    QString put(const QString& relative) { return testsupport::writeBytes(QDir(root()).filePath(relative), "x"); }
    // Five seconds of mono sound at 8000 frames a second; the ranges that must be refused are
    // chosen against these figures.
    QString source() { return testsupport::writeTone(dir.filePath("take.wav"), 5.0, 8000, 1); }
    QTemporaryDir dir;
};

TEST_F(AltReferencesTest, Listing)
{
    // The folder does not exist yet, which gives an empty list and no error.
    EXPECT_TRUE(altReferences("Stock/English", library()).empty());
    for (const char* name : { "CHORUS/take.WAV", "CHORUS/take.aiff", "CHORUS/take.m4a", "CHORUS/take.mp3", "CHORUS/take",
             "CHORUS/.take.wav", "loose.wav", "CHORUS 2/b.wav", "Chorus/a.aif" })
        put(QString::fromLatin1(name));
    // The order follows the whole path, case included: the space in "CHORUS 2" sorts before the
    // slash after "CHORUS", and capitals sort before small letters. The mp3, the file without an
    // extension, the hidden file and the one outside a cue folder are left out. CHORUS and Chorus
    // are separate folders, which needs a case-sensitive file system.
    const std::vector<std::pair<QString, QString>> expected {
        { "CHORUS 2", QDir(root()).filePath("CHORUS 2/b.wav") },
        { "CHORUS", QDir(root()).filePath("CHORUS/take.WAV") },
        { "CHORUS", QDir(root()).filePath("CHORUS/take.aiff") },
        { "CHORUS", QDir(root()).filePath("CHORUS/take.m4a") },
        { "Chorus", QDir(root()).filePath("Chorus/a.aif") },
    };
    EXPECT_EQ(altReferences("Stock/English", library()), expected);
    // A family path that could leave the sample tree lists nothing.
    EXPECT_TRUE(altReferences("Stock/../Stock/English", library()).empty());
}

TEST_F(AltReferencesTest, FolderNames)
{
    // Names are trimmed and put in capitals, and a slash becomes an underscore so that a cue
    // cannot open a subfolder.
    EXPECT_EQ(altReferenceFolderName(" chorus "), "CHORUS");
    EXPECT_EQ(altReferenceFolderName("Verse 1/2"), "VERSE 1_2");
    // Trimming also takes tabs and no-break spaces.
    EXPECT_EQ(altReferenceFolderName("\t verse/2\u00A0"), "VERSE_2");
    // Capitals can lengthen a name, as the one letter here becomes SS.
    EXPECT_EQ(altReferenceFolderName("stra\u00DFe"), "STRASSE");
    EXPECT_EQ(altReferenceFolderName("   "), "");
}

TEST_F(AltReferencesTest, SavingAndRemoving)
{
    const QString take = source();
    // Both spellings of the cue lead to VERSE_2, and each save gets a file name of its own, so the
    // second slice does not overwrite the first.
    const QString first = saveAltReference("Stock/English", " verse/2 ", take, library(), 1.0, 2.0);
    const QString second = saveAltReference("Stock/English", "VERSE/2", take, library(), 2.0, 2.5);
    EXPECT_NE(first, second);
    EXPECT_EQ(QFileInfo(first).absolutePath(), QDir(root()).filePath("VERSE_2"));
    EXPECT_EQ(QFileInfo(first).fileName().size(), 40);
    EXPECT_EQ(altReferences("Stock/English", library()).size(), 2u);

    // Removing a file that is already gone must pass without an error.
    removeAltReference(first);
    removeAltReference(first);
    EXPECT_EQ(altReferences("Stock/English", library()), (std::vector<std::pair<QString, QString>> { { "VERSE_2", second } }));
    // The folder still holds the second slice, so removing the first must not take it away.
    EXPECT_TRUE(QFileInfo(QDir(root()).filePath("VERSE_2")).isDir());
}

TEST_F(AltReferencesTest, BadRequestsCreateNothing)
{
    const QString take = source();
    struct Case {
        const char* what;
        QString family;
        QString cue;
        double start;
        double end;
    };
    // At 8000 frames a second, 1.0 to 1.0001 covers 0.8 of a frame, and 9.0 lies beyond the
    // five-second take. The last two rows would climb out of the folder meant for the family.
    const std::vector<Case> cases {
        { "an empty range", "Stock/English", "CHORUS", 3.0, 3.0 },
        { "a reversed range", "Stock/English", "CHORUS", 4.0, 3.5 },
        { "a blank cue", "Stock/English", "   ", 1.0, 2.0 },
        { "under one frame", "Stock/English", "CHORUS", 1.0, 1.0001 },
        { "past the recording's end", "Stock/English", "CHORUS", 9.0, 10.0 },
        { "a cue folder of '..'", "Stock/English", "..", 1.0, 2.0 },
        { "a family leaving the tree", "../x", "CHORUS", 1.0, 2.0 },
    };
    for (const Case& c : cases) {
        EXPECT_THROW(saveAltReference(c.family, c.cue, take, library(), c.start, c.end), AltReferenceError) << c.what;
        // The take lies beside the library and not in it, so a library folder here could only come
        // from a request that created folders before checking its arguments.
        EXPECT_FALSE(QFileInfo::exists(library())) << c.what;
    }
    try {
        saveAltReference("Stock/English", "", take, library(), 1, 2);
    } catch (const AltReferenceError& e) {
        EXPECT_STREQ(e.what(), "Couldn't work out what to save for that cue.");
    }
}

} // namespace
