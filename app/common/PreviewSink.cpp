/*
 * Plays one buffer, or two overlapping ones, through a QAudioSink that pulls its samples from a
 * PreviewFrameSource. play is playPair with an empty second part; playPair stops what runs,
 * settles device and format, then builds and starts the pair. Draining, a stop and a failed start
 * all meet in becomeIdle, which tears both objects down and emits finished.
 */
#include "PreviewSink.h"

#include "PreviewFrameSource.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QMediaDevices>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

AudioDevicePreviewSink::AudioDevicePreviewSink(QObject* parent)
    : PreviewSink(parent)
{
}

AudioDevicePreviewSink::AudioDevicePreviewSink(const QAudioDevice& device, QObject* parent)
    : PreviewSink(parent)
    , m_device(std::make_unique<QAudioDevice>(device))
{
}

AudioDevicePreviewSink::~AudioDevicePreviewSink()
{
    // A late state change must not reach the lambda, which reads members that are being destroyed.
    if (m_sink)
        m_sink->disconnect(this);
}

void AudioDevicePreviewSink::play(std::vector<float> stereo)
{
    // Counted before the move empties the buffer: 88200 floats are 44100 frames, one second.
    const int64_t frames = int64_t(stereo.size() / channels);
    playPair(std::move(stereo), {}, 0, frames);
}

void AudioDevicePreviewSink::playPair(std::vector<float> first, std::vector<float> second, int64_t secondStart, int64_t frames)
{
    stop();
    const QAudioDevice device = m_device ? *m_device : QMediaDevices::defaultAudioOutput();
    setLacksOutput(device.isNull());
    // Two empty parts with a positive frame count still play, as silence.
    if (device.isNull() || (first.empty() && second.empty() && frames <= 0))
        return;
    QAudioFormat format;
    format.setSampleRate(sampleRate);
    format.setChannelCount(channels);
    format.setSampleFormat(QAudioFormat::Float);
    if (!device.isFormatSupported(format))
        format.setSampleFormat(QAudioFormat::Int16);

    m_source = std::make_unique<PreviewFrameSource>(std::move(first), std::move(second), secondStart, frames, format.sampleFormat());
    m_source->open(QIODevice::ReadOnly);
    m_sink = std::make_unique<QAudioSink>(device, format);
    connect(m_sink.get(), &QAudioSink::stateChanged, this, [this](QAudio::State state) {
        if (!m_playing)
            return;
        // Idle means the source ran dry; a stop with an error is the device going away.
        if (state == QAudio::IdleState || (state == QAudio::StoppedState && m_sink->error() != QAudio::NoError))
            becomeIdle();
    });
    m_playing = true;
    m_sink->start(m_source.get());
    if (m_sink->error() != QAudio::NoError || m_sink->state() == QAudio::StoppedState) {
        // A device that can't be opened at all is as good as none.
        setLacksOutput(m_sink->error() == QAudio::OpenError);
        becomeIdle();
    }
}

void AudioDevicePreviewSink::stop()
{
    if (m_playing)
        becomeIdle();
}

bool AudioDevicePreviewSink::isPlaying() const { return m_playing; }

void AudioDevicePreviewSink::becomeIdle()
{
    // Down before finished goes out, so a listener that calls stop from it changes nothing.
    m_playing = false;
    if (m_sink) {
        m_sink->disconnect(this);
        m_sink->stop();
        // Deleted later: this may run inside the sink's own signal.
        m_sink.release()->deleteLater();
    }
    // Only after the sink has stopped, since it reads through a bare pointer to the source.
    m_source.reset();
    emit finished();
}
