#pragma once
// The peak level of every window of an audio file's first channel, read block by block into
// one buffer, so a whole recording is never held.
#include "audio/AudioFile.h"

#include <cstdint>
#include <vector>

namespace AudioEnvelope {

// One value per `window` frames (the last, partly filled window too), from where the file's
// first-channel reading stands. A sample that is not finite counts as silence. Reading stops at
// the end or at the first failed read, keeping what came before.
std::vector<float> firstChannelPeaks(AudioFile& file, int64_t window, int64_t blockFrames = 262144);

} // namespace AudioEnvelope
