// Chart text on raw bytes through every format: the bytes decoded as the import decodes a chart
// file (UTF-16 with a byte-order mark or by its NULs, UTF-8, Windows-1252), the parse entry with
// its format detection, and each format's own parser on the same lines. Nothing throws; the
// import of the bytes as a file gives the parse of the decoded text; a decoded text holds no NUL
// and reads back the same from UTF-16 or UTF-8; line ends (LF or CRLF) do not change a chart; a
// chart's body has no blank line.
#include "FuzzSupport.h"

#include "chart/ChartImporterLoad.h"
#include "chart/ChartParse.h"
#include "chart/ChartProParser.h"
#include "chart/ChordProParser.h"
#include "chart/ChordsOverLyricsParser.h"
#include "chart/TextChartParsers.h"

#include <QStringEncoder>
#include <string>

namespace {

void checkBody(const ParsedChart& chart, const char* parser)
{
    const QString& body = chart.body;
    if (body.contains(QStringLiteral("\n\n")) || body.startsWith(QLatin1Char('\n')) || body.endsWith(QLatin1Char('\n')))
        fuzzing::violated("chart_text", std::string(parser) + " gives a body with a blank line: " + body.toStdString());
}

QByteArray withMark(const QString& text, QStringConverter::Encoding encoding)
{
    QStringEncoder encoder(encoding, QStringConverter::Flag::WriteBom);
    return encoder.encode(text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = fuzzing::bytesOf(data, size);
    const std::optional<QString> text = ChartImporter::decodeText(bytes);

    const QString file = fuzzing::writeScratchFile(QStringLiteral("chart.txt"), bytes);
    const ChartImporter::Loaded loaded = ChartImporter::load(file, {});
    if (!text) {
        if (loaded.chart || !loaded.error)
            fuzzing::violated("chart_text", "bytes that are no text import as a chart");
        return 0;
    }
    if (!loaded.chart)
        fuzzing::violated("chart_text", "text does not import: " + loaded.error.value_or(QString()).toStdString());

    for (const QStringConverter::Encoding encoding : { QStringConverter::Utf16LE, QStringConverter::Utf16BE }) {
        const std::optional<QString> back = ChartImporter::decodeText(withMark(*text, encoding));
        if (back != text)
            fuzzing::violated("chart_text", "a text changes through UTF-16 with a byte-order mark");
    }
    // The UTF-8 reading drops a leading byte-order mark.
    if (!text->startsWith(QChar(0xFEFF)) && ChartImporter::decodeText(text->toUtf8()) != text)
        fuzzing::violated("chart_text", "a text changes through UTF-8");
    if (text->contains(QChar(0)))
        fuzzing::violated("chart_text", "a decoded text holds a NUL");

    const ParsedChart chart = ChartParser::parse(*text);
    // The import also says when it took in nothing or only half.
    ParsedChart imported = chart;
    ChartParser::addContentWarnings(imported);
    if (!(*loaded.chart == imported))
        fuzzing::violated("chart_text", "the import of the file and the parse of its text differ");
    checkBody(chart, "the parse entry");
    if (!text->contains(QLatin1Char('\r'))) {
        const QString crlf = QString(*text).replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
        if (!(ChartParser::parse(crlf) == chart))
            fuzzing::violated("chart_text", "CRLF line ends change the chart");
    }

    const QStringList lines = QString(*text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n')).split(QLatin1Char('\n'));
    (void)ChartParser::detectFormat(lines);
    checkBody(ChartParser::parseStandard(lines), "the standard parser");
    checkBody(ChartParser::parseSongSelect(lines), "the SongSelect parser");
    checkBody(ChartParser::parseChartPro(lines), "the Chart Pro parser");
    checkBody(ChartParser::parseChordPro(lines), "the ChordPro parser");
    checkBody(ChartParser::parseChordsOverLyrics(lines), "the chords-over-lyrics parser");
    checkBody(ChartParser::parseSongSelectUsr(lines), "the SongSelect file parser");
    return 0;
}
