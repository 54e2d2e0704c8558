#pragma once
// Beats to bar numbers and back across the meter changes of one song. Bars count from 1; a
// beat is a quarter note from the start of the arrangement.
#include "document/TimeSignature.h"
#include "document/XMLElement.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

struct BarMap {
    static constexpr double defaultTolerance = 0.03125;

    struct Segment {
        double startBeat = 0;
        int64_t startBar = 1;
        TimeSignature signature;
        // numerator * 4 / denominator, unguarded (0, infinite or NaN for odd meters).
        double beatsPerBar() const;
        friend bool operator==(const Segment&, const Segment&) = default;
    };

    struct Position {
        int64_t bar = 1;
        double offset = 0;
        bool isOnBar = true;
        friend bool operator==(const Position&, const Position&) = default;
    };

    std::vector<Segment> segments;
    double tolerance = defaultTolerance;

    // Events in any order; no events means 4/4 from beat 0. Events at non-finite beats are
    // left out (they cannot be placed on a grid).
    BarMap(std::vector<std::pair<double, TimeSignature>> events = {}, double tolerance = defaultTolerance);
    static BarMap fromMeterLabels(const std::vector<std::pair<double, QString>>& events, double tolerance = defaultTolerance);
    static BarMap fromRoot(const XMLElement& root, double tolerance = defaultTolerance);
    // The map of a set file; the default map when the file cannot be loaded.
    static BarMap read(const QString& path, double tolerance = defaultTolerance);

    double beatAtBar(int64_t bar) const;
    Position position(double beat) const;
    std::optional<TimeSignature> signatureAt(double beat) const;
    int64_t barsBetween(double from, double to) const;
    double previousBarLength(double beat) const;
    double snappedToBar(double beat) const;

    friend bool operator==(const BarMap&, const BarMap&) = default;

private:
    const Segment* segmentAt(double beat) const;
};
