/*
 * Reads and writes the cue template JSON and hands the shipped set to the rest of the program. The
 * bytes of the resource go through decode, which accepts a document whole or not at all, and the
 * result stays in a static vector that later calls share. encode is the reverse and writes the
 * layout that decode checks. A missing, unreadable or rejected resource ends as an empty list,
 * with no error reported to the caller.
 */
#include "sound/PerfCueFingerprints.h"

#include "document/ALSDocument.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <limits>

namespace PerfCueFingerprints {

std::vector<GuideCueMatcher::CueTemplate> decode(const QByteArray& json)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {};
    const QJsonObject root = document.object();
    const QJsonValue v = root.value(QLatin1String("version"));
    if (!v.isDouble() || v.toDouble() != version || !root.value(QLatin1String("templates")).isArray())
        return {};
    std::vector<GuideCueMatcher::CueTemplate> out;
    for (const QJsonValue& item : root.value(QLatin1String("templates")).toArray()) {
        const QJsonObject t = item.toObject();
        const QJsonValue name = t.value(QLatin1String("name"));
        const QJsonValue mel = t.value(QLatin1String("mel"));
        if (!item.isObject() || !name.isString() || !mel.isArray())
            return {};
        GuideCueMatcher::CueTemplate cue { name.toString(), {} };
        const QJsonArray values = mel.toArray();
        cue.mel.reserve(size_t(values.size()));
        for (const QJsonValue& value : values) {
            // The range is checked while the value is still a double, because converting one
            // beyond float's range is undefined: 1e39 is a valid JSON number but rejects the whole
            // document.
            const double d = value.toDouble(std::numeric_limits<double>::quiet_NaN());
            if (!value.isDouble() || !std::isfinite(d) || std::fabs(d) > double(std::numeric_limits<float>::max()))
                return {};
            cue.mel.push_back(float(d));
        }
        // Integer division drops a partial last frame: with 40 bands, 95 values become 95 / 40 *
        // 40 = 80, which is two frames.
        cue.mel.resize(cue.mel.size() / GuideCueMatcher::bands * GuideCueMatcher::bands);
        out.push_back(std::move(cue));
    }
    return out;
}

QByteArray encode(const std::vector<GuideCueMatcher::CueTemplate>& templates)
{
    QByteArray out = "{\"version\":1,\"templates\":[";
    for (size_t i = 0; i < templates.size(); ++i) {
        if (i > 0)
            out += ',';
        out += "{\"name\":";
        // QJsonDocument holds only an array or an object, so the name is wrapped in a one-element
        // array to get its quotes and escaping, and mid and chopped then cut off the two brackets.
        out += QJsonDocument(QJsonArray { templates[i].name }).toJson(QJsonDocument::Compact).mid(1).chopped(1);
        out += ",\"mel\":[";
        for (size_t k = 0; k < templates[i].mel.size(); ++k) {
            if (k > 0)
                out += ',';
            // The C locale's form, whatever the process's locale.
            out += QByteArray::number(double(templates[i].mel[k]), 'g', 9);
        }
        out += "]}";
    }
    out += "]}\n";
    return out;
}

const std::vector<GuideCueMatcher::CueTemplate>& templates()
{
    static const std::vector<GuideCueMatcher::CueTemplate> shipped = [] {
        const std::optional<QString> path = ZelkCore::resource(QStringLiteral("PerfCueFingerprints.json"));
        if (!path)
            return std::vector<GuideCueMatcher::CueTemplate> {};
        QFile file(*path);
        if (!file.open(QIODevice::ReadOnly))
            return std::vector<GuideCueMatcher::CueTemplate> {};
        return decode(file.readAll());
    }();
    return shipped;
}

} // namespace PerfCueFingerprints
