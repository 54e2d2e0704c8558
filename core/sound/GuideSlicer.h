#pragma once
// Cutting a spoken guide recording into phrases (speech between silences) and writing a time
// range of an audio file out as a 24-bit WAV.
#include <QString>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

namespace GuideSlicer {

struct Phrase {
    double start = 0;
    double end = 0;
    double duration() const { return end - start; }
    bool operator==(const Phrase&) const = default;
};

// The settings every caller uses.
struct PhraseSettings {
    double minSilence = 0.18;
    double minPhrase = 0.12;
    double margin = 0.04;
    float threshold = 0.06f;
    double window = 0.02;
};

// The phrases of the file's first channel in time order: peak windows louder than `threshold`
// times the loudest window, split at more than minSilence of quiet windows, widened by the
// margin within the file, and kept when at least minPhrase long. An unreadable or silent file
// gives none; a read error keeps the phrases found before it.
std::vector<Phrase> detectPhrases(const QString& url, double minSilence, double minPhrase, double margin, float threshold,
    double window);
inline std::vector<Phrase> detectPhrases(const QString& url, const PhraseSettings& s = {})
{
    return detectPhrases(url, s.minSilence, s.minPhrase, s.margin, s.threshold, s.window);
}

// The source could not be read or the slice could not be written: the file and the reason.
struct WriteError : std::runtime_error {
    WriteError(const QString& path, const QString& reason);
    QString path;
    QString reason;
};

// The frames a slice of the source from `start` to `end` seconds holds: counted from the start
// clamped at 0, and cut at the file's end. Nothing when a bound is not a number; throws
// WriteError when the source cannot be opened.
int64_t sliceFrames(const QString& source, double start, double end);

// Writes the slice at the source's rate and channel count as 24-bit integers, in the container
// the destination's extension names: ".wav" a WAV, ".aif" or ".aiff" (any case) an AIFF; any
// other extension, or none, throws WriteError naming the destination before anything is
// written. A slice of no frames (end at or before start, a bound that is not a number, a start
// past the end) writes nothing. Throws WriteError.
void writeSlice(const QString& source, const QString& destination, double start, double end);

} // namespace GuideSlicer
