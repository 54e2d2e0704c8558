/*
 * Converts a meter to and from text and Live's integer code, and gives its bar length. Encoding
 * and decoding undo each other for numerators from 1 to 99 and denominators that are powers of
 * two; other meters do not survive the round trip.
 */
#include "document/TimeSignature.h"

#include "foundation/Numbers.h"
#include "foundation/Text.h"

#include <QStringList>
#include <cmath>
#include <limits>

QString TimeSignature::description() const
{
    return QString::number(numerator) + QLatin1Char('/') + QString::number(denominator);
}

int64_t TimeSignature::liveEncoded() const
{
    // The code holds only a power of two, so a denominator of 6 is stored as 8, and one below 1
    // counts as 1. A meter of 6/8 gives 5 + 99 * 3 = 302.
    double k = std::round(std::log2(double(std::max<int64_t>(denominator, 1))));
    // Checked arithmetic: extreme numerators clamp instead of overflowing.
    __int128 value = __int128(numerator) - 1 + __int128(99) * __int128(int64_t(k));
    if (value > std::numeric_limits<int64_t>::max())
        return std::numeric_limits<int64_t>::max();
    if (value < std::numeric_limits<int64_t>::min())
        return std::numeric_limits<int64_t>::min();
    return int64_t(value);
}

TimeSignature TimeSignature::fromLiveEncoded(int64_t value)
{
    // The reverse for 302: the quotient 3 gives the denominator 8, and the remainder 5 gives the
    // numerator 6.
    int64_t q = value / 99;
    TimeSignature ts;
    ts.numerator = value - 99 * q + 1;
    // 2^63 does not fit a signed 64-bit denominator (it would read as a negative meter), so
    // from q = 63 on there is no such meter.
    if (q < 0 || q >= 63)
        ts.denominator = 0;
    else
        ts.denominator = int64_t(1) << q;
    return ts;
}

double TimeSignature::quarterNotesPerBar() const
{
    return double(numerator) * 4.0 / double(denominator);
}

std::optional<TimeSignature> TimeSignature::parse(const QString& input)
{
    QString text = input;
    text.replace(QLatin1Char(':'), QLatin1Char('/'));
    QStringList pieces;
    // Empty pieces are skipped before the count, so "6//8" still reads as 6/8.
    for (const QString& piece : text.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        pieces << tressom::trimSpacesTabs(piece);
    if (pieces.size() != 2)
        return std::nullopt;
    auto n = tressom::parseInt64(pieces.at(0));
    auto d = tressom::parseInt64(pieces.at(1));
    if (!n || !d)
        return std::nullopt;
    return TimeSignature { *n, *d };
}
