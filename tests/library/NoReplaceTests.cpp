// Every song-folder operation, with another item put at one of its targets after it planned:
// the operation fails or stops, and that item is still there, byte for byte.
#include "library/HeldSession.h"
#include "library/SongBackup.h"
#include "library/SongFlattening.h"
#include "library/SongFolderLayout.h"
#include "library/SongRelocation.h"
#include "library/SongRenamer.h"

#include "FolderOpsFixtures.h"

#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace folderops;
namespace FileMoves = tressom::FileMoves;

namespace {

TEST(NoReplace, NoOperationReplacesAnItemAtItsTarget)
{
    // One operation and its collision. Each run builds its own tree, since the layouts differ, and
    // decides itself when the target gets occupied.
    struct Case {
        const char* name;
        // Builds the song below the folder; gives the target to occupy and runs the operation
        // with a callback that occupies it at the right moment; gives the operation's text.
        std::function<QString(const QString& root, const std::function<void(const QString&)>& occupy)> run;
        // Left empty, the text is not compared and only the occupying item's bytes count.
        QString expected;
    };
    const Case cases[] = {
        { "flatten", [](const QString& root, const auto& occupy) {
             writeFile(root + "/Intro/Intro Project/Samples/x.wav");
             writeSession(root + "/Intro/Intro Project/Intro.als", {});
             // Occupying from the planned stage lets the plan be made against a free target, so
             // the collision is met by the move itself. The hook holds root and occupy by
             // reference and is therefore only usable during this call.
             SongLayout::setStageHook([&](SongLayout::Stage stage) {
                 if (stage == SongLayout::Stage::planned)
                     occupy(root + "/Intro/Samples");
             });
             return SongLayout::flatten(root + "/Intro/Intro Project/Intro.als", true).skipped.value_or("");
         }, "couldn't move Samples: File exists; put back" },
        { "relocate", [](const QString& root, const auto& occupy) {
             writeFile(root + "/Intro/_MultiTracks/Bass.wav");
             // The reference climbs out of the project folder with "../", which gives relocate a
             // stems folder to bring inside.
             writeSession(root + "/Intro/Intro Project/Intro.als", { { "1", "../_MultiTracks/Bass.wav", "" } });
             SongLayout::setStageHook([&](SongLayout::Stage stage) {
                 if (stage == SongLayout::Stage::planned)
                     occupy(root + "/Intro/Intro Project/_MultiTracks");
             });
             return SongLayout::relocate(root + "/Intro/Intro Project/Intro.als", true, true).skipped.value_or("");
         }, "couldn't move the folder: File exists" },
        { "rename", [](const QString& root, const auto& occupy) {
             const QString project = root + "/A - Joel Nash | G | 72 BPM | 4_4/A - JN Project";
             writeFile(project + "/_MultiTracks/Drums | A - JN.wav");
             writeSession(project + "/A - JN.als", {});
             // The new artist changes the initials from JN to HL, so the plan wants "Drums | A -
             // JN.wav" to become "Drums | A - HL.wav", the name occupied below.
             const LibraryConverter::Meta meta { "A", "Harbor Lane", "G", 72, "4_4" };
             const auto plan = SongRenamer::plan(project + "/A - JN.als", meta);
             // Planning and applying are separate calls here, so the target can be taken between
             // them without a hook.
             occupy(project + "/_MultiTracks/Drums | A - HL.wav");
             try {
                 SongRenamer::apply(*plan, meta);
             } catch (const SongRenamer::RenameError& e) {
                 return e.description();
             }
             // Reached only if nothing was thrown; the empty text then differs from the expected
             // message and fails the case.
             return QString();
         }, "Couldn't rename \u201CDrums | A - JN.wav\u201D: File exists" },
        { "stem alignment", [](const QString& root, const auto& occupy) {
             const QString project = root + "/A/A - JN Project";
             writeFile(project + "/_MultiTracks/Drums | A.wav");
             writeSession(project + "/A - JN.als", { { "1", "_MultiTracks/Drums | A.wav", "" } });
             // Aligning is a single call, so the target is taken before it starts. The expected
             // text is accordingly "Already exists" and not the "File exists" of a failed move.
             occupy(project + "/_MultiTracks/Drums | A - JN.wav");
             try {
                 SongRenamer::alignStemNames(project + "/A - JN.als", true);
             } catch (const SongRenamer::RenameError& e) {
                 return e.description();
             }
             return QString();
         }, "Already exists: Drums | A - JN.wav" },
        { "moving a stems folder", [](const QString& root, const auto& occupy) {
             writeFile(root + "/From/_MultiTracks/Bass.wav");
             occupy(root + "/To/_MultiTracks");
             SongLayout::moveMultiTracksFolder(root + "/From", root + "/To");
             // The call's own result is not looked at; "1" says that the stem is still in its
             // source folder.
             return QString::number(FileMoves::exists(root + "/From/_MultiTracks/Bass.wav"));
         }, "1" },
        { "a backup", [](const QString& root, const auto& occupy) {
             writeSession(root + "/Intro.als", {});
             occupy(root + "/Intro.als.bak");
             return SongBackup::backUp(root + "/Intro.als");
         }, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FaultReset reset;
        QTemporaryDir dir;
        QString occupied;
        // The callback notes the path it was given, so the check after the run knows which item to
        // read. It writes a plain file even where the operation would put a folder, as with
        // Samples.
        const QString text = c.run(dir.path(), [&](const QString& target) {
            occupied = target;
            writeFile(target, "someone else's");
        });
        if (!c.expected.isEmpty())
            EXPECT_EQ(text, c.expected);
        // An empty path means the callback never ran and no collision took place. The assertion
        // ends the whole test, so later cases are not run.
        ASSERT_FALSE(occupied.isEmpty());
        EXPECT_EQ(testsupport::fileBytes(occupied), "someone else's");
    }
}

} // namespace
