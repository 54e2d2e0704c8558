// Keys and meters: reduction, parsing and Live's meter code.
#include "document/MusicalKey.h"
#include "document/TimeSignature.h"

#include <gtest/gtest.h>
#include <limits>

namespace {

using Mode = MusicalKey::Mode;

// Pitch classes reduce into 0 to 11 for negative input too. C++ `%` alone would leave -1 % 12 at
// -1, so the reduction has to lift negative remainders by 12.
TEST(MusicalKeyTest, ReductionDescriptionAndShift)
{
    EXPECT_EQ(MusicalKey(-1, Mode::major).pitchClass, 11);
    EXPECT_EQ(MusicalKey(12, Mode::major).pitchClass, 0);
    // More than one octave below zero: -13 leaves remainder -1, which becomes 11.
    EXPECT_EQ(MusicalKey(-13, Mode::major).pitchClass, 11);
    EXPECT_EQ(MusicalKey(6, Mode::minor).description(), "Gbmin");
    // 10 - 23 = -13, which reduces to 11, so the shift wraps and the mode is kept.
    EXPECT_EQ(MusicalKey(10, Mode::major).transposed(-23).description(), "Bmaj");
    // 2^63 - 1 leaves 7 when divided by 12. Starting from pitch class 0, the largest shift is
    // taken without losing the remainder.
    EXPECT_EQ(MusicalKey(0, Mode::major).transposed(std::numeric_limits<int64_t>::max()).pitchClass, 7);

    // The shift is the one that carries the second key onto the first: for 0 and 7 it is 5, as 7 +
    // 5 = 12 reduces to 0. Results stay within -6 to 6, and a tritone keeps the sign of a - b, so
    // 6/0 gives 6 and 0/6 gives -6.
    const struct { int a, b, shift; } shifts[] = { { 0, 7, 5 }, { 7, 0, -5 }, { 6, 0, 6 }, { 0, 6, -6 }, { 11, 0, -1 }, { 0, 11, 1 } };
    // The modes differ in each pair on purpose: they have no effect on the shift.
    for (auto s : shifts)
        EXPECT_EQ(MusicalKey::shortestShift(MusicalKey(s.a, Mode::major), MusicalKey(s.b, Mode::minor)), s.shift) << s.a << "/" << s.b;
}

TEST(MusicalKeyTest, ParseTable)
{
    // Outer spaces and tabs are dropped, inner ones are refused. The note letter may be lower case
    // but the flat sign may not be upper case, so "bbm" is Bb minor while "BB" fails. Accidentals
    // wrap around the octave: Cb is 11 and B# is 0. Text after "min", as in "Amin7", does not make
    // the parse fail.
    const struct { const char* text; std::optional<MusicalKey> key; } cases[] = {
        { " C# ", MusicalKey(1, Mode::major) },
        { "\tEbm", MusicalKey(3, Mode::minor) },
        { "Gbmin", MusicalKey(6, Mode::minor) },
        { "Amin7", MusicalKey(9, Mode::minor) },
        { "Aminor", MusicalKey(9, Mode::minor) },
        { "Amajor", MusicalKey(9, Mode::major) },
        { "A", MusicalKey(9, Mode::major) },
        { "Cb", MusicalKey(11, Mode::major) },
        { "B#", MusicalKey(0, Mode::major) },
        { "bbm", MusicalKey(10, Mode::minor) },
        { "H", std::nullopt },
        { "A minor", std::nullopt },
        { "BB", std::nullopt },
        { "C\n", std::nullopt }, // line breaks are not trimmed
        { "", std::nullopt },
        { "  ", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(MusicalKey::parse(QString::fromUtf8(c.text)), c.key) << '"' << c.text << '"';
}

TEST(TimeSignatureTest, LiveCodeBothWays)
{
    // The code is 99 times the denominator's power of two, plus the numerator less one: 6/8 gives
    // 99 * 3 + 5 = 302. A denominator that is no power of two takes a neighbouring one, so 6/6
    // encodes like 6/8, and zero or negative denominators count as power 0, so 5/-8 gives 4.
    const struct { int64_t n, d, code; } encoded[] = {
        { 4, 4, 201 }, { 3, 4, 200 }, { 6, 8, 302 }, { 7, 8, 303 }, { 2, 2, 100 },
        { 4, 0, 3 }, { 4, 1, 3 }, { 6, 6, 302 }, { 5, -8, 4 },
    };
    for (auto e : encoded)
        EXPECT_EQ((TimeSignature { e.n, e.d }).liveEncoded(), e.code) << e.n << "/" << e.d;

    constexpr int64_t max = std::numeric_limits<int64_t>::max();
    constexpr int64_t min = std::numeric_limits<int64_t>::min();
    // The sum would be max - 1 + 198, past the range of int64_t, so the result is held at the
    // limit. The next line does the same at the lower end, where min - 1 would overflow.
    EXPECT_EQ((TimeSignature { max, 4 }).liveEncoded(), max);
    EXPECT_EQ((TimeSignature { min, 1 }).liveEncoded(), min);

    // Decoding divides by 99: 201 is 2 * 99 + 3, giving denominator 2^2 and numerator 3 + 1.
    EXPECT_EQ(TimeSignature::fromLiveEncoded(201), (TimeSignature { 4, 4 }));
    EXPECT_EQ(TimeSignature::fromLiveEncoded(0), (TimeSignature { 1, 1 }));
    EXPECT_EQ(TimeSignature::fromLiveEncoded(99), (TimeSignature { 1, 2 }));
    // A negative power has no whole denominator, and 0 stands for that in the result.
    EXPECT_EQ(TimeSignature::fromLiveEncoded(-99), (TimeSignature { 1, 0 }));
    // 2^62 is the largest power of two an int64_t holds, so 62 is the last power that decodes to a
    // denominator.
    EXPECT_EQ(TimeSignature::fromLiveEncoded(99 * 62).denominator, int64_t(1) << 62);
    EXPECT_EQ(TimeSignature::fromLiveEncoded(99 * 63).denominator, 0); // 2^63 is no signed meter
    EXPECT_EQ(TimeSignature::fromLiveEncoded(99 * 64).denominator, 0);
    // The extreme codes give powers far beyond the width of the type. Shifting by them would be
    // undefined, so they have to be caught before the shift.
    EXPECT_EQ(TimeSignature::fromLiveEncoded(max).denominator, 0);
    EXPECT_EQ(TimeSignature::fromLiveEncoded(min).denominator, 0);

    // The round trip holds for numerators 1 to 99, whose value less one fits below 99. A numerator
    // of 100 over 1 would encode as 99 and come back as 1/2.
    for (int64_t q = 0; q < 63; ++q)
        for (int64_t n : { 1, 4, 99 }) {
            const TimeSignature ts { n, int64_t(1) << q };
            EXPECT_EQ(TimeSignature::fromLiveEncoded(ts.liveEncoded()), ts) << n << "/2^" << q;
        }
}

TEST(TimeSignatureTest, ParseTable)
{
    // Both ':' and '/' separate, and empty pieces are dropped, so "//3//4//" still has two
    // numbers. A piece of blanks is not empty, which is why "4/ /4" fails. Parsing checks the
    // form, not the musical sense: a zero numerator and a negative denominator pass. The last case
    // has more digits than int64_t can hold.
    const struct { const char* text; std::optional<TimeSignature> ts; } cases[] = {
        { "6:8", TimeSignature { 6, 8 } },
        { " 7 / 8 ", TimeSignature { 7, 8 } },
        { "//3//4//", TimeSignature { 3, 4 } },
        { "+3/-4", TimeSignature { 3, -4 } },
        { "0/4", TimeSignature { 0, 4 } },
        { "4/4/4", std::nullopt },
        { "4", std::nullopt },
        { "4/x", std::nullopt },
        { "4/ /4", std::nullopt },
        { "4/4.0", std::nullopt },
        { "4/99999999999999999999", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(TimeSignature::parse(QString::fromUtf8(c.text)), c.ts) << '"' << c.text << '"';
    EXPECT_EQ((TimeSignature { 6, 8 }).description(), "6/8");
    // 6 eighths are 6 * 4 / 8 = 3 quarter notes, exact in floating point, so plain equality will
    // do.
    EXPECT_EQ((TimeSignature { 6, 8 }).quarterNotesPerBar(), 3.0);
}

} // namespace
