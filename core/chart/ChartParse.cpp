#include "chart/ChartParse.h"

#include "chart/ChartPatterns.h"
#include "chart/ChartProParser.h"
#include "chart/ChordProParser.h"
#include "chart/ChordsOverLyricsParser.h"
#include "chart/TextChartParsers.h"

#include <algorithm>

namespace ChartParser {

namespace {

// At least three dots and something that is neither dot nor blank: "Verse 1 . . . . 3".
bool isDottedLine(const QString& line)
{
    return line.count(QLatin1Char('.')) >= 3
        && std::any_of(line.begin(), line.end(), [](QChar c) { return c != QLatin1Char('.') && !c.isSpace(); });
}

// A lyric row: not empty, no chord row, label, tab staff, fingering or credit.
bool isLyricRow(const QString& line)
{
    return !line.isEmpty() && !isChordRow(line) && !labelLineName(line) && !isTabStaffLine(line) && !isChordFingeringLine(line)
        && !isCreditLine(line);
}

// A chord in square brackets with words beside it: "[A] This is a song about [C#7] everything".
bool hasInlineChords(const QString& line)
{
    if (!line.contains(QLatin1Char('[')))
        return false;
    const QStringList inside = bracketedChords(line);
    if (std::none_of(inside.begin(), inside.end(), [](const QString& chord) { return matches(chordRegex(), trimmed(chord)); }))
        return false;
    const QString words = QString(line).remove(bracketRegex());
    return std::any_of(words.begin(), words.end(), [](QChar c) { return c.isLetter(); });
}

// What each way of writing chords leaves in the lines, counted once over them.
struct Evidence {
    int chordRowsOverLyrics = 0;
    int chordRows = 0;
    int inlineChordLines = 0;
    int labels = 0;
    int staves = 0; // tab staves and chord fingerings
    int codedLines = 0; // a section code and a text: "V1 Drums in"
    int codedNotes = 0; // of them, those whose text is a performance note
    bool roadmapBeforeHeading = false; // a line of section codes, then a Chart Pro heading
};

Evidence gather(const QStringList& lines)
{
    Evidence e;
    bool roadmap = false, heading = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = trimmed(lines[i]);
        if (line.isEmpty())
            continue;
        if (isTabStaffLine(line) || isChordFingeringLine(line)) {
            ++e.staves;
            continue;
        }
        if (hasInlineChords(line))
            ++e.inlineChordLines;
        if (labelLineName(line))
            ++e.labels;
        static const QRegularExpression coded = pattern(QStringLiteral("^([A-Za-z]{1,4})(\\d?)\\s+(\\S.*)$"));
        if (const auto m = search(coded, line); m.hasMatch() && expandSectionAbbreviation(m.captured(1), m.captured(2))
            && !isChordLine(m.captured(3))) {
            ++e.codedLines;
            if (isPerformanceNote(m.captured(3)))
                ++e.codedNotes;
        }
        if (!heading) {
            if (chartProSectionLabel(line)) {
                heading = true;
                e.roadmapBeforeHeading = roadmap;
            } else if (chartProRoadmap(line)) {
                roadmap = true;
            }
        }
        if (isChordRow(line)) {
            ++e.chordRows;
            if (i + 1 < lines.size() && isLyricRow(trimmed(lines[i + 1])))
                ++e.chordRowsOverLyrics;
        }
    }
    return e;
}

// The lines of a chart body that hold chords, and those that hold words.
void bodyHolds(const QString& body, bool& chords, bool& lyrics)
{
    chords = lyrics = false;
    for (const QString& line : body.split(QLatin1Char('\n'))) {
        if (isSectionHeader(trimmed(line)))
            continue;
        if (line.startsWith(QLatin1Char('|'))) {
            chords = true;
            continue;
        }
        chords = chords || !bracketedChords(line).isEmpty();
        const QString words = QString(line).remove(bracketRegex());
        lyrics = lyrics || std::any_of(words.begin(), words.end(), [](QChar c) { return c.isLetter(); });
    }
}

// Text of no known format: the plain reader takes what it can, as a best effort.
ParsedChart parsePlain(const QStringList& lines)
{
    ParsedChart chart = parseChordsOverLyrics(lines);
    chart.format = ChartFormat::unknown;
    return chart;
}

} // namespace

ChartFormat detectFormat(const QStringList& lines)
{
    static const QRegularExpression page = pattern(QStringLiteral("(?:Page|Página): *\\d+/\\d+"));
    static const QRegularExpression keyTempo = pattern(QStringLiteral("(?:Key|Tono): *.+Tempo:"));
    static const QRegularExpression sheetKind = pattern(QStringLiteral("\\[(Numbers|Chords)"));

    if (isSongSelectUsr(lines))
        return ChartFormat::songSelect;
    if (looksLikeChordPro(lines))
        return ChartFormat::chordPro;
    if (std::any_of(lines.begin(), lines.end(), [](const QString& line) { return isSectionHeader(trimmed(line)); }))
        return ChartFormat::standard;
    const QString text = lines.join(QLatin1Char('\n'));
    // The vendor's footer is printed on every Chart Pro page.
    if (text.contains(QString::fromLatin1(chartVendorDomain)) || text.contains(QStringLiteral("mtID:"))
        || text.contains(QString::fromLatin1(chartVendorSpanishDomain)))
        return ChartFormat::chartPro;
    const Evidence evidence = gather(lines);
    // Chords inline in brackets are ChordPro's, wherever a chart prints them, unless rows of
    // chords over lyrics say more.
    if (evidence.inlineChordLines > 0 && evidence.inlineChordLines >= evidence.chordRowsOverLyrics)
        return ChartFormat::chordPro;
    // A song map lists sections by code, each with its note, and no chord.
    const bool songMap = evidence.codedNotes >= 3 && evidence.codedNotes * 2 >= evidence.codedLines && evidence.chordRowsOverLyrics == 0;
    if (matches(page, text) || matches(keyTempo, text) || evidence.roadmapBeforeHeading || songMap)
        return ChartFormat::chartPro;
    if (text.contains(QStringLiteral("CCLI")) || matches(sheetKind, text)
        || std::count_if(lines.begin(), lines.end(), isDottedLine) >= 3)
        return ChartFormat::songSelect;
    if (evidence.chordRowsOverLyrics > 0 || (evidence.chordRows > 0 && evidence.labels > 0) || evidence.staves > 0)
        return ChartFormat::chordsOverLyrics;
    return ChartFormat::unknown;
}

ParsedChart parse(const QString& text)
{
    const QStringList lines = QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n')).split(QLatin1Char('\n'));
    ParsedChart chart;
    switch (detectFormat(lines)) {
    case ChartFormat::songSelect:
        chart = isSongSelectUsr(lines) ? parseSongSelectUsr(lines) : parseSongSelect(lines);
        break;
    case ChartFormat::chordPro:
        chart = parseChordPro(lines);
        break;
    case ChartFormat::chordsOverLyrics:
        return parseChordsOverLyrics(lines);
    case ChartFormat::standard:
        chart = parseStandard(lines);
        break;
    case ChartFormat::chartPro:
        chart = parseChartPro(lines);
        break;
    case ChartFormat::songMap:
    case ChartFormat::unknown:
        return parsePlain(lines);
    }
    // A chart never imports empty while it holds lyric lines: what its format's reader found no
    // section for, the plain reader takes.
    if (!chart.body.isEmpty())
        return chart;
    ParsedChart plain = parsePlain(lines);
    bool chords = false, lyrics = false;
    bodyHolds(plain.body, chords, lyrics);
    if (!lyrics)
        return chart;
    // The format stays what the text showed; fields its reader found and the plain one did not stay.
    plain.format = chart.format;
    if (!plain.key)
        plain.key = chart.key;
    if (!plain.bpm)
        plain.bpm = chart.bpm;
    if (!plain.timeSig)
        plain.timeSig = chart.timeSig;
    return plain;
}

void addContentWarnings(ParsedChart& chart)
{
    if (chart.format == ChartFormat::songMap && !chart.sectionCues.isEmpty())
        return;
    bool chords = false, lyrics = false;
    bodyHolds(chart.body, chords, lyrics);
    if (!chords && !lyrics)
        chart.warnings << QStringLiteral("Nothing was imported: no lyric and no chord was found.");
    else if (!chords)
        chart.warnings << QStringLiteral("No chords were found: only lyrics were imported.");
    else if (!lyrics)
        chart.warnings << QStringLiteral("No lyrics were found: only chords were imported.");
}

} // namespace ChartParser
