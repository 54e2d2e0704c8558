/*
 * Checks the rules that tell from a path which folder is the song's, which is its project folder
 * and where its _MultiTracks stems lie. Some of these work on the text of a path alone and are
 * given paths that need not exist; others look at the disk and get a small tree in a temporary
 * folder, built with folder and touch. In the disk tests the order of steps matters, because the
 * same question is asked again after each change to the tree.
 */
#include "QtPrinters.h"
#include "library/SongFolderLayout.h"

#include "FolderTree.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace foldertree;

TEST(SongFolderLayout, TellsProjectFoldersAndSongFolders)
{
    EXPECT_TRUE(SongLayout::isInProjectFolder("/Songs/Intro/Intro Project/Intro.als"));
    // A " Project" folder directly below the root has no song folder around it, so it does not
    // count. The next two lines show that the ending is case-sensitive and has to close the folder
    // name.
    EXPECT_FALSE(SongLayout::isInProjectFolder("/Intro Project/Intro.als"));
    EXPECT_FALSE(SongLayout::isInProjectFolder("/Songs/Intro/Intro project/Intro.als"));
    EXPECT_FALSE(SongLayout::isInProjectFolder("/Songs/Intro/Intro Project Backup/Intro.als"));
    EXPECT_EQ(SongLayout::songFolder("/Songs/Intro/Intro Project/Intro.als"), "/Songs/Intro");
    EXPECT_EQ(SongLayout::songFolder("/Songs/Intro/Intro.als"), "/Songs/Intro");
    EXPECT_EQ(SongLayout::multiTracksBesideProject("/Songs/Intro/Intro Project/Intro.als"), QString("/Songs/Intro/_MultiTracks"));
    // In the one-folder layout there is no project folder for the stems to lie beside, so the
    // result is empty rather than a path.
    EXPECT_FALSE(SongLayout::multiTracksBesideProject("/Songs/Intro/Intro.als"));
    EXPECT_EQ(SongLayout::multiTracksRelativePath("Bass.wav"), "_MultiTracks/Bass.wav");
    EXPECT_TRUE(SongLayout::isSession("/a/B.ALS"));
    // The extension is compared without regard to case but must come last, so backups are not
    // taken for sessions.
    EXPECT_FALSE(SongLayout::isSession("/a/B.als.bak"));
}

// A " Project" folder directly in the songs folder is the song's own folder; the songs folder
// above it belongs to no song.
TEST(SongFolderLayout, TheSongRootIsTheSongsOwnFolder)
{
    const struct {
        const char* session;
        // The name of the song's own folder, searched for along the session's path. For
        // "/Songs/Song C Project/Song C.als" the name "Song C Project" gives that folder, while an
        // empty name falls back to the folder above it, "/Songs".
        const char* folderName;
        const char* root;
    } cases[] = {
        { "/Songs/Song C Project/Song C.als", "Song C Project", "/Songs/Song C Project" },
        { "/Songs/Song A/Song A Project/Song A.als", "Song A", "/Songs/Song A" },
        { "/Songs/Song A/Song A.als", "Song A", "/Songs/Song A" },
        { "/Songs/Song C Project/Song C.als", "", "/Songs" },
        { "/Songs/X/Song A/Song A.als", "Song A", "/Songs/X/Song A" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(SongLayout::songRoot(c.session, c.folderName), QString(c.root)) << c.session;
}

TEST(SongFolderLayout, FindsTheMultiTracksFolderOfASession)
{
    QTemporaryDir tmp;
    const QString song = folder(tmp.path(), "Intro");
    const QString session = touch(tmp.path(), "Intro/Intro Project/Intro.als");
    const QString beside = song + "/Intro Project/_MultiTracks";
    const QString older = song + "/_MultiTracks";

    // With no folder on disk the answer is still a path, the place inside the project where new
    // stems belong. An existing folder beside the project wins over that default, but not over an
    // existing one inside the project.
    EXPECT_EQ(SongLayout::multiTracksFolder(session), beside) << "neither exists";
    folder(tmp.path(), "Intro/_MultiTracks");
    EXPECT_EQ(SongLayout::multiTracksFolder(session), older);
    folder(tmp.path(), "Intro/Intro Project/_MultiTracks");
    EXPECT_EQ(SongLayout::multiTracksFolder(session), beside) << "both exist";
}

TEST(SongFolderLayout, ListsCandidateMultiTracksFoldersInNameOrder)
{
    QTemporaryDir tmp;
    const QString song = folder(tmp.path(), "Song");
    folder(tmp.path(), "Song/B Project");
    folder(tmp.path(), "Song/A Project");
    folder(tmp.path(), "Song/a Project");
    folder(tmp.path(), "Song/Other");
    // The song's own place comes first, then one for each " Project" folder in code point order,
    // so capital A and B come before small a. The _MultiTracks folders do not exist here, as these
    // are only candidates, and "Other" is left out.
    EXPECT_EQ(SongLayout::multiTracksFolders(song), (QStringList { song + "/_MultiTracks", song + "/A Project/_MultiTracks",
                                                        song + "/B Project/_MultiTracks", song + "/a Project/_MultiTracks" }));
    EXPECT_EQ(SongLayout::multiTracksFolders(tmp.path() + "/missing"), QStringList { tmp.path() + "/missing/_MultiTracks" });
}

TEST(SongFolderLayout, MovesAMultiTracksFolderOnlyIntoAnEmptyPlace)
{
    QTemporaryDir tmp;
    touch(tmp.path(), "A/_MultiTracks/one.wav");
    touch(tmp.path(), "B/_MultiTracks/two.wav");
    // The target already has a _MultiTracks folder, so nothing is moved or merged and no error is
    // raised.
    SongLayout::moveMultiTracksFolder(tmp.path() + "/A", tmp.path() + "/B");
    EXPECT_TRUE(QFileInfo::exists(tmp.path() + "/A/_MultiTracks/one.wav"));
    EXPECT_FALSE(QFileInfo::exists(tmp.path() + "/B/_MultiTracks/one.wav"));

    // The missing folders C and D are made on the way.
    SongLayout::moveMultiTracksFolder(tmp.path() + "/A", tmp.path() + "/C/D");
    EXPECT_TRUE(QFileInfo::exists(tmp.path() + "/C/D/_MultiTracks/one.wav"));
    EXPECT_FALSE(QFileInfo::exists(tmp.path() + "/A/_MultiTracks"));

    // Source and target are the same folder spelled in two ways. The stems must survive, so the
    // call has to leave them where they are.
    SongLayout::moveMultiTracksFolder(tmp.path() + "/C/D", tmp.path() + "/C/./D");
    EXPECT_TRUE(QFileInfo::exists(tmp.path() + "/C/D/_MultiTracks/one.wav"));
}

TEST(SongFolderLayout, MakesRelativePathsAndSortsByFileName)
{
    EXPECT_EQ(SongLayout::relativePath("/a/b", "/a/c/d.wav"), "../c/d.wav");
    EXPECT_EQ(SongLayout::relativePath("/a/b", "/a/b/x.wav"), "x.wav");
    EXPECT_EQ(SongLayout::relativePath("/a/b/", "/a/b/x.wav"), "x.wav");
    EXPECT_EQ(SongLayout::relativePath("/a/b", "/a/b"), "");
    // Names that differ only in case are different folders here, so the path goes up and down
    // again.
    EXPECT_EQ(SongLayout::relativePath("/a/B", "/a/b/x"), "../b/x");

    // Sorted by code point of the file name: "B" comes before "a", and U+FF21 before U+1F600,
    // although the emoji's first UTF-16 unit, 0xD83D, is the smaller one. The two "a.wav" keep
    // their input order, "/y" before "/u", so the sort has to be stable and must not fall back on
    // the folder.
    QStringList paths { "/z/b.wav", "/y/a.wav", "/x/B.wav", "/w/\U0001F600.wav", "/v/\uFF21.wav", "/u/a.wav" };
    SongLayout::sortByFileName(paths);
    EXPECT_EQ(paths, (QStringList { "/x/B.wav", "/y/a.wav", "/u/a.wav", "/z/b.wav", "/v/\uFF21.wav", "/w/\U0001F600.wav" }));
}

TEST(SongFolderLayout, FindsWhereAFlattenedSessionWent)
{
    QTemporaryDir tmp;
    const QString stored = tmp.path() + "/Intro/Intro Project/Intro.als";
    EXPECT_FALSE(SongLayout::relocatedSessionPath(stored)) << "not there either";
    const QString flat = touch(tmp.path(), "Intro/Intro.als");
    // The new place is the stored path without its project folder, and it is returned only once a
    // file exists there.
    EXPECT_EQ(SongLayout::relocatedSessionPath(stored), flat);
    touch(tmp.path(), "Intro/Intro Project/Intro.als");
    // A session still at its stored place wins over one of the same name in the song folder.
    EXPECT_FALSE(SongLayout::relocatedSessionPath(stored)) << "has not moved";
    EXPECT_FALSE(SongLayout::relocatedSessionPath(flat)) << "outside a project folder";
}

TEST(SongFolderLayout, ProjectFolderIsTheSubFolderHoldingASet)
{
    struct Case {
        const char* what;
        QStringList files;
        QString expected; // below the temporary folder
    };
    // Only a set directly inside the project folder makes it count. In the last case the set lies
    // one level deeper, in Backup, so the answer falls back to the song folder.
    const std::vector<Case> cases {
        { "one set named in capitals", { "Grace/Grace Project/X.ALS" }, "/Grace/Grace Project" },
        { "no project folder", { "Grace/readme.txt" }, "/Grace" },
        { "a project folder without a set of its own", { "Grace/Grace Project/Backup/old.als", "Grace/Grace Project/notes.txt" }, "/Grace" },
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        for (const QString& file : c.files)
            touch(dir.path(), file);
        EXPECT_EQ(SongLayout::projectFolder(dir.path() + "/Grace", "Grace"), dir.path() + c.expected) << c.what;
    }
}
