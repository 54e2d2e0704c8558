// Format detection, the parse entry on any input, and the import header's texts.
#include "chart/ChartImportPanes.h"
#include "chart/ChartImporter.h"
#include "chart/ChartParse.h"
#include "chart/ChartPatterns.h"
#include "support/CardPrinters.h"

#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace ChartParser;

// Many texts satisfy more than one rule, so these cases fix the order of the rules. A {Verse 1}
// header wins over a CCLI line with "Page 1/2", a directive such as {t:X} wins over the header,
// and chords in brackets win over CCLI. Moving a rule changes the format of such mixed texts.
TEST(ChartParse, DetectionTakesTheFirstRuleThatHolds)
{
    struct Case {
        const char* text;
        ChartFormat format;
    };
    // Some rules need a minimum. Three lines with dot leaders make a SongSelect chart but two do
    // not, and lines of dots without words do not count. "Key:" and "Tempo:" must share a line. In
    // the mixed text with [Verse 1], three chord rows over lyrics outweigh the single lyric line
    // with an inline chord.
    const std::vector<Case> cases {
        { "{}\nwords", ChartFormat::unknown },
        { "{A}", ChartFormat::standard },
        { "x\n   {Verse 1}   ", ChartFormat::standard },
        // A SongSelect sheet prints "Page 1/2"; Chart Pro prints "Page: 1/2".
        { "CCLI 123\nPage 1/2", ChartFormat::songSelect },
        { "CCLI 123\nPage: 1/2", ChartFormat::chartPro },
        { "{title: Harbor Lights}", ChartFormat::chordPro },
        { "Words\n{soc}\nSing\n{eoc}", ChartFormat::chordPro },
        { "{t:X}\n{Verse 1}", ChartFormat::chordPro },
        { "{Chorus}", ChartFormat::standard },
        { "{chorus}", ChartFormat::standard },
        { "{title: lost brace", ChartFormat::unknown },
        { "Song\nG   C\nHarbor lights\nD   G\nburning low", ChartFormat::chordsOverLyrics },
        // One chord row over one lyric row is enough.
        { "Song\nG   C\nHarbor lights\nD   G", ChartFormat::chordsOverLyrics },
        { "Riff\ne|--0--2--|", ChartFormat::chordsOverLyrics },
        { "Intro\nG  C  D", ChartFormat::chordsOverLyrics },
        // Chords inline in brackets are ChordPro's, whatever else the text holds, unless more
        // rows of chords over lyrics say otherwise.
        { "[A] This is a song about [C#7] everything", ChartFormat::chordPro },
        { "Key: G  Tempo: 72\nVerse\n[G]Amazing [C]grace", ChartFormat::chordPro },
        { "CCLI 123\n[G]Amazing grace", ChartFormat::chordPro },
        { "[Verse 1]\nG   C\nHarbor lights\n[C1]\nD   G\nburning [G]low\nC\nrow", ChartFormat::chordsOverLyrics },
        // A roadmap of section codes before a Chart Pro heading; a heading alone says nothing.
        { "T\nI V C\nVERSE 1\nG\nla", ChartFormat::chartPro },
        { "T\nVERSE 1\nG\nla", ChartFormat::chordsOverLyrics },
        // A song map: section codes with their notes.
        { "My Song\nI Piano line\nV1 Drums in\nPC Build with energy\nC Full groove", ChartFormat::chartPro },
        { "I will sing\nI hold on\nI let you in", ChartFormat::unknown },
        { "The sea was calm.\nWe rowed out.", ChartFormat::unknown },
        { "CCLI 123\nPage 1/2\n{Verse 1}", ChartFormat::standard },
        { "Key: G  Tempo: 72", ChartFormat::chartPro },
        { "Key: G\nTempo: 72", ChartFormat::unknown },
        { "Tono: A Tempo: 80", ChartFormat::chartPro },
        { "Página: 3/4", ChartFormat::chartPro },
        { "Page: 1/2", ChartFormat::chartPro },
        { "Page one of two", ChartFormat::unknown },
        { "a\nmtID: 7", ChartFormat::chartPro },
        { "Verse 1 . . . . 3\nChorus . . . . 4\nBridge . . . . 5", ChartFormat::songSelect },
        { "Verse 1 . . . . 3\nChorus . . . . 4", ChartFormat::unknown },
        { "....\n. . . .\n...", ChartFormat::unknown },
        { "Title\n[Numbers]", ChartFormat::songSelect },
        { "CCLI", ChartFormat::songSelect },
        { "", ChartFormat::unknown },
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        // The detector takes lines that are already split, while the parser takes raw text and
        // splits it itself. Both have to reach the same format.
        EXPECT_EQ(detectFormat(text.split('\n')), c.format) << c.text;
        // CR alone splits lines like LF: "Key:" and "Tempo:" on two lines stay apart.
        EXPECT_EQ(parse(QString(text).replace('\n', '\r')).format, c.format) << c.text;
    }
    // The domain is found inside a longer line and below other text, so it need not stand alone or
    // come first.
    const QString domains[] = { chartVendorDomain, chartVendorSpanishDomain };
    for (const QString& domain : domains)
        EXPECT_EQ(detectFormat({ "Amazing", "www." + domain }), ChartFormat::chartPro) << domain.toStdString();
}

TEST(ChartParse, AnyTextGivesARecord)
{
    // Text made up of nothing but line breaks gives the same default record as no text at all.
    ParsedChart empty;
    EXPECT_EQ(parse(""), empty);
    EXPECT_EQ(parse("\r\n\r"), empty);

    // Broken and hostile text: unmatched brackets, a huge glued token, control characters,
    // lone surrogates, a very long text.
    QString huge;
    // Each round adds a heading, a chord row and a lyric with stray brackets. The number keeps the
    // lyric lines different from one another.
    for (int i = 0; i < 20000; ++i)
        huge += "VERSE\nG C D\nwords [ { } ] " + QString::number(i) + "\n";
    // The length 4 is passed because the text holds a NUL, at which a plain C string would end
    // after the "x".
    const QString inputs[] = { "{", "{Verse}\n[[[G]]\n]", "CCLI\nVerse\n" + QString(50000, 'G'), QString::fromLatin1("x\0y\x01", 4),
        QString(QChar(0xD800)) + "{V}\n" + QChar(0xDC00), huge, "Verse 1 . . . .\n" + QString(10000, '.') };
    for (const QString& input : inputs) {
        const ParsedChart chart = parse(input);
        // Two rules hold for any input: the body has no blank lines, and unless it is empty it
        // opens with a section header, so no line stands before the first section.
        EXPECT_FALSE(chart.body.contains("\n\n"));
        EXPECT_TRUE(chart.body.isEmpty() || chart.body.startsWith('{'));
    }
    // One entry for each heading: sections of the same name are not folded together.
    EXPECT_EQ(parse(huge).arrangement.size(), 20000);
}

TEST(ChartParse, ThreadsParsingAtOnceBuildTheSharedPatternsOnce)
{
    // Each test runs in a process of its own, so the shared patterns are first built here, by
    // whichever thread gets there first.
    const QString text = "T\nA\nI V C\nVERSE 1\nG m7 C\nAmazing grace\nCORO x2\nD\nla";
    // The vector has its full size before the first thread starts. Each thread writes only its own
    // element, so no lock is needed and no element moves while a thread holds a reference to the
    // vector.
    std::vector<ParsedChart> results(8);
    std::vector<std::thread> threads;
    // The index is captured by value, because the loop goes on changing it while the thread runs.
    for (size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&, i] { results[i] = parse(text); });
    // All threads must be joined before the results are read, and destroying a thread that is
    // still joinable would end the program.
    for (std::thread& thread : threads)
        thread.join();
    for (const ParsedChart& result : results)
        EXPECT_EQ(result, results.front());
    // The "m7" joins the G before it, and the "x2" is dropped from the heading while CORO becomes
    // Chorus. The arrangement comes from the codes "I V C", which is why it lists an Intro that
    // has no block in the body.
    EXPECT_EQ(results.front().body, "{Verse 1}\n[Gm7][C]Amazing grace\n{Chorus}\n[D]la");
    EXPECT_EQ(results.front().arrangement, (QStringList { "Intro", "Verse", "Chorus" }));
}

TEST(ChartParse, RawValuesAndDetectedLabels)
{
    // Raw value and format must convert both ways. A song map has its own entry here, although the
    // detection cases above expect chartPro for the text of one.
    struct Case {
        ChartFormat format;
        const char* raw;
        const char* label;
    };
    const std::vector<Case> cases {
        { ChartFormat::songSelect, "songSelect", "Detected: SongSelect chart" },
        { ChartFormat::chartPro, "chartPro", "Detected: MultiTracks Chart Pro" },
        { ChartFormat::songMap, "songMap", "Detected: song map" },
        { ChartFormat::standard, "standard", "Detected: standard chart" },
        { ChartFormat::unknown, "unknown", "Detected: unknown, best effort" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(chartFormatRawValue(c.format), c.raw);
        EXPECT_EQ(chartFormatFromRawValue(c.raw), c.format);
        EXPECT_EQ(ChartImporter::detectedLabel(c.format), c.label);
    }
    // Raw values are case-sensitive, and unreadable ones give no format at all rather than
    // unknown.
    EXPECT_EQ(chartFormatFromRawValue("Standard"), std::nullopt);
    EXPECT_EQ(chartFormatFromRawValue(""), std::nullopt);
}

TEST(ChartImportPanes, SearchTextOfOneLine)
{
    // Chords and braces are removed, hyphens become blanks and runs of blanks shrink to one. Two
    // letters are too few to search for, whether a blank or quotation marks stand with them or
    // not. An empty header still gives an empty text, while a line of chords gives no value.
    const std::vector<std::pair<const char*, std::optional<QString>>> cases {
        { "{Chorus}", "Chorus" },
        { " {  Verse 2 } ", "Verse 2" },
        { "{ }", "" },
        { "[G] [C] [D]", std::nullopt },
        { "[G]Amazing [C]grace", "Amazing grace" },
        { "a well-known  [D]tune", "a well known tune" },
        { "ab", std::nullopt },
        { "[G]a b", std::nullopt },
        { "\t«Ça va»\t", QString::fromUtf8("«Ça va»") },
        { "«Ça»", std::nullopt },
    };
    for (const auto& [line, expected] : cases)
        EXPECT_EQ(ChartImportPanes::pdfQuery(QString::fromUtf8(line)), expected) << line;
}

TEST(ChartImportPanes, TargetCountsEarlierLinesThatReadTheSame)
{
    using ChartImportPanes::PdfTarget;
    const QString body = "{Chorus}\n[G]Sing it\n[D]Sing it\n[G] [C]\nSing it";
    EXPECT_EQ(ChartImportPanes::pdfTarget(body, 0), (PdfTarget { "Chorus", 0 }));
    EXPECT_EQ(ChartImportPanes::pdfTarget(body, 1), (PdfTarget { "Sing it", 0 }));
    EXPECT_EQ(ChartImportPanes::pdfTarget(body, 4), (PdfTarget { "Sing it", 2 }));
    EXPECT_EQ(ChartImportPanes::pdfTarget(body, 3), std::nullopt);
    // Indexes outside the body, here one past the last line and one before the first, give no
    // target instead of failing.
    EXPECT_EQ(ChartImportPanes::pdfTarget(body, 5), std::nullopt);
    EXPECT_EQ(ChartImportPanes::pdfTarget(body, -1), std::nullopt);
    EXPECT_EQ(ChartImportPanes::pdfTarget("", 0), std::nullopt);
}

} // namespace
