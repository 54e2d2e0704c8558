#include "foundation/Json.h"

#include <cmath>

namespace tressom::json {

std::optional<int64_t> toInteger(const QJsonValue& v)
{
    if (!v.isDouble())
        return std::nullopt;
    // Qt keeps integers it parsed as exact 64-bit values; two different defaults tell such a
    // value (int64 max included) apart from a double.
    const qint64 a = v.toInteger(0);
    if (a == v.toInteger(1))
        return a;
    const double d = v.toDouble();
    if (!std::isfinite(d) || d != std::trunc(d))
        return std::nullopt;
    if (d < -9223372036854775808.0 || d >= 9223372036854775808.0)
        return std::nullopt;
    return static_cast<int64_t>(d);
}

std::optional<int> toInt32(const QJsonValue& v)
{
    auto i = toInteger(v);
    if (!i || *i < INT32_MIN || *i > INT32_MAX)
        return std::nullopt;
    return int(*i);
}

std::optional<double> toNumber(const QJsonValue& v)
{
    if (!v.isDouble())
        return std::nullopt;
    return v.toDouble();
}

std::optional<bool> toFlag(const QJsonValue& v)
{
    if (!v.isBool())
        return std::nullopt;
    return v.toBool();
}

std::optional<QString> toText(const QJsonValue& v)
{
    if (!v.isString())
        return std::nullopt;
    return v.toString();
}

std::optional<QStringList> toTextList(const QJsonValue& v)
{
    if (!v.isArray())
        return std::nullopt;
    QStringList out;
    for (const QJsonValue& e : v.toArray()) {
        if (!e.isString())
            return std::nullopt;
        out.append(e.toString());
    }
    return out;
}

bool allFinite(const QJsonValue& v)
{
    if (v.isDouble())
        return std::isfinite(v.toDouble());
    if (v.isArray()) {
        for (const QJsonValue& e : v.toArray())
            if (!allFinite(e))
                return false;
        return true;
    }
    if (v.isObject()) {
        const QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            if (!allFinite(it.value()))
                return false;
        return true;
    }
    return true;
}

std::optional<QByteArray> encodeCompact(const QJsonObject& o)
{
    if (!allFinite(QJsonValue(o)))
        return std::nullopt;
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<QByteArray> encodeCompact(const QJsonArray& a)
{
    if (!allFinite(QJsonValue(a)))
        return std::nullopt;
    return QJsonDocument(a).toJson(QJsonDocument::Compact);
}

std::optional<QJsonObject> parseObject(const QByteArray& bytes)
{
    QJsonParseError error;
    QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

std::optional<QJsonArray> parseArray(const QByteArray& bytes)
{
    QJsonParseError error;
    QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    return doc.array();
}

} // namespace tressom::json
