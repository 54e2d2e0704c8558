#include "chart/ChartImporterLoad.h"

#include "chart/ChartPDFImport.h"
#include "chart/ChartParse.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace ChartImporter {

namespace {

std::optional<QString> readUtf8(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    if (file.size() > maxTextChartBytes)
        return std::nullopt;
    const QByteArray bytes = file.read(maxTextChartBytes + 1);
    if (bytes.size() > maxTextChartBytes)
        return std::nullopt; // grew while read, or a device without a size
    QStringDecoder decoder(QStringConverter::Utf8);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

Loaded load(const QString& path, const PdfTextOpener& openPdf)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    Loaded result;
    if (info.suffix().toLower() == QLatin1String("pdf")) {
        if (auto chart = ChartPDFImport::parseFile(path, openPdf)) {
            result.chart = std::move(*chart);
            result.pdfPath = path;
        } else {
            result.error = QStringLiteral("Couldn’t open “") + name + QStringLiteral("” as a PDF.");
        }
        return result;
    }
    if (auto text = readUtf8(path))
        result.chart = ChartParser::parse(*text);
    else
        result.error = QStringLiteral("Couldn’t read “") + name + QStringLiteral("”.");
    return result;
}

} // namespace ChartImporter
