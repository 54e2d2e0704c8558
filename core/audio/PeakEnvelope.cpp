/*
 * Reduces the first channel of an audio file to one absolute peak per window, carrying the
 * unfinished window over from one block read to the next.
 */
#include "audio/PeakEnvelope.h"

#include <algorithm>
#include <cmath>

namespace AudioEnvelope {

std::vector<float> firstChannelPeaks(AudioFile& file, int64_t window, int64_t blockFrames)
{
    std::vector<float> envelope;
    if (window < 1 || blockFrames < 1)
        return envelope;
    std::vector<float> block(static_cast<size_t>(blockFrames));
    float peak = 0;
    int64_t filled = 0;
    while (true) {
        const int64_t got = file.readFirstChannel(block.data(), blockFrames);
        if (got <= 0)
            break;
        for (int64_t f = 0; f < got; ++f) {
            const float sample = block[size_t(f)];
            // One bad sample must not poison the maxima.
            const float level = std::isfinite(sample) ? std::fabs(sample) : 0.0f;
            peak = std::max(peak, level);
            // Windows need not line up with blocks: with a window of 100 and blocks of 250, two
            // peaks are stored and 50 frames carry over.
            if (++filled == window) {
                envelope.push_back(peak);
                peak = 0;
                filled = 0;
            }
        }
    }
    // Nothing is added when the frames filled the last window exactly or none were read.
    if (filled > 0)
        envelope.push_back(peak);
    return envelope;
}

} // namespace AudioEnvelope
