/*
 * Reads required JSON values and throws a DecodingError for one that does not fit. The keyed
 * functions look the key up first, then check the value, and mismatch turns a failed check into
 * the error. A missing key is reported with the path of the object that lacks it, a bad value with
 * its own key added.
 */
#include "foundation/JsonDecoding.h"

#include "foundation/Json.h"

namespace tressom::json {

// The base class is initialised first, so it copies the text before description takes it over by
// move.
DecodingError::DecodingError(Kind k, QStringList path, QString text)
    : std::runtime_error(text.toStdString()), kind(k), codingPath(std::move(path)), description(std::move(text))
{
}

namespace {

const char* typeName(const QJsonValue& v)
{
    switch (v.type()) {
    case QJsonValue::Bool: return "a flag";
    case QJsonValue::Double: return "a number";
    case QJsonValue::String: return "a text";
    case QJsonValue::Array: return "a list";
    case QJsonValue::Object: return "an object";
    case QJsonValue::Null: return "null";
    case QJsonValue::Undefined: break;
    }
    return "nothing";
}

// This never returns, so callers may dereference their optional right after it. For 2.5 read as an
// integer, the message says a whole number was expected but a number found.
[[noreturn]] void mismatch(const QStringList& path, const char* expected, const QJsonValue& found)
{
    if (found.isNull())
        throw DecodingError(DecodingError::Kind::valueNotFound, path,
            QStringLiteral("Expected %1 but found null instead.").arg(QLatin1String(expected)));
    throw DecodingError(DecodingError::Kind::typeMismatch, path,
        QStringLiteral("Expected to decode %1 but found %2 instead.")
            .arg(QLatin1String(expected), QLatin1String(typeName(found))));
}

// Tests for the key itself, so a member stored as null is returned and fails later as null, not as
// missing.
QJsonValue member(const QJsonObject& o, const QString& key, const QStringList& path)
{
    auto it = o.constFind(key);
    if (it == o.constEnd())
        throw DecodingError(DecodingError::Kind::keyNotFound, path,
            QStringLiteral("No value associated with key \"%1\".").arg(key));
    return it.value();
}

} // namespace

QJsonObject requireObject(const QJsonValue& v, const QStringList& codingPath)
{
    if (!v.isObject())
        mismatch(codingPath, "an object", v);
    return v.toObject();
}

QJsonObject requireObject(const QJsonObject& o, const QString& key, const QStringList& codingPath)
{
    // With path ["a"] and key "b", a missing b reports ["a"], and a b of the wrong type reports
    // ["a", "b"].
    return requireObject(member(o, key, codingPath), codingPath + QStringList { key });
}

int64_t requireInteger(const QJsonObject& o, const QString& key, const QStringList& codingPath)
{
    QJsonValue v = member(o, key, codingPath);
    auto value = toInteger(v);
    if (!value)
        mismatch(codingPath + QStringList { key }, "a whole number", v);
    return *value;
}

bool requireFlag(const QJsonObject& o, const QString& key, const QStringList& codingPath)
{
    QJsonValue v = member(o, key, codingPath);
    auto value = toFlag(v);
    if (!value)
        mismatch(codingPath + QStringList { key }, "a flag", v);
    return *value;
}

QString requireText(const QJsonObject& o, const QString& key, const QStringList& codingPath)
{
    QJsonValue v = member(o, key, codingPath);
    auto value = toText(v);
    if (!value)
        mismatch(codingPath + QStringList { key }, "a text", v);
    return *value;
}

} // namespace tressom::json
