#pragma once
// Small readers over QJsonObject for stored records: lenient per-key defaults (missing, null
// or wrong type gives the field's default) and strict lists (one bad element fails the list).
// Encoding refuses non-finite numbers, which Qt would silently write as null.
#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

namespace tressom::json {

// A JSON number that is whole and fits int64.
std::optional<int64_t> toInteger(const QJsonValue& v);
std::optional<int> toInt32(const QJsonValue& v);
std::optional<double> toNumber(const QJsonValue& v);
// JSON true/false only.
std::optional<bool> toFlag(const QJsonValue& v);
std::optional<QString> toText(const QJsonValue& v);
// A list of strings; any non-string element fails the list.
std::optional<QStringList> toTextList(const QJsonValue& v);

// The member under that key (undefined when missing).
inline QJsonValue member(const QJsonObject& o, const char* key) { return o.value(QLatin1String(key)); }
// The texts as a JSON array of strings.
QJsonArray textArray(const QStringList& texts);

inline int64_t intOr(const QJsonObject& o, const char* key, int64_t def) { return toInteger(o.value(QLatin1String(key))).value_or(def); }
inline int int32Or(const QJsonObject& o, const char* key, int def) { return toInt32(o.value(QLatin1String(key))).value_or(def); }
inline double numberOr(const QJsonObject& o, const char* key, double def) { return toNumber(o.value(QLatin1String(key))).value_or(def); }
inline bool flagOr(const QJsonObject& o, const char* key, bool def) { return toFlag(o.value(QLatin1String(key))).value_or(def); }
inline QString textOr(const QJsonObject& o, const char* key, const QString& def) { return toText(o.value(QLatin1String(key))).value_or(def); }
inline std::optional<int64_t> optInt(const QJsonObject& o, const char* key) { return toInteger(o.value(QLatin1String(key))); }
inline std::optional<double> optNumber(const QJsonObject& o, const char* key) { return toNumber(o.value(QLatin1String(key))); }
inline std::optional<bool> optFlag(const QJsonObject& o, const char* key) { return toFlag(o.value(QLatin1String(key))); }
inline std::optional<QString> optText(const QJsonObject& o, const char* key) { return toText(o.value(QLatin1String(key))); }

// Decodes every element with `decode` (returning std::optional<T>); fails whole when the value
// is not an array or any element fails.
template <class T, class Decode>
std::optional<std::vector<T>> listOf(const QJsonValue& v, Decode decode)
{
    if (!v.isArray())
        return std::nullopt;
    std::vector<T> out;
    const QJsonArray array = v.toArray();
    out.reserve(size_t(array.size()));
    for (const QJsonValue& element : array) {
        std::optional<T> item = decode(element);
        if (!item)
            return std::nullopt;
        out.push_back(std::move(*item));
    }
    return out;
}

// A stored JSON object of one value kind (a settings map such as the track rules), every member
// decoded with `decode` (returning std::optional<T>); nothing when the bytes are not a JSON
// object or any member fails.
template <class T, class Decode>
std::optional<QMap<QString, T>> mapOf(const QByteArray& bytes, Decode decode)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    QMap<QString, T> out;
    const QJsonObject o = doc.object();
    for (auto it = o.begin(); it != o.end(); ++it) {
        std::optional<T> value = decode(it.value());
        if (!value)
            return std::nullopt;
        out.insert(it.key(), std::move(*value));
    }
    return out;
}

// The map as a compact JSON object, each value through `encode` (returning a QJsonValue).
template <class T, class Encode>
QByteArray objectBytes(const QMap<QString, T>& map, Encode encode)
{
    QJsonObject o;
    for (auto it = map.begin(); it != map.end(); ++it)
        o.insert(it.key(), encode(it.value()));
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Strict record helpers: a required key of the given kind, else the record fails.
inline bool has(const QJsonObject& o, const char* key) { return o.contains(QLatin1String(key)) && !o.value(QLatin1String(key)).isNull(); }

// Puts a value only when present (absent values are left out, never written as null).
template <class T>
void putOptional(QJsonObject& o, const char* key, const std::optional<T>& value)
{
    if (value)
        o.insert(QLatin1String(key), QJsonValue(*value));
}

bool allFinite(const QJsonValue& v);
// Compact UTF-8; nullopt when any number is NaN or infinite.
std::optional<QByteArray> encodeCompact(const QJsonObject& o);
std::optional<QByteArray> encodeCompact(const QJsonArray& a);
// Parses an object; nullopt when the bytes are not a JSON object.
std::optional<QJsonObject> parseObject(const QByteArray& bytes);
std::optional<QJsonArray> parseArray(const QByteArray& bytes);

// JSON text with every bare number JSON cannot hold (NaN, infinities, overflow such as 1e400),
// which Qt refuses along with the whole text, replaced by `replacement`; an underflow becomes
// 0, as the number readers give it. Text inside strings is left alone.
QByteArray replaceUnheldNumbers(const QByteArray& bytes, const QByteArray& replacement);

} // namespace tressom::json
