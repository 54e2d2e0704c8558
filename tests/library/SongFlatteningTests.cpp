/*
 * Checks flatten, which moves the contents of a project folder up into the song folder around it
 * and rewrites the sessions' sample references to match. With false as its second argument it only
 * reports, and with true it acts; a reason in the report's skipped field means the run was refused
 * or undone. Most checks compare a fingerprint of the whole tree from before the call with one
 * from after it, so stray changes show up too. Failures and outside edits are arranged before the
 * call, through FileMoves::setFaults and SongLayout::setStageHook.
 */
#include "library/SongFlattening.h"

#include "FolderOpsFixtures.h"
#include "library/HeldSession.h"
#include "support/TreeFingerprint.h"

#include <QTemporaryDir>
#include <cerrno>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace folderops;
using SongLayout::flatten;
using testsupport::fingerprint;
namespace FileMoves = tressom::FileMoves;

namespace {

// Intro/Intro Project/{Ableton Project Info/, Intro.als, Samples/Processed/x.wav} and
// Intro/_MultiTracks/Bass.wav.
class FlattenTest : public IntroSongTest {
protected:
    // The base must run first because introRefs builds its paths from project and song.
    // RefusalsChangeNothing also calls this by hand after emptying the folder, so it has to be
    // able to build the whole tree again.
    void SetUp() override
    {
        IntroSongTest::SetUp();
        writeSession(session, introRefs());
    }
    // One reference inside the project, one to the stems beside it, and one of type "3" without an
    // absolute path. Flattening changes the first two, which is why the reports count 2; the third
    // is relative to the project root and moves along with it.
    std::vector<Ref> introRefs() const
    {
        return {
            { "1", "Samples/Processed/x.wav", s(project) + "/Samples/Processed/x.wav" },
            { "1", "../_MultiTracks/Bass.wav", s(song) + "/_MultiTracks/Bass.wav" },
            { "3", "Samples/y.wav", "" },
        };
    }
};

TEST_F(FlattenTest, PlanChangesNothing)
{
    const auto before = fingerprint(tmp.path());
    const SongLayout::Flattening report = flatten(session, false);
    // The streamed text is evaluated only when the check fails, and then skipped holds a value, so
    // the dereference never meets an empty optional.
    EXPECT_FALSE(report.skipped) << s(*report.skipped);
    EXPECT_EQ(report.from, project);
    EXPECT_EQ(report.to, song);
    // Items are the project folder's direct entries, so Samples stands for everything below it.
    EXPECT_EQ(report.items, QStringList({ "Ableton Project Info", "Intro.als", "Samples" }));
    // The session is listed under the path it will have after the move, even though nothing has
    // moved yet.
    EXPECT_EQ(report.sessions, (std::vector<SongLayout::SessionRefs> { { song + "/Intro.als", 2 } }));
    EXPECT_EQ(fingerprint(tmp.path()), before);
}

TEST_F(FlattenTest, ApplyMovesEverythingUpAndRewritesReferences)
{
    // Read before the run, because afterwards these bytes should exist only in the backup; the
    // session itself is rewritten.
    const QByteArray original = testsupport::fileBytes(session);
    const SongLayout::Flattening report = flatten(session, true);
    ASSERT_FALSE(report.skipped) << s(*report.skipped);
    EXPECT_FALSE(FileMoves::exists(project));
    EXPECT_EQ(testsupport::fileBytes(song + "/Intro.als.bak"), original);
    EXPECT_EQ(testsupport::fileBytes(song + "/Samples/Processed/x.wav"), "xx");
    EXPECT_TRUE(FileMoves::exists(song + "/Ableton Project Info/Project8_1.cfg"));
    // The first reference keeps its relative path because the session and Samples move together,
    // and only its absolute path loses "Intro Project". Bass.wav stays where it is, so there the
    // relative path loses its "../" and the absolute one stays the same.
    EXPECT_EQ(refsOf(song + "/Intro.als"), (std::vector<Ref> {
        { "1", "Samples/Processed/x.wav", s(song) + "/Samples/Processed/x.wav" },
        { "1", "_MultiTracks/Bass.wav", s(song) + "/_MultiTracks/Bass.wav" },
        { "3", "Samples/y.wav", "" },
    }));
}

TEST_F(FlattenTest, RefusalsChangeNothing)
{
    struct Case {
        const char* name;
        // Runs after the tree is rebuilt, and captures the fixture by reference, so it sees the
        // current song, project and session paths.
        std::function<void()> setup;
        QString text;
        QString asked; // the session to flatten, when not the project's
    };
    // "Other.ALS" and "samples" show that the session extension and the names to be moved are
    // compared without regard to case.
    const Case cases[] = {
        { "one-folder layout", [&] { writeSession(song + "/Solo.als", {}); }, "already one folder", song + "/Solo.als" },
        { "two project folders", [&] { QDir().mkpath(song + "/Old Project"); }, "more than one project folder: Intro Project, Old Project", {} },
        { "a session in the song folder", [&] { writeFile(song + "/Other.ALS"); }, "the song folder already has a session, Other.ALS", {} },
        { "a name taken in another case", [&] { QDir().mkpath(song + "/samples"); }, "already in the song folder: Samples; sort them out by hand", {} },
        { "a real _MultiTracks in both", [&] { writeFile(project + "/_MultiTracks/Keys.wav"); }, "already in the song folder: _MultiTracks; sort them out by hand", {} },
        { "a link to another _MultiTracks", [&] {
             // The link leads to a folder outside the song that has the same name and a file of
             // the same name. Only a link to the project's own _MultiTracks may be dropped to make
             // room, so this one has to be refused.
             writeFile(project + "/_MultiTracks/Keys.wav");
             writeFile(tmp.path() + "/Elsewhere/_MultiTracks/Keys.wav");
             QDir(song + "/_MultiTracks").removeRecursively();
             FileMoves::makeLink(tmp.path() + "/Elsewhere/_MultiTracks", song + "/_MultiTracks");
         }, "already in the song folder: _MultiTracks; sort them out by hand", {} },
        { "a linked project folder", [&] {
             // The session's path still resolves through the link, so it is the link itself that
             // causes the refusal and not a missing file.
             FileMoves::move(project, tmp.path() + "/Real Project");
             FileMoves::makeLink(tmp.path() + "/Real Project", project);
         }, "Intro Project is a link", {} },
        { "an unreadable session", [&] { writeFile(session, "not a set"); }, "couldn't read Intro.als", {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a new tree. The temporary folder is made again under the same
        // path, so the fixture's paths stay valid and it is still removed at the end.
        QDir(tmp.path()).removeRecursively();
        QDir().mkpath(tmp.path());
        SetUp();
        c.setup();
        // Taken after setup, which changes the tree itself; only what flatten does may count.
        const auto before = fingerprint(tmp.path());
        const QString asked = c.asked.isEmpty() ? session : c.asked;
        const SongLayout::Flattening report = flatten(asked, true);
        ASSERT_TRUE(report.skipped);
        EXPECT_EQ(*report.skipped, c.text);
        EXPECT_EQ(fingerprint(tmp.path()), before);
        EXPECT_TRUE(report.sessions.empty());
        // For a session that already lies in the song folder there is nowhere to go, so the report
        // gives the same folder as source and target.
        if (c.text == "already one folder") {
            EXPECT_TRUE(report.alreadyFlat);
            EXPECT_EQ(report.to, report.from);
        }
    }
}

TEST_F(FlattenTest, ASongFolderLinkToTheProjectsStemsIsRemovedAndMadeAgainOnPutBack)
{
    QDir(song + "/_MultiTracks").removeRecursively();
    writeFile(project + "/_MultiTracks/Bass.wav", "bass");
    // A relative link resolves from the folder that holds it, here the song folder, so it leads to
    // the project's own stems. Flattening has to remove it before the real folder can take its
    // name.
    FileMoves::makeLink("Intro Project/_MultiTracks", song + "/_MultiTracks");
    writeSession(session, { { "1", "_MultiTracks/Bass.wav", s(project) + "/_MultiTracks/Bass.wav" } });

    // Put back first: a ".bak" already in the song folder stops the move of the new one.
    writeFile(song + "/Intro.als.bak", "older backup");
    auto expected = fingerprint(tmp.path());
    SongLayout::Flattening report = flatten(session, true);
    ASSERT_TRUE(report.skipped);
    EXPECT_EQ(*report.skipped, "couldn't move Intro.als.bak: File exists; put back");
    // The backup made during the run stays in the project folder after the put back, so it is the
    // one entry the expected tree gains. Its value is taken from the tree as found, so this
    // compares where it lies and not what it holds.
    expected["Intro/Intro Project/Intro.als.bak"] = fingerprint(project)["Intro.als.bak"];
    EXPECT_EQ(fingerprint(tmp.path()), expected);
    EXPECT_EQ(FileMoves::isLink(song + "/_MultiTracks"), true);

    // With the older backup gone the same call can finish. The project still has the backup from
    // the first run, which now moves up with the rest.
    QFile::remove(song + "/Intro.als.bak");
    report = flatten(session, true);
    ASSERT_FALSE(report.skipped) << s(*report.skipped);
    EXPECT_FALSE(FileMoves::isLink(song + "/_MultiTracks"));
    EXPECT_EQ(testsupport::fileBytes(song + "/_MultiTracks/Bass.wav"), "bass");
    EXPECT_EQ(refsOf(song + "/Intro.als")[0].path, s(song) + "/_MultiTracks/Bass.wav");
}

TEST_F(FlattenTest, AFailedWritePutsEverythingBackWithTheSessionsOwnBytes)
{
    // A second session is needed so that one write succeeds before the other fails; otherwise
    // there would be no written session to restore.
    writeSession(project + "/Intro 2.als", introRefs());
    const QByteArray first = testsupport::fileBytes(session);
    auto expected = fingerprint(tmp.path());
    // The second write fails. A space sorts before a dot, so "Intro 2.als" is written first and
    // the fault hits "Intro.als".
    FileMoves::setFaults({ { FileMoves::Operation::write, 2, EIO } });
    const SongLayout::Flattening report = flatten(session, true);
    ASSERT_TRUE(report.skipped);
    EXPECT_EQ(*report.skipped, "couldn't write Intro.als: Input/output error; put back");
    // "Intro 2.als" sorts first and was written; it holds its own bytes again.
    expected["Intro/Intro Project/Intro 2.als.bak"] = expected["Intro/Intro Project/Intro 2.als"];
    // The backups stay after the put back, each equal to its own session as it was before the run.
    expected["Intro/Intro Project/Intro.als.bak"] = expected["Intro/Intro Project/Intro.als"];
    EXPECT_EQ(fingerprint(tmp.path()), expected);
    EXPECT_EQ(testsupport::fileBytes(session), first);
}

TEST_F(FlattenTest, APutBackThatFailsSaysSo)
{
    writeFile(song + "/Intro.als.bak", "older backup");
    // The third move (the new backup) fails, and so does the first move back (Intro.als).
    FileMoves::setFaults({ { FileMoves::Operation::move, 4, EIO } });
    // Counting the moves: Ableton Project Info is 1, Intro.als is 2, and Intro.als.bak is 3 and
    // meets the older backup. Putting back runs in reverse, so move 4 is Intro.als going back, and
    // that is the one the fault stops.
    const SongLayout::Flattening report = flatten(session, true);
    ASSERT_TRUE(report.skipped);
    EXPECT_EQ(*report.skipped, "couldn't move Intro.als.bak: File exists; put back; could not put back: Intro.als");
    // Not lost: it stays where it was moved.
    EXPECT_TRUE(FileMoves::exists(song + "/Intro.als"));
    // One failed move back does not end the putting back: the folder that was moved first still
    // returns to the project.
    EXPECT_TRUE(FileMoves::exists(project + "/Ableton Project Info/Project8_1.cfg"));
}

TEST_F(FlattenTest, ASessionChangedByAnotherProgramIsNeitherOverwrittenNorLeftBehind)
{
    const std::string theirs = sessionXml({ { "1", "Samples/Processed/z.wav", "" } });
    // The planned stage comes after the session has been read and before it is written, so this
    // write plays another program saving in between. Flatten has to notice that the file differs
    // from what it read.
    SongLayout::setStageHook([&](SongLayout::Stage stage) {
        if (stage == SongLayout::Stage::planned)
            testsupport::writeGzip(session, theirs);
    });
    const SongLayout::Flattening report = flatten(session, true);
    ASSERT_TRUE(report.skipped);
    EXPECT_EQ(*report.skipped, "couldn't write Intro.als: it changed on disk while this ran; put back");
    // The other program's bytes must be in the project folder again, not the bytes flatten read at
    // the start, or that program's save would be lost.
    EXPECT_EQ(testsupport::readGzip(session), theirs);
    EXPECT_FALSE(FileMoves::exists(song + "/Intro.als"));
    EXPECT_TRUE(FileMoves::exists(project + "/Samples/Processed/x.wav"));
}

TEST_F(FlattenTest, FilesThatAppearMidRunStayAndKeepTheirFolder)
{
    writeFile(project + "/.DS_Store");
    writeFile(project + "/._Intro.als", "apple double");
    SongLayout::setStageHook([&](SongLayout::Stage stage) {
        // At the moved stage the planned items have already gone up, so this file is in no list
        // and nothing will carry it along.
        if (stage == SongLayout::Stage::moved)
            writeFile(project + "/Recorded.wav", "new take");
    });
    const SongLayout::Flattening report = flatten(session, true);
    ASSERT_FALSE(report.skipped) << s(*report.skipped);
    EXPECT_EQ(testsupport::fileBytes(project + "/Recorded.wav"), "new take");
    EXPECT_EQ(testsupport::fileBytes(song + "/._Intro.als"), "apple double");
    EXPECT_FALSE(FileMoves::exists(project + "/.DS_Store"));
    // Recorded.wav is the one entry left, and it is what keeps the project folder from being
    // removed. The ".DS_Store" was dropped, while "._Intro.als" moved up with its session.
    EXPECT_EQ(fingerprint(project).size(), 1u);
}

TEST_F(FlattenTest, RewriteFileRefsCountsAndNormalises)
{
    const auto doc = ALSDocument::fromXMLText(sessionXml({
        { "1", "Samples/a.wav", "/S/I/I Project/Samples/a.wav" },
        { "1", "../_MultiTracks/b.wav", "/S/I/_MultiTracks/b.wav" },
        { "1", "", "/S/I/I Project/./Samples/../c.wav" },
        { "3", "Samples/d.wav", "/elsewhere/d.wav" },
        { "0", "", "" },
    }));
    // A reference counts once if either of its paths changes. The first changes its absolute path,
    // the second only its relative one, and the third is cleaned to "/S/I/I Project/c.wav" and
    // becomes "/S/I/c.wav". The type "3" reference pointing elsewhere and the empty one are left
    // alone, which gives 3.
    EXPECT_EQ(SongLayout::rewriteFileRefs(doc->root(), "/S/I/I Project", "/S/I"), 3);
    std::vector<std::string> paths, relatives;
    // A missing value is recorded as empty text, so both lists keep one entry for each reference
    // and the positions match the input.
    doc->root().forEachDescendant("FileRef", [&](const XMLElement& ref) {
        paths.push_back(ref.value("Path").value_or(""));
        relatives.push_back(ref.value("RelativePath").value_or(""));
    });
    EXPECT_EQ(paths, (std::vector<std::string> { "/S/I/Samples/a.wav", "/S/I/_MultiTracks/b.wav", "/S/I/c.wav", "/elsewhere/d.wav", "" }));
    EXPECT_EQ(relatives, (std::vector<std::string> { "Samples/a.wav", "_MultiTracks/b.wav", "", "Samples/d.wav", "" }));
}

TEST_F(FlattenTest, ARealSetFlattensAndStillLoads)
{
    const QString real = testsupport::realSetsFolder();
    if (real.isEmpty())
        GTEST_SKIP() << "no real sets here";
    for (const QString& name : QDir(real + "/live12").entryList({ "*.als" }, QDir::Files, QDir::Name)) {
        SCOPED_TRACE(s(name));
        QTemporaryDir dir;
        const QString p = dir.path() + "/Song/Song Project";
        QDir().mkpath(p + "/Ableton Project Info");
        // Works on a copy in a folder of its own, so the real sets are never changed and sets
        // cannot collide with each other.
        ASSERT_TRUE(QFile::copy(real + "/live12/" + name, p + "/" + name));
        const QByteArray original = testsupport::fileBytes(p + "/" + name);
        const SongLayout::Flattening report = flatten(p + "/" + name, true);
        ASSERT_FALSE(report.skipped) << s(*report.skipped);
        // Parsing the set again from its new place shows that the rewritten file is still a
        // readable session.
        ALSDocument reloaded(dir.path() + "/Song/" + name);
        EXPECT_TRUE(reloaded.root());
        EXPECT_EQ(testsupport::fileBytes(dir.path() + "/Song/" + name + ".bak"), original);
        // Nothing pointed into the new project, so the set's own bytes came through unchanged.
        if (report.sessions.at(0).refs == 0)
            EXPECT_EQ(testsupport::readGzip(dir.path() + "/Song/" + name), testsupport::readGzip(dir.path() + "/Song/" + name + ".bak"));
    }
}

} // namespace
