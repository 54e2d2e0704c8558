#include "chart/ChartParse.h"

#include "chart/ChartPatterns.h"
#include "chart/ChartProParser.h"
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

} // namespace

ChartFormat detectFormat(const QStringList& lines)
{
    // The colon is optional, as in the footer test: charts print "Page 1/2".
    static const QRegularExpression page = pattern(QStringLiteral("(?:Page|Página):? *\\d+/\\d+"));
    static const QRegularExpression keyTempo = pattern(QStringLiteral("(?:Key|Tono): *.+Tempo:"));
    static const QRegularExpression sheetKind = pattern(QStringLiteral("\\[(Numbers|Chords)"));

    if (std::any_of(lines.begin(), lines.end(), [](const QString& line) { return isSectionHeader(trimmed(line)); }))
        return ChartFormat::standard;
    const QString text = lines.join(QLatin1Char('\n'));
    if (text.contains(QString::fromLatin1(chartVendorDomain)) || text.contains(QStringLiteral("mtID:"))
        || text.contains(QString::fromLatin1(chartVendorSpanishDomain)) || matches(page, text) || matches(keyTempo, text))
        return ChartFormat::chartPro;
    if (text.contains(QStringLiteral("CCLI")) || matches(sheetKind, text)
        || std::count_if(lines.begin(), lines.end(), isDottedLine) >= 3)
        return ChartFormat::songSelect;
    return ChartFormat::unknown;
}

ParsedChart parse(const QString& text)
{
    const QStringList lines = QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n')).split(QLatin1Char('\n'));
    switch (detectFormat(lines)) {
    case ChartFormat::songSelect:
        return parseSongSelect(lines);
    case ChartFormat::standard:
        return parseStandard(lines);
    case ChartFormat::chartPro:
    case ChartFormat::songMap:
    case ChartFormat::unknown:
        break;
    }
    return parseChartPro(lines);
}

} // namespace ChartParser
