#pragma once
// Audio files written by the tests: short tones through libsndfile (WAV, AIFF, FLAC) and an m4a
// through FFmpeg's own AAC encoder.
#include <QByteArray>
#include <QString>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <functional>
#include <optional>

namespace testsupport {

// A 440 Hz tone of whole frames (seconds × rate, rounded) in the format the suffix names:
// ".wav" (16-bit PCM), ".aif"/".aiff" (16-bit PCM), ".flac". Folders are made; returns the path.
QString writeTone(const QString& path, double seconds, int sampleRate = 8000, int channels = 1);
// Frames of any shape, sample(frame, channel) each, in the format the suffix names as above;
// with floatSamples a 32-bit float WAV, which can hold what no PCM file can (NaN, infinity).
QString writeFrames(const QString& path, int sampleRate, int channels, int64_t frames,
                    const std::function<float(int64_t frame, int channel)>& sample, bool floatSamples = false);
// The 440 Hz tone of writeTone at one frame.
inline float toneSample(int64_t frame, int sampleRate)
{
    return float(0.5 * std::sin(2 * std::numbers::pi * 440.0 * double(frame) / sampleRate));
}
// Same, written as a 16-bit WAV (the usual stem of the tests).
inline QString writeWav(const QString& path, double seconds, int sampleRate = 8000)
{
    return writeTone(path, seconds, sampleRate, 1);
}
// A silent 16-bit PCM WAV as bytes, header written by hand: it can state what libsndfile would
// never write (a rate of 0).
QByteArray pcmWavBytes(uint32_t sampleRate, int channels, uint32_t frames);
// An AAC m4a of the tone; nothing when this FFmpeg build has no native "aac" encoder.
std::optional<QString> writeAacM4a(const QString& path, double seconds, int sampleRate = 44100);
// The same m4a with only the first `toneSeconds` sounding, silence after.
std::optional<QString> writeAacM4a(const QString& path, double seconds, int sampleRate, double toneSeconds);

} // namespace testsupport
