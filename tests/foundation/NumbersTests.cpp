// Live XML number reading and the two written number forms.
#include "foundation/Numbers.h"

#include <QString>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

// Serves both as the value expected when parsed text overflows a double and as an input to the
// saturating conversions.
constexpr double inf = std::numeric_limits<double>::infinity();

TEST(Numbers, ParseDouble)
{
    // An optional keeps a refused text apart from a parsed zero. The whole text must be a number
    // with at most one sign, so surrounding spaces fail. A magnitude out of range still parses:
    // 1e400 gives infinity and 1e-400 gives zero.
    const struct { const char* text; std::optional<double> value; } cases[] = {
        { "+5", 5.0 }, { "-5", -5.0 }, { "1e3", 1000.0 }, { "0.5", 0.5 }, { "-63072000", -63072000.0 },
        { "1e400", inf }, { "-1e400", -inf }, { "1e-400", 0.0 },
        { "+-5", std::nullopt }, { "++5", std::nullopt }, { " 5", std::nullopt }, { "5 ", std::nullopt },
        { "", std::nullopt }, { "+", std::nullopt }, { "1,5", std::nullopt }, { "5x", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(tressom::parseDouble(std::string_view(c.text)), c.value) << '"' << c.text << '"';

    // An underflow written without an exponent is zero, not infinity.
    const std::string tiny = "0." + std::string(400, '0') + "1";
    // The text equals 1e-401, far below the smallest positive double, about 4.9e-324.
    EXPECT_EQ(tressom::parseDouble(std::string_view(tiny)), 0.0);
    // NaN never equals itself, so equality can't check it; the fallback of 0 makes a refused parse
    // fail here.
    EXPECT_TRUE(std::isnan(tressom::parseDouble(std::string_view("nan")).value_or(0)));
    EXPECT_EQ(tressom::parseDouble(QStringLiteral("2.25")), 2.25);
    EXPECT_EQ(tressom::doubleOrZero("abc"), 0.0);
    // A null pointer reads like unreadable text, so the result alone can't tell either from a
    // written 0.
    EXPECT_EQ(tressom::doubleOrZero(nullptr), 0.0);
}

TEST(Numbers, ParseInt64)
{
    // Unlike parseDouble, a value out of range is refused: both limits parse, but one past the
    // maximum gives nullopt.
    const struct { const char* text; std::optional<int64_t> value; } cases[] = {
        { "42", 42 }, { "+42", 42 }, { "-42", -42 }, { "-0", 0 },
        { "9223372036854775807", std::numeric_limits<int64_t>::max() },
        { "-9223372036854775808", std::numeric_limits<int64_t>::min() },
        { "9223372036854775808", std::nullopt }, { "+-1", std::nullopt }, { "-", std::nullopt },
        { "1.0", std::nullopt }, { " 1", std::nullopt }, { "1e3", std::nullopt }, { "", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(tressom::parseInt64(std::string_view(c.text)), c.value) << '"' << c.text << '"';
    EXPECT_EQ(tressom::parseInt64(QString::fromUtf8("\u0661")), std::nullopt); // Arabic-Indic one
}

TEST(Numbers, FormatNumber)
{
    // Negative zero loses its sign, and 0.1 + 0.2 needs all 17 digits to read back as the same
    // double.
    const struct { double value; const char* text; } cases[] = {
        { 4.0, "4" }, { 0.0, "0" }, { -0.0, "0" }, { -2.0, "-2" }, { 4.5, "4.5" }, { 0.0001, "0.0001" },
        { 1e-05, "1e-05" }, { 2.5e-07, "2.5e-07" }, { -3.25, "-3.25" }, { -63072000.0, "-63072000" },
        { 0.1 + 0.2, "0.30000000000000004" }, { 1234567.5, "1234567.5" }, { 2.5, "2.5" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(tressom::formatNumber(c.value), c.text) << c.value;
}

TEST(Numbers, FormatNumberKeepingPoint)
{
    // Whole numbers gain ".0" only in plain notation; 1e16 already takes an exponent and stays
    // without a point.
    const struct { double value; const char* text; } cases[] = {
        { 8.0, "8.0" }, { -63072000.0, "-63072000.0" }, { 0.0, "0.0" }, { 1e-05, "1e-05" }, { 2.5e-07, "2.5e-07" },
        { 0.5, "0.5" }, { 120.5, "120.5" }, { 0.0001, "0.0001" }, { 1234567.5, "1234567.5" },
        { 9007199254740991.0, "9007199254740991.0" }, { 9007199254740992.0 * 2, "1.8014398509481984e+16" },
        { 1e16, "1e+16" }, { 0.1 + 0.2, "0.30000000000000004" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(tressom::formatNumberKeepingPoint(c.value), c.text) << c.value;
}

TEST(Numbers, Saturating)
{
    constexpr int64_t max = std::numeric_limits<int64_t>::max();
    constexpr int64_t min = std::numeric_limits<int64_t>::min();
    // Converting NaN or an out-of-range double to an integer is undefined in C++, so these inputs
    // need defined results.
    EXPECT_EQ(tressom::saturatingInt64(std::nan("")), 0);
    EXPECT_EQ(tressom::saturatingInt64(inf), max);
    EXPECT_EQ(tressom::saturatingInt64(-inf), min);
    EXPECT_EQ(tressom::saturatingInt64(1e300), max);
    EXPECT_EQ(tressom::saturatingInt64(-1e300), min);
    // The fraction is cut toward zero; rounding down would give -3.
    EXPECT_EQ(tressom::saturatingInt64(-2.9), -2);
    // 1e10 fits in 64 bits but not in a 32-bit int, so the int form needs its own limit.
    EXPECT_EQ(tressom::saturatingInt(1e10), std::numeric_limits<int>::max());
    EXPECT_EQ(tressom::saturatingInt(std::nan("")), 0);
}

} // namespace
