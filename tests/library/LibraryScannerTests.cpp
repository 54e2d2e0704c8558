/*
 * Builds folder trees of mostly empty session files in a temporary directory and checks which
 * songs the scanner reads from them, in what order and with which names, keys, tempos and meters.
 * The fixture points the user library at a second temporary directory before a test body runs, and
 * buildSongsFolder lays out the tree that three of the tests share. Expected songs come from
 * song() and are compared as values. The numbers given to setAge grow towards the present: a
 * session given 5 counts as newer than one given 0. The tests without the fixture check the name
 * helpers, the key of a path and the expansion of items into sessions.
 */
#include "QtPrinters.h"
#include "library/LibraryScanner.h"

#include "FolderTree.h"
#include "document/UserLibrary.h"
#include "library/MultiTracksDetector.h"
#include "library/SongFolderLayout.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <ostream>

using namespace foldertree;

// GoogleTest prints a Song through this when a comparison fails. The tempo goes through
// std::to_string, so 68.0 shows as 68.000000.
void PrintTo(const Song& s, std::ostream* os)
{
    // A missing text prints as "-" and an empty one as nothing, so the two can be told apart in a
    // failure.
    auto text = [](const std::optional<QString>& t) { return t ? t->toStdString() : std::string("-"); };
    *os << "{" << s.id.toLocalFile().toStdString() << " | folder " << s.folderName.toStdString() << " | title "
        << s.title.toStdString() << " | artist " << text(s.artist) << " | key "
        << (s.key ? s.key->description().toStdString() : "-") << " | end " << (s.endKey ? s.endKey->description().toStdString() : "-")
        << " | bpm " << (s.bpm ? std::to_string(*s.bpm) : "-") << " | meter "
        << (s.timeSignature ? s.timeSignature->description().toStdString() : "-") << " | co "
        << (s.coLocatedProjectCount ? std::to_string(*s.coLocatedProjectCount) : "-") << " | color " << text(s.cardColor)
        << " | tags " << s.nameTags.join(",").toStdString() << " | attrs " << s.nameAttributes.join(",").toStdString()
        << " | card " << s.cardTags.join(",").toStdString() << " | inTitle " << s.tagsInTitle << "}";
}

namespace {

// Counts semitones up from C: 7 is G, 8 is A flat, 10 is B flat. The result is optional so that it
// compares directly with the key fields of a Song.
std::optional<MusicalKey> major(int pc) { return MusicalKey(pc, MusicalKey::Mode::major); }

// Takes its arguments in the order of the Song constructor, except that the end key is left out
// and passed as absent. Tags and attributes are no constructor arguments here and are assigned
// afterwards.
Song song(const QString& session, const QString& folderName, const QString& title, std::optional<QString> artist = std::nullopt,
    std::optional<MusicalKey> key = std::nullopt, std::optional<double> bpm = std::nullopt,
    std::optional<TimeSignature> meter = std::nullopt, std::optional<int64_t> coLocated = std::nullopt,
    QStringList tags = {}, QStringList attributes = {})
{
    Song s(QUrl::fromLocalFile(session), folderName, title, artist, key, std::nullopt, bpm, meter, coLocated);
    s.nameTags = tags;
    s.nameAttributes = attributes;
    return s;
}

// Gives each test an empty user library of its own, so that the machine's real one cannot change a
// result. TearDown runs before the members are destroyed, so the override is replaced while the
// directory it names still exists.
class LibraryScan : public ::testing::Test {
protected:
    void SetUp() override { GuidePack::setUserLibraryOverride(library.path()); }
    void TearDown() override { GuidePack::setUserLibraryOverride(QString()); }

    // The songs folder of the library tests: copies, backups, project folders, a download and
    // loose sessions. Sessions are never opened, so they are empty except the download.
    QString buildSongsFolder()
    {
        const QString songs = folder(tmp.path(), "Songs");
        // Gives no song, but counts as an entry when the scan reports its progress.
        touch(songs, ".DS_Store");
        // The sessions named Ghost must not turn up in a scan. "Backups" does give a song, so the
        // skipped names are matched whole and not as prefixes.
        touch(songs, "_Archive/Ghost.als");
        touch(songs, "AbleSet/Ghost.als");
        touch(songs, "Backup/Ghost.als");
        touch(songs, "Backups/Old Mix.als");
        // The title read from this name is just "Sunrise": the number, the copy mark, the tag and
        // the attribute all come off.
        touch(songs, "03 Sunrise (Copy 2) #acoustic [red]/Sunrise.als");
        // Three folders below "Deep" is the deepest level still read. The next line puts a session
        // one level further down, where it is not found.
        touch(songs, "Deep/a/b/c/Deep Enough.als");
        touch(songs, "Deep/a/b/c/d/Too Deep.als");
        // Both sessions of this folder lie in skipped subfolders, so it looks like a song by name
        // and still gives none.
        touch(songs, "Empty Song | 70 bpm/_MultiTracks/Ghost.als");
        touch(songs, "Empty Song | 70 bpm/ZelkCore/Ghost.als");
        testsupport::writeGzip(songs + "/Goodness - Ab - 68bpm/Goodness.als", testsupport::readFixture("library/live8-download.xml"));
        for (const char* stem : { "Bass", "Click", "Drums", "Guide", "Keys" })
            touch(songs, QString("Goodness - Ab - 68bpm/MultiTracks/%1.wav").arg(stem));
        touch(songs, "Loose Idea #demo.als");
        folder(songs, "Morning Light - Harbor Lane - G - 72bpm 4:4/Ableton Project Info");
        // Both sessions match the folder's title, so the date decides: 100 is newer than 0 and the
        // first one stands for the folder.
        setAge(touch(songs, "Morning Light - Harbor Lane - G - 72bpm 4:4/Morning Light.als"), 100);
        setAge(touch(songs, "Morning Light - Harbor Lane - G - 72bpm 4:4/Morning Light (Copy 2).als"), 0);
        // "Project" here and "Session" below say nothing about a song, so title and artist are
        // read from further down the path.
        touch(songs, "Project/Way Back - Harbor Lane - Bb - 68bpm 4:4.als");
        touch(songs, "Session/Morning Light/Morning Light - Harbor Lane.als");
        // Far newer than the session in the project folder below (200 against 10), and still not
        // the one chosen for the song folder.
        setAge(touch(songs, "Way Home - Harbor Lane | 68 bpm | Bb/Way Home.als"), 200);
        folder(songs, "Way Home - Harbor Lane | 68 bpm | Bb/Way Home Project/Ableton Project Info");
        setAge(touch(songs, "Way Home - Harbor Lane | 68 bpm | Bb/Way Home Project/Way Home #acoustic.als"), 10);
        touch(songs, "Way Home - Harbor Lane | 68 bpm | Bb/_MultiTracks/Drums | Way Home - HL.wav");
        return songs;
    }

    // Kept apart from the library directory, so that the override never lies inside a scanned
    // tree.
    QTemporaryDir tmp;
    QTemporaryDir library;
};

} // namespace

// Covers the whole tree at once. Rows are compared by position, so the order counts as well:
// top-level entries by name, and within a song folder the chosen session before the others.
TEST_F(LibraryScan, ScansTheSongsFolderIntoTheExpectedLibrary)
{
    const QString songs = buildSongsFolder();
    const QString morning = songs + "/Morning Light - Harbor Lane - G - 72bpm 4:4";
    const QString home = songs + "/Way Home - Harbor Lane | 68 bpm | Bb";
    // The chosen session takes its names and values from the song folder. A further session of the
    // same folder is read from its own file name, so "Way Home.als" has no artist, key or tempo.
    // Both carry the count 2, while a session that is alone in its folder has no count.
    const std::vector<Song> expected {
        song(songs + "/03 Sunrise (Copy 2) #acoustic [red]/Sunrise.als", "03 Sunrise (Copy 2) #acoustic [red]", "Sunrise",
            std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, { "acoustic" }, { "[red]" }),
        song(songs + "/Backups/Old Mix.als", "Backups", "Old Mix"),
        song(songs + "/Deep/a/b/c/Deep Enough.als", "Deep", "Deep"),
        song(songs + "/Goodness - Ab - 68bpm/Goodness.als", "Goodness - Ab - 68bpm", "Goodness", std::nullopt, major(8), 68.0),
        song(songs + "/Loose Idea #demo.als", "Loose Idea #demo", "Loose Idea", std::nullopt, std::nullopt, std::nullopt,
            std::nullopt, std::nullopt, { "demo" }),
        song(morning + "/Morning Light.als", "Morning Light - Harbor Lane - G - 72bpm 4:4", "Morning Light", QString("Harbor Lane"),
            major(7), 72.0, TimeSignature { 4, 4 }, 2),
        song(morning + "/Morning Light (Copy 2).als", "Morning Light (Copy 2)", "Morning Light (Copy 2)", std::nullopt,
            std::nullopt, std::nullopt, std::nullopt, 2),
        song(songs + "/Project/Way Back - Harbor Lane - Bb - 68bpm 4:4.als", "Project", "Way Back", QString("Harbor Lane"),
            major(10), 68.0, TimeSignature { 4, 4 }),
        song(songs + "/Session/Morning Light/Morning Light - Harbor Lane.als", "Session", "Morning Light", QString("Harbor Lane")),
        song(home + "/Way Home Project/Way Home #acoustic.als", "Way Home - Harbor Lane | 68 bpm | Bb", "Way Home",
            QString("Harbor Lane"), major(10), 68.0, std::nullopt, 2, { "acoustic" }),
        song(home + "/Way Home.als", "Way Home", "Way Home", std::nullopt, std::nullopt, std::nullopt, std::nullopt, 2),
    };
    const std::vector<Song> scanned = LibraryScanner::scanFolder(songs);
    // Has to stop the test on a mismatch, because the loop below indexes both lists by the length
    // of the expected one.
    ASSERT_EQ(scanned.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(scanned[i], expected[i]) << "row " << i + 1;

    EXPECT_TRUE(MultiTracksDetector::isMultiTracksSet(songs + "/Goodness - Ab - 68bpm/Goodness.als"));
    EXPECT_TRUE(LibraryScanner::songsOfFolder(songs + "/Empty Song | 70 bpm").empty());
}

// The callback gets a running number, the total and the entry's name, and its return value says
// whether to go on.
TEST_F(LibraryScan, TellsEachTopLevelEntryAndStopsWhenAsked)
{
    const QString songs = buildSongsFolder();
    const std::vector<Song> whole = LibraryScanner::scanFolder(songs);
    QStringList told;
    int total = 0;
    const std::vector<Song> reported = LibraryScanner::scanFolder(songs, [&](int done, int all, const QString& name) {
        // Checked before the name is appended, so the numbers must run 1, 2, 3 without a gap or a
        // repeat.
        EXPECT_EQ(done, told.size() + 1);
        told.append(name);
        total = all;
        return true;
    });
    EXPECT_EQ(reported, whole);
    EXPECT_EQ(told.size(), total);
    // Hidden and system entries are listed too, since skipped folders and .DS_Store are reported
    // like the rest.
    EXPECT_EQ(told.size(), QDir(songs).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System).size());

    // Stopped after the entry that holds the first song.
    int calls = 0;
    // Refusing at the Sunrise entry still leaves that entry's song in the result, so a stop loses
    // nothing already reported.
    const std::vector<Song> first = LibraryScanner::scanFolder(songs, [&](int, int, const QString& name) {
        ++calls;
        return !name.startsWith("03 Sunrise");
    });
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0], whole[0]);
    // The position comes from the full run above. indexOf with an expression wants the whole
    // string to match, hence the trailing ".*"; the result counts from 0, hence the added 1.
    EXPECT_EQ(calls, told.indexOf(QRegularExpression("^03 Sunrise.*")) + 1);
}

// Key, tempo and meter in the name of the scanned folder make it a song folder itself, not a
// collection of songs.
TEST_F(LibraryScan, ReadsASongFolderNamedSongsFolderAsOneSong)
{
    const QString songs = folder(tmp.path(), "My Song | Ebmaj | 120 BPM | 4:4");
    // Older than the other session (10 against 20) but named like the folder's title, which
    // outweighs the date.
    setAge(touch(songs, "My Song.als"), 10);
    setAge(touch(songs, "Sub/Other.als"), 20);
    const std::vector<Song> scanned = LibraryScanner::scanFolder(songs);
    ASSERT_EQ(scanned.size(), 2u);
    EXPECT_EQ(scanned[0], song(songs + "/My Song.als", "My Song | Ebmaj | 120 BPM | 4:4", "My Song", std::nullopt,
                              MusicalKey(3, MusicalKey::Mode::major), 120.0, TimeSignature { 4, 4 }, 2));
    EXPECT_EQ(scanned[1].folderName, "Other");

    // A song-folder name without sessions of its own (none down to three levels) falls
    // through to the walk.
    const QString gig = folder(tmp.path(), "Gig - 120bpm");
    // Seen from the gig folder the session lies four levels down (Tune, a, b, c) and is out of
    // reach. Seen from the entry "Tune" it lies three down and is found.
    touch(gig, "Tune/a/b/c/Tune.als");
    const std::vector<Song> walked = LibraryScanner::scanFolder(gig);
    ASSERT_EQ(walked.size(), 1u);
    EXPECT_EQ(walked[0].folderName, "Tune");
}

TEST_F(LibraryScan, UnreadableOrEmptyFoldersGiveNothing)
{
    EXPECT_TRUE(LibraryScanner::scanFolder(tmp.path() + "/missing").empty());
    // touch returns the path of the file it made, so this scans a plain file as if it were a
    // folder.
    EXPECT_TRUE(LibraryScanner::scanFolder(touch(tmp.path(), "file.als")).empty());
    EXPECT_TRUE(LibraryScanner::scanFolder(folder(tmp.path(), "Empty")).empty());
    EXPECT_TRUE(LibraryScanner::rankedSessions(tmp.path() + "/missing").isEmpty());
    EXPECT_FALSE(LibraryScanner::bestSession(tmp.path() + "/missing"));
}

TEST_F(LibraryScan, OrdersEntriesCaseInsensitivelyAndSkipsDanglingLinks)
{
    const QString songs = folder(tmp.path(), "Library");
    touch(songs, "cherry/cherry.als");
    touch(songs, "Banana/Banana.als");
    touch(songs, "apple.als");
    // The skipped names count in any letter case, here and in the next line; neither "x" may
    // appear among the titles.
    touch(songs, "BACKUP/x.als");
    touch(songs, "ableSet/x.als");
    QFile::link(songs + "/nowhere", songs + "/Dangling.als");
    // The title comes from the link's own name, so the session behind it is listed twice, as
    // "cherry" and as "Linked".
    QFile::link(songs + "/cherry", songs + "/Linked");
    QStringList titles;
    for (const Song& s : LibraryScanner::scanFolder(songs))
        titles << s.title;
    // A link to a song folder is a song folder of its own.
    EXPECT_EQ(titles, (QStringList { "apple", "Banana", "cherry", "Linked" }));

    // A walk that finds nothing falls back to the folder's own sessions, where "_" folders
    // are not skipped.
    const QString loose = folder(tmp.path(), "Loose");
    // The title expected below is the folder's name and not "x", since the fallback reads the
    // folder as a song folder.
    touch(loose, "_hidden/x.als");
    const std::vector<Song> fallback = LibraryScanner::scanFolder(loose);
    ASSERT_EQ(fallback.size(), 1u);
    EXPECT_EQ(fallback[0].folderName, "Loose");
    EXPECT_EQ(fallback[0].title, "Loose");
}

// Sessions are ranked by project folder first, then by whether the name holds the folder's title.
TEST_F(LibraryScan, RanksSessionsOfASongFolder)
{
    // This local hides the helper song() for the rest of the test.
    const QString song = folder(tmp.path(), "Title - Artist");
    // The oldest of the title matches and still the first, because it lies directly in the song
    // folder. In "Sub" the date then decides, 100 before 40.
    setAge(touch(song, "title live.als"), 0);
    // Lies at the top and is newer than one of the matches, but lacks the title and therefore
    // comes last.
    setAge(touch(song, "other.als"), 50);
    setAge(touch(song, "Sub/TITLE #x.als"), 100);
    setAge(touch(song, "Sub/title [red].als"), 40);
    // The title may stand anywhere in the session's name. This is also the deepest level read; the
    // next line goes one too far.
    touch(song, "a/b/c/deepest title.als");
    touch(song, "a/b/c/d/hidden title.als");
    // Skipped at this level too, in whatever case the names are written, as is the hidden folder
    // further down.
    touch(song, "zelkCore/title.als");
    touch(song, "_MULTITRACKS/title.als");
    touch(song, "BackUp/title.als");
    touch(song, "ABLESET/title.als");
    touch(song, ".cache/title.als");
    touch(song, "notes.txt");
    EXPECT_EQ(LibraryScanner::rankedSessions(song),
        (QStringList { song + "/title live.als", song + "/Sub/TITLE #x.als", song + "/Sub/title [red].als",
            song + "/a/b/c/deepest title.als", song + "/other.als" }));

    // A project folder wins whatever the name and date.
    setAge(touch(song, "Old project/zzz.als"), -10);
    EXPECT_EQ(LibraryScanner::bestSession(song), song + "/Old project/zzz.als");
    // So does a folder holding "Ableton Project Info", whose own sessions are never collected.
    const QString live = folder(tmp.path(), "Live");
    touch(live, "Ableton Project Info/Live.als");
    // Has both the matching title and the later date, yet loses to "Other.als", which lies in the
    // project folder itself.
    setAge(touch(live, "Sub/Live.als"), 100);
    setAge(touch(live, "Other.als"), 0);
    EXPECT_EQ(LibraryScanner::rankedSessions(live), (QStringList { live + "/Other.als", live + "/Sub/Live.als" }));

    // An empty hint matches nothing: the newer session wins.
    const QString blank = folder(tmp.path(), " - Artist");
    setAge(touch(blank, "a.als"), 0);
    setAge(touch(blank, "b.als"), 5);
    EXPECT_EQ(LibraryScanner::rankedSessions(blank), (QStringList { blank + "/b.als", blank + "/a.als" }));
    EXPECT_EQ(LibraryScanner::titleHint(" - Artist"), "");
    // The cut comes at the first separator of either kind, and "|" needs no blanks around it. The
    // hint is in lower case, ready to compare with sessionStem.
    EXPECT_EQ(LibraryScanner::titleHint("Way Home| 68 - x"), "way home");
    EXPECT_EQ(LibraryScanner::sessionStem("Way Home #a [red].ALS"), "way home");
}

TEST_F(LibraryScan, FillsSongsFromFolderAndSession)
{
    // "Audio" names no song, so the title and the values come from the session's own name.
    const QString folderPath = folder(tmp.path(), "Audio");
    const QString session = touch(folderPath, "Intro Project/Intro - Jo | C - D | 90 bpm #live [blue] [x].als");
    const Song first = LibraryScanner::songFromFolder(folderPath, session);
    EXPECT_EQ(first.title, "Intro");
    EXPECT_EQ(first.artist, QString("Jo"));
    EXPECT_EQ(first.key, major(0));
    EXPECT_EQ(first.endKey, major(2));
    EXPECT_EQ(first.bpm, 90.0);
    // "[x]" is no colour and is dropped.
    EXPECT_EQ(first.nameAttributes, QStringList { "[blue]" });
    EXPECT_EQ(first.nameTags, QStringList {}) << "the session's own tags come only after a project-folder song name";

    // Read without its folder, the session keeps its whole name as the folder name and has no
    // count of neighbours.
    const Song other = LibraryScanner::songFromSession(session);
    EXPECT_EQ(other.folderName, "Intro - Jo | C - D | 90 bpm #live [blue] [x]");
    EXPECT_EQ(other.nameTags, QStringList { "live" });
    EXPECT_FALSE(other.coLocatedProjectCount);
    EXPECT_TRUE(other.tagsInTitle);
    EXPECT_FALSE(other.cardColor);

    // Attributes come from the session name when the folder reading has none.
    const QString plain = folder(tmp.path(), "Plain Song");
    const Song withSessionAttributes = LibraryScanner::songFromFolder(plain, touch(plain, "Plain Song [red] #t.als"));
    EXPECT_EQ(withSessionAttributes.nameAttributes, QStringList { "[red]" });
}

// An absent key and an empty text are different results here. "Song.als" names no key, so the "Am"
// of its folder is used.
TEST(LibraryScannerNames, KeysOfPaths)
{
    const std::pair<const char*, std::optional<QString>> cases[] = {
        // The file name wins when it names a key as it stands, extension and all.
        { "/x/Song - Am/Song - C - 90bpm.als", "Cmaj" },
        { "/x/Song - Am/Song - Cmaj.als", "Cmaj" },
        // "C.als" names no key, so the folder's key is the path's.
        { "/x/Song - Am/Song - C.als", "Cmaj" },
        { "/x/Song - Am/Song.als", "Amin" },
        { "/Songs/Way Home | Bb/Way Home.als", "Bbmaj" },
        { "/Songs/Plain/Plain.als", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& [path, key] : cases)
        EXPECT_EQ(LibraryScanner::keyFromPath(path), key) << path;
}

TEST(LibraryScannerNames, ColoursAndStems)
{
    // "[demo]" is passed over, then the first colour wins over the later red. It is trimmed and
    // put in lower case.
    EXPECT_EQ(LibraryScanner::colorAttribute("Song [demo] [ Teal ] [red] #x"), QString("teal"));
    EXPECT_FALSE(LibraryScanner::colorAttribute("Song [3:45]"));
    EXPECT_FALSE(LibraryScanner::colorAttribute("[red]")) << "a name made only of attributes keeps them";
    EXPECT_TRUE(LibraryScanner::isColorAttribute("[ROSE]"));
    // Letters are compared with their accents, so "rosé" is not taken for "rose".
    EXPECT_FALSE(LibraryScanner::isColorAttribute("[rosé]"));
    // Tags and colours come off the stem, other bracketed parts stay.
    EXPECT_EQ(LibraryScanner::nameStem("Song #a [red] [demo]"), "Song [demo]");
}

TEST(LibraryScannerNames, ExpandsItemsIntoSessions)
{
    QTemporaryDir tmp;
    const QString a = touch(tmp.path(), "Set/b.als");
    // Unlike in a scan, letter case matters here: "Backup" is skipped, while "backup" further down
    // is kept.
    touch(tmp.path(), "Set/Backup/old.als");
    touch(tmp.path(), "Set/ZelkCore/card.als");
    const QString lowerBackup = touch(tmp.path(), "Set/backup/kept.ALS");
    touch(tmp.path(), "Set/._b.als");
    touch(tmp.path(), "Set/notes.txt");
    // A "._" folder is passed over itself, not its content.
    touch(tmp.path(), "Set/._x.als/inner.txt");
    const QString underDot = touch(tmp.path(), "Set/._x.als/inner.als");
    const QString deep = touch(tmp.path(), "Set/x/y/z/A.als");
    const QString file = touch(tmp.path(), "loose.wav");
    // A file given directly is passed on whatever its type, and a missing path adds nothing. The
    // sessions of a folder come sorted by path, so "b.als" precedes "backup/" because "." sorts
    // before "a".
    EXPECT_EQ(LibraryScanner::expandSessions({ tmp.path() + "/Set", file, tmp.path() + "/missing" }),
        (QStringList { underDot, a, lowerBackup, deep, file }));
}

// The song of one session is the one the scan of its song folder gives for it, also when its
// project folder lies directly in the songs folder (then only that entry is read), for a project
// folder the walk passes over, and for sessions of every other layout.
TEST_F(LibraryScan, TheSongOfOneSessionIsTheOneItsFolderScanGives)
{
    const QString songs = buildSongsFolder();
    touch(songs, "Song C Project/Song C.als");
    folder(songs, "Song C Project/Ableton Project Info");
    // A project folder by its name alone, without "Ableton Project Info", and with two sessions to
    // choose from.
    touch(songs, "Song D Project/Song D (Copy).als");
    touch(songs, "Song D Project/Song D.als");
    touch(songs, "_Old Project/Old.als");
    touch(songs, "Gig Project/ZelkCore/Songs/Song C Project/Song C.als");
    int sessions = 0;
    // Where the folder's scan does not return the session, the expectation stays empty and
    // songOfSession must give nothing as well.
    for (const QString& session : LibraryScanner::expandSessions({ songs })) {
        std::optional<Song> expected;
        for (const Song& s : LibraryScanner::scanFolder(SongLayout::songFolder(session))) {
            // Both paths are cleaned so that a different spelling of the same file does not count
            // as a mismatch.
            if (QDir::cleanPath(s.id.toLocalFile()) == QDir::cleanPath(session)) {
                expected = s;
                break;
            }
        }
        EXPECT_EQ(LibraryScanner::songOfSession(session), expected) << session.toStdString();
        ++sessions;
    }
    // Guards against a loop that passes because it found hardly anything to compare.
    EXPECT_GE(sessions, 15);
    const std::optional<Song> c = LibraryScanner::songOfSession(songs + "/Song C Project/Song C.als");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->folderName, "Song C Project");
    EXPECT_FALSE(LibraryScanner::songOfSession(songs + "/_Old Project/Old.als"));
}
