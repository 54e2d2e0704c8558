/*
 * Turns the time signature text, tempo and stem length into the beats a count-in build is laid out
 * on. The text gives the first meter and its bar length; the usable seconds become beats through
 * the tempo points or the single tempo, and are rounded up to whole bars. Tempo and meter points
 * then move later by the count-in, and barBeatsAt reads the resulting meter list, relying on its
 * order.
 */
#include "songbuilder/CountInTiming.h"

#include "document/TempoMap.h"
#include "document/TimedOrder.h"
#include "songbuilder/BuilderUtilities.h"
#include "foundation/Numbers.h"

#include <cmath>
#include <limits>
#include <optional>

namespace TemplateSongBuilder {

namespace {

using tressom::kSameBeat;

// An optional sign and decimal digits, nothing else, within 64 bits.
std::optional<int64_t> wholeNumber(const QString& piece)
{
    qsizetype i = 0;
    if (piece.startsWith(u'+') || piece.startsWith(u'-'))
        i = 1;
    if (i >= piece.size())
        return std::nullopt;
    // Checked by hand because toLongLong would also accept spaces around the number.
    for (qsizetype k = i; k < piece.size(); ++k)
        if (piece[k] < u'0' || piece[k] > u'9')
            return std::nullopt;
    bool ok = false;
    qlonglong value = piece.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return int64_t(value);
}

// Halves with whole division: 8 gives 3, 6 gives 2, and 1 or less gives 0.
int64_t wholeLog2(int64_t value)
{
    int64_t n = 0;
    while (value > 1) {
        value /= 2;
        ++n;
    }
    return n;
}

// In 4/4, 17 beats become 20, 16 stay 16 and 0 becomes one bar of 4.
double wholeBars(double beats, double barBeats)
{
    return std::max(barBeats * std::ceil(beats / barBeats), barBeats);
}

} // namespace

// "6/8" gives encoded 5 + 99 × 3 = 302 and a bar of 3 beats. Pieces that do not read are skipped,
// not counted as empty places, so "x/8" reads as 8/4.
SongMeter songMeterFromText(const QString& timeSig)
{
    std::vector<int64_t> numbers;
    for (const QString& piece : splitOnColonOrSlash(timeSig, std::nullopt, true))
        if (auto n = wholeNumber(piece))
            numbers.push_back(*n);
    SongMeter meter;
    if (numbers.empty())
        return meter;
    meter.numerator = numbers[0] <= 0 ? 1 : numbers[0];
    meter.denominator = numbers.size() < 2 ? 4 : (numbers[1] < 2 ? 1 : numbers[1]);
    int64_t encoded = 0;
    // A numerator this large has no meaning in Live; the sum saturates instead of wrapping.
    if (__builtin_add_overflow(meter.numerator - 1, 99 * wholeLog2(meter.denominator), &encoded))
        encoded = std::numeric_limits<int64_t>::max();
    meter.encoded = encoded;
    meter.barBeats = double(meter.numerator) * 4 / double(meter.denominator);
    return meter;
}

// Undoes the encoding: 302 % 99 + 1 = 6 and 302 / 99 = 3, so 6 × 4 / 2³ = 3 beats. The clamp keeps
// the power of two from becoming zero or infinite.
double barBeatsOfEncoded(int64_t encoded)
{
    return double(encoded % 99 + 1) * 4 / std::ldexp(1.0, int(std::clamp<int64_t>(encoded / 99, -1074, 1023)));
}

double barBeatsAt(double beat, const std::vector<MeterPoint>& points, int64_t fallbackEncoded)
{
    int64_t encoded = fallbackEncoded;
    // Does not stop at the first match, so the points must be in beat order for the latest one to
    // win. The tolerance lets a beat a rounding error short of a change take the new meter.
    for (const MeterPoint& p : points)
        if (p.first <= beat + kSameBeat)
            encoded = p.second;
    return barBeatsOfEncoded(encoded);
}

CountInTiming countInTiming(const CountInTimingInput& input)
{
    CountInTiming timing;
    timing.meter = songMeterFromText(input.timeSig);
    timing.tempoBpm = input.bpm > 0 ? input.bpm : 120;
    const double barBeats = timing.meter.barBeats;

    double usable = input.startOffset >= 0 ? input.audioLength - input.startOffset : input.audioLength;
    // Written as a negation so that NaN also ends up as 0.
    if (!(usable > 0))
        usable = 0;

    if (!input.tempoPoints.empty()) {
        std::vector<TempoMap::Point> points;
        for (const TempoPoint& p : input.tempoPoints)
            points.push_back({ p.first, p.second });
        double audioBeats = TempoMap(points, 120).beatAtSeconds(usable);
        // The last point as handed in, not the latest one.
        double last = input.tempoPoints.back().first;
        // Tempo points beyond the audio lengthen the song: a last point at 40 with 35.2 beats of
        // audio gives 40 beats in 4/4.
        timing.songBeats = wholeBars(std::max(last, audioBeats), barBeats);
        for (const TempoPoint& p : input.tempoPoints)
            timing.timelineTempo.push_back({ p.first + input.countInBeats, p.second });
    } else {
        timing.songBeats = wholeBars(usable * timing.tempoBpm / 60, barBeats);
        // A single tempo holds from 0 through the count-in, so this point is not moved.
        timing.timelineTempo.push_back({ 0, timing.tempoBpm });
    }
    timing.songEnd = timing.songBeats + input.countInBeats;

    timing.timelineMeters.push_back({ 0, timing.meter.encoded });
    std::vector<MeterPoint> changes = input.meterChanges;
    // Sorts a copy, since barBeatsAt depends on the order.
    sortPointsByBeat(changes);
    // The first meter comes from the time signature text alone.
    for (const MeterPoint& p : changes)
        if (p.first > kSameBeat)
            timing.timelineMeters.push_back({ p.first + input.countInBeats, p.second });
    return timing;
}

std::vector<GuideEntry> shiftGuideEntries(const std::vector<GuideEntry>& entries, double offset)
{
    std::vector<GuideEntry> moved = entries;
    for (GuideEntry& e : moved)
        e.beat += offset;
    return moved;
}

std::vector<CustomLane> shiftCustomLanes(const std::vector<CustomLane>& lanes, double offset)
{
    std::vector<CustomLane> moved = lanes;
    for (CustomLane& lane : moved)
        for (CustomClip& clip : lane.clips)
            clip.beat += offset;
    return moved;
}

} // namespace TemplateSongBuilder
