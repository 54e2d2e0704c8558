// The PDF chart import: the plain text through the chart text parse, then the positioned layout
// for every chart read as Chart Pro.
#include "chart/ChartPDFImport.h"

#include "chart/ChartParse.h"
#include "chart/ChartPatterns.h"
#include "foundation/Text.h"

#include <QFileInfo>

namespace ChartPDFImport {

namespace {

void dropSkippedNotices(QStringList& warnings)
{
    warnings.removeIf([](const QString& w) { return w.startsWith(QStringLiteral("Skipped")); });
}

} // namespace

ParsedChart parseDocument(const QString& path, PdfTextSource& source)
{
    QStringList texts;
    const int count = source.pageCount();
    for (int i = 0; i < count; ++i)
        texts << source.pageText(i);
    ParsedChart chart = ChartParser::parse(texts.join(QLatin1Char('\n')));
    if (chart.format != ChartFormat::chartPro)
        return chart;

    const auto pages = pageFragments(path, source);
    if (auto cues = parseSongMap(pages)) {
        chart.format = ChartFormat::songMap;
        chart.sectionCues = *cues;
        chart.body.clear();
        dropSkippedNotices(chart.warnings);
        return chart;
    }
    const Layout layout = parseChartProLayout(pages);
    if (!layout.body.isEmpty())
        chart.body = cleanChordBrackets(layout.body);
    chart.sectionCues = layout.cues;
    dropSkippedNotices(chart.warnings);
    chart.warnings << chordWarnings(chart.body);
    return chart;
}

std::optional<ParsedChart> parseFile(const QString& path, const PdfTextOpener& open)
{
    auto source = open ? open(path) : nullptr;
    if (!source)
        return std::nullopt;
    return parseDocument(path, *source);
}

ChordRootKind chordRootKind(const QString& token)
{
    const QString t = tressom::trimSpacesTabs(token);
    if (t.isEmpty())
        return ChordRootKind::other;
    const QString upper = t.toUpper();
    static const char* const syllables[] = {"DO", "RE", "MI", "FA", "SOL", "SO", "LA", "TI", "SI"};
    for (const char* s : syllables)
        if (upper.startsWith(QLatin1String(s)))
            return ChordRootKind::solfege;
    static const QRegularExpression roman = ChartParser::pattern(QStringLiteral("^(VII|VI|IV|III|II|I|V)"));
    if (ChartParser::matches(roman, upper))
        return ChordRootKind::roman;
    const QChar first = upper.at(0);
    if (first >= QLatin1Char('A') && first <= QLatin1Char('G'))
        return ChordRootKind::letter;
    if (first >= QLatin1Char('1') && first <= QLatin1Char('7'))
        return ChordRootKind::number;
    return ChordRootKind::other;
}

QString defectReport(const QString& path, const PdfTextOpener& open)
{
    const QString name = QFileInfo(path).fileName();
    auto source = open ? open(path) : nullptr;
    if (!source)
        return QStringLiteral("OPEN-FAIL ") + name;
    const ParsedChart chart = parseDocument(path, *source);
    const QString lower = name.toLower();
    const bool numbersExpected = lower.contains(QStringLiteral("number")) && !lower.contains(QStringLiteral("numeral"))
        && !lower.contains(QStringLiteral("doremi"));
    static const QRegularExpression sectionWord
        = ChartParser::pattern(QStringLiteral("\\b") + ChartParser::sectionWordsPattern() + QStringLiteral("\\b"));

    QStringList defects;
    for (const QString& raw : chart.body.split(QLatin1Char('\n'))) {
        if (raw.startsWith(QLatin1Char('{')))
            continue;
        const QString line = tressom::trimSpacesTabs(raw);
        if (ChartParser::matches(sectionWord, line))
            defects << QStringLiteral("HEADER-LEAK: ") + line;
        for (auto it = ChartParser::bracketRegex().globalMatch(line); it.hasNext();) {
            const QString content = tressom::trimSpacesTabs(it.next().captured(1));
            if (content.isEmpty())
                continue;
            const QString in = QStringLiteral("]  in: ") + line;
            if (!ChartParser::matches(ChartParser::chordRegex(), content))
                defects << QStringLiteral("NOT-CHORD: [") + content + in;
            else if (chordRootKind(content) == ChordRootKind::number && !numbersExpected)
                defects << QStringLiteral("BARE-NUMBER: [") + content + in;
            else if (chordRootKind(content) == ChordRootKind::letter && numbersExpected)
                defects << QStringLiteral("LETTER-IN-NUMBERS: [") + content + in;
        }
    }
    if (defects.isEmpty())
        return QStringLiteral("OK  ") + name;
    QString report = QStringLiteral("DEFECTS(%1)  ").arg(defects.size()) + name;
    for (const QString& d : defects)
        report += QStringLiteral("\n    ") + d;
    return report;
}

} // namespace ChartPDFImport
