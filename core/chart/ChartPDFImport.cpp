// The PDF chart import: the plain text through the chart text parse, then the positioned layout
// for every chart read as Chart Pro.
#include "chart/ChartPDFImport.h"

#include "chart/ChartParse.h"
#include "chart/ChartPatterns.h"
#include "chart/ChordProParser.h"
#include "chart/ChordsOverLyricsParser.h"

#include <QRegularExpression>

#include <algorithm>

namespace ChartPDFImport {

namespace {

void dropSkippedNotices(QStringList& warnings)
{
    warnings.removeIf([](const QString& w) { return w.startsWith(QStringLiteral("Skipped")); });
}

// The marks only a Chart Pro sheet prints: the vendor's address or song id, its "Page: 1/2"
// footer, its "Key: G Tempo: 72" line (a chord sheet parts the two with a bar).
bool clearlyChartPro(const QString& text)
{
    static const QRegularExpression marks = ChartParser::pattern(
        QStringLiteral("(?:Page|Página): *\\d+/\\d+|(?:Key|Tono): *[^|\n]+Tempo:|mtID:"));
    return text.contains(QString::fromLatin1(ChartParser::chartVendorDomain))
        || text.contains(QString::fromLatin1(ChartParser::chartVendorSpanishDomain)) || ChartParser::matches(marks, text);
}

} // namespace

ParsedChart parseDocument(const QString& path, PdfTextSource& source)
{
    QStringList texts;
    const int count = source.pageCount();
    for (int i = 0; i < count; ++i)
        texts << source.pageText(i);
    ParsedChart chart = ChartParser::parse(texts.join(QLatin1Char('\n')));
    // The program's own notation reads whole from the plain text.
    if (chart.format == ChartFormat::standard) {
        ChartParser::addContentWarnings(chart);
        return chart;
    }

    QStringList pageWarnings;
    std::vector<bool> scanned;
    const std::vector<PageFragments> read = pageFragments(path, source, &pageWarnings, &scanned);
    // Pages with no text for either reader are images: a scan, which no reading here can import.
    const auto blankText = [](const QString& text) { return text.trimmed().isEmpty(); };
    const auto blankPage = [&](const PageFragments& page) {
        return std::all_of(page.begin(), page.end(), [&](const Frag& f) { return blankText(f.text); });
    };
    if (std::all_of(texts.begin(), texts.end(), blankText) && std::all_of(read.begin(), read.end(), blankPage)) {
        ParsedChart scan;
        scan.format = ChartFormat::unknown;
        scan.warnings << QStringLiteral("This PDF holds no text (a scanned page?): nothing was imported.");
        return scan;
    }
    // What a printer added around the chart is taken off the scanned pages and off their text
    // alike, so a page the scanner read is then read as it placed it (the text engine's text
    // may be torn besides: "Ke y:CTempo: 90" where a printer spaces glyphs apart).
    QStringList placed = texts;
    for (qsizetype i = 0; i < placed.size() && size_t(i) < read.size(); ++i)
        if (size_t(i) < scanned.size() && scanned[size_t(i)])
            placed[i] = fragmentText(read[size_t(i)]);
    const PrintedPages printed = tidyPrintedPages(placed, read);
    if (printed.texts != placed)
        chart = ChartParser::parse(printed.texts.join(QLatin1Char('\n')));
    if (printed.songs > 1)
        chart.warnings << QStringLiteral("This file holds %1 songs; only the first, “%2”, was imported.")
                              .arg(printed.songs)
                              .arg(chart.title.value_or(printed.firstTitle));
    const std::vector<PageFragments>& pages = printed.pages;
    // A page whose chords stand in rows over its lyrics, or in brackets inside them, is a chord
    // sheet whatever its plain text first suggested (the text reading takes a "Key: D | Tempo: 96"
    // line for Chart Pro, and a printed bracket chart with no directive for ChordPro source),
    // unless it bears a Chart Pro sheet's marks. Its header is read from the text as placed: the
    // text engine may tear a spaced-out line ("Ke y:D|Tempo: 96").
    const QString printedText = printed.texts.join(QLatin1Char('\n'));
    const QStringList printedLines = printedText.split(QLatin1Char('\n'));
    const bool placedSheet = chart.format == ChartFormat::chordsOverLyrics && printed.texts != texts;
    const bool guessed = chart.format == ChartFormat::chartPro || chart.format == ChartFormat::unknown
        || (chart.format == ChartFormat::chordPro && !ChartParser::looksLikeChordPro(printedLines));
    if (placedSheet || (guessed && !clearlyChartPro(printedText))) {
        const SheetEvidence evidence = chordSheetEvidence(pages);
        if (evidence.chordRowsOverLyrics > 0 || evidence.bracketLines > 0 || chart.format == ChartFormat::chordsOverLyrics) {
            const QStringList warnings = chart.warnings.filter(QStringLiteral("This file holds"));
            chart = ChartParser::parseChordsOverLyrics(printedLines);
            chart.warnings << warnings;
            if (evidence.chordRowsOverLyrics == 0 && evidence.bracketLines > 0)
                chart.format = ChartFormat::chordPro;
        }
    }
    if (chart.format != ChartFormat::chartPro) {
        // Chord rows above lyric rows: the plain text loses their columns, the layout keeps them.
        const ChordLayout layout = parseChordRowLayout(pages, chart);
        if (!layout.body.isEmpty()) {
            QStringList textSections;
            for (const QString& line : chart.body.split(QLatin1Char('\n')))
                if (ChartParser::isSectionHeader(line))
                    textSections << line.mid(1, line.size() - 2);
            // An arrangement the chart states stays; one read off the sections follows them.
            if (chart.arrangement.isEmpty() || chart.arrangement == textSections)
                chart.arrangement = layout.sections;
            // A chord the cleaning drops is named before it goes.
            chart.warnings << chordWarnings(layout.body);
            chart.body = cleanChordBrackets(layout.body);
        }
        chart.warnings << pageWarnings;
        ChartParser::addContentWarnings(chart);
        return chart;
    }
    if (auto cues = parseSongMap(pages)) {
        chart.format = ChartFormat::songMap;
        chart.sectionCues = *cues;
        chart.body.clear();
        dropSkippedNotices(chart.warnings);
        chart.warnings << pageWarnings;
        return chart;
    }
    const Layout layout = parseChartProLayout(pages);
    if (!layout.body.isEmpty())
        chart.body = cleanChordBrackets(layout.body);
    chart.sectionCues = layout.cues;
    dropSkippedNotices(chart.warnings);
    // A chord the cleaning drops is named before it goes.
    const QStringList checks = chordWarnings(layout.body.isEmpty() ? chart.body : layout.body);
    chart.warnings << checks << pageWarnings;
    ChartParser::addContentWarnings(chart);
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
