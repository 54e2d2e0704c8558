/*
 * Checks relocate, which moves a song's _MultiTracks folder from beside the project into it,
 * leaves a link at the old place and points the sessions' references at the new one. The first
 * flag chooses between a report and the real run, and a refused or undone run gives its reason in
 * skipped. The fixture's session mixes references that must change, one that must not, and some to
 * stems that are missing on disk. Tree fingerprints taken around each run show whether anything
 * else changed, and write faults and stage hooks set before the call cause the failures.
 */
#include "library/SongRelocation.h"

#include "FolderOpsFixtures.h"
#include "library/HeldSession.h"
#include "support/TreeFingerprint.h"

#include <QTemporaryDir>
#include <cerrno>
#include <functional>
#include <gtest/gtest.h>

using namespace folderops;
using SongLayout::relocate;
using testsupport::fingerprint;
namespace FileMoves = tressom::FileMoves;

namespace {

// The Intro song folder plus _MultiTracks/sub/Pad.wav, with references to Bass.wav (by its
// Path), to a missing Keys.wav, to sub/Pad.wav and to a missing sub/Gone.wav.
class RelocateTest : public IntroSongTest {
protected:
    // The base makes the folders and paths that refs uses, so it runs first. This is also called
    // by hand between the refusal cases to build the tree again.
    void SetUp() override
    {
        IntroSongTest::SetUp();
        writeFile(song + "/_MultiTracks/sub/Pad.wav", "pad");
        writeSession(session, refs());
    }
    // The first reference points into the project and has to stay as it is; the other four lead to
    // the stems. Bass.wav has no relative path and is found by its absolute one, while Keys.wav
    // and Gone.wav carry another machine's absolute path and are recognised by the relative one.
    std::vector<Ref> refs() const
    {
        return {
            { "1", "Samples/Processed/x.wav", s(project) + "/Samples/Processed/x.wav" },
            { "0", "", s(song) + "/_MultiTracks/Bass.wav" },
            { "1", "../_MultiTracks/Keys.wav", "/Old Machine/Songs/Intro/_MultiTracks/Keys.wav" },
            { "1", "../_MultiTracks/sub/Pad.wav", s(song) + "/_MultiTracks/sub/Pad.wav" },
            { "1", "../_MultiTracks/sub/Gone.wav", "/Old Machine/Songs/Intro/_MultiTracks/sub/Gone.wav" },
        };
    }
};

TEST_F(RelocateTest, PlanChangesNothing)
{
    const auto before = fingerprint(tmp.path());
    const SongLayout::Relocation report = relocate(session, false, true);
    EXPECT_FALSE(report.skipped) << s(*report.skipped);
    EXPECT_EQ(report.from, song + "/_MultiTracks");
    EXPECT_EQ(report.to, project + "/_MultiTracks");
    EXPECT_EQ(report.sessions, (std::vector<SongLayout::SessionRefs> { { session, 4 } }));
    // Missing stems are reported by their path below _MultiTracks and do not stop the run. They
    // are also part of the 4 references counted above.
    EXPECT_EQ(report.missing, (QStringList { "Keys.wav", "sub/Gone.wav" }));
    EXPECT_EQ(fingerprint(tmp.path()), before);
}

TEST_F(RelocateTest, ApplyMovesTheStemsIntoTheProjectAndLeavesALink)
{
    const SongLayout::Relocation report = relocate(session, true, true);
    ASSERT_FALSE(report.skipped) << s(*report.skipped);
    EXPECT_EQ(testsupport::fileBytes(project + "/_MultiTracks/Bass.wav"), "bass");
    EXPECT_EQ(testsupport::fileBytes(project + "/_MultiTracks/sub/Pad.wav"), "pad");
    EXPECT_TRUE(FileMoves::isLink(song + "/_MultiTracks"));
    EXPECT_TRUE(FileMoves::exists(session + ".bak"));
    // Bass.wav went in with type "0" and no relative path and comes out as type "1" with both
    // paths. Keys.wav is relinked although the file is missing, so it will be found if it is put
    // into the folder later.
    EXPECT_EQ(refsOf(session), (std::vector<Ref> {
        refs()[0],
        { "1", "_MultiTracks/Bass.wav", s(project) + "/_MultiTracks/Bass.wav" },
        { "1", "_MultiTracks/Keys.wav", s(project) + "/_MultiTracks/Keys.wav" },
        // A stem in a subfolder keeps its subpath.
        { "1", "_MultiTracks/sub/Pad.wav", s(project) + "/_MultiTracks/sub/Pad.wav" },
        { "1", "_MultiTracks/sub/Gone.wav", s(project) + "/_MultiTracks/sub/Gone.wav" },
    }));

    const auto after = fingerprint(tmp.path());
    // A second run finds the stems inside the project and only a link beside it, reports that as
    // done and changes nothing.
    const SongLayout::Relocation again = relocate(session, true, true);
    EXPECT_TRUE(again.alreadyMoved);
    EXPECT_EQ(again.skipped.value_or(""), "already in the new layout");
    EXPECT_EQ(fingerprint(tmp.path()), after);
}

TEST_F(RelocateTest, RefusalsChangeNothing)
{
    struct Case {
        const char* name;
        std::function<void()> setup;
        QString text;
        // Tells a song that needs no work apart from one that has to be sorted out first; both
        // come back with a reason in skipped.
        bool alreadyMoved;
        QString asked;
    };
    // The AppleDouble file ends in ".als" and so is read as one of the project's sessions. As it
    // is not a readable set, the whole run is refused before the stems move.
    const Case cases[] = {
        { "one-folder layout", [&] { writeSession(song + "/Solo.als", {}); }, "already in the new layout", true, song + "/Solo.als" },
        { "no stems folder anywhere", [&] { QDir(song + "/_MultiTracks").removeRecursively(); }, "no _MultiTracks beside the project", false, {} },
        { "stems only in the project", [&] { FileMoves::move(song + "/_MultiTracks", project + "/_MultiTracks"); }, "already in the new layout", true, {} },
        { "both places", [&] { QDir().mkpath(project + "/_MultiTracks"); },
            "both " + song + "/_MultiTracks and " + project + "/_MultiTracks exist; sort them out by hand", false, {} },
        { "an AppleDouble companion", [&] { writeFile(project + "/._Intro.als", "resource fork"); }, "couldn't read ._Intro.als", false, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The tree is built again for each case, and the fingerprint below is taken only after the
        // case's own setup has changed it.
        QDir(tmp.path()).removeRecursively();
        QDir().mkpath(tmp.path());
        SetUp();
        c.setup();
        const auto before = fingerprint(tmp.path());
        const SongLayout::Relocation report = relocate(c.asked.isEmpty() ? session : c.asked, true, true);
        ASSERT_TRUE(report.skipped);
        EXPECT_EQ(*report.skipped, c.text);
        EXPECT_EQ(report.alreadyMoved, c.alreadyMoved);
        EXPECT_TRUE(report.sessions.empty());
        EXPECT_TRUE(report.missing.empty());
        EXPECT_EQ(fingerprint(tmp.path()), before);
    }
}

TEST_F(RelocateTest, AFailedWriteMovesTheFolderBackAndRestoresWrittenSessions)
{
    writeSession(project + "/Intro 2.als", refs());
    auto expected = fingerprint(tmp.path());
    // The sessions are written in name order, "Intro 2.als" before "Intro.als", so failing the
    // second write leaves one rewritten session that has to be restored.
    FileMoves::setFaults({ { FileMoves::Operation::write, 2, EIO } });
    const SongLayout::Relocation report = relocate(session, true, true);
    ASSERT_TRUE(report.skipped);
    EXPECT_EQ(*report.skipped, "couldn't write Intro.als: Input/output error; folder put back");
    // The two backups are the only traces of the undone run, and each equals its session as it was
    // before.
    expected["Intro/Intro Project/Intro 2.als.bak"] = expected["Intro/Intro Project/Intro 2.als"];
    expected["Intro/Intro Project/Intro.als.bak"] = expected["Intro/Intro Project/Intro.als"];
    EXPECT_EQ(fingerprint(tmp.path()), expected);
}

TEST_F(RelocateTest, ASessionChangedByAnotherProgramSurvives)
{
    const std::string theirs = sessionXml({ { "1", "../_MultiTracks/Bass.wav", "" }, { "1", "Samples/new.wav", "" } });
    // Replaces the session after relocate has read it and before it writes, as another program
    // saving at that moment would.
    SongLayout::setStageHook([&](SongLayout::Stage stage) {
        if (stage == SongLayout::Stage::planned)
            testsupport::writeGzip(session, theirs);
    });
    const SongLayout::Relocation report = relocate(session, true, false);
    ASSERT_TRUE(report.skipped);
    EXPECT_EQ(*report.skipped, "couldn't write Intro.als: it changed on disk while this ran; folder put back");
    // The other program's content has to stay. Putting the folder back also matters here, because
    // that content still refers to the stems by "../_MultiTracks".
    EXPECT_EQ(testsupport::readGzip(session), theirs);
    EXPECT_TRUE(FileMoves::exists(song + "/_MultiTracks/Bass.wav"));
    EXPECT_FALSE(FileMoves::exists(project + "/_MultiTracks"));
}

TEST_F(RelocateTest, ProjectRelativeReferencesResolveFromTheProjectRoot)
{
    // Type "3" is relative to the folder holding "Ableton Project Info": here the project folder.
    writeSession(session, { { "3", "../_MultiTracks/Bass.wav", "" }, { "3", "_MultiTracks/Bass.wav", "" } });
    // From the project folder, "../_MultiTracks/Bass.wav" leads to the stems beside it and counts.
    // "_MultiTracks/Bass.wav" leads inside the project, not into the folder that moves, so it is
    // neither counted nor listed as missing.
    const SongLayout::Relocation report = relocate(session, false, false);
    EXPECT_EQ(report.sessions, (std::vector<SongLayout::SessionRefs> { { session, 1 } }));
    EXPECT_TRUE(report.missing.isEmpty());
}

} // namespace
