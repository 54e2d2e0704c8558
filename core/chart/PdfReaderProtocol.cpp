/*
 * Encodes a read result as compact JSON behind a header that gives its length, and decodes it
 * again. Writing goes from frame to chartToJson; reading goes from unframe through frameSize for
 * the header to chartFromJson for the content. Reading is strict: a wrong header, a length that
 * does not fit or a mistyped field yields nothing rather than a half-filled chart. Both directions
 * spell out the same keys, so a key has to change in both.
 */
#include "chart/PdfReaderProtocol.h"

#include "foundation/Json.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>

namespace PdfReaderProtocol {

namespace {

// The closing blank is part of the match: a header with version "10" does not pass for version
// "1".
const QByteArray magic = QByteArrayLiteral("tressom-pdf-chart 1 ");

// Absent stays absent; a present key must hold a string.
bool optionalText(const QJsonObject& o, const char* key, std::optional<QString>& out)
{
    // JSON null is neither undefined nor a string, so it is refused. For an absent key, out keeps
    // the value it came with.
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined())
        return true;
    if (!v.isString())
        return false;
    out = v.toString();
    return true;
}

} // namespace

QJsonObject chartToJson(const ParsedChart& chart)
{
    QJsonObject o;
    o.insert(QStringLiteral("format"), chartFormatRawValue(chart.format));
    // An empty optional writes no key, while a present but empty string is written as "". The
    // reader can thus tell the two apart.
    const auto put = [&o](const char* key, const std::optional<QString>& value) {
        if (value)
            o.insert(QLatin1String(key), *value);
    };
    put("title", chart.title);
    put("artist", chart.artist);
    put("key", chart.key);
    put("timeSig", chart.timeSig);
    // A tempo JSON cannot hold (never made by the parsers) is left out rather than written as null.
    if (chart.bpm && std::isfinite(*chart.bpm))
        o.insert(QStringLiteral("bpm"), *chart.bpm);
    o.insert(QStringLiteral("arrangement"), QJsonArray::fromStringList(chart.arrangement));
    o.insert(QStringLiteral("body"), chart.body);
    o.insert(QStringLiteral("warnings"), QJsonArray::fromStringList(chart.warnings));
    QJsonArray cues;
    for (const ChartSectionCue& cue : chart.sectionCues)
        cues.append(QJsonObject { { QStringLiteral("section"), cue.section }, { QStringLiteral("note"), cue.note } });
    o.insert(QStringLiteral("sectionCues"), cues);
    return o;
}

std::optional<ParsedChart> chartFromJson(const QJsonObject& o)
{
    ParsedChart chart;
    const std::optional<QString> format = tressom::json::optText(o, "format");
    const std::optional<ChartFormat> parsedFormat = format ? chartFormatFromRawValue(*format) : std::nullopt;
    if (!parsedFormat)
        return std::nullopt;
    chart.format = *parsedFormat;
    if (!optionalText(o, "title", chart.title) || !optionalText(o, "artist", chart.artist) || !optionalText(o, "key", chart.key)
        || !optionalText(o, "timeSig", chart.timeSig))
        return std::nullopt;
    const QJsonValue bpm = o.value(QLatin1String("bpm"));
    // Qt reports whole JSON numbers as doubles too, so 72 passes as well as 72.5.
    if (!bpm.isUndefined()) {
        if (!bpm.isDouble())
            return std::nullopt;
        chart.bpm = bpm.toDouble();
    }
    const auto arrangement = tressom::json::toTextList(o.value(QLatin1String("arrangement")));
    const auto body = tressom::json::optText(o, "body");
    const auto warnings = tressom::json::toTextList(o.value(QLatin1String("warnings")));
    const auto cues = tressom::json::listOf<ChartSectionCue>(o.value(QLatin1String("sectionCues")),
        [](const QJsonValue& v) -> std::optional<ChartSectionCue> {
            // For a value that is no object this gives an empty object, so the lookups can run
            // before isObject is tested.
            const QJsonObject cue = v.toObject();
            const auto section = tressom::json::optText(cue, "section");
            const auto note = tressom::json::optText(cue, "note");
            if (!v.isObject() || !section || !note)
                return std::nullopt;
            return ChartSectionCue { *section, *note };
        });
    // These four are required, and the check has to come before they are dereferenced below.
    if (!arrangement || !body || !warnings || !cues)
        return std::nullopt;
    chart.arrangement = *arrangement;
    chart.body = *body;
    chart.warnings = *warnings;
    chart.sectionCues = QList<ChartSectionCue>(cues->begin(), cues->end());
    return chart;
}

// The length counts UTF-8 bytes, not characters. An answer without a chart is {"unopenable":true},
// 19 bytes, so its header ends in "1 19" and a newline.
QByteArray frame(const Answer& answer)
{
    QJsonObject o;
    if (answer.chart)
        o.insert(QStringLiteral("chart"), chartToJson(*answer.chart));
    else
        o.insert(QStringLiteral("unopenable"), true);
    const QByteArray json = QJsonDocument(o).toJson(QJsonDocument::Compact);
    return magic + QByteArray::number(json.size()) + '\n' + json;
}

// Works on a partial read. Nothing can mean that the newline has not arrived yet or that the
// header is wrong; the result does not say which.
std::optional<qsizetype> frameSize(const QByteArray& start)
{
    if (!start.startsWith(magic))
        return std::nullopt;
    const qsizetype newline = start.indexOf('\n', magic.size());
    if (newline < 0)
        return std::nullopt;
    // At most twelve digits are accepted below, so toLongLong cannot overflow.
    const QByteArray lengthText = start.mid(magic.size(), newline - magic.size());
    // Digits only: no sign, no blanks.
    if (lengthText.isEmpty() || lengthText.size() > 12
        || !std::all_of(lengthText.begin(), lengthText.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    // With the 19-byte answer the newline is at index 22, so the frame measures 22 + 1 + 19 = 42
    // bytes.
    return newline + 1 + qsizetype(lengthText.toLongLong());
}

std::optional<Answer> unframe(const QByteArray& bytes)
{
    const std::optional<qsizetype> size = frameSize(bytes);
    // Equality refuses both a cut-off frame and one with bytes after it.
    if (!size || *size != bytes.size())
        return std::nullopt;
    QJsonParseError error;
    // The magic text holds no newline, so the first one found ends the header.
    const QJsonDocument document = QJsonDocument::fromJson(bytes.sliced(bytes.indexOf('\n') + 1), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject o = document.object();
    // Exactly one key, so an object with both "chart" and "unopenable" is refused.
    if (o.size() != 1)
        return std::nullopt;
    // An Answer without a chart is a valid result, unlike the nothing returned for a broken frame.
    // Only true counts: with false, the missing chart is refused below.
    if (o.value(QLatin1String("unopenable")) == QJsonValue(true))
        return Answer {};
    const QJsonValue chart = o.value(QLatin1String("chart"));
    if (!chart.isObject())
        return std::nullopt;
    std::optional<ParsedChart> parsed = chartFromJson(chart.toObject());
    if (!parsed)
        return std::nullopt;
    return Answer { std::move(parsed) };
}

} // namespace PdfReaderProtocol
