#pragma once
// The tempo as Live plays a set's tempo events: two events at one beat make a step, two at
// different beats a ramp linear in beats. The step lists the readers give (a tempo holds from
// each point to the next) lose the ramps; a curve keeps them, and gives a step list of its own
// that lands every piece's end on the curve's seconds, for the code that counts in steps.
#include <utility>
#include <vector>

namespace TemplateSongBuilder {

// (beat, bpm) points in the order Live plays them; see tempoCurveOf.
using TempoCurve = std::vector<std::pair<double, double>>;

// The curve of tempo events (beat, bpm) in set order: times before 0 at 0, sorted by beat
// (stable), tempos that are not finite and above 0 left out, then what changes nothing dropped
// (a repeat of the point before, the middle of a run of one tempo, the inner points of more than
// two at one beat). It starts at beat 0 with its first tempo; no usable event gives none.
TempoCurve tempoCurveOf(const std::vector<std::pair<double, double>>& events);

// The tempo at a beat: after a step there, the value after it; the first tempo before the
// first point, the last after the last. 120 for an empty curve.
double tempoCurveBpmAt(const TempoCurve& curve, double beat);
// Seconds from beat 0 to the beat (negative before 0), integrated exactly over ramps.
double tempoCurveSeconds(const TempoCurve& curve, double beat);
// The inverse of tempoCurveSeconds.
double tempoCurveBeatAt(const TempoCurve& curve, double seconds);

// The curve as steps: each ramp cut into pieces of at most `piece` beats (at most 4096 a ramp),
// each holding the tempo that plays the piece in the ramp's own seconds; holds and steps as
// they are. Ascending by beat, one point per change.
std::vector<std::pair<double, double>> tempoCurveSteps(const TempoCurve& curve, double piece = 0.25);

// The points before the beat, then the tempo the curve has there, at the beat.
TempoCurve tempoCurveUntil(const TempoCurve& curve, double beat);

} // namespace TemplateSongBuilder
