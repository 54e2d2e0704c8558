// The ChordPro features real files use, each on a small file of our own beside the chart a
// musician reads in it; and the chords inline in brackets that make any text a ChordPro chart.
#include "chart/ChartParse.h"
#include "chart/ChordProParser.h"
#include "support/CardPrinters.h"

#include <gtest/gtest.h>

namespace {

using namespace ChartParser;

// Runs whole ChordPro texts through parse() and compares the chart that comes out: its format,
// arrangement, body, cues, title and warnings. A FeatureCase row pairs a text with the expected
// chart, and one loop checks all rows. The arrangement lists sections in playing order, while the
// body holds each section's lines once under a heading in braces, so a recalled section appears
// again only in the arrangement. Two more tests cover text with bracketed chords but no
// directives, and the splitting of a directive into name, selector and value.
struct FeatureCase {
    const char* feature;
    const char* text;
    QStringList arrangement;
    // One entry per body line, headings included; they are joined with line feeds before the
    // comparison, so a blank line in the body would need an empty entry.
    QStringList body;
    QList<ChartSectionCue> cues = {};
    // Compared as it is, so leaving it out means the chart must have no title, not that the title
    // goes unchecked.
    std::optional<QString> title = std::nullopt;
};

TEST(ChordProParser, FeaturesRealFilesUse)
{
    // In the transpose row the amounts replace each other instead of adding up: after +2 and then
    // -1, C becomes B, where a sum of +1 would give C sharp. Both sides of a slash chord move,
    // Bb/D to C/E. Chords over lyrics are moved too: Eb stands at column 6, above "five", and
    // comes out as [F]five. In the recall rows "{c: Chorus}" names the block when a chorus
    // follows, but before a verse, with a Chorus already in the chart, it adds a second Chorus to
    // the arrangement and no lines to the body.
    const std::vector<FeatureCase> cases {
        { "a grid is a section of its own, and its shape is no name",
            "{title: T}\n{start_of_verse}\n[G]Sing\n{end_of_verse}\n{start_of_grid 4x6}\n| G . . . | C . . . |\n{end_of_grid}\n"
            "{start_of_grid: 1+4x2}\n| D . . . |\n{end_of_grid}",
            { "Verse 1", "Grid", "Grid 2" }, { "{Verse 1}", "[G]Sing", "{Grid}", "| G . . . | C . . . |", "{Grid 2}", "| D . . . |" }, {}, "T" },
        { "a grid with a shape and a label is a section of that name",
            "{start_of_grid: shape=\"1+4x2+4\" label=\"Intro\"}\n|| G . . . | C . . . ||\n{end_of_grid}\n{sov}\n[G]Sing\n{eov}",
            { "Intro", "Verse 1" }, { "{Intro}", "|| G . . . | C . . . ||", "{Verse 1}", "[G]Sing" } },
        { "a grid opening the song with only its shape",
            "{sog 4x2}\n| G . | D . |\n{eog}", { "Grid" }, { "{Grid}", "| G . | D . |" } },
        { "a label is text: an image names nothing, markup goes",
            "{start_of_chorus: label=\"<img src='sun.png'/>\"}\n[C]Shine\n{end_of_chorus}\n"
            "{start_of_verse: label=\"<b>Verse</b> 2\"}\n[G]Again\n{end_of_verse}",
            { "Chorus", "Verse 2" }, { "{Chorus}", "[C]Shine", "{Verse 2}", "[G]Again" } },
        { "a comment naming the block after it names it once",
            "{c: Chorus}\n{soc}\n[C]Sing\n{eoc}\n\n{c: Verse 1}\n\n{sov}\n[G]Walk\n{eov}",
            { "Chorus", "Verse 1" }, { "{Chorus}", "[C]Sing", "{Verse 1}", "[G]Walk" } },
        { "a comment recalling a section there already, before a block of another kind, is a recall",
            "{soc}\n[C]Sing\n{eoc}\n{c: Chorus}\n{sov}\n[G]Walk\n{eov}",
            { "Chorus", "Chorus", "Verse 1" }, { "{Chorus}", "[C]Sing", "{Verse 1}", "[G]Walk" } },
        { "repeats add the chorus to the arrangement",
            "{soc}\n[C]Sing\n{eoc}\n{c: Repeat Chorus}\n{sov}\n[G]Walk\n{eov}\nChorus x2\n\nRepeat chorus\n{comment: (Repeat Chorus)}",
            { "Chorus", "Chorus", "Verse 1", "Chorus", "Chorus", "Chorus" }, { "{Chorus}", "[C]Sing", "{Verse 1}", "[G]Walk" } },
        { "unlabelled chord-only lines open the song as an intro and later stay with their section",
            "[G] [C] [D]\n\n{sov}\n[G]Amazing grace\n{eov}\n\n[C] [G]\n\n{soc}\n[C]Sing\n{eoc}\n\nG   D\n",
            { "Intro", "Verse 1", "Chorus" },
            { "{Intro}", "[G] [C] [D]", "{Verse 1}", "[G]Amazing grace", "[C] [G]", "{Chorus}", "[C]Sing", "[G] [D]" } },
        { "chord-only lines before a label line open the song as an intro",
            "{title: T}\n[G] [D]\nVerse\n[G]la", { "Intro", "Verse" }, { "{Intro}", "[G] [D]", "{Verse}", "[G]la" }, {}, "T" },
        { "a new song at the top does not count",
            "{new_song}\n{title: First}\n[G]la", { "Verse 1" }, { "{Verse 1}", "[G]la" }, {}, "First" },
        { "transpose moves the chords after it, and none sets them back",
            "[G]one\n{transpose: +2}\n[G]two [Bb/D]three\nG     Eb\nfour  five\n{transpose: -1}\n[C]six [F#m7]\n{transpose}\n[C]seven",
            { "Verse 1" }, { "{Verse 1}", "[G]one", "[A]two [C/E]three", "[A]four [F]five", "[B]six [Fm7]", "[C]seven" } },
        { "conditional directives apply for no instrument",
            "{c-guitar!: Capo riff}\n{title-piano: Other}\n{start_of_verse-guitar!}\n[G]hidden\n{end_of_verse}\n"
            "{start_of_verse}\n[G]shown\n{end_of_verse}\n{c-keys: Pads}",
            { "Verse 1" }, { "{Verse 1}", "[G]shown" } },
        { "a label with a remark names its section and keeps the remark as its note",
            "{comment: Chorus (softly)}\n[G]Sing it soft\n\n{c: Bridge (x2)}\n[D]Up", { "Chorus", "Bridge" },
            { "{Chorus}", "[G]Sing it soft", "{Bridge}", "[D]Up" }, { { "Chorus", "softly" } } },
        { "markup is taken out of lyrics and texts",
            "{title: <b>Bold</b> Song}\n[G]<em>Amazing</em> &amp; [C]<span color=\"red\">grace</span>", { "Verse 1" },
            { "{Verse 1}", "[G]Amazing & [C]grace" }, {}, "Bold Song" },
    };
    for (const FeatureCase& c : cases) {
        // Names the row in a failure message, which matters because all rows share one test and
        // the checks below do not stop the loop.
        SCOPED_TRACE(c.feature);
        const ParsedChart chart = parse(QString::fromUtf8(c.text));
        // Fixed for the whole table, as are the empty warnings below: a text that is read as
        // another format or that warns needs a test of its own.
        EXPECT_EQ(chart.format, ChartFormat::chordPro);
        EXPECT_EQ(chart.arrangement, c.arrangement);
        EXPECT_EQ(chart.body.toStdString(), c.body.join('\n').toStdString());
        // A remark becomes a cue only in some cases: "(softly)" is kept as a note on Chorus, while
        // "(x2)" leaves the name Bridge but is expected in no cue.
        EXPECT_EQ(chart.sectionCues, c.cues);
        EXPECT_EQ(chart.title, c.title);
        EXPECT_TRUE(chart.warnings.isEmpty()) << chart.warnings.join(" / ").toStdString();
    }
}

// The brackets alone must settle the format, since neither text has a directive. Lines before the
// first label get a heading of their own: they carry words, so it is "Verse 1" and not the "Intro"
// that chord-only lines receive.
TEST(ChordProParser, InlineChordsMakeAChordProChartWhereverTheyStand)
{
    // A songbook page as a PDF's text gives it: no directive, a title, labels on lines of their
    // own, lines before the first label.
    const ParsedChart chart = parse(QString::fromUtf8("Song About Everything\nAnn Writer\n\n"
                                                      "[A] Where it [E] starts\n\nVerse\n[A] This is a song about [C#7] everything\n"
                                                      "[D] And the lines go on\n\nChorus\n[E] Sing it [A] loud\n\nChorus"));
    EXPECT_EQ(chart.format, ChartFormat::chordPro);
    EXPECT_EQ(chart.title, "Song About Everything");
    EXPECT_EQ(chart.artist, "Ann Writer");
    // The final "Chorus" has no lines under it and so recalls the one above: it counts twice here
    // and once in the body. The typed label "Verse" stays apart from the "Verse 1" given to the
    // unlabelled lines.
    EXPECT_EQ(chart.arrangement, (QStringList { "Verse 1", "Verse", "Chorus", "Chorus" }));
    // The space after a closing bracket is kept as typed, so "[A] Where" does not become
    // "[A]Where".
    EXPECT_EQ(chart.body.toStdString(),
        QStringList({ "{Verse 1}", "[A] Where it [E] starts", "{Verse}", "[A] This is a song about [C#7] everything",
                        "[D] And the lines go on", "{Chorus}", "[E] Sing it [A] loud" })
            .join('\n')
            .toStdString());
    EXPECT_TRUE(chart.sectionCues.isEmpty());

    // Five plain lines in that form: not a Chart Pro chart, nothing set aside as a note.
    const ParsedChart five = parse("[A] This is a song about [C#7] everything\n[D] Every line\nVerse\n[E] a third\n[A] and a fourth");
    // With so few lines and one label, other readers could also claim this text; the empty
    // warnings below show that no line was put aside.
    EXPECT_EQ(five.format, ChartFormat::chordPro);
    EXPECT_EQ(five.body, "{Verse 1}\n[A] This is a song about [C#7] everything\n[D] Every line\n{Verse}\n[E] a third\n[A] and a fourth");
    EXPECT_TRUE(five.warnings.isEmpty());
}

TEST(ChordProParser, DirectivesWithSelectors)
{
    // The selector is what follows the hyphen in the name, with its "!" kept. Any selector,
    // negated or not, makes the parser leave the directive out, and for a section start the lines
    // inside too, as the row on conditional directives shows.
    EXPECT_EQ(chordProDirective("{c-guitar!: Riff}")->selector, "guitar!");
    EXPECT_EQ(chordProDirective("{c-guitar!: Riff}")->name, "c");
    EXPECT_EQ(chordProDirective("{c-guitar!: Riff}")->value, "Riff");
    // Underscores belong to the name; only the hyphen separates the selector, and a directive
    // without a value has one as well.
    EXPECT_EQ(chordProDirective("{start_of_verse-alto}")->name, "start_of_verse");
    EXPECT_EQ(chordProDirective("{start_of_verse-alto}")->selector, "alto");
    // An empty selector marks a directive that applies unconditionally, so it must not be confused
    // with a value.
    EXPECT_TRUE(chordProDirective("{title: T}")->selector.isEmpty());
}

} // namespace
