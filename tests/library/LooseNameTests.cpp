/*
 * Feeds names to the free-form name reader and to the key helpers beneath it, and compares the
 * texts they return. A name is cut at "|" into a head, which gives title and artist, and later
 * parts, which give key, tempo and meter. The key helpers differ in strictness: normalizedKey
 * makes a key of nearly any text that starts with a root, while isKeyWord accepts just what is
 * written as a key.
 */
#include "QtPrinters.h"
#include "library/LooseName.h"

#include <gtest/gtest.h>

using LibraryScanner::ParsedName;

namespace {

// One row: the name, then the fields in the order they are compared. An empty text means that
// nothing was read; tempo and meter are compared as text, not as numbers.
struct Loose {
    const char* name;
    const char* title;
    const char* artist;
    const char* key;
    const char* endKey;
    const char* bpm;
    const char* timesig;
};

} // namespace

TEST(LooseName, ParsesFreeFormNames)
{
    // With several keys in one part the first and the last count, so "C - D - E" runs from C to E;
    // of several key parts the first counts. Meters are not checked for sense: "3:45" reads as
    // 3/45.
    const Loose cases[] = {
        { "Way Home - Harbor Lane | 68 bpm | Bb", "Way Home", "Harbor Lane", "Bbmaj", "", "68", "" },
        // With "|" any hyphen splits; without, it needs blanks on both sides.
        { "Way Home-Harbor Lane | 68bpm", "Way Home", "Harbor Lane", "", "", "68", "" },
        { "Way Home-Harbor Lane", "Way Home-Harbor Lane", "", "", "", "", "" },
        { "Non-Stop - Harbor Lane | 120 bpm", "Non", "Stop - Harbor Lane", "", "", "120", "" },
        { "Non-Stop - Harbor Lane", "Non-Stop", "Harbor Lane", "", "", "", "" },
        { "Way Home | 120 BPM | 4:4 | C - D", "Way Home", "", "Cmaj", "Dmaj", "120", "4/4" },
        { "Way Home | C - D - E", "Way Home", "", "Cmaj", "Emaj", "", "" },
        { "Way Home | C -", "Way Home", "", "Cmaj", "", "", "" },
        { "Way Home | Gm | Am", "Way Home", "", "Gmin", "", "", "" },
        { "Way Home | 120 bppmm", "Way Home", "", "", "", "120", "" },
        { "Way Home | 3:45", "Way Home", "", "", "", "", "3/45" },
        { "Way Home | 6 : 8", "Way Home", "", "", "", "", "6/8" },
        // A key word anywhere is read but stays where it stood.
        { "Way Home - Harbor Lane Gmaj", "Way Home", "Harbor Lane Gmaj", "Gmaj", "", "", "" },
        { "Way Home | F# minor", "Way Home", "", "F#min", "", "", "" },
        { "Way Home | A flat", "Way Home", "", "Abmaj", "", "", "" },
        { "Way Home | Amazing", "Way Home", "", "", "", "", "" },
        { "|Way Home", "", "", "", "", "", "" },
        { "Way Home |", "Way Home", "", "", "", "", "" },
        // The tempo and meter come only from the parts after the head.
        { "120 bpm 4/4", "120 bpm 4/4", "", "", "", "", "" },
        { "My Song | Ebmaj | 120 BPM | 4:4", "My Song", "", "Ebmaj", "", "120", "4/4" },
    };
    for (const Loose& c : cases) {
        const ParsedName p = LibraryScanner::parseLooseName(QString::fromUtf8(c.name));
        SCOPED_TRACE(c.name);
        EXPECT_EQ(p.title, QString::fromUtf8(c.title));
        EXPECT_EQ(p.artist, QString::fromUtf8(c.artist));
        EXPECT_EQ(p.key, QString::fromUtf8(c.key));
        EXPECT_EQ(p.endKey, QString::fromUtf8(c.endKey));
        EXPECT_EQ(p.bpm, QString::fromUtf8(c.bpm));
        EXPECT_EQ(p.timesig, QString::fromUtf8(c.timesig));
        // Holds for "F# minor" too, whose "#" is a sharp and starts no tag.
        EXPECT_TRUE(p.tags.isEmpty());
        EXPECT_TRUE(p.attributes.isEmpty());
    }
}

TEST(LooseName, NormalizesKeys)
{
    // The root becomes upper case and a missing mode becomes major: in "bb" the first letter is
    // the root and the second the flat. Text that names no key comes back unchanged, blanks
    // included.
    const std::pair<const char*, const char*> cases[] = {
        { "f# minor", "F#min" },
        { "B flat", "Bbmaj" },
        { "e\u266D", "Ebmaj" },
        { "D\u266F", "D#maj" },
        { "bb", "Bbmaj" },
        { "Dmm", "Dmin" },
        { "Gsus", "Gmaj" },
        // An upper-case B after the root is no flat here.
        { "AB", "Amaj" },
        { "C sharp mi", "C#min" },
        { "Am", "Amin" },
        { "  g  ", "Gmaj" },
        { "Hello", "Hello" },
        { "", "" },
        { "  ", "  " },
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(LibraryScanner::normalizedKey(QString::fromUtf8(text)), QString::fromUtf8(expected)) << text;
}

TEST(LooseName, TellsKeyWordsAndLists)
{
    for (const char* word : { "G", "Bb", "F# minor", "A flat", "Cmajor", "Cmaj7", "Ebm", "G#mi", "AB", "e\u266D" })
        EXPECT_TRUE(LibraryScanner::isKeyWord(QString::fromUtf8(word))) << word;
    // "Gsus" is refused although normalizedKey turns it into Gmaj, so the two must not be swapped
    // for one another.
    for (const char* word : { "Gsus", "Amazing", "Amen", "Key", "", "Ab/Bb" })
        EXPECT_FALSE(LibraryScanner::isKeyWord(QString::fromUtf8(word))) << word;

    // Empty places between hyphens are allowed as long as one key is there, hence "C -" passes and
    // "-" does not.
    EXPECT_TRUE(LibraryScanner::isKeyList("C - D"));
    EXPECT_TRUE(LibraryScanner::isKeyList("C -"));
    EXPECT_FALSE(LibraryScanner::isKeyList("C - x"));
    EXPECT_FALSE(LibraryScanner::isKeyList("-"));
    EXPECT_FALSE(LibraryScanner::isKeyList("   "));

    // Beginnings of "minor" count, as does a doubled "m"; one wrong letter as in "mij" is enough
    // to refuse.
    EXPECT_TRUE(LibraryScanner::isMinorWord("m"));
    EXPECT_TRUE(LibraryScanner::isMinorWord("mm"));
    EXPECT_TRUE(LibraryScanner::isMinorWord("mi"));
    EXPECT_TRUE(LibraryScanner::isMinorWord("minor"));
    EXPECT_FALSE(LibraryScanner::isMinorWord(""));
    EXPECT_FALSE(LibraryScanner::isMinorWord("mij"));
    EXPECT_FALSE(LibraryScanner::isMinorWord("major"));
}

TEST(LooseName, FindsTheKeyATextNames)
{
    // In "Em | Dm" the head is taken as a title, so Dm is found first. In "Em | x" no later part
    // names a key, and the head is tried after all.
    const std::pair<const char*, std::optional<QString>> cases[] = {
        { "Song - Artist - F#m - 120bpm", "F#min" },
        { "C - G", "Cmaj" },
        { "G major", "Gmaj" },
        { "A flat minor", "Abmin" },
        // The free-form reading takes a later part's key before the hyphen parts are tried.
        { "Em | Dm", "Dmin" },
        { "Em | x", "Emin" },
        { "Ab/Bb", std::nullopt },
        { "Key of G", std::nullopt },
        { "Hello", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(LibraryScanner::keyText(QString::fromUtf8(text)), expected) << text;
}
