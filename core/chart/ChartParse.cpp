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

// Chord rows directly above a lyric row.
int chordRowsOverLyrics(const QStringList& lines)
{
    int count = 0;
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const QString next = trimmed(lines[i + 1]);
        if (isChordRow(trimmed(lines[i])) && !next.isEmpty() && !isChordRow(next) && !labelLineName(next) && !isTabStaffLine(next))
            ++count;
    }
    return count;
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
    if (text.contains(QString::fromLatin1(chartVendorDomain)) || text.contains(QStringLiteral("mtID:"))
        || text.contains(QString::fromLatin1(chartVendorSpanishDomain)) || matches(page, text) || matches(keyTempo, text))
        return ChartFormat::chartPro;
    if (text.contains(QStringLiteral("CCLI")) || matches(sheetKind, text)
        || std::count_if(lines.begin(), lines.end(), isDottedLine) >= 3)
        return ChartFormat::songSelect;
    if (chordRowsOverLyrics(lines) >= 2)
        return ChartFormat::chordsOverLyrics;
    return ChartFormat::unknown;
}

ParsedChart parse(const QString& text)
{
    const QStringList lines = QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n')).split(QLatin1Char('\n'));
    switch (detectFormat(lines)) {
    case ChartFormat::songSelect:
        return isSongSelectUsr(lines) ? parseSongSelectUsr(lines) : parseSongSelect(lines);
    case ChartFormat::chordPro:
        return parseChordPro(lines);
    case ChartFormat::chordsOverLyrics:
        return parseChordsOverLyrics(lines);
    case ChartFormat::standard:
        return parseStandard(lines);
    case ChartFormat::chartPro:
    case ChartFormat::songMap:
    case ChartFormat::unknown:
        break;
    }
    return parseChartPro(lines);
}

void addContentWarnings(ParsedChart& chart)
{
    if (chart.format == ChartFormat::songMap && !chart.sectionCues.isEmpty())
        return;
    bool chords = false, lyrics = false;
    for (const QString& line : chart.body.split(QLatin1Char('\n'))) {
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
    if (!chords && !lyrics)
        chart.warnings << QStringLiteral("Nothing was imported: no lyric and no chord was found.");
    else if (!chords)
        chart.warnings << QStringLiteral("No chords were found: only lyrics were imported.");
    else if (!lyrics)
        chart.warnings << QStringLiteral("No lyrics were found: only chords were imported.");
}

} // namespace ChartParser
