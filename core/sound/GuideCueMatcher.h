#pragma once
// Finding short spoken cue recordings inside a guide recording. Both are reduced to 40-band
// log-mel frames at 100 frames a second (16 kHz, 512-sample frames, hop 160, each frame's mean
// removed); a cue's frames (its template) slide over the guide's and each position scores a
// normalised dot product. Pure operations; the window, FFT plan and filter bank are made once
// per process.
#include <QHash>
#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace GuideCueMatcher {

inline constexpr int sampleRate = 16000;
inline constexpr int frameLength = 512;
inline constexpr int hop = 160;
inline constexpr int bands = 40;
inline constexpr int powerBins = frameLength / 2 + 1;
// The smallest usable template and guide, in values (3 and 5 frames).
inline constexpr size_t minTemplateValues = 120;
inline constexpr size_t minGuideValues = 200;

// A cue's mel frames under the cue's name; detections carry the name unchanged.
struct CueTemplate {
    QString name;
    std::vector<float> mel;
    bool operator==(const CueTemplate&) const = default;
};

// A whole guide's mel frames (not trimmed) with the prefix sums of the frames' energies.
struct GuideFingerprint {
    std::vector<float> mel;
    int frames = 0;
    // prefix[i + 1] = prefix[i] + sum of squares of frame i (summed in float, accumulated in double).
    std::vector<double> prefix;
    // The mean frame energy times 0.05: a template flatter than this is not searched.
    double engFloorPerFrame = 0;
};

struct Detection {
    QString name;
    double seconds = 0;
    float score = 0;
    double duration = 0;
};

// Search windows per template name: (start seconds, end seconds) pairs.
using Windows = QHash<QString, std::vector<std::pair<double, double>>>;
// (templates done, template count), after each template, skipped ones included.
using Progress = std::function<void(int done, int count)>;

// The file's first channel at 16 kHz; nothing for an unreadable, empty, too long or damaged
// file, or one holding samples that are not finite.
std::optional<std::vector<float>> loadMono16k(const QString& path);
// The samples from the first to the last one louder than 3 % of the peak (strictly); all of
// them when the peak is 0 or there are none.
std::vector<float> trimSilence(const std::vector<float>& samples);
// 40 values per frame; fewer than 512 samples are padded to one frame, and trailing samples
// that fill no whole frame are dropped.
std::vector<float> melFrames(const std::vector<float>& samples);

// The 42 FFT bin points of the filter bank's triangles, and its 40 x 257 weights (row per band).
const std::vector<int>& melBinPoints();
const std::vector<float>& melFilterBank();
// The 257 power bins of one 512-sample frame as the analysis takes them (windowed first).
std::vector<float> powerSpectrum(const float* frame);

// The fingerprint of mel values already computed; nothing under 5 frames.
std::optional<GuideFingerprint> fingerprintOf(std::vector<float> mel);
// The fingerprint of the guide file (not trimmed); nothing when it does not load or is too short.
std::optional<GuideFingerprint> fingerprint(const QString& path);

// The position ranges [lo, hi) a template of `templateFrames` searches in a guide of
// `guideFrames`: all positions without windows for its name; else one range per window, clamped
// to the guide, empty ones left out. A bound that is not a number searches nothing.
std::vector<std::pair<int, int>> searchRanges(const QString& name, int templateFrames, int guideFrames, const Windows* windows);

// Every template over the guide, in the given order; detections at or above the threshold, at
// least max(minSpacing, template length) apart per template, sorted by time (stable).
std::vector<Detection> match(const GuideFingerprint& guide, const std::vector<CueTemplate>& templates,
    const Windows* windows, float threshold, double minSpacing, const Progress& progress = {});

// Each (name, file) becomes a template (load, trim, mel; kept with at least 120 values) and is
// matched over the whole guide file; an unusable guide gives nothing.
std::vector<Detection> matchSamples(const QString& guide, const std::vector<std::pair<QString, QString>>& samples,
    float threshold, double minSpacing, const Progress& progress = {});
// The templates matched over the whole guide file.
std::vector<Detection> matchTemplates(const QString& guide, const std::vector<CueTemplate>& templates, float threshold,
    double minSpacing, const Progress& progress = {});

// The template of a recording (load, trim, mel), or nothing with fewer than 120 values.
std::optional<std::vector<float>> templateMel(const QString& path);

} // namespace GuideCueMatcher
