#pragma once
// Beats and seconds of the merged set's tempo lane, as clip times are rewritten: the seconds from
// beat 0 to a beat and the beat at which some seconds have passed. Points before beat 0 (Live's
// initial event) do not count, the first tempo reaches back to beat 0, no point means 120 bpm,
// and a tempo of 0 or less adds no time. The TempoMap of the document layer differs on purpose.
#include <cstddef>
#include <span>
#include <utility>
#include <vector>

namespace ALSMerger {

// Sorted once with running seconds, so a pass that converts thousands of times pays for one sort.
class TempoClock {
public:
    // (beat, bpm) pairs in any order.
    explicit TempoClock(const std::vector<std::pair<double, double>>& points);

    // The list given was not empty (an unwarped clip is only timed against a real lane).
    bool hasPoints() const { return m_hasPoints; }
    double secondsAtBeat(double beat) const;
    // Found by halving, like the conversion it inverts: within 1e-9 beats in the first 2^30 beats.
    double beatAtSeconds(double seconds) const;
    // The beats of the given points strictly between the two, ascending (points before 0 too).
    std::span<const double> pointBeatsBetween(double from, double to) const;

private:
    struct Step {
        double beat = 0;
        double bpm = 0;
        // Seconds from beat 0 to this step's beat.
        double seconds = 0;
    };
    std::vector<Step> m_steps;
    std::vector<double> m_pointBeats;
    bool m_hasPoints = false;
};

// One-off conversions over a list of (beat, bpm) points; passes build a TempoClock instead.
double secondsAtBeat(const std::vector<std::pair<double, double>>& points, double beat);
double beatAtSeconds(const std::vector<std::pair<double, double>>& points, double seconds);

} // namespace ALSMerger
