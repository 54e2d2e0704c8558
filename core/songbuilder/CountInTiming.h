#pragma once
// The timing of a song built with a count-in: its first meter read from the time signature text,
// its length in whole bars, the tempo and meter points moved later by the count-in, the bar length
// in force at a beat, and the list moves that put the song's own material onto the built timeline.
#include "document/LaneToolkit.h"
#include "document/MidiClipTemplate.h"
#include "lanes/GuideEntry.h"

#include <QString>
#include <cstdint>
#include <vector>

namespace TemplateSongBuilder {

// The first meter of a song.
struct SongMeter {
    int64_t numerator = 4;
    int64_t denominator = 4;
    // numerator − 1 + 99 × the whole part of log2(denominator).
    int64_t encoded = 201;
    // One bar in beats: numerator × 4 / denominator.
    double barBeats = 4;
    friend bool operator==(const SongMeter&, const SongMeter&) = default;
};

// The meter of a text such as "6/8" or "12:8": pieces between ":" and "/" that read as whole
// decimal numbers; none gives 4/4, a numerator below 1 counts as 1, a denominator below 2 as 1
// and a missing one as 4. A number that does not fit 64 bits does not read.
SongMeter songMeterFromText(const QString& timeSig);

// The bar length in beats of the last point at or before the beat (list order; a later point
// replaces an earlier one), else of the fallback.
double barBeatsAt(double beat, const std::vector<MeterPoint>& points, int64_t fallbackEncoded);
// The bar length of an encoded meter.
double barBeatsOfEncoded(int64_t encoded);

struct CountInTimingInput {
    QString timeSig;
    double bpm = 0;
    std::vector<TempoPoint> tempoPoints;
    std::vector<MeterPoint> meterChanges;
    // Seconds of the longest stem.
    double audioLength = 0;
    // Seconds at the start of the stems the song does not use; counted only when not negative.
    double startOffset = 0;
    double countInBeats = 0;
};

struct CountInTiming {
    SongMeter meter;
    double tempoBpm = 120;
    // The song's own length in whole bars of its first meter, at least one bar.
    double songBeats = 0;
    // songBeats + the count-in.
    double songEnd = 0;
    std::vector<TempoPoint> timelineTempo;
    std::vector<MeterPoint> timelineMeters;
};

CountInTiming countInTiming(const CountInTimingInput& input);

// The list moves: each keeps the order and everything but the beat.
std::vector<GuideEntry> shiftGuideEntries(const std::vector<GuideEntry>& entries, double offset);
// Controller points are relative to the clip start, so a moved clip keeps them.
std::vector<CustomLane> shiftCustomLanes(const std::vector<CustomLane>& lanes, double offset);

} // namespace TemplateSongBuilder
