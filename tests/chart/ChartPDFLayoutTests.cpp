// The layout parsers over fragments: song maps, Chart Pro chord charts, cleaning and warnings.
#include "chart/ChartPDFImport.h"

#include <gtest/gtest.h>

namespace {

// One fragment per (text, x) at line y; 12-point text is 6 points per character.
PageFragments line(double y, std::initializer_list<std::pair<QString, double>> pieces)
{
    PageFragments frags;
    // The width follows from the text, so a test can pick out a character by its x: in a fragment
    // starting at 100, the character with index 10 covers 160 to 166.
    for (const auto& [text, x] : pieces)
        frags.push_back({text, x, text.size() * 6.0, y});
    return frags;
}

PageFragments page(std::initializer_list<PageFragments> lines)
{
    PageFragments frags;
    for (const auto& l : lines)
        frags.insert(frags.end(), l.begin(), l.end());
    return frags;
}

// The count in codes must stay within 0 to 5, because the table of rows is indexed without a
// check. With all five, the codes stand at y 700, 676, 652, 628 and 604, below the title at 760
// and above the optional heading at 500.
PageFragments songMapPage(bool withHeading, int codes = 5)
{
    const std::vector<std::pair<QString, QString>> rows = {
        {"I", "Piano line"}, {"V1", "Drums in"}, {"PC", "Build with energy"}, {"C", "Full groove"}, {"B2", "Half groove"}};
    PageFragments frags = line(760, {{"My Song", 50}});
    for (int i = 0; i < codes; ++i)
        for (const Frag& f : line(700.0 - 24 * i, {{rows[size_t(i)].first, 50}, {rows[size_t(i)].second, 100}}))
            frags.push_back(f);
    if (withHeading)
        for (const Frag& f : line(500, {{"CHORUS", 50}}))
            frags.push_back(f);
    return frags;
}

TEST(ChartPDFLayout, SongMaps)
{
    const auto cues = ChartPDFImport::parseSongMap({songMapPage(false)});
    // The assertion ends the test here on an empty result, since the comparison below dereferences
    // it. The title at 760 carries no code and must not turn up as a cue.
    ASSERT_TRUE(cues);
    const QList<ChartSectionCue> expected = {{"Intro", "Piano line"}, {"Verse 1", "Drums in"},
        {"Pre-Chorus", "Build with energy"}, {"Chorus", "Full groove"}, {"Bridge 2", "Half groove"}};
    EXPECT_EQ(*cues, expected);

    EXPECT_FALSE(ChartPDFImport::parseSongMap({songMapPage(true)})) << "one heading makes it a chart";
    EXPECT_FALSE(ChartPDFImport::parseSongMap({songMapPage(false, 3)})) << "three codes are no song map";

    // A code must be a fragment of its own.
    PageFragments glued = songMapPage(false, 3);
    // Read as a code with its note, this line would be the fourth, and four are enough, as the
    // last case of this test shows. The empty result therefore comes from the gluing alone.
    for (const Frag& f : line(600, {{"V1 Drums in", 50}}))
        glued.push_back(f);
    EXPECT_FALSE(ChartPDFImport::parseSongMap({glued}));
    EXPECT_FALSE(ChartPDFImport::sectionCodeName("V1 Drums in"));
    // Blanks around a code and its letter case do not matter, and a number directly behind the
    // letters is carried over to the full name.
    EXPECT_EQ(ChartPDFImport::sectionCodeName(" INST2 "), "Instrumental 2");
    EXPECT_FALSE(ChartPDFImport::sectionCodeName("INTER2")); // five letters are no code
    EXPECT_EQ(ChartPDFImport::sectionCodeName("tg"), "Tag");
    EXPECT_FALSE(ChartPDFImport::sectionCodeName("X1"));

    // A note must stand clear of its code.
    const auto close = ChartPDFImport::parseSongMap({page({line(700, {{"I", 50}, {"Soft", 56}}), line(680, {{"V", 50}}),
        line(660, {{"C", 50}}), line(640, {{"B", 50}, {"Big", 59}})})});
    ASSERT_TRUE(close);
    // "I" is 6 points wide and ends at 56, exactly where "Soft" begins, so the note is not taken.
    // "B" also ends at 56, but "Big" begins at 59, and that gap of 3 points is enough.
    EXPECT_EQ(close->at(0).note, "");
    EXPECT_EQ(close->at(3).note, "Big");
}

TEST(ChartPDFLayout, ChordsLandOnTheCharacterTheyStandOver)
{
    const PageFragments lyric = line(480, {{"Amazing grace", 100}});
    // C at 102 falls within the first character, 100 to 106. G at 160 is 60 points in, which at 6
    // points per character is index 10, the "a" of "grace".
    EXPECT_EQ(ChartPDFImport::placeChordsOverLyric(lyric, {{"C", 102}, {"G", 160}}), "[C]Amazing gr[G]ace");
    // A chord 20 points left of the lyric stands before it with a blank between. One point left,
    // like the D at 99 below, still counts as over the first character.
    EXPECT_EQ(ChartPDFImport::placeChordsOverLyric(lyric, {{"C", 80}}), "[C] Amazing grace");
    // Chords sharing a character keep their x order; without lyric characters they make a line.
    EXPECT_EQ(ChartPDFImport::placeChordsOverLyric(lyric, {{"G", 101}, {"D", 99}}), "[D][G]Amazing grace");
    // The chords are given right to left here, so the expected order shows that they are sorted by
    // x.
    EXPECT_EQ(ChartPDFImport::placeChordsOverLyric({}, {{"G", 130}, {"C", 100}}), "[C] [G]");
    // Between fragments a separator blank is never a target.
    EXPECT_EQ(ChartPDFImport::placeChordsOverLyric(line(480, {{"How", 100}, {"sweet", 140}}), {{"E", 139}}),
        "How [E]sweet");
}

TEST(ChartPDFLayout, GluedChordsSpreadOverTheirFragment)
{
    // The 30 points are shared evenly among the three chords, 10 each, and not by character: with
    // 7.5 points for each of the four characters, "Am" would begin at 115 instead of 120.
    const auto chords = ChartPDFImport::positionedChords({{"CGAm", 100, 30, 500}});
    const std::vector<ChartPDFImport::PositionedChord> expected = {{"C", 100}, {"G", 110}, {"Am", 120}};
    EXPECT_EQ(chords, expected);
    // A bare suffix joins the chord before it and keeps its x.
    const auto merged = ChartPDFImport::positionedChords(line(500, {{"G", 100}, {"m7", 107}, {"C", 140}}));
    const std::vector<ChartPDFImport::PositionedChord> gm7 = {{"Gm7", 100}, {"C", 140}};
    EXPECT_EQ(merged, gm7);
}

TEST(ChartPDFLayout, ChartProChart)
{
    // A text line directly below a chord row is a lyric, and one without chords above it is a
    // note. The row with D and G is followed by another chord row, so it becomes a line of its
    // own, and only "Em" goes onto "That saved". Title, writer and page number must appear in
    // neither body nor cues.
    const PageFragments first = page({
        line(760, {{"My Song", 50}}),
        line(745, {{"Writer Name", 50}}),
        line(700, {{"VERSE 1", 50}}),
        line(686, {{"G", 50}, {"C", 98}}),
        line(672, {{"Amazing grace how sweet", 50}}),
        line(650, {{"D", 50}, {"G", 80}}),
        line(636, {{"Em", 50}}),
        line(622, {{"That saved", 50}}),
        line(600, {{"CHORUS", 50}}),
        line(586, {{"Build with energy", 50}}),
        line(572, {{"Drums in", 50}}),
        line(558, {{"A", 50}}),
        line(20, {{"Page 1/2", 50}}),
    });
    // The section stays open across the page break: "Full groove" comes before any heading on this
    // page and so joins the notes of the Chorus.
    const PageFragments second = page({
        line(700, {{"Full groove", 50}}),
        line(680, {{"BRIDGE", 50}}),
        line(666, {{"Way up high", 50}}),
    });
    const auto layout = ChartPDFImport::parseChartProLayout({first, second});
    EXPECT_EQ(layout.body.toStdString(),
        "{Verse 1}\n"
        "[G]Amazing [C]grace how sweet\n"
        "[D] [G]\n"
        "[Em]That saved\n"
        "{Chorus}\n"
        "[A]\n"
        "{Bridge}");
    // Each heading gives a cue even when it has no notes, as Verse 1 does. Several notes of one
    // section are joined with "; " in page order.
    const QList<ChartSectionCue> cues = {
        {"Verse 1", ""}, {"Chorus", "Build with energy; Drums in; Full groove"}, {"Bridge", "Way up high"}};
    EXPECT_EQ(layout.cues, cues);
}

TEST(ChartPDFLayout, NotesBeforeTheFirstHeadingAreDropped)
{
    // On a later page nothing is cut: a note line before any heading has no cue to go to.
    const auto layout = ChartPDFImport::parseChartProLayout(
        {{}, page({line(700, {{"Drums in", 50}}), line(680, {{"G", 50}}), line(666, {{"Amazing", 50}})})});
    // Without a heading the body has no header line either, but the chord row and its lyric are
    // still kept.
    EXPECT_EQ(layout.body, "[G]Amazing");
    EXPECT_TRUE(layout.cues.isEmpty());
}

TEST(ChartPDFLayout, CleaningBracketTokens)
{
    struct Case {
        const char* name;
        QString body, cleaned;
    };
    // All seven tokens here begin with a digit, so the text must come back unchanged. The case
    // with five of them beside a [G] loses its numbers, and its first line with them.
    const QString numbers = "[1] [4] [5] [6m]\n[1]Amazing [4]grace [2]";
    const std::vector<Case> cases = {
        {"a repeat mark is no chord", "{Verse 1}\n[G]Amazing [x2]grace", "{Verse 1}\n[G]Amazing grace"},
        {"a number in a letter chart goes", "[G]Amazing [2]grace [C]how", "[G]Amazing grace [C]how"},
        {"numbers stay in a chart mostly of numbers", numbers, numbers},
        {"five digit-led tokens are too few", "[1] [4] [5] [6m]\n[1]Amazing [G]grace", "Amazing [G]grace"},
        {"a line emptied by the cleaning goes, a blank line stays", "[x2] [2]\n\n[G]A", "\n[G]A"},
        {"headers are left alone", "{[x2]}\n[ ]A", "{[x2]}\nA"},
        {"a chord with a stop mark goes", "[G7!]Harbor [C>]lights [D]", "Harbor lights [D]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only a line that the cleaning itself empties is removed. In "[x2] [2]", a blank line and
        // "[G]A", the first goes and the blank one stays, which is why the result starts with a
        // line break.
        EXPECT_EQ(ChartPDFImport::cleanChordBrackets(c.body).toStdString(), c.cleaned.toStdString());
    }
}

TEST(ChartPDFLayout, ChordWarnings)
{
    // A chord is reported once, with the first line that holds it, although [E1] occurs three
    // times below the header. The same text inside the braces of the header is not looked at.
    EXPECT_EQ(ChartPDFImport::chordWarnings("{E1}\n[E1]Amazing [E1]grace\n[G11]How [C/1]sweet [E1]"),
        QStringList{"Check chord [E1]: “[E1]Amazing [E1]grace”"});
    // The brackets with "Hm" take 4 characters, so 41 more make 45, one over the 44 that are
    // quoted. The blanks added around the line are trimmed before the cut.
    const QString long45 = "[Hm]" + QString(41, 'a');
    EXPECT_EQ(ChartPDFImport::chordWarnings("  " + long45 + "  "),
        QStringList{"Check chord [Hm]: “" + long45.left(44) + "…”"});
    // Exactly 44 characters are quoted whole, without the ellipsis.
    EXPECT_EQ(ChartPDFImport::chordWarnings(long45.left(44)), QStringList{"Check chord [Hm]: “" + long45.left(44) + "”"});
    EXPECT_TRUE(ChartPDFImport::chordWarnings("[G] [C/1] [A13] []").isEmpty());
}

TEST(ChartPDFLayout, ChordRootKinds)
{
    using K = ChartPDFImport::ChordRootKind;
    // Roman and solfege roots are recognised in upper and lower case. Numbers end before 8, and a
    // blank token or a repeat mark such as "x2" has no root of a known kind.
    const std::vector<std::pair<QString, K>> cases = {{"Bb7", K::letter}, {"4/6", K::number}, {"IV", K::roman},
        {"vi", K::roman}, {"Sol", K::solfege}, {"re", K::solfege}, {"8", K::other}, {" ", K::other}, {"x2", K::other}};
    for (const auto& [token, kind] : cases)
        EXPECT_EQ(ChartPDFImport::chordRootKind(token), kind) << token.toStdString();
}

} // namespace
