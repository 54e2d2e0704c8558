// The PDF chart import: the plain text through the chart text parse, then the positioned layout
// for every chart read as Chart Pro.
#include "chart/ChartPDFImport.h"

#include "chart/ChartParse.h"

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

} // namespace ChartPDFImport
