// The chord patterns, glued and split chords, section names and body composition every chart
// parser shares.
#include "chart/ChartPatterns.h"
#include "support/CardPrinters.h"

#include <gtest/gtest.h>

namespace {

using namespace ChartParser;

// The order matters because a regular expression tries its alternatives from left to right: with
// FINAL ahead of FINALE, or BREAK ahead of BREAKDOWN, a search could stop at the shorter word.
TEST(ChartPatterns, SectionWordsAreTheCanonicalNamesTranslationsAndExtrasLongestFirst)
{
    const QStringList expected = QString::fromUtf8(
        "BAJAR INTENSIDAD|BAJA INTENSIDAD|BAJE INTENSIDAD|POST-REFRAIN|GRANDE PAUSA|INSTRUMENTAL|POST-CHORUS|PRÉ-REFRAIN|"
        "PRÉ-REFRÃO|TRANSITION|PÓS-REFRÃO|TURNAROUND|PRE-CHORUS|INTERLÚDIO|INTERLUDIO|A CAPPELLA|INTERLUDE|BREAKDOWN|POST-CORO|"
        "A CAPELA|PRE CORO|ACAPELLA|REFRAIN|ACAPELA|REPETIR|COUPLET|BOUCLE|RETOUR|PUENTE|BRIDGE|REPETE|REFRÃO|CHORUS|FINALE|"
        "ENDING|VERSE|RAMPA|VERSO|PAUSA|OUTRO|CHORO|PAUSE|FINAL|PONTE|BREAK|SAÍDA|INTRO|PONT|CODA|VAMP|CORO|TAG")
                                   .split('|');
    ASSERT_EQ(expected.size(), 52);
    const QStringList words = sectionWords();
    // The words are compared as sets since words of equal length may come in any order. A set
    // hides duplicates, so the size is checked separately, and the loop below checks the order by
    // length.
    EXPECT_EQ(QSet<QString>(words.begin(), words.end()), QSet<QString>(expected.begin(), expected.end()));
    EXPECT_EQ(words.size(), 52);
    for (qsizetype i = 1; i < words.size(); ++i)
        EXPECT_GE(characterCount(words[i - 1]), characterCount(words[i])) << words[i].toStdString();

    // A space or hyphen matches either or none; the other characters are literal.
    const QRegularExpression whole = pattern("^" + sectionWordsPattern() + "$");
    for (const char* text : { "PRE-CHORUS", "PRE CHORUS", "PRECHORUS", "POST CORO", "TAG" })
        EXPECT_TRUE(whole.match(QString::fromUtf8(text)).hasMatch()) << text;
    // The alternatives have to stay grouped within the pattern. Otherwise the anchors would bind
    // only to the first and last of them, and the CHORUS inside "PRE--CHORUS" would match. Lower
    // case is refused too, as the pattern itself only holds capitals.
    for (const char* text : { "Chorus", "PRE--CHORUS", "TAGS", "" })
        EXPECT_FALSE(whole.match(QString::fromUtf8(text)).hasMatch()) << text;
}

TEST(ChartPatterns, ChordPatternTakesEveryRootFormAndRefusesOthers)
{
    for (const char* chord : { "Bb", "F#m7", "G/B", "1", "4/6", "b7", "IV", "vi", "Sol", "RE", "Dsus4", "G7#9", "C♯m", "Ebmaj7/G", "F-7", "5sus4" })
        EXPECT_TRUE(chordRegex().match(QString::fromUtf8(chord)).hasMatch()) << chord;
    // The expression must anchor itself, because a search would otherwise find the G in "Gx" or
    // "G/". Even a trailing blank makes it fail, so callers have to trim first. Solfege roots need
    // a capital: "Sol" and "RE" pass, "sol" does not.
    for (const char* other : { "H", "x", "Gx", "", "8", "G/", "Am7 ", "sol" })
        EXPECT_FALSE(chordRegex().match(QString::fromUtf8(other)).hasMatch()) << other;
}

TEST(ChartPatterns, ChordSuffixIsAChordWithoutItsRoot)
{
    // Blanks around the token are ignored here, unlike in the chord expression. "-7" is no suffix
    // on its own, although "F-7" is a chord.
    const std::vector<std::pair<const char*, bool>> cases {
        { "m7", true }, { "sus4", true }, { "#9", true }, { "/B", true }, { " maj7 ", true },
        // Whole chords are no suffixes: "7" is a Nashville chord, "b7" a flat-seven degree.
        { "G", false }, { "b7", false }, { "7", false }, { "x", false }, { "", false }, { "-7", false },
    };
    for (const auto& [token, expected] : cases)
        EXPECT_EQ(isChordSuffix(QString::fromUtf8(token)), expected) << token;
}

TEST(ChartPatterns, ChordLineHoldsOnlyChordsAndSuffixes)
{
    // One token that is neither chord nor suffix is enough to refuse the line, be it a bar line or
    // a repeat mark. A blank line holds no chord and is refused as well.
    const std::vector<std::pair<const char*, bool>> cases {
        { "", false }, { "   ", false }, { "G | C", false }, { "G m7 C", true }, { "  G\tD/F#  Em ", true },
        { "1 4 5", true }, { "Amazing grace", false }, { "G C x2", false },
    };
    for (const auto& [line, expected] : cases)
        EXPECT_EQ(isChordLine(QString::fromUtf8(line)), expected) << line;
}

TEST(ChartPatterns, GluedChordsSplitIntoTheFewestChords)
{
    // A result means that there were at least two chords to separate. A token that is already one
    // chord, such as "Em7", gives no value, and neither does text that cannot be divided into
    // chords completely.
    const std::vector<std::pair<const char*, std::optional<QStringList>>> cases {
        { "GD/F#", QStringList { "G", "D/F#" } },
        { "GC", QStringList { "G", "C" } },
        { "CGAm", QStringList { "C", "G", "Am" } },
        { "Em7", std::nullopt },
        { "G", std::nullopt },
        { "hello", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& [token, expected] : cases)
        EXPECT_EQ(splitGluedChords(QString::fromUtf8(token)), expected) << token;
}

TEST(ChartPatterns, GluedChordSplittingLeavesOverlongTokensWhole)
{
    // Sixty-four characters still split; past that the token is not looked into at all, so a
    // broken PDF's endless token cannot stall the import.
    QString fit;
    // Two characters are added per round, so the loop ends at exactly 64, which makes 64 chords of
    // one letter.
    while (fit.size() < 64)
        fit += "GC";
    EXPECT_EQ(splitGluedChords(fit)->size(), 64);
    // At 65 characters the token still consists of nothing but chords, so only its length can be
    // the reason for the refusal.
    EXPECT_EQ(splitGluedChords(fit + "G"), std::nullopt);
    EXPECT_EQ(splitGluedChords(QString(100000, 'G')), std::nullopt);
}

TEST(ChartPatterns, SuffixTokensGlueOntoTheChordBefore)
{
    struct Case {
        QStringList tokens;
        QStringList expected;
        bool flag;
    };
    // A bare "7" is joined to the G before it even though isChordSuffix refuses it as a chord in
    // its own right. A suffix with no chord before it, like the leading "m7", stays a token. Only
    // the row in which a token is dropped sets the flag; plain joining leaves it alone.
    const std::vector<Case> cases {
        // "7" is dropped because "Gm7" already ends with it.
        { { "G", "m7", "7" }, { "Gm7" }, true },
        { { "G", "7" }, { "G7" }, false },
        { { "1", "sus4" }, { "1sus4" }, false },
        { { "G", "C", "/E" }, { "G", "C/E" }, false },
        { { "m7", "G" }, { "m7", "G" }, false },
        { {}, {}, false },
    };
    for (const Case& c : cases) {
        // The flag starts anew for each case: a shared one would keep the true of the first row
        // for all the rows after it.
        bool flag = false;
        EXPECT_EQ(mergeSuffixTokens(c.tokens, flag), c.expected) << c.tokens.join(' ').toStdString();
        EXPECT_EQ(flag, c.flag) << c.tokens.join(' ').toStdString();
    }
    // Nothing ever clears the flag.
    bool flag = true;
    mergeSuffixTokens({ "G", "7" }, flag);
    EXPECT_TRUE(flag);

    // The joined chord keeps the position of its root, 10 and 40, and the positions of the
    // suffixes, 18 and 44, are lost.
    const QList<PositionedToken> positioned = mergePositionedSuffixTokens({ { "G", 10 }, { "m7", 18 }, { "C", 40 }, { "9", 44 } });
    EXPECT_EQ(positioned, (QList<PositionedToken> { { "Gm7", 10 }, { "C9", 40 } }));
}

TEST(ChartPatterns, SectionNamesAreNormalised)
{
    // A repeat count is dropped but a section number stays, so "Chorus x2" loses its 2 and "CHORUS
    // 2" keeps it. A code needs its number attached: "V2" is expanded, "C 2" is not. Names without
    // an alias only have their case and blanks tidied, as in "BIG ENDING".
    const std::vector<std::pair<const char*, const char*>> cases {
        { "Chorus x2", "Chorus" }, { "Chorus 2x", "Chorus" }, { "Chorus × 2", "Chorus" }, { "CHORUS 2", "Chorus 2" },
        { "PRE-CORO", "Pre-Chorus" }, { "CORO 2", "Chorus 2" }, { "V2", "Verse 2" }, { "pc", "Pre-Chorus" },
        { "TA2", "Turnaround 2" }, { "T", "T" }, { "PRE", "Pre" }, { "C 2", "C 2" }, { "COUPLET 2", "Verse 2" },
        { "PRÉ-REFRAIN", "Pre-Chorus" }, { "REFRAIN", "Refrain" }, { "BAJA INTENSIDAD", "Breakdown" },
        { "BIG ENDING", "Big Ending" }, { "post chorus", "Post-Chorus" }, { "  ", "" }, { "", "" }, { "Tag", "Tag" },
        { "INTRO", "Intro" }, { "  verse   1 ", "Verse 1" }, { "inst", "Instrumental" },
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(normalizeSectionName(QString::fromUtf8(name)), QString::fromUtf8(expected)) << name;
    // A decomposed accent finds the same alias as the composed one.
    EXPECT_EQ(normalizeSectionName(QString::fromUtf8("PRE\u0301-REFRAIN")), "Pre-Chorus");
}

TEST(ChartPatterns, BracketedChordsAndScalarCodes)
{
    // Empty brackets give an empty entry instead of being skipped, so callers have to expect one.
    EXPECT_EQ(bracketedChords("[G]a [C/E]b []"), (QStringList { "G", "C/E", "" }));
    // The search runs across line breaks, and a bracket without its partner gives nothing.
    EXPECT_EQ(bracketedChords("[G]one\n[D]two ] [A"), (QStringList { "G", "D" }));
    // The last character lies beyond U+FFFF and takes two units in a QString, D834 and DD2A. It
    // must still come out as one code.
    EXPECT_EQ(scalarCodes(QString::fromUtf8("A♭\U0001D12A")), (QStringList { "U+0041", "U+266D", "U+1D12A" }));
}

TEST(ChartPatterns, BodyLeavesOutUnnamedSections)
{
    // With no section in the list there is nothing to append to, so the line is dropped and no
    // section is created for it.
    ChartSections sections;
    appendToLastSection("before any section", sections);
    EXPECT_TRUE(sections.isEmpty());
    sections = { { "Verse 1", { "[G]a" } }, { "", { "lost" } }, { "Chorus", {} } };
    appendToLastSection("[C]b", sections);
    // "[C]b" went to the Chorus, which was last and had no lines yet. The unnamed section
    // disappears together with its line, and the list of names below leaves it out as well.
    EXPECT_EQ(composeBody(sections), "{Verse 1}\n[G]a\n{Chorus}\n[C]b");
    EXPECT_EQ(sectionNames(sections), (QStringList { "Verse 1", "Chorus" }));
}

TEST(ChartPatterns, ArrangedBodyWritesBlocksInArrangementOrder)
{
    // Two verse blocks are needed for the "Verse 3" case: its first entry takes "one", the second
    // "two", and the third gets "two" again because no further block is left. The header written
    // is the name from the arrangement, not that of the block.
    const QString body = "{Verse 1}\n[G]one\n\n{Chorus}\n[C]sing\n{Verse 2}\n[G]two";
    // A block is written out again each time its name recurs, and the blank line after the first
    // verse is not carried over.
    EXPECT_EQ(arrangedBody(body, { "Verse 1", "Chorus", "Verse 2", "Chorus" }),
        "{Verse 1}\n[G]one\n{Chorus}\n[C]sing\n{Verse 2}\n[G]two\n{Chorus}\n[C]sing");
    // No "verse3" block: the digitless index gives the verse blocks in turn.
    EXPECT_EQ(arrangedBody(body, { "Verse 3", "Verse 3", "Verse 3" }), "{Verse 3}\n[G]one\n{Verse 3}\n[G]two\n{Verse 3}\n[G]two");
    // Names meet through their normal form; an unknown entry keeps only its header.
    EXPECT_EQ(arrangedBody(body, { "CORO", "Outro" }), "{CORO}\n[C]sing\n{Outro}");
    // An empty arrangement returns the body exactly as it is, blank line included.
    EXPECT_EQ(arrangedBody(body, {}), body);
    // Lines before the first header and below a header without a name belong to no block that an
    // entry could ask for, so only the requested header remains.
    EXPECT_EQ(arrangedBody("lines before\n{ }\nx", { "Intro" }), "{Intro}");
}

} // namespace
