/*
 * Reduces a chart line to the text to search for, and counts the earlier lines that reduce to the
 * same text to tell which match is meant.
 */
#include "chart/ChartImportPanes.h"

#include "chart/ChartPatterns.h"

#include <QStringList>

namespace ChartImportPanes {

std::optional<QString> pdfQuery(const QString& line)
{
    static const QRegularExpression chord = ChartParser::pattern(QStringLiteral("\\[[^\\]]*\\]"));
    static const QRegularExpression spaces = ChartParser::pattern(QStringLiteral(" {2,}"));
    const QString s = ChartParser::trimmed(line);
    // Headers return before the letter count, so a short one such as "{V1}" still gives "V1".
    if (s.startsWith(QLatin1Char('{')) && s.endsWith(QLatin1Char('}')) && ChartParser::characterCount(s) > 2)
        return ChartParser::trimmed(s.mid(1, s.size() - 2));
    QString words = s;
    // "[G]Amaz-[C]ing grace" becomes "Amaz-ing grace" and then "Amaz ing grace".
    words.remove(chord).replace(QLatin1Char('-'), QLatin1Char(' ')).replace(spaces, QStringLiteral(" "));
    words = ChartParser::trimmed(words);
    int letters = 0;
    for (char32_t scalar : words.toUcs4())
        if (QChar::isLetter(scalar))
            ++letters;
    if (letters <= 2)
        return std::nullopt;
    return words;
}

std::optional<PdfTarget> pdfTarget(const QString& body, qsizetype lineIndex)
{
    const QStringList lines = body.split(QLatin1Char('\n'));
    if (lineIndex < 0 || lineIndex >= lines.size())
        return std::nullopt;
    const std::optional<QString> query = pdfQuery(lines[lineIndex]);
    if (!query)
        return std::nullopt;
    int occ = 0;
    // Queries are compared, not raw lines, so the same words under different chords count as
    // repeats.
    for (qsizetype i = 0; i < lineIndex; ++i)
        if (pdfQuery(lines[i]) == query)
            ++occ;
    return PdfTarget { *query, occ };
}

} // namespace ChartImportPanes
