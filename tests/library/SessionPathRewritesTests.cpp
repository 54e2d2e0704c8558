/*
 * Checks two ways of rewriting the sample paths stored in sessions: following moved folders across
 * a tree of sessions, and following files from one data folder to another in a single session.
 * Both take a flag that chooses between counting and writing, and the tests compare the two
 * results. Sessions are built in a temporary folder, rewritten, then read back as references; the
 * last test does the same with copies of real sets, where there are any.
 */
#include "library/SessionPathRewrites.h"

#include "FolderOpsFixtures.h"
#include "library/SongBackup.h"
#include "support/TreeFingerprint.h"

#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <gtest/gtest.h>

using namespace folderops;
using SongLayout::FolderMove;
using SongLayout::SessionRefs;
using testsupport::fingerprint;
namespace FileMoves = tressom::FileMoves;

namespace {

class PathRewritesTest : public ::testing::Test {
protected:
    QString path(const QString& relative) const { return tmp.path() + "/" + relative; }
    std::vector<std::string> paths(const QString& session) const
    {
        std::vector<std::string> out;
        for (const Ref& r : refsOf(session))
            out.push_back(r.path);
        return out;
    }
    QTemporaryDir tmp;
    FaultReset reset;
    // The second folder lies inside the first, so a path below Old/Intro matches both moves and
    // the order of the list decides.
    const std::vector<FolderMove> moves { { "/Songs/Old", "/Songs/New" }, { "/Songs/Old/Intro", "/Elsewhere" } };
};

TEST_F(PathRewritesTest, RepointsPathsInsideMovedFoldersOnly)
{
    // Only the first path lies inside a moved folder. "/Songs/Older" merely begins with the same
    // letters, and "/Songs/Old" is the folder itself with nothing below it, so the count for this
    // session is 1.
    const QString a = writeSession(path("Songs/A/A.als"), {
        { "1", "", "/Songs/Old/Intro/Intro.wav" },
        { "1", "", "/Songs/Older/x.wav" },
        { "1", "", "/Songs/Old" },
    });
    // Sessions where no walk goes: in skipped folders (any case), hidden ones.
    for (const char* skipped : { "Songs/A/Backup/A.als", "Songs/A/SAMPLES/A.als", "Songs/A/_multitracks/A.als",
             "Songs/A/Ableton Project Info/A.als", "Songs/.hidden/A.als", "Songs/A/.A.als" })
        writeSession(path(skipped), { { "1", "", "/Songs/Old/y.wav" } });
    const QString untouched = writeSession(path("Songs/B/B.als"), { { "1", "", "/Songs/Older/x.wav" } });
    // A link back up the tree: no loop, and nothing below it visited.
    FileMoves::makeLink(tmp.path() + "/Songs", path("Songs/B/loop"));
    // A linked session is not taken either: writing it would put a file in the link's place.
    QDir().mkpath(path("Songs/C"));
    FileMoves::makeLink(a, path("Songs/C/Linked.als"));

    // The fingerprint is taken after all sessions and links exist, so an unchanged value shows
    // that the planning call wrote nothing, not even a backup.
    const auto before = fingerprint(tmp.path());
    const std::vector<SessionRefs> planned = SongLayout::rewriteMovedPaths(path("Songs"), moves, false);
    EXPECT_EQ(planned, (std::vector<SessionRefs> { { a, 1 } }));
    EXPECT_EQ(fingerprint(tmp.path()), before);

    // This session has no matching path. Its bytes must stay the same and it must get no backup,
    // which shows that it was left out and not just saved again.
    const QByteArray untouchedBytes = testsupport::fileBytes(untouched);
    const std::vector<SessionRefs> applied = SongLayout::rewriteMovedPaths(path("Songs"), moves, true);
    EXPECT_EQ(applied, planned);
    // The first matching move wins.
    EXPECT_EQ(paths(a), (std::vector<std::string> { "/Songs/New/Intro/Intro.wav", "/Songs/Older/x.wav", "/Songs/Old" }));
    // A rewritten session keeps its former state beside it as ".bak".
    EXPECT_TRUE(FileMoves::exists(a + ".bak"));
    EXPECT_EQ(testsupport::fileBytes(untouched), untouchedBytes);
    EXPECT_FALSE(FileMoves::exists(untouched + ".bak"));
}

TEST_F(PathRewritesTest, FindsPrefixesThatTheXmlEscapes)
{
    // In the XML the ampersand is stored as "&amp;", and a quote inside an attribute may be
    // escaped too. Searching the stored text for the plain prefix would miss this path.
    const QString a = writeSession(path("Songs/R&B/R&B.als"), { { "1", "", "/Songs/R&B \"Live\"/Intro.wav" } });
    const std::vector<SessionRefs> applied = SongLayout::rewriteMovedPaths(path("Songs"), { { "/Songs/R&B \"Live\"", "/Songs/Soul" } }, true);
    EXPECT_EQ(applied, (std::vector<SessionRefs> { { a, 1 } }));
    EXPECT_EQ(paths(a), (std::vector<std::string> { "/Songs/Soul/Intro.wav" }));
}

TEST_F(PathRewritesTest, AFailedBackupLeavesTheSessionListedAndUnwritten)
{
    const QString a = writeSession(path("Songs/A/A.als"), { { "1", "", "/Songs/Old/a.wav" } });
    const QByteArray before = testsupport::fileBytes(a);
    // Makes the copy behind the backup fail as if the disk were full. Without a backup the session
    // must not be written, yet it is still in the result, so an entry there does not prove that
    // the file was changed.
    FileMoves::setFaults({ { FileMoves::Operation::copy, 1, ENOSPC } });
    EXPECT_EQ(SongLayout::rewriteMovedPaths(path("Songs"), moves, true), (std::vector<SessionRefs> { { a, 1 } }));
    EXPECT_EQ(testsupport::fileBytes(a), before);
    EXPECT_FALSE(FileMoves::exists(a + ".bak"));
}

TEST_F(PathRewritesTest, MigratesOnlyReferencesWhoseFileMovedToTheCurrentDataFolder)
{
    const QString legacy = tmp.path() + "/User Library/Tressom/";
    const QString current = tmp.path() + "/User Library/ZelkCore/";
    // The files set up three situations: still.wav is in both folders, moved.wav only in the
    // current one, and gone.wav in neither. Only moved.wav counts as moved; a reference whose old
    // file still exists, or whose new file does not, stays as it is.
    writeFile(legacy + "still.wav");
    writeFile(current + "still.wav");
    writeFile(current + "moved.wav");
    const QString session = writeSession(path("Song/Song.als"), {
        { "1", "Tressom/still.wav", s(legacy) + "still.wav" },
        { "1", "Tressom/moved.wav", s(legacy) + "moved.wav" },
        { "1", "Tressom/gone.wav", s(legacy) + "gone.wav" },
        { "1", "Other/moved.wav", s(legacy) + "moved.wav" },
    });
    const auto before = fingerprint(tmp.path());
    EXPECT_EQ(SongLayout::migrateDataFolderRefs(session, false), 2);
    EXPECT_EQ(fingerprint(tmp.path()), before);
    // The count is 2 again because the planning call changed nothing. It counts references, not
    // files: both name moved.wav.
    EXPECT_EQ(SongLayout::migrateDataFolderRefs(session, true), 2);
    EXPECT_EQ(refsOf(session), (std::vector<Ref> {
        { "1", "Tressom/still.wav", s(legacy) + "still.wav" },
        { "1", "ZelkCore/moved.wav", s(current) + "moved.wav" },
        { "1", "Tressom/gone.wav", s(legacy) + "gone.wav" },
        { "1", "Other/moved.wav", s(current) + "moved.wav" },
    }));
    EXPECT_TRUE(FileMoves::exists(session + ".bak"));
}

} // namespace

namespace {

// Real sets: the folder of the first sample each one names moves; every Path inside it follows,
// found through the XML text as Live escaped it.
TEST(PathRewritesRealSets, EveryPathInsideTheMovedFolderFollows)
{
    const QString real = testsupport::realSetsFolder();
    if (real.isEmpty())
        GTEST_SKIP() << "no real sets here";
    int checked = 0;
    for (const char* version : { "live10", "live11", "live12" }) {
        for (const QString& name : QDir(real + "/" + version).entryList({ "*.als" }, QDir::Files, QDir::Name)) {
            SCOPED_TRACE(s(name));
            QTemporaryDir dir;
            const QString copy = dir.path() + "/Songs/Song/" + name;
            QDir().mkpath(dir.path() + "/Songs/Song");
            ASSERT_TRUE(QFile::copy(real + "/" + version + "/" + name, copy));
            std::vector<std::string> before;
            ALSDocument(copy).root().forEachDescendant("Path", [&](const XMLElement& e) { before.push_back(e.attributeValue("Value").value_or("")); });
            // Takes the first path with a real folder part. A slash at position 0, as in "/x.wav",
            // would give an empty folder, and npos also passes the "> 0" test, so it is ruled out
            // separately.
            const auto first = std::find_if(before.begin(), before.end(), [](const std::string& p) { return p.rfind('/') > 0 && p.rfind('/') != std::string::npos; });
            if (first == before.end())
                continue;
            const std::string folder = first->substr(0, first->rfind('/'));
            int expected = 0;
            for (const std::string& p : before)
                expected += p.rfind(folder + "/", 0) == 0;
            const std::vector<SessionRefs> planned = SongLayout::rewriteMovedPaths(dir.path() + "/Songs", { { QString::fromStdString(folder), "/Moved" } }, true);
            // The copy is the only session below the folder, so exactly one entry is expected; the
            // index below relies on it.
            ASSERT_EQ(planned.size(), 1u);
            EXPECT_EQ(planned[0].refs, expected);
            std::vector<std::string> after;
            ALSDocument(copy).root().forEachDescendant("Path", [&](const XMLElement& e) { after.push_back(e.attributeValue("Value").value_or("")); });
            // The loop reads both lists by the same index, so they must be equally long first.
            ASSERT_EQ(after.size(), before.size());
            // With the folder "/a/b", "/a/b/x.wav" must become "/Moved/x.wav"; a path outside the
            // folder must come back unchanged.
            for (size_t i = 0; i < before.size(); ++i)
                EXPECT_EQ(after[i], before[i].rfind(folder + "/", 0) == 0 ? "/Moved" + before[i].substr(folder.size()) : before[i]);
            ++checked;
        }
    }
    // Sets without a usable path are passed over, so the number really checked is recorded with
    // the test result.
    RecordProperty("sets", checked);
}

} // namespace
