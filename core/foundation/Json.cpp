/*
 * Turns Qt's JSON values into plain C++ values, and objects and lists into bytes and back. The
 * readers test the stored kind first and give nothing on a mismatch, so the text "5" is not read
 * as a number. Both encoders search the whole tree for non-finite numbers before writing. A
 * separate pass works on raw bytes ahead of parsing, finding tokens itself and leaning on
 * parseDouble for numbers out of range.
 */
#include "foundation/Json.h"

#include "foundation/Numbers.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace tressom::json {

std::optional<int64_t> toInteger(const QJsonValue& v)
{
    if (!v.isDouble())
        return std::nullopt;
    // Qt keeps integers it parsed as exact 64-bit values; two different defaults tell such a
    // value (int64 max included) apart from a double.
    const qint64 a = v.toInteger(0);
    // A number with no exact int64 value returns each default in turn: 2.5 gives 0, then 1, and
    // moves on to the double checks.
    if (a == v.toInteger(1))
        return a;
    const double d = v.toDouble();
    if (!std::isfinite(d) || d != std::trunc(d))
        return std::nullopt;
    // -2^63 fits int64 but 2^63 is one past its maximum, hence < on one side and >= on the other.
    // Casting a double outside that range is undefined.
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
    // An empty array gives an empty list, which is distinct from failure.
    QStringList out;
    for (const QJsonValue& e : v.toArray()) {
        if (!e.isString())
            return std::nullopt;
        out.append(e.toString());
    }
    return out;
}

// Recurses through lists and objects and stops at the first NaN or infinity. Texts, flags, null
// and empty containers count as finite.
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
    // Valid JSON with a list outermost fails here too; parseArray mirrors this.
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

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Letters belong to a token so that NaN, -Infinity, true and 1e400 are each taken whole.
bool isTokenByte(char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '+' || c == '-' || c == '.';
}

bool isJsonNumber(std::string_view t)
{
    size_t i = 0;
    auto digits = [&] {
        const size_t from = i;
        while (i < t.size() && isDigit(t[i]))
            ++i;
        return i > from;
    };
    if (i < t.size() && t[i] == '-')
        ++i;
    // A leading 0 must stand alone: 01 stops after the 0 and then fails the length check at the
    // end.
    if (i < t.size() && t[i] == '0')
        ++i;
    else if (!digits())
        return false;
    if (i < t.size() && t[i] == '.') {
        ++i;
        if (!digits())
            return false;
    }
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-'))
            ++i;
        if (!digits())
            return false;
    }
    return i == t.size();
}

// A bare word or number: kept when JSON can hold it, else the replacement (0 for an underflow).
QByteArray heldToken(const QByteArray& token, const QByteArray& replacement)
{
    // Lower case and the dropped sign serve only this comparison; a token that is kept goes out as
    // written.
    QByteArray word = token.toLower();
    if (word.startsWith('-') || word.startsWith('+'))
        word.remove(0, 1);
    if (word == "nan" || word == "infinity" || word == "inf")
        return replacement;
    const std::string_view text(token.constData(), size_t(token.size()));
    // Words such as true and null, and malformed numbers such as 01, pass unchanged for the parser
    // to judge.
    if (!isJsonNumber(text))
        return token;
    double value = 0;
    // from_chars reports overflow and underflow with the same error. parseDouble separates them:
    // 1e400 reads as infinity and is replaced, 1e-400 reads as zero and becomes 0.
    if (std::from_chars(text.data(), text.data() + text.size(), value).ec == std::errc())
        return token;
    const std::optional<double> read = parseDouble(text);
    return read && std::isfinite(*read) ? QByteArrayLiteral("0") : replacement;
}

} // namespace

// With null as the replacement, {"a":NaN,"b":1e-400} becomes {"a":null,"b":0}.
QByteArray replaceUnheldNumbers(const QByteArray& bytes, const QByteArray& replacement)
{
    QByteArray out;
    out.reserve(bytes.size());
    bool inString = false;
    for (qsizetype i = 0; i < bytes.size();) {
        const char c = bytes[i];
        if (inString) {
            out.append(c);
            // An escaped byte is copied along with its backslash, so that \" does not end the
            // string.
            if (c == '\\' && i + 1 < bytes.size()) {
                out.append(bytes[i + 1]);
                i += 2;
                continue;
            }
            inString = c != '"';
            ++i;
            continue;
        }
        if (c == '"') {
            inString = true;
            out.append(c);
            ++i;
            continue;
        }
        if (isTokenByte(c)) {
            qsizetype end = i;
            while (end < bytes.size() && isTokenByte(bytes[end]))
                ++end;
            out.append(heldToken(bytes.mid(i, end - i), replacement));
            i = end;
            continue;
        }
        out.append(c);
        ++i;
    }
    return out;
}

QJsonArray textArray(const QStringList& texts)
{
    QJsonArray out;
    for (const QString& t : texts)
        out.append(t);
    return out;
}

} // namespace tressom::json
