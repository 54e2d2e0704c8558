#pragma once
// Number texts as Live and our stored files write them. Live XML numbers are read in the C
// locale from the whole text; never through strtod/streams (the process locale may be German)
// or QString::toDouble (it skips surrounding white space).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class QString;

namespace tressom {

// Two beat positions closer than this are the same beat.
inline constexpr double kSameBeat = 1e-6;

// A whole-text C-locale floating-point number; one leading '+' is accepted. "nan"/"inf" read
// as such, so callers that need finite values must check.
std::optional<double> parseDouble(std::string_view text);
std::optional<double> parseDouble(const QString& text);
// A finite number from attribute text; missing, unreadable, NaN and infinite give nothing.
std::optional<double> parseFiniteDouble(const char* text);
// Missing or unreadable counts as 0 (the rule for sort keys and positions).
double doubleOrZero(const char* text);

// A whole decimal integer: optional '+' or '-', then ASCII digits, within int64.
std::optional<int64_t> parseInt64(std::string_view text);
std::optional<int64_t> parseInt64(const QString& text);
// The integer of which the text is exactly the digits std::to_chars writes ("+1", "01" and
// "-0" are not): two such texts are equal exactly when their integers are.
std::optional<int64_t> integerOfOwnDigits(std::string_view text);

// A whole number without fraction ("-0" becomes "0"), else the shortest text that reads back.
std::string formatNumber(double value);
// Shortest round-trip text keeping ".0" on whole values (8.0, -63072000.0); exponent form
// below 1e-4 and from 2^53 up, without a point after a lone digit (1e-05, 1.8014398509481984e+16).
std::string formatNumberKeepingPoint(double value);

// Decimal text of a value wider than 64 bits (labels that count from 1 or double an index).
QString decimalText(__int128 value);

// NaN gives 0; out-of-range values clamp to the int64 limits.
int64_t saturatingInt64(double value);
// Same clamp into int.
int saturatingInt(double value);

} // namespace tressom
