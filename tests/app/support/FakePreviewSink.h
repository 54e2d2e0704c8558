#pragma once
// A preview sink that keeps what it is given: every buffer handed over, and whether one is
// playing, until the test says it ran out or something stops it.
#include "common/PreviewSink.h"

#include <vector>

class FakePreviewSink final : public PreviewSink {
public:
    std::vector<std::vector<float>> played;
    int stops = 0;
    // Like a computer without an audio output: nothing plays and the sink says so.
    bool withoutOutput = false;

    void play(std::vector<float> stereo) override
    {
        stop();
        setLacksOutput(withoutOutput);
        if (withoutOutput)
            return;
        played.push_back(std::move(stereo));
        m_playing = true;
    }
    // Pairs as handed over: both parts, where the second starts and the whole length.
    struct Pair {
        std::vector<float> first;
        std::vector<float> second;
        int64_t secondStart = 0;
        int64_t frames = 0;
    };
    std::vector<Pair> pairs;

    void playPair(std::vector<float> first, std::vector<float> second, int64_t secondStart, int64_t frames) override
    {
        stop();
        setLacksOutput(withoutOutput);
        if (withoutOutput)
            return;
        pairs.push_back({ std::move(first), std::move(second), secondStart, frames });
        m_playing = true;
    }
    void stop() override
    {
        if (!m_playing)
            return;
        m_playing = false;
        ++stops;
        emit finished();
    }
    bool isPlaying() const override { return m_playing; }
    // The buffer ran out.
    void drain()
    {
        if (m_playing) {
            m_playing = false;
            emit finished();
        }
    }
    double lastSeconds() const { return played.empty() ? 0 : double(played.back().size()) / channels / sampleRate; }

private:
    bool m_playing = false;
};
