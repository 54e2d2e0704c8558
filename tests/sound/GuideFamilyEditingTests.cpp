// Making families and keeping the user's own recordings in them: names, extensions, replacing
// a recording, and never losing a file to a copy of itself or to a failed copy.
#include "sound/GuideFamilyEditing.h"
#include "sound/ImportError.h"
#include "sound/PackTree.h"
#include "sound/SampleFolderUpkeep.h"
#include "support/TestSupport.h"

#include <cerrno>

namespace {

using namespace GuidePack;

class FamilyEditingTest : public soundtest::PackTree {
protected:
    QString imported(const char* file = "") const { return guide("Stock/English/_Imported/") + QString::fromUtf8(file); }
};

TEST_F(FamilyEditingTest, CreatingAFamily)
{
    // The name is trimmed, and asking again for an existing family returns its name without an
    // error.
    EXPECT_EQ(createFamily(" My Voice ", userLibrary()), "My Voice");
    EXPECT_EQ(createFamily("My Voice", userLibrary()), "My Voice");
    // The slash becomes a hyphen; kept as it is, it would make a family nested inside "Choir".
    EXPECT_EQ(createFamily("Choir/Live", userLibrary()), "Choir-Live");
    EXPECT_EQ(treeOf(guideSamples()), (QStringList { "Choir-Live", "Choir-Live/MAIN", "Choir-Live/_Imported", "My Voice", "My Voice/MAIN", "My Voice/_Imported" }));
    // These are empty or name a directory step once trimmed. Accepted, ".." would put MAIN and
    // _Imported beside the samples folder.
    for (const char* name : { "   ", ".", "..", " \t.. " }) {
        SCOPED_TRACE(name);
        try {
            createFamily(QString::fromUtf8(name), userLibrary());
            FAIL() << "created";
        } catch (const GuidePack::ImportError& e) {
            EXPECT_EQ(e.kind, GuidePack::ImportError::Kind::emptyName);
        }
    }
    // The six entries above and the samples folder itself make seven, so the refused names left
    // nothing behind, not even one level up.
    EXPECT_EQ(treeOf(data()).size(), 7);
}

TEST_F(FamilyEditingTest, OwnRecordingsTakeTheCueNameAndTheirOwnExtension)
{
    // Both files share a stem. Only the one whose extension equals the new take's is replaced.
    touch(imported(), "CHORUS.m4a", "earlier");
    touch(imported(), "CHORUS.wav", "stays");
    const QString take = touch(path("in"), "take1.m4a", "take");
    EXPECT_EQ(addImportedRecording(take, " CHORUS ", "Stock/English", userLibrary()), imported("CHORUS.m4a"));
    EXPECT_EQ(testsupport::fileBytes(imported("CHORUS.m4a")), QByteArray("take"));
    EXPECT_EQ(testsupport::fileBytes(imported("CHORUS.wav")), QByteArray("stays"));
    // Without a cue name the recording keeps the stem of its source file.
    EXPECT_EQ(addImportedRecording(take, "", "Stock/English", userLibrary()), imported("take1.m4a"));
    // A source with no extension is stored as .wav, and the slash in the cue becomes a hyphen so
    // that it cannot start a subfolder.
    EXPECT_EQ(addImportedRecording(touch(path("in"), "Raw"), "Count In 4/4", "Stock/English", userLibrary()), imported("Count In 4-4.wav"));

    // The recording that already is the destination is kept.
    EXPECT_EQ(addImportedRecording(imported("CHORUS.wav"), "CHORUS", "Stock/English", userLibrary()), imported("CHORUS.wav"));
    EXPECT_EQ(testsupport::fileBytes(imported("CHORUS.wav")), QByteArray("stays"));

    // This family name climbs out of the samples folder. The error carries the destination as it
    // was built, with the ".." still in it, and no folder may be created there.
    try {
        addImportedRecording(take, "CHORUS", "../Outside", userLibrary());
        FAIL() << "added";
    } catch (const FileSystemError& e) {
        EXPECT_EQ(e.path, guide("../Outside/_Imported"));
    }
    EXPECT_FALSE(QFileInfo::exists(data("Outside")));
}

TEST_F(FamilyEditingTest, ReplacingARecording)
{
    const tressom::OwnedFolder tree = tressom::OwnedFolder::dataFolder(guideSamples());
    const QString chorus = touch(imported(), "CHORUS.wav", "old");
    // The result is the old recording's stem with the new file's extension, so callers must use
    // the returned path.
    EXPECT_EQ(copyReplacing(chorus, touch(path("in"), "new.wav", "wav"), tree), chorus);
    EXPECT_EQ(testsupport::fileBytes(chorus), QByteArray("wav"));
    // Source and destination are one file here; removing the old recording before copying would
    // lose it.
    EXPECT_EQ(copyReplacing(chorus, chorus, tree), chorus);
    EXPECT_EQ(testsupport::fileBytes(chorus), QByteArray("wav"));
    // A new extension means a new file name, so the old .wav has to be removed or the cue would
    // have two recordings.
    EXPECT_EQ(copyReplacing(chorus, touch(path("in"), "new.aif", "aif"), tree), imported("CHORUS.aif"));
    EXPECT_EQ(treeOf(imported()), QStringList { "CHORUS.aif" });
    // A source without an extension takes over the old recording's, unlike addImportedRecording,
    // which falls back to .wav.
    EXPECT_EQ(copyReplacing(imported("CHORUS.aif"), touch(path("in"), "bare", "bare"), tree), imported("CHORUS.aif"));
    EXPECT_EQ(testsupport::fileBytes(imported("CHORUS.aif")), QByteArray("bare"));

    // A failed copy names the path and keeps the old recording.
    {
        // The scope makes the write fail as if the disk were full. The braces end it before the
        // folder is checked.
        testsupport::WriteFaultScope fault({ tressom::WriteFault::Stage::write, ENOSPC, 1, 1 });
        try {
            copyReplacing(imported("CHORUS.aif"), touch(path("in"), "other.wav", "other"), tree);
            FAIL() << "replaced";
        } catch (const FileSystemError& e) {
            // The path is the destination that could not be written, with the new .wav extension,
            // not the source or the old .aif.
            EXPECT_EQ(e.path, imported("CHORUS.wav"));
        }
    }
    EXPECT_EQ(treeOf(imported()), QStringList { "CHORUS.aif" });
    EXPECT_EQ(testsupport::fileBytes(imported("CHORUS.aif")), QByteArray("bare"));

    // The second call names a file that does not exist and must pass without throwing.
    removeQuietly(imported("CHORUS.aif"), tree);
    removeQuietly(imported("missing.wav"), tree);
    EXPECT_EQ(treeOf(imported()), QStringList());
}

TEST_F(FamilyEditingTest, OwnRecordingsAreListedInTheFileBrowsersOrder)
{
    // The dot file and the text file are left out, while .MP3 in capitals is accepted. The entry
    // names have no extension.
    for (const char* name : { "Verse 10.wav", "verse 2.m4a", "._Verse 3.wav", "notes.txt", "Intro.MP3" })
        touch(imported(), QString::fromUtf8(name));
    std::vector<QString> names;
    for (const SoundEntry& entry : importedRecordings("Stock/English", userLibrary()))
        names.push_back(entry.name);
    EXPECT_EQ(names, (std::vector<QString> { "Intro", "verse 2", "Verse 10" }));
    // An unknown family gives an empty list, not an error.
    EXPECT_TRUE(importedRecordings("Nobody", userLibrary()).empty());
}

} // namespace
