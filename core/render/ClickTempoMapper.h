#pragma once
// A tempo map read from a recorded click track: the times of the clicks, where each steady
// tempo starts (in beats from the first click) and how fast it goes, the mean tempo and the tempo
// that lasts longest. Reads one audio file; writes nothing. Only the first channel is heard.
#include <QString>

#include <optional>
#include <vector>

namespace ClickTempoMapper {

// The note value one click stands for.
enum class Subdivision { quarter, eighth };
// quarter, eighth.
const std::vector<Subdivision>& allSubdivisions();
// "quarter", "eighth".
QString rawValue(Subdivision subdivision);
std::optional<Subdivision> subdivisionFromRawValue(const QString& raw);
// The length of one click in beats: 1 for a quarter, 0.5 for an eighth.
double beats(Subdivision subdivision);

struct TempoPoint {
    double beat = 0;
    double bpm = 0;
    friend bool operator==(const TempoPoint&, const TempoPoint&) = default;
};

struct Analysis {
    // Click times in seconds from the start of the file, ascending.
    std::vector<double> onsets;
    // Where each tempo segment starts, in beats from the first click, and its tempo.
    std::vector<TempoPoint> tempoPoints;
    double averageBPM = 120;
};

// The analysis constants.
inline constexpr double hopSeconds = 0.005;
inline constexpr double minimumGapSeconds = 0.06;
inline constexpr float fluxThreshold = 0.15f;
inline constexpr float levelThreshold = 0.1f;
inline constexpr double toleranceSeconds = 0.03;
inline constexpr long long readBlockFrames = 262144;

// detectOnsets with the constants, then tempoPoints and averageBPM of the clicks found. An
// unreadable or silent file, or fewer than two clicks, gives no points and an average of 120.
Analysis analyze(const QString& path, Subdivision subdivision);

// Click times from the rises of the peak level per hop: a rise of at least `fluxThreshold` of the
// largest rise at a level of at least `levelThreshold` of the loudest hop, the strongest rise
// within the minimum gap taken. Nothing when the file cannot be read or holds no clicks; a read
// error ends the reading and what was read still counts.
std::vector<double> detectOnsets(const QString& path, double hopSeconds, double minimumGapSeconds, float fluxThreshold,
    float levelThreshold);

// Segments of steady tempo: each grows while every click inside it stays within the tolerance of
// its even grid, and takes a whole-number tempo when that is within 0.005 BPM and still fits.
// Tempos stay within 20...400 BPM. Nothing for fewer than two clicks.
std::vector<TempoPoint> tempoPoints(const std::vector<double>& onsets, Subdivision subdivision, double toleranceSeconds);

// The mean tempo from the first click to the last, rounded by roundBPM; 120 without two clicks
// apart.
double averageBPM(const std::vector<double>& onsets, Subdivision subdivision);

// The rounded tempo that lasts the most beats up to `endBeat` (the last point lasts to it); on a
// tie the smaller tempo. Nothing for no points.
std::optional<double> dominantBPM(const std::vector<TempoPoint>& points, double endBeat);

// The nearest whole number within 0.005, else two decimals (halves away from zero).
double roundBPM(double bpm);

} // namespace ClickTempoMapper
