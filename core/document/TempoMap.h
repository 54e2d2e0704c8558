#pragma once
// Beats to seconds across the tempo changes of one song: a map made once from tempo points,
// and two conversions straight on (beat, bpm) lists. The two families differ on purpose in
// edge cases (negative beats, tempos below 1, unsorted input); each caller relies on its own.
#include "document/MasterTrackReaders.h"
#include "document/XMLElement.h"

#include <QString>
#include <utility>
#include <vector>

struct TempoMap {
    static constexpr double defaultBPM = 120;

    struct Point {
        double beat = 0;
        double bpm = defaultBPM;
        friend bool operator==(const Point&, const Point&) = default;
    };

    // Ascending by beat, never empty.
    std::vector<Point> points;

    // Tempos that are not finite and > 0 are dropped; none left gives (0, max(fallback, 1)).
    TempoMap(std::vector<Point> points = {}, double fallback = defaultBPM);
    static TempoMap constant(double bpm);
    // The master tempo events of a set file; the fallback point when it cannot be loaded.
    static TempoMap read(const QString& path, double fallback = defaultBPM);
    static TempoMap fromRoot(const XMLElement& root, double fallback = defaultBPM);
    // From master tempo events already read (readTempoEvents).
    static TempoMap fromEvents(const std::vector<TemplateSongBuilder::TempoEvent>& events, double fallback = defaultBPM);

    double secondsAtBeat(double beat) const;
    double secondsBetween(double from, double to) const;
    double bpmAt(double beat) const;
    // The inverse of secondsAtBeat: time before the first point's beat is not counted, and a
    // time at or before 0 runs at the first tempo.
    double beatAtSeconds(double seconds) const;

    friend bool operator==(const TempoMap&, const TempoMap&) = default;
};

namespace TemplateSongBuilder {

// Seconds at a beat over (beat, bpm) points; sorts a copy; no points means 120 bpm from beat 0;
// beats before 0 give 0 seconds.
double secondsAtBeat(const std::vector<std::pair<double, double>>& points, double beat);
// The beat at a time over points taken in the given order, tempos used as given; no points give 0.
double beatAtSeconds(const std::vector<std::pair<double, double>>& points, double seconds);

} // namespace TemplateSongBuilder
