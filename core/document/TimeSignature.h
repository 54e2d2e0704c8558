/*
 * Holds a meter as two plain integers that are neither checked nor reduced, so 3/4 and 6/8 are
 * unequal although both last three quarter notes.
 */
#pragma once
// A meter and Live's one-integer meter code (numerator - 1 + 99 * log2(denominator)).
#include <QString>
#include <cstdint>
#include <optional>

struct TimeSignature {
    int64_t numerator = 4;
    int64_t denominator = 4;

    QString description() const;
    int64_t liveEncoded() const;
    // Codes from 6237 (63 * 99) up give a denominator of 0.
    static TimeSignature fromLiveEncoded(int64_t value);
    double quarterNotesPerBar() const;
    static std::optional<TimeSignature> parse(const QString& text);

    friend bool operator==(const TimeSignature& a, const TimeSignature& b) { return a.numerator == b.numerator && a.denominator == b.denominator; }
    friend bool operator!=(const TimeSignature& a, const TimeSignature& b) { return !(a == b); }
};
