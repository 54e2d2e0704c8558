#pragma once
// Sample-rate conversion through libsoxr (32-bit float, high quality, one thread): a file's
// first channel streamed to a new rate, and a whole signal in memory.
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

class AudioFile;

namespace AudioResample {

// The first channel of the file at `rate` Hz (no down-mix), read in chunks and fed through one
// resampler, flushed at the end, so only the converted signal is held; a file already at the
// rate is copied as read. Nothing when the file does not open, holds no frame, states more
// than 2^32 - 1 frames at either rate, stops on a read error, or holds a sample that is not
// finite.
std::optional<std::vector<float>> firstChannel(const QString& path, double rate);

// The signal converted from one rate to another, flushed; nothing when a rate is not above 0
// or the resampler fails. Equal rates give the signal unchanged.
std::optional<std::vector<float>> resample(const std::vector<float>& samples, double from, double to);

// Interleaved frames of any channel count as interleaved stereo: mono on both sides, otherwise
// the first two channels. Nothing for a channel count below 1.
std::optional<std::vector<float>> toStereo(const std::vector<float>& interleaved, int channels);

// Interleaved frames of `channels` channels converted from one rate to another, flushed;
// nothing when a rate or the channel count is not above 0 or the resampler fails.
std::optional<std::vector<float>> resampleInterleaved(const std::vector<float>& samples, int channels, double from, double to);

// The window of a file that a preview plays, as interleaved stereo floats at `rate` Hz: only
// `count` frames from `start` are read (fewer at the end of the file). Nothing when the file
// does not open, has no positive rate, nothing is left from `start`, or a read fails.
std::optional<std::vector<float>> stereoWindow(const QString& path, int64_t start, int64_t count, double rate);
// The same from a file already open.
std::optional<std::vector<float>> stereoWindow(AudioFile& file, int64_t start, int64_t count, double rate);

} // namespace AudioResample
