#pragma once
// How long an audio file is and at what rate it was recorded, and where its last loud passage
// begins, without keeping it open; and the lengths of a merge's sample files, each file
// measured once.
#include <QHash>
#include <QString>

#include <cstdint>
#include <optional>

namespace StemProbe {

struct Info {
    // Seconds, finite and above 0.
    double duration = 0;
    double sampleRate = 0;
};

// Nothing when the file cannot be read or has no length.
std::optional<Info> info(const QString& path);
// Frames divided by the sample rate; nothing when the file cannot be opened, the rate is not
// above 0 or it holds no frame.
std::optional<double> duration(const QString& path);
// The start, in seconds, of the last window whose first-channel peak is above ratio × the
// loudest window's peak. Windows of the given length are cut afresh in every read of 262144
// frames. Nothing when the file cannot be read or no window is above the threshold.
std::optional<double> lastLoudTime(const QString& path, float ratio, double windowSeconds);

// Sample lengths for one merge: many clips share a file, and each file is opened once. Files
// are told apart by their canonical path, so two spellings of one file count once.
class DurationCache {
public:
    std::optional<double> duration(const QString& path);
// The start, in seconds, of the last window whose first-channel peak is above ratio × the
// loudest window's peak. Windows of the given length are cut afresh in every read of 262144
// frames. Nothing when the file cannot be read or no window is above the threshold.
std::optional<double> lastLoudTime(const QString& path, float ratio, double windowSeconds);
    // How many files were opened (one per distinct file asked for).
    int64_t filesOpened() const { return m_opened; }

private:
    QHash<QString, std::optional<double>> m_lengths;
    int64_t m_opened = 0;
};

} // namespace StemProbe
