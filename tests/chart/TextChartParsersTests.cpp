// The standard, SongSelect and Chart Pro parsers through the parse entry, on small charts of our
// own, and the rules each parser keeps on its own.
#include "chart/ChartParse.h"
#include "chart/ChartProParser.h"
#include "chart/TextChartParsers.h"
#include "support/CardPrinters.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace ChartParser;

void PrintTo(const ParsedChart& chart, std::ostream* os)
{
    *os << chartFormatRawValue(chart.format).toStdString() << " title=" << chart.title.value_or("<none>").toStdString()
        << " artist=" << chart.artist.value_or("<none>").toStdString() << " key=" << chart.key.value_or("<none>").toStdString()
        << " bpm=" << (chart.bpm ? std::to_string(*chart.bpm) : "<none>") << " time=" << chart.timeSig.value_or("<none>").toStdString()
        << "\narrangement: " << chart.arrangement.join(", ").toStdString() << "\nbody:\n"
        << chart.body.toStdString() << "\nwarnings: " << chart.warnings.join(" / ").toStdString();
}

QString fixtureText(const char* name)
{
    // The vendor's domains are written into the chart from the constants the parser uses.
    return QString::fromStdString(testsupport::readFixture(QStringLiteral("chart/") + name))
        .replace("@VENDOR_DOMAIN@", chartVendorDomain)
        .replace("@VENDOR_SPANISH_DOMAIN@", chartVendorSpanishDomain);
}

ParsedChart chart(ChartFormat format, std::optional<QString> title, std::optional<QString> artist, std::optional<QString> key,
    std::optional<double> bpm, std::optional<QString> timeSig, QStringList arrangement, QStringList body, QStringList warnings = {})
{
    ParsedChart c;
    c.format = format;
    c.title = title;
    c.artist = artist;
    c.key = key;
    c.bpm = bpm;
    c.timeSig = timeSig;
    c.arrangement = arrangement;
    c.body = body.join('\n');
    c.warnings = warnings;
    return c;
}

TEST(TextChartParsers, FixturesParseToTheirCharts)
{
    struct Case {
        const char* fixture;
        ParsedChart expected;
    };
    const std::vector<Case> cases {
        { "standard.txt",
            chart(ChartFormat::standard, "Song Title", "Artist", "G", 72, "4/4", { "Verse 1", "Chorus" },
                { "{Verse 1}", "[G]Amazing [C]grace how [G]sweet the sound", "[D]That saved a [G]wretch like me", "{Chorus}",
                    "[G]How sweet the sound" }) },
        { "songselect.txt",
            chart(ChartFormat::songSelect, "Amazing Grace", "John Newton", "G", 72, "4/4", { "Verse 1", "Chorus", "Verse 2", "Chorus" },
                { "{Verse 1}", "[G]Amazing [C]grace how [G]sweet the sound", "[G]That saved a [D]wretch like me",
                    // The chord line right before "Chorus" ends the verse; the page number and
                    // the running header are gone, the dotted "1" stays a chord.
                    "[A] [B]", "{Chorus}", "[1]How [4]sweet the sound", "[1]", "{Verse 2}", "[G]Twas grace [C]that taught" }) },
        { "chartpro.txt",
            chart(ChartFormat::chartPro, "AMAZING GRACE", "John Newton", "G", 72, "4/4",
                { "Intro", "Verse 1", "Chorus", "Verse 2", "Chorus", "Bridge", "Chorus" },
                { "{Intro}", "[G] [Csus4]", "{Verse 1}", "[Gm7][C]Amazing grace", "how sweet the sound", "[D]That saved a wretch",
                    "{Chorus}", "[G]How sweet the sound",
                    // An all-caps lyric with a section word is a heading, and the lyric after it
                    // is set aside as a note.
                    "{Break}" },
                { QString::fromUtf8("Skipped 7 performance note(s): Drums in, Softly, Full groove, Piano line, Tom groove, Cymbals…"),
                    "Letter chords from Chart Pro can drop sharps/flats: verify accidentals (the Numbers PDF avoids this)." }) },
        // Text of no known format is read plainly: its lines are kept, as lyrics.
        { "prose.txt",
            chart(ChartFormat::unknown, "Some thoughts on rehearsal", "by the music team", std::nullopt, std::nullopt, std::nullopt,
                { "Verse" }, { "{Verse}", "We start at seven and run the set twice.", "Bring water." }) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        const QString text = fixtureText(c.fixture);
        EXPECT_EQ(parse(text), c.expected);
        // Windows and old Mac line endings read alike.
        EXPECT_EQ(parse(QString(text).replace("\n", "\r\n")), c.expected);
        EXPECT_EQ(parse(QString(text).replace("\n", "\r")), c.expected);
    }
}

TEST(TextChartParsers, StandardMetadataKeepsTheFirstValues)
{
    const ParsedChart c = parseStandard({ "  Title | 4/4 | Writer  ", "Other | Someone | 90 BPM | Key: D | 3/4", "Key A 120 bpm",
        "", "{ }", "dropped with its nameless section", "{Verse}", "    [G]indented   ", "", "{Tag}" });
    EXPECT_EQ(c.title, "Title");
    // "4/4" holds digits, so the artist is the next part.
    EXPECT_EQ(c.artist, "Writer");
    EXPECT_EQ(c.timeSig, "4/4");
    EXPECT_EQ(c.bpm, 90);
    EXPECT_EQ(c.key, "D");
    EXPECT_EQ(c.body, "{Verse}\n[G]indented\n{Tag}");
    EXPECT_EQ(c.arrangement, (QStringList { "Verse", "Tag" }));
    EXPECT_TRUE(c.warnings.isEmpty());

    // Without "|" a line gives a title but never an artist; without a header there is no body.
    const ParsedChart bare = parseStandard({ "Just a title", "Key: Bbm" });
    EXPECT_EQ(bare.title, "Just a title");
    EXPECT_EQ(bare.artist, std::nullopt);
    EXPECT_EQ(bare.key, "Bbm");
    EXPECT_TRUE(bare.body.isEmpty());
}

TEST(TextChartParsers, SongSelectHeaderAndNoise)
{
    ParsedChart header;
    readSongSelectHeader({ "", "Song 90 bpm", "[Chords]", "[Numbers]", "[Jane Roe]", "Intro, Verse, Chorus", "V1, C, V2, C x2, B" }, header);
    EXPECT_EQ(header.title, "Song 90 bpm");
    EXPECT_EQ(header.bpm, 90);
    EXPECT_EQ(header.artist, "Jane Roe");
    // A later arrangement line replaces an earlier one.
    EXPECT_EQ(header.arrangement, (QStringList { "Verse 1", "Chorus", "Verse 2", "Chorus", "Bridge" }));

    // A bracketed key names no artist; a list of writers is no arrangement.
    ParsedChart writers;
    readSongSelectHeader({ "Song", "[Key of G]", "Verse 1, Chorus, Verse 2, Chorus", "Ann Lee, Bo Diaz, Cy Ford" }, writers);
    EXPECT_EQ(writers.key, "G");
    EXPECT_EQ(writers.artist, std::nullopt);
    EXPECT_EQ(writers.arrangement, (QStringList { "Verse 1", "Chorus", "Verse 2", "Chorus" }));

    struct Case {
        const char* raw;
        bool noise;
    };
    const std::vector<Case> cases {
        { "CCLI License # 11", true }, { "© 2001 Songs", true }, { "12", true }, { "1 . . .", false },
        { "a, b, c, d", true }, { "Amazing Grace, page 3", true }, { "Amazing Grace", false }, { "one, two", false },
    };
    for (const Case& c : cases) {
        const QString raw = QString::fromUtf8(c.raw);
        EXPECT_EQ(isSongSelectNoise(raw, collapseBlanks(QString(raw).replace('.', ' ')), QString("Amazing Grace")), c.noise) << c.raw;
    }
}

TEST(TextChartParsers, SongSelectChordsMergeIntoTheLyricBelow)
{
    struct Case {
        QStringList chordLines;
        const char* lyric;
        const char* expected;
    };
    const std::vector<Case> cases {
        { { "G          C        G" }, "Amazing grace how sweet the sound", "[G]Amazing [C]grace how [G]sweet the sound" },
        // Two chord lines over one lyric go in together, each before its word.
        { { "G", "     D" }, "Grace. Amazing", "[G]Grace [D]Amazing" },
        // Over a gap the chord takes the next word; past the end it is appended.
        { { "   A                 E" }, "I  once was", "I [A]once was[E]" },
        { {}, "  runs   of \t blanks  ", "runs of blanks" },
        // Chords that land on one index stay in column order.
        { { "  C", "   D" }, "ab   cd", "ab [C][D]cd" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(mergeChordsIntoLyric(c.chordLines, QString::fromUtf8(c.lyric)), QString::fromUtf8(c.expected)) << c.lyric;

    EXPECT_EQ(chordColumns("G . . C/E | |x"), (QList<ChordColumn> { { 0, "G" }, { 6, "C/E" }, { 12, "|x" } }));
    // Columns count characters, not code units.
    EXPECT_EQ(chordColumns(QString::fromUtf8("👍🏽 G")), (QList<ChordColumn> { { 0, QString::fromUtf8("👍🏽") }, { 2, "G" } }));
}

TEST(TextChartParsers, SongSelectWithoutASectionLabelHasNoBody)
{
    const ParsedChart c = parseSongSelect({ "Title [Key of G]", "CCLI Song # 1", "some words" });
    EXPECT_EQ(c.title, "Title");
    EXPECT_EQ(c.key, std::nullopt);
    EXPECT_TRUE(c.body.isEmpty());
    EXPECT_TRUE(c.arrangement.isEmpty());
}

TEST(TextChartParsers, ChartProHeadingsRoadmapsNoiseAndNotes)
{
    const std::vector<std::pair<const char*, std::optional<QString>>> headings {
        { "CHORUS 2", "Chorus 2" }, { "PRE-CORO", "Pre-Chorus" }, { "CHORUS x2", "Chorus" }, { "CHORUS 2x", "Chorus" },
        { "CHORUS 2 x2", "Chorus" }, { "C1 CHORUS 1", "Chorus 1" }, { "  VERSE 1  ", "Verse 1" },
        { "PRE\u0301-REFRAIN", "Pre-Chorus" }, { "BREAK EVERY CHAIN", "Break" },
        { "chorus", std::nullopt }, { "", std::nullopt },
        // A line holding only a printed label is a heading; more words after it are none.
        { "Chorus", "Chorus" }, { "Verse 1", "Verse 1" }, { "Pre chorus", "Pre-Chorus" }, { "Final chorus", "Final Chorus" },
        { "Chorus of angels", std::nullopt },
    };
    for (const auto& [line, expected] : headings)
        EXPECT_EQ(chartProSectionLabel(QString::fromUtf8(line)), expected) << line;

    EXPECT_EQ(chartProRoadmap("I V1 C V2 C B C"), (QStringList { "Intro", "Verse 1", "Chorus", "Verse 2", "Chorus", "Bridge", "Chorus" }));
    EXPECT_EQ(chartProRoadmap("V C"), std::nullopt);
    // A chord line is no roadmap, though its letters look like codes.
    EXPECT_EQ(chartProRoadmap("A C D E F"), std::nullopt);
    EXPECT_EQ(chartProRoadmap("Intro Verse Chorus"), std::nullopt);

    for (const char* line : { "Page 2/3", "Página: 1 / 2", "x mtID: 9", "Writers: A", "Como grabó: B", "Key: G  Tempo: 72" })
        EXPECT_TRUE(isChartProNoise(QString::fromUtf8(line))) << line;
    for (const char* line : { "Page two", "Amazing grace", "Key: G" })
        EXPECT_FALSE(isChartProNoise(QString::fromUtf8(line))) << line;

    for (const char* line : { "Drums in", "BREAKDOWN", "Build", "Keys: 2nd half", "Big groove", "Bass in" })
        EXPECT_TRUE(isPerformanceNote(QString::fromUtf8(line))) << line;
    for (const char* line : { "Amazing grace", "Within" })
        EXPECT_FALSE(isPerformanceNote(QString::fromUtf8(line))) << line;
}

TEST(TextChartParsers, ChartProNotesAndChordsAroundHeadings)
{
    // Exactly six notes have no ellipsis; chords before a heading end the earlier section; a
    // suffix line with no chord waiting is a chord line of its own.
    const ParsedChart c = parseChartPro({ "T", "A", "VERSE", "a in", "b in", "c in", "G", "words", "d in", "e in", "f in",
        "G C", "CHORUS", "sus4", "D", "la" });
    EXPECT_EQ(c.body, "{Verse}\n[G]words\n[G] [C]\n{Chorus}\n[sus4][D]la");
    EXPECT_EQ(c.warnings, QStringList { "Skipped 6 performance note(s): a in, b in, c in, d in, e in, f in" });
    EXPECT_EQ(c.arrangement, (QStringList { "Verse", "Chorus" }));
}

TEST(TextChartParsers, ChartProSplitsChordLinesAtTabsToo)
{
    const ParsedChart c = parseChartPro({ "VERSE", "G\tD/F#", "Amazing grace" });
    EXPECT_EQ(c.body, "{Verse}\n[G][D/F#]Amazing grace");
}

} // namespace
