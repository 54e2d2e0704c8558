#pragma once
// Sample-rate conversion through libsoxr (32-bit float, high quality, one thread): a file's
// first channel streamed to a new rate, and a whole signal in memory.
#include <QString>

#include <optional>
#include <vector>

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

} // namespace AudioResample
