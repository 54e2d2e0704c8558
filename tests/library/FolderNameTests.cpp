/*
 * Pins down how title, artist, key, tempo, meter, tags and attributes are read out of folder and
 * session names. Tables pair an input with the expected reading, and a failing row is named by its
 * trace or message. Tag and attribute extraction, title cleaning and scoring are tested as
 * separate steps, and the last test shows how a folder name and the session path inside it combine
 * into one result. Paths are plain strings with nothing created on disk, so the expected values
 * come from the text alone.
 */
#include "QtPrinters.h"
#include "library/FolderName.h"

#include <gtest/gtest.h>

using LibraryScanner::ParsedName;

namespace {

// One table row: the input name and the fields it should yield. There is no member for an end key,
// because expectReading requires that one to be empty; names with two keys belong in the
// parseSongFolder table, which compares whole ParsedName values.
struct Reading {
    const char* name;
    const char* title;
    const char* artist;
    const char* key;
    const char* bpm;
    const char* timesig;
    QStringList tags;
    QStringList attributes;
};

// Compares field by field so that a failure shows which field differs. EXPECT rather than ASSERT
// lets the remaining fields report too.
void expectReading(const ParsedName& p, const Reading& c)
{
    EXPECT_EQ(p.title, QString::fromUtf8(c.title));
    EXPECT_EQ(p.artist, QString::fromUtf8(c.artist));
    EXPECT_EQ(p.key, QString::fromUtf8(c.key));
    EXPECT_EQ(p.bpm, QString::fromUtf8(c.bpm));
    EXPECT_EQ(p.timesig, QString::fromUtf8(c.timesig));
    EXPECT_EQ(p.tags, c.tags);
    EXPECT_EQ(p.attributes, c.attributes);
    EXPECT_TRUE(p.endKey.isEmpty());
}

} // namespace

// parseFolderName gives a value only when the name ends in a tempo, optionally followed by a
// meter; other names yield an empty optional.
TEST(FolderName, ReadsHyphenNamesEndingInATempo)
{
    // Keys and meters come out in one spelling: "G" becomes "Gmaj", "Am" becomes "Amin", and both
    // "6:8" and "4:4" get a slash. The tempo stays text, so "96.5" keeps its fraction. The meter
    // may follow the tempo directly or stand in a hyphen part of its own.
    const Reading cases[] = {
        { "Morning Light - Harbor Lane - G - 72bpm 4/4", "Morning Light", "Harbor Lane", "Gmaj", "72", "4/4", {}, {} },
        { "Morning Light - Harbor Lane - 72 BPM - 6:8", "Morning Light", "Harbor Lane", "", "72", "6/8", {}, {} },
        { "Morning Light - Harbor Lane - Am - 96.5bpm 3/4", "Morning Light", "Harbor Lane", "Amin", "96.5", "3/4", {}, {} },
        // The title ends at the first hyphen, blanks or not.
        { "Non-Stop - Harbor Lane - 120bpm", "Non", "Stop - Harbor Lane", "", "120", "", {}, {} },
        // The title's own part may be the key.
        { "E - 120bpm", "E", "", "Emaj", "120", "", {}, {} },
        // Only a key in the last hyphen part is cut from the artist.
        { "Morning Light - G - Harbor Lane - 72bpm", "Morning Light", "G - Harbor Lane", "Gmaj", "72", "", {}, {} },
        { "Goodness - Ab - 68bpm", "Goodness", "", "Abmaj", "68", "", {}, {} },
        { "Way Back - Harbor Lane - Bb - 68bpm 4:4", "Way Back", "Harbor Lane", "Bbmaj", "68", "4/4", {}, {} },
        { "120bpm", "", "", "", "120", "", {}, {} },
        // The block takes in leading hyphens; a prefix that does not begin with the title is
        // the artist's source whole.
        { "- - 90 bpm", "", "", "", "90", "", {}, {} },
        { "-x- 90 bpm", "x", "x", "", "90", "", {}, {} },
    };
    for (const Reading& c : cases) {
        SCOPED_TRACE(c.name);
        const auto p = LibraryScanner::parseFolderName(QString::fromUtf8(c.name));
        // ASSERT ends the test here, because expectReading dereferences the optional and an empty
        // one must not reach it.
        ASSERT_TRUE(p.has_value());
        expectReading(*p, c);
    }
    // Rejected in turn: no tempo, a pipe instead of hyphens, a tag behind the tempo, and other
    // text behind the tempo.
    for (const char* name : { "Morning Light - Harbor Lane", "Way Home | 68 bpm", "Song - 72bpm #live", "Song 72bpm extra" })
        EXPECT_FALSE(LibraryScanner::parseFolderName(QString::fromUtf8(name)).has_value()) << name;
}

// parseSessionName returns a ParsedName directly, so a name without recognisable parts still gives
// a title. A name that would be emptied by stripping is kept whole: "#live" stays the title and is
// also listed as a tag, while "[red]" stays the title and yields no attribute.
TEST(FolderName, ReadsSessionNamesWithTagsAndAttributes)
{
    // Brackets leave the title only when their content is an attribute word. In "Song [Red] [3:45]
    // [.wav] [demo] #acoustic" three brackets move to the attributes, but "[demo]" remains and the
    // title is "Song [demo]".
    const Reading cases[] = {
        { "Morning Light - Harbor Lane - 72bpm #live", "Morning Light", "Harbor Lane", "", "72", "", { "live" }, {} },
        { "#live", "#live", "", "", "", "", { "live" }, {} },
        { "[red]", "[red]", "", "", "", "", {}, {} },
        { "[12.05]", "[12.05]", "", "", "", "", {}, {} },
        { "x [12.05]", "x", "", "", "", "", {}, { "[12.05]" } },
        { "Song [Red] [3:45] [.wav] [demo] #acoustic", "Song [demo]", "", "", "", "", { "acoustic" }, { "[Red]", "[3:45]", "[.wav]" } },
        { "x [ Nosong ]", "x", "", "", "", "", {}, { "[ Nosong ]" } },
        { "x [3:4]", "x [3:4]", "", "", "", "", {}, {} },
        // "C#min" starts no tag: the "#" follows a letter.
        { "Song | C#min #Live #2", "Song", "", "C#min", "", "", { "Live", "2" }, {} },
        { "Loose Idea #demo", "Loose Idea", "", "", "", "", { "demo" }, {} },
        { "03 Sunrise (Copy 2) #acoustic [red]", "03 Sunrise (Copy 2)", "", "", "", "", { "acoustic" }, { "[red]" } },
    };
    for (const Reading& c : cases) {
        SCOPED_TRACE(c.name);
        expectReading(LibraryScanner::parseSessionName(QString::fromUtf8(c.name)), c);
    }
}

TEST(FolderName, ExtractsHashtagsAndAttributes)
{
    // A tag runs up to the next "#"; a "#" after a letter starts none.
    auto tags = LibraryScanner::extractHashtags("a #x#y  b\t#z");
    // "x" and "z" are cut out. "#y" follows a letter and stays, and the blanks and the tab around
    // the cuts shrink to single spaces.
    EXPECT_EQ(tags.rest, "a #y b");
    EXPECT_EQ(tags.items, (QStringList { "x", "z" }));
    tags = LibraryScanner::extractHashtags("#-no # ## x");
    // A "#" followed by a hyphen, a blank or another "#" starts no tag, and with nothing found the
    // text comes back unchanged.
    EXPECT_EQ(tags.rest, "#-no # ## x");
    EXPECT_TRUE(tags.items.isEmpty());
    tags = LibraryScanner::extractHashtags(" #only #tags ");
    // When the text is nothing but tags, the rest is the input with its outer blanks, yet the tags
    // are still reported.
    EXPECT_EQ(tags.rest, " #only #tags ");
    EXPECT_EQ(tags.items, (QStringList { "only", "tags" }));

    auto attributes = LibraryScanner::extractAttributes("[red]  Song [x] [Blue]");
    // Attributes are taken from the front as well as the end. "[x]" is no attribute word and
    // stays; the items keep their brackets and their case.
    EXPECT_EQ(attributes.rest, "Song [x]");
    EXPECT_EQ(attributes.items, (QStringList { "[red]", "[Blue]" }));
    attributes = LibraryScanner::extractAttributes(" [red] [blue] ");
    // Unlike the hashtags, attributes that make up the whole text are not reported at all.
    EXPECT_EQ(attributes.rest, " [red] [blue] ");
    EXPECT_TRUE(attributes.items.isEmpty());

    // The word is passed without brackets; case and outer blanks do not matter.
    for (const char* word : { "red", " GRAY ", "nosong", "3:45", "12.05", ".wav", ".stems-v2" })
        EXPECT_TRUE(LibraryScanner::isAttributeWord(word)) << word;
    // A length needs two digits after the colon, which rules out "3:4" and "1:234", and a file
    // type needs its leading dot.
    for (const char* word : { "demo", "live", "3:4", "", "1:234", "wav", "purple-ish" })
        EXPECT_FALSE(LibraryScanner::isAttributeWord(word)) << word;
}

// cleanTitle drops a leading track number and trailing copy or project marks, but keeps a title
// that consists of nothing else, such as "Project" or "(2)".
TEST(FolderName, CleansTitles)
{
    // Marks can be stacked: "Morning Light (2) Project" loses both. A number followed by a dot
    // needs a blank after it, so "12.Morning" is untouched, and the four digits of "2024 Tour" are
    // not taken as a track number.
    const std::pair<const char*, const char*> cases[] = {
        { "03 Morning Light (Copy 2)", "Morning Light" },
        { "Morning Light copy (2)", "Morning Light" },
        { "Morning Light (2) Project", "Morning Light" },
        { "Morning Light (copy)", "Morning Light" },
        { "Project", "Project" },
        { "(2)", "(2)" },
        { "12. Morning", "Morning" },
        { "12.Morning", "12.Morning" },
        { "2024 Tour", "2024 Tour" },
        { "7 Lanterns", "Lanterns" },
        { "01 - Intro", "Intro" },
        { "7 ", "7" },
        { "  Sunrise  ", "Sunrise" },
    };
    for (const auto& [title, expected] : cases)
        EXPECT_EQ(LibraryScanner::cleanTitle(title), expected) << title;
}

TEST(FolderName, ScoresNames)
{
    // Generic names, dates and the empty name score 0. A title gives 1 and an artist adds 2, so
    // "Morning Light - Harbor Lane" has 3; key, tempo and meter together add 3 more and make 6.
    // parseSongFolder's cases below depend on this ranking.
    const std::pair<const char*, int> cases[] = {
        { "Project", 0 },
        { "Untitled Project", 0 },
        { "2023-05-01", 0 },
        { "", 0 },
        { "Backups", 0 },
        { "Morning Light", 1 },
        { "Morning Light - Harbor Lane", 3 },
        { "Morning Light - Harbor Lane - G - 72bpm 4/4", 6 },
        { "Way Home | 68 bpm | Bb", 3 },
    };
    for (const auto& [name, score] : cases)
        EXPECT_EQ(LibraryScanner::nameScore(name), score) << name;
}

// The pipe form counts here although parseFolderName rejects it. A tag behind the tempo
// disqualifies the name in both.
TEST(FolderName, TellsSongFolderNames)
{
    EXPECT_TRUE(LibraryScanner::isSongFolderName("Way Home | 68 bpm"));
    EXPECT_TRUE(LibraryScanner::isSongFolderName("Goodness - Ab - 68bpm"));
    EXPECT_FALSE(LibraryScanner::isSongFolderName("Morning Light - Harbor Lane - 72bpm #live"));
    EXPECT_FALSE(LibraryScanner::isSongFolderName("Songs"));
}

// Names run from the outermost folder down to the session file, without the song folder itself. A
// trailing slash on the folder makes no difference, and "Take.2.als" loses only its last suffix.
TEST(FolderName, ListsTheNamesBetweenFolderAndSession)
{
    EXPECT_EQ(LibraryScanner::nameCandidates("/S/Song", "/S/Song/Song.als"), QStringList { "Song" });
    EXPECT_EQ(LibraryScanner::nameCandidates("/S/Song/", "/S/Song/a/b/Take.2.als"), (QStringList { "a", "b", "Take.2" }));
}

TEST(FolderName, ReadsASongFolderWithItsSession)
{
    struct Case {
        const char* folder;
        const char* session;
        ParsedName expected;
    };
    // The expected values list endKey between key and bpm, which the Reading rows above do not
    // have. Missing fields can be filled from inner names: "Morning Light | 72 bpm | 4:4" supplies
    // tempo and meter, and its session "Morning Light | C - D" adds Cmaj with end key Dmaj. Among
    // inner names the better score wins, so "Morning Light - Harbor Lane" (3) beats "Morning
    // Light" (1) and brings its artist.
    const Case cases[] = {
        { "/S/Project", "/S/Project/Way Home - Harbor Lane - Bb - 68bpm 4:4.als",
            { "Way Home", "Harbor Lane", "Bbmaj", "", "68", "4/4", {}, {} } },
        // A folder that scores 1 keeps its title; inner artists are not taken.
        { "/S/Morning Light", "/S/Morning Light/Morning Light Project/Morning Light - Harbor Lane - G - 72bpm.als",
            { "Morning Light", "", "Gmaj", "", "72", "", {}, {} } },
        // A complete folder name is read alone; its number stays.
        { "/S/01 Morning Light - Harbor Lane - G - 72bpm 4:4", "/S/01 Morning Light - Harbor Lane - G - 72bpm 4:4/x - Cm - 90bpm 3:4.als",
            { "01 Morning Light", "Harbor Lane", "Gmaj", "", "72", "4/4", {}, {} } },
        { "/S/Morning Light | 72 bpm | 4:4", "/S/Morning Light | 72 bpm | 4:4/Morning Light | C - D.als",
            { "Morning Light", "", "Cmaj", "Dmaj", "72", "4/4", {}, {} } },
        { "/S/Session", "/S/Session/Morning Light/Morning Light - Harbor Lane.als",
            { "Morning Light", "Harbor Lane", "", "", "", "", {}, {} } },
        { "/S/03 Sunrise (Copy 2) #acoustic [red]", "/S/03 Sunrise (Copy 2) #acoustic [red]/Sunrise.als",
            { "Sunrise", "", "", "", "", "", { "acoustic" }, { "[red]" } } },
        // The winning inner name gives the attributes when the folder has none; never its tags.
        { "/S/Audio", "/S/Audio/Intro [blue] #x.als", { "Intro", "", "", "", "", "", {}, { "[blue]" } } },
        // Nothing inner scores: the folder's own (generic) name stays the title.
        { "/S/Sessions", "/S/Sessions/2024.als", { "Sessions", "", "", "", "", "", {}, {} } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.session);
        EXPECT_EQ(LibraryScanner::parseSongFolder(QString::fromUtf8(c.folder), QString::fromUtf8(c.session)), c.expected);
    }
}
