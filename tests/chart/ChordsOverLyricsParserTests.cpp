// Chord sheets as people type them: tab staves, chord fingerings and credits never sung, a
// single chord row over a single lyric; and the SongSelect writers line, whatever separates the
// names.
#include "chart/ChartParse.h"
#include "chart/ChartPatterns.h"
#include "chart/ChordsOverLyricsParser.h"
#include "support/CardPrinters.h"

#include <gtest/gtest.h>

namespace {

using namespace ChartParser;

// Checks that typed chord sheets lose what nobody sings and keep their chords over the right
// words. A SheetCase row goes through parse() as a whole, and the chord rows come back as
// bracketed chords inside the lyrics. The line tests then try the four predicates for tab staves,
// fingerings, credits and names one by one, each with lines it must accept and similar ones it
// must refuse. The last test puts a writers line with different separators into a SongSelect sheet
// and expects the same body every time.
struct SheetCase {
    const char* sheet;
    const char* text;
    ChartFormat format;
    // Like the artist, compared even when it is nullopt, which then means that none may be found.
    std::optional<QString> title;
    std::optional<QString> artist;
    QStringList body;
    // The full expected list with its exact wording, so a change to a message or to what is
    // counted breaks the row.
    QStringList warnings;
};

TEST(ChordsOverLyricsParser, ChordSheets)
{
    const std::vector<SheetCase> cases {
        { "tab staves, with or without a bar after the string, and the chords over them",
            "Harbor Riff\n\nIntro\n  F        F/B\ne|-----0---|---1---|\nB|--1------|-------|\nE -----|-------|\n|-----3---|-----|\n\n"
            "Verse\nG          C\nWalking on the pier",
            ChartFormat::chordsOverLyrics, "Harbor Riff", std::nullopt,
            { "{Intro}", "[F] [F/B]", "{Verse}", "[G]Walking on [C]the pier" },
            { "Skipped 4 tab line(s)." } },
        { "fingerings and credits",
            "Lantern Song\nComposer: Ada Reed\nWords and music by Ada Reed\nG = 320033\nAm: x02210   C: x32010\nD x x 0 2 3 2\n\n"
            "G         Am\nLight the lantern\nAda Reed / Tom Bell\n(c) 2024 Quay Songs",
            ChartFormat::chordsOverLyrics, "Lantern Song", std::nullopt, { "{Verse}", "[G]Light the [Am]lantern" },
            { "Skipped 7 line(s) that are not lyrics (credits, chord fingerings)." } },
        { "a single chord row over a single lyric line", "G   C\nRow the boat", ChartFormat::chordsOverLyrics, std::nullopt,
            std::nullopt, { "{Verse}", "[G]Row [C]the boat" }, {} },
        { "the same under a title and an artist line", "Small Song\nby Ada Reed\n\nG   C\nRow the boat",
            ChartFormat::chordsOverLyrics, "Small Song", "by Ada Reed", { "{Verse}", "[G]Row [C]the boat" }, {} },
        { "a sheet with Title and Artist fields", "Title: Slow Tide\nArtist: Ada Reed\n\nVerse 1\nAm       G\nSlow the tide",
            ChartFormat::chordsOverLyrics, "Slow Tide", "Ada Reed", { "{Verse 1}", "[Am]Slow the [G]tide" }, {} },
        { "prose: the sentence after the title is no artist",
            "Open Water\nThe sea was calm that night, and we rowed out.\nNobody sang.", ChartFormat::unknown, "Open Water",
            std::nullopt, { "{Verse}", "The sea was calm that night, and we rowed out.", "Nobody sang." }, {} },
        // The text says Chart Pro; the plain reader keeps what that reader could not place.
        { "a key and tempo line as Chart Pro prints it, and no heading",
            "Key: G  Tempo: 72\nG       C\nMorning on the quay", ChartFormat::chartPro, std::nullopt, std::nullopt,
            { "{Verse}", "[G]Morning [C]on the quay" }, {} },

    };
    for (const SheetCase& c : cases) {
        SCOPED_TRACE(c.sheet);
        // Read as UTF-8, so that non-ASCII characters in a row arrive as single characters.
        const ParsedChart chart = parse(QString::fromUtf8(c.text));
        EXPECT_EQ(chartFormatRawValue(chart.format), chartFormatRawValue(c.format));
        EXPECT_EQ(chart.title, c.title);
        EXPECT_EQ(chart.artist, c.artist);
        EXPECT_EQ(chart.body.toStdString(), c.body.join('\n').toStdString());
        EXPECT_EQ(chart.warnings, c.warnings);
    }
}

TEST(ChordsOverLyricsParser, LinesThatAreNotSung)
{
    // The string letter may be missing or in either case, and the bar after it may be missing too;
    // what the lines share is runs of hyphens with fret digits or bars between them.
    for (const char* line : { "e|--0--2--3--|", "E -----|-----|", "|-----3---|-----|", "B ---1---1---", "G|-5h7-7p5-----|" })
        EXPECT_TRUE(isTabStaffLine(line)) << line;
    // Each has something of a staff, a leading string letter, hyphens or bars, yet is a lyric, a
    // chord row or a remark. Accepting one would drop it from the song.
    for (const char* line : { "Every line - a wave", "G - C - D", "E", "-- softly --", "A|  G  |  D  |" })
        EXPECT_FALSE(isTabStaffLine(line)) << line;

    // Each chord is followed by six marks, digits or x, one per guitar string, whether written
    // together, apart or in parentheses.
    for (const char* line : { "G = 320033", "Am: x02210", "C x 3 2 0 1 0", "Am x02210  C x32010", "D/F# 2x0232", "F (133211)" })
        EXPECT_TRUE(isChordFingeringLine(line)) << line;
    // Rows of chords and of Nashville numbers are no fingerings.
    for (const char* line : { "G C D", "G   C   320033", "1 4 5 1 6 4 5", "Am x0", "Gone 320033" })
        EXPECT_FALSE(isChordFingeringLine(line)) << line;

    for (const char* line : { "Composer: Ada Reed", "Words and Music by Ada Reed", "© 2024 Quay Songs", "(c) 2024 Quay Songs",
             "Copyright 2024", "CCLI Song # 1234", "For use solely with the SongSelect Terms of Use", "Tuning: standard" })
        EXPECT_TRUE(isCreditLine(line)) << line;
    // The first two start with words that also open credits, so a check on the first word alone
    // would take lyrics away.
    for (const char* line : { "Words are all I have", "Music in the night", "Light the lantern" })
        EXPECT_FALSE(isCreditLine(line)) << line;

    // The last one allows a lower-case "van" inside a name, so not every word has to start with a
    // capital.
    for (const char* line : { "Beth Ann / Matt Lee", "Ann Lee | Bo Diaz", "Ann Lee, Bo Diaz", "Ann Lee & Bo Diaz", "Ann Lee and Bo van Dyke" })
        EXPECT_TRUE(isNamesLine(line)) << line;
    // A single name is refused for want of a separator; the others have one, but between repeated
    // words, lyrics, chords or section labels.
    for (const char* line : { "Ann Lee", "Holy, holy, holy", "Light the lantern / and sing", "G / C", "Verse 1 / Chorus 2" })
        EXPECT_FALSE(isNamesLine(line)) << line;
}

TEST(ChordsOverLyricsParser, SongSelectWritersAndCreditsAreNeverSung)
{
    for (const char* writers : { "Ann Lee / Bo Diaz", "Ann Lee | Bo Diaz", "Ann Lee, Bo Diaz", "Ann Lee & Bo Diaz", "Ann Lee and Bo Diaz" }) {
        SCOPED_TRACE(writers);
        const QString text = QStringLiteral("Harbor Hymn\n[Key of G]\n\nVerse 1\nG          C\nLight along the harbor\n\nCCLI Song # 1234\n")
            + QString::fromUtf8(writers)
            + QStringLiteral("\n© 2020 Quay Songs\nFor use solely with the SongSelect Terms of Use. All rights reserved.\n"
                             "Words: Public Domain\nCCLI License # 5678");
        const ParsedChart chart = parse(text);
        EXPECT_EQ(chart.format, ChartFormat::songSelect);
        EXPECT_EQ(chart.title, "Harbor Hymn");
        EXPECT_EQ(chart.key, "G");
        // C stands at column 11, which is the space before "the"; the chord is expected at the
        // start of the next word, not in the gap.
        EXPECT_EQ(chart.body, "{Verse 1}\n[G]Light along [C]the harbor");
    }
}

} // namespace
