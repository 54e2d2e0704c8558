#pragma once
// What the audio targets ask of an open file, whichever reader opened it: a stem's channel
// count, and reads that give what they promise (never more frames than asked, whole frames
// only, a sequential read that stops for good once it failed).
#include "FuzzSupport.h"

#include "audio/AudioFile.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace fuzzing {

// Frames asked of each read: enough to cross a few packets of compressed audio.
inline constexpr int64_t kAudioReadFrames = 2048;

// A reader's answer on opening: a refusal for the channel count names more than a stem has.
inline void checkAudioOpening(const char* target, bool opened, int tooManyChannels)
{
    if (!opened && tooManyChannels != 0 && tooManyChannels <= AudioFile::maxChannels)
        violated(target, "a stem's channel count refused: " + std::to_string(tooManyChannels));
    if (opened && tooManyChannels != 0)
        violated(target, "a file opened and refused for its channels at once");
}

inline void checkAudioReads(const char* target, AudioFile::Source& source, bool everyChannel)
{
    const AudioFile::Format format = source.format();
    const int channels = format.channels;
    if (channels < 1 || channels > AudioFile::maxChannels)
        violated(target, "an open file states " + std::to_string(channels) + " channels");
    const auto checkRange = [&](const auto& samples, int64_t count) {
        if (!samples)
            return;
        if (samples->size() % size_t(channels) != 0)
            violated(target, "a read gives part of a frame");
        if (int64_t(samples->size() / size_t(channels)) > count)
            violated(target, "a read gives more frames than asked");
    };
    // Random access at the start and near the stated end, then one of the sequential reads.
    checkRange(source.readFloat(0, kAudioReadFrames), kAudioReadFrames);
    const int64_t late = std::max<int64_t>(0, std::min<int64_t>(format.frames, int64_t(1) << 40) - 100);
    checkRange(source.readInt(late, 256), 256);
    std::vector<float> out(size_t(kAudioReadFrames) * size_t(channels));
    bool failed = false;
    for (int pass = 0; pass < 3; ++pass) {
        const int64_t got = everyChannel ? source.readFrames(out.data(), kAudioReadFrames) : source.readFirstChannel(out.data(), kAudioReadFrames);
        if (got < 0 || got > kAudioReadFrames)
            violated(target, "a sequential read gives " + std::to_string(got) + " frames");
        if (failed && got != 0)
            violated(target, "a sequential read goes on after it failed");
        failed = everyChannel ? source.framesFailed() : source.firstChannelFailed();
    }
}

} // namespace fuzzing
