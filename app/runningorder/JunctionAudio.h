#pragma once
// The audio of a junction preview: where the two excerpts lie, reading them from the stems,
// mixing, normalising and shifting their pitch. Everything here runs off the GUI thread and
// holds no state; excerpts are interleaved stereo floats at 44.1 kHz.
#include "audio/AudioFile.h"
#include "document/Song.h"
#include "document/SongTransition.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace JunctionAudio {

inline constexpr int sampleRate = 44100;

// The excerpt window, in seconds: a bar of the earlier song, the earlier song's last `earlier`
// seconds, the later song's first `later` seconds starting `leadIn` seconds after the earlier
// excerpt begins, and when the preview stops.
struct Window {
    double bar = 2;
    double earlier = 3;
    double leadIn = 3;
    double later = 4;
    double stopDelay = 7.6;
};

// A damaged set's meter (a part below 1) counts as 4/4; a song without tempo counts 120 bpm.
double barLength(const Song& earlier);
Window window(const Song& earlier, const SongTransition& transition);

// Seconds as whole frames at 44.1 kHz, truncated; saturates instead of overflowing, so a gap
// of any size stays a (very late) frame position. Never negative.
int64_t framesAt(double seconds);

using Files = std::vector<std::unique_ptr<AudioFile>>;

// The files that open, in order; the others are left out.
Files openFiles(const QStringList& paths);

// The loudest sample of any channel of any file over `length` seconds from `start`, each file
// read in its own format; 0 when nothing was read.
double peakLevel(Files& files, double start, double length);

// Where the music ends: the end of the last one-second window, stepping back from the end of the
// longest file over at most `search` seconds, that holds a sample above `threshold`; the
// longest file's end when none does; 0 without files.
double audibleEnd(Files& files, double threshold, double search);

// `length` seconds from `start` of every file, converted to 44.1 kHz stereo and summed, then
// scaled so the loudest sample is 0.7 (unless it is at most 1e-6). Nothing without files or when
// the window holds no frame; silent when no file contributed.
std::optional<std::vector<float>> mixDown(Files& files, double start, double length);

// The largest absolute sample.
float bufferPeak(const std::vector<float>& samples);

// The stereo excerpt `semitones` higher (lower when negative) at unchanged speed, cut or padded
// to its own length. 0 gives the samples untouched.
std::vector<float> shiftPitch(std::vector<float> stereo, int64_t semitones);

// What a preview needs to read, taken on the GUI thread.
struct Request {
    QString earlierSet;
    QString laterSet;
    // The earlier song's tempo, 0 when it has none.
    double earlierTempo = 0;
    int64_t earlierTranspose = 0;
    int64_t laterTranspose = 0;
    Window window;
};

// The two excerpts, each nothing when its song gave no stem file.
struct Excerpts {
    std::optional<std::vector<float>> earlier;
    std::optional<std::vector<float>> later;
};

// Both excerpts shifted, side by side.
void shiftBoth(Excerpts& excerpts, int64_t earlierSemitones, int64_t laterSemitones);

// The real reading: each song's stems (skip words applied, at most 64), the earlier song's end
// from its locators or else from its audio, both windows mixed and shifted.
Excerpts load(const Request& request);

} // namespace JunctionAudio
