#include "chart/ChartImporterLoad.h"

#include "chart/ChartPDFImport.h"
#include "chart/ChartParse.h"
#include "foundation/Files.h"

#include <QFileInfo>
#include <QStringDecoder>

#include <variant>

namespace ChartImporter {

namespace {

// Windows-1252 differs from Latin-1 only in 0x80–0x9F; 0 marks the five bytes it leaves undefined.
constexpr char16_t cp1252High[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80–87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0, // 88–8F
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90–97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178, // 98–9F
};

std::optional<QString> fromCp1252(const QByteArray& bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        const char16_t unit = byte >= 0x80 && byte <= 0x9F ? cp1252High[byte - 0x80] : char16_t(byte);
        // A NUL or an undefined byte says the file is not text at all.
        if (unit == 0)
            return std::nullopt;
        *out++ = QChar(unit);
    }
    return text;
}

std::optional<QString> fromUtf16(QByteArrayView bytes, QStringConverter::Encoding encoding)
{
    if (bytes.size() % 2 != 0)
        return std::nullopt;
    QStringDecoder decoder(encoding);
    QString text = decoder.decode(bytes);
    if (decoder.hasError() || !QStringView(text).isValidUtf16())
        return std::nullopt;
    return text;
}

// UTF-16 saved without a byte-order mark: text is mostly ASCII (chords, brackets, line ends), so
// one byte of each pair is NUL, the high byte: the odd ones in little-endian order, the even ones
// in big-endian. Nothing when the NULs follow no such pattern.
std::optional<QStringConverter::Encoding> utf16ByNuls(QByteArrayView bytes)
{
    qsizetype even = 0, odd = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i)
        if (bytes[i] == 0)
            ++(i % 2 == 0 ? even : odd);
    const qsizetype pairs = bytes.size() / 2;
    // A character whose low byte is 0 (U+0100, U+4E00) puts a NUL on the other side now and then.
    if (odd * 4 >= pairs && odd > even * 4)
        return QStringConverter::Utf16LE;
    if (even * 4 >= pairs && even > odd * 4)
        return QStringConverter::Utf16BE;
    return std::nullopt;
}

// A NUL is no character of any chart.
std::optional<QString> withoutNul(std::optional<QString> text)
{
    if (text && text->contains(QChar(0)))
        return std::nullopt;
    return text;
}

enum class ReadFailure { unreadable, tooLarge };

std::variant<QString, ReadFailure> readText(const QString& path)
{
    bool tooLarge = false;
    const std::optional<QByteArray> bytes = tressom::readFile(path, maxTextChartBytes, &tooLarge);
    if (!bytes)
        return tooLarge ? ReadFailure::tooLarge : ReadFailure::unreadable;
    if (std::optional<QString> text = decodeText(*bytes))
        return std::move(*text);
    return ReadFailure::unreadable;
}

} // namespace

std::optional<QString> decodeText(const QByteArray& bytes)
{
    if (bytes.startsWith("\xFF\xFE"))
        return withoutNul(fromUtf16(QByteArrayView(bytes).sliced(2), QStringConverter::Utf16LE));
    if (bytes.startsWith("\xFE\xFF"))
        return withoutNul(fromUtf16(QByteArrayView(bytes).sliced(2), QStringConverter::Utf16BE));
    // NULs are valid UTF-8 and Windows-1252 leaves them be, but no text file holds one: a file
    // with NULs is UTF-16 or no text at all.
    if (bytes.contains('\0')) {
        if (const auto encoding = utf16ByNuls(bytes))
            return withoutNul(fromUtf16(bytes, *encoding));
        return std::nullopt;
    }
    // The UTF-8 decoder drops a leading byte-order mark.
    QStringDecoder utf8(QStringConverter::Utf8);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return fromCp1252(bytes);
}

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
    const std::variant<QString, ReadFailure> text = readText(path);
    if (const auto* read = std::get_if<QString>(&text)) {
        result.chart = ChartParser::parse(*read);
        ChartParser::addContentWarnings(*result.chart);
    }
    else if (std::get<ReadFailure>(text) == ReadFailure::tooLarge)
        result.error = QStringLiteral("Couldn’t read “") + name + QStringLiteral("”: too large (limit ")
            + QString::number(maxTextChartBytes >> 20) + QStringLiteral(" MB).");
    else
        result.error = QStringLiteral("Couldn’t read “") + name + QStringLiteral("”.");
    return result;
}

} // namespace ChartImporter
