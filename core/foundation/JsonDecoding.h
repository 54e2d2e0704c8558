#pragma once
// Strict decoding of stored JSON values with a reason: the error names what went wrong and
// where (the keys from the outer value inwards), so a caller decoding a larger record can
// pass it on unchanged.
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <stdexcept>

namespace tressom::json {

struct DecodingError : std::runtime_error {
    enum class Kind { typeMismatch, valueNotFound, keyNotFound, dataCorrupted };

    DecodingError(Kind kind, QStringList codingPath, QString description);

    Kind kind;
    // Keys from the outermost value to the failing one.
    QStringList codingPath;
    QString description;
};

// The value as an object; typeMismatch (or valueNotFound for null) otherwise.
QJsonObject requireObject(const QJsonValue& v, const QStringList& codingPath);
// A required member: keyNotFound when missing, valueNotFound when null, typeMismatch when it
// has another type. Integers must be whole and fit 64 bits.
QJsonObject requireObject(const QJsonObject& o, const QString& key, const QStringList& codingPath);
int64_t requireInteger(const QJsonObject& o, const QString& key, const QStringList& codingPath);
bool requireFlag(const QJsonObject& o, const QString& key, const QStringList& codingPath);
QString requireText(const QJsonObject& o, const QString& key, const QStringList& codingPath);

} // namespace tressom::json
