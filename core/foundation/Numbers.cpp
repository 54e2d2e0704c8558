/*
 * Converts between numbers and text without regard to the process locale, and narrows doubles to
 * integers by clamping. The parsing functions accept a text only when all of it is one number, so
 * trailing characters or spaces make it unreadable. The QString and C string forms pass their
 * bytes to the string_view ones. Of the two double formatters, one writes whole values bare (120)
 * and the other keeps a point (120.0).
 */
#include "foundation/Numbers.h"

#include <QString>
#include <charconv>
#include <cmath>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <limits>

namespace tressom {

std::optional<double> parseDouble(std::string_view text)
{
    // from_chars takes no leading plus, so one is removed here. Without the second check "+-5"
    // would then read as -5.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && (text.front() == '-' || text.front() == '+'))
            return std::nullopt;
    }
    if (text.empty())
        return std::nullopt;
    double value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        // Even when out of range, ptr marks where the number ended, so "1e400x" is refused.
        if (ptr != end)
            return std::nullopt;
        // Overflow reads as infinity and underflow as zero, as a C-locale strtod gives them;
        // strtod_l under the C locale decides which (the text is already known to be whole).
        static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
        // strtod_l needs a terminating null, which a string_view does not promise.
        const std::string copy(text);
        return strtod_l(copy.c_str(), nullptr, cLocale);
    }
    if (ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

std::optional<double> parseDouble(const QString& text)
{
    QByteArray utf8 = text.toUtf8();
    return parseDouble(std::string_view(utf8.constData(), size_t(utf8.size())));
}

std::optional<double> parseFiniteDouble(const char* text)
{
    if (!text)
        return std::nullopt;
    std::optional<double> v = parseDouble(std::string_view(text));
    // Drops overflowed values as well as the words inf and nan, which from_chars accepts.
    if (!v || !std::isfinite(*v))
        return std::nullopt;
    return v;
}

// Only null or unreadable text gives 0; "1e400" still comes back as infinity.
double doubleOrZero(const char* text)
{
    if (!text)
        return 0;
    return parseDouble(std::string_view(text)).value_or(0);
}

// Leading zeros are accepted ("007" is 7), while a value outside int64 gives nothing.
std::optional<int64_t> parseInt64(std::string_view text)
{
    bool plus = false;
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        plus = true;
    }
    if (text.empty())
        return std::nullopt;
    if (plus && text.front() == '-')
        return std::nullopt;
    std::string_view digits = text.front() == '-' ? text.substr(1) : text;
    if (digits.empty())
        return std::nullopt;
    for (char c : digits)
        if (c < '0' || c > '9')
            return std::nullopt;
    int64_t value = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || ptr != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Accepts only the form in which the integer would itself be printed, so "007", "-0" and "+5" are
// refused. The limit of 20 characters is the length of the int64 minimum, 19 digits and a sign.
std::optional<int64_t> integerOfOwnDigits(std::string_view text)
{
    const size_t sign = !text.empty() && text[0] == '-' ? 1 : 0;
    if (text.size() == sign || text.size() > 20 || (text[sign] == '0' && text.size() != 1))
        return std::nullopt;
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<int64_t> parseInt64(const QString& text)
{
    QByteArray utf8 = text.toUtf8();
    return parseInt64(std::string_view(utf8.constData(), size_t(utf8.size())));
}

// Expects a whole, finite value. The test against 0 also matches negative zero, which therefore
// loses its sign.
static std::string integerText(double r)
{
    if (r == 0)
        return "0";
    // The bound lies a little under 2^63 (about 9.223e18), so the cast cannot overflow.
    if (std::fabs(r) < 9.2e18) {
        char buf[32];
        auto [p, ec] = std::to_chars(buf, buf + sizeof buf, static_cast<int64_t>(r));
        (void)ec;
        return std::string(buf, p);
    }
    // Beyond int64: the exact integer value of the double.
    char buf[400];
    // The largest double has 309 digits before the point, so 400 bytes also leave room for the
    // sign and terminator.
    int n = std::snprintf(buf, sizeof buf, "%.0f", r);
    return std::string(buf, size_t(n));
}

std::string formatNumber(double value)
{
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value > 0 ? "inf" : "-inf";
    double r = std::round(value);
    if (value == r)
        return integerText(r);
    // Plain notation from 0.0001 up (a "general" format would switch to an exponent as soon as
    // that is shorter, e.g. 1234567.5 as 1.2345675e+06); exponent notation below.
    char buf[64];
    const auto format = std::fabs(value) >= 1e-4 ? std::chars_format::fixed : std::chars_format::scientific;
    // Whole values have already returned, so the magnitude is below 2^53 and the digits fit the
    // buffer.
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, value, format);
    (void)ec;
    return std::string(buf, p);
}

namespace {

// Appends `count` bytes of `from` to the text at `out`; the end of what was written.
char* put(char* out, const char* from, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        *out++ = from[i];
    return out;
}

char* putZeros(char* out, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        *out++ = '0';
    return out;
}

// The exponent form: the first digit, the others after a point, then e±XX.
char* putExponentForm(char* out, const char* digits, size_t count, int exponent)
{
    *out++ = digits[0];
    if (count > 1) {
        *out++ = '.';
        out = put(out, digits + 1, count - 1);
    }
    *out++ = 'e';
    *out++ = exponent < 0 ? '-' : '+';
    const int absolute = exponent < 0 ? -exponent : exponent;
    // Pads the exponent to two digits, as in 1e-05; three-digit exponents are written as they are.
    if (absolute < 10)
        *out++ = '0';
    return std::to_chars(out, out + 8, absolute).ptr;
}

} // namespace

std::string formatNumberKeepingPoint(double value)
{
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value > 0 ? "inf" : "-inf";
    // Zero must leave early: being below 1e-4, it would otherwise come out in exponent form as
    // 0e+00.
    if (value == 0)
        return std::signbit(value) ? "-0.0" : "0.0";

    // Shortest round-trip digits in scientific form, d[.ddd]e±XX, written out in a buffer: the
    // merge formats every time it moves, and a string for each piece cost more than the digits.
    char sci[40];
    const char* const sciEnd = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific).ptr;
    // Skips the minus sign, which is written again below, so that digits holds digits only.
    const char* at = sci + (sci[0] == '-');
    // A double needs at most 17 digits to round-trip.
    char digits[24];
    size_t count = 0;
    for (; at < sciEnd && *at != 'e'; ++at)
        if (*at != '.')
            digits[count++] = *at;
    int exponent = 0;
    // from_chars reads a minus but not a plus, so the plus is stepped over.
    if (at + 1 < sciEnd)
        std::from_chars(at + 1 + (at[1] == '+'), sciEnd, exponent);

    char text[64];
    char* out = text;
    if (value < 0)
        *out++ = '-';
    const double magnitude = std::fabs(value);
    // Exponent form below 1e-4 and from 2^53 up; a lone digit takes no point ("1e-05").
    if (magnitude < 1e-4 || magnitude >= 9007199254740992.0) {
        out = putExponentForm(out, digits, count, exponent);
    } else if (exponent < 0) {
        // 0.00123 has digits 123 and exponent -3: two zeros follow "0.", then the digits.
        out = putZeros(put(out, "0.", 2), size_t(-exponent - 1));
        out = put(out, digits, count);
    } else if (const size_t whole = size_t(exponent) + 1; count <= whole) {
        // 1500 has digits 15 and exponent 3, so whole is 4: two zeros fill it up and ".0" ends it,
        // giving 1500.0.
        out = put(putZeros(put(out, digits, count), whole - count), ".0", 2);
    } else {
        // 12.5 has digits 125 and exponent 1, so the point goes after the first two digits.
        out = put(put(put(out, digits, whole), ".", 1), digits + whole, count - whole);
    }
    return std::string(text, size_t(out - text));
}

QString decimalText(__int128 v)
{
    if (v == 0)
        return QStringLiteral("0");
    bool negative = v < 0;
    // Negating the lowest __int128 directly would overflow. Adding 1 first avoids that, and the 1
    // is restored unsigned: -5 becomes 4, then 5.
    unsigned __int128 u = negative ? (unsigned __int128)(-(v + 1)) + 1 : (unsigned __int128)v;
    QString digits;
    while (u > 0) {
        // Digits come out lowest first, hence the prepend.
        digits.prepend(QChar(char16_t(u'0' + int(u % 10))));
        u /= 10;
    }
    if (negative)
        digits.prepend(QLatin1Char('-'));
    return digits;
}

int64_t saturatingInt64(double value)
{
    if (std::isnan(value))
        return 0;
    // This literal rounds to 2^63, the first double too large for int64, so every value that gets
    // past both bounds can be cast. The cast drops the fraction: -2.7 gives -2.
    if (value >= 9223372036854775807.0)
        return std::numeric_limits<int64_t>::max();
    if (value <= -9223372036854775808.0)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(value);
}

int saturatingInt(double value)
{
    if (std::isnan(value))
        return 0;
    // A double holds both int limits exactly, so 2147483647.5 is clamped to the maximum.
    if (value >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (value <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

} // namespace tressom
