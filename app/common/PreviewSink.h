#pragma once
// Where previews are heard: interleaved stereo float frames at 44.1 kHz handed to the default
// audio output. A new buffer replaces the one playing. Any trouble with the device (none there,
// a start that fails, an error while playing) leaves the sink idle and silent. Only a missing
// output is told (`lacksOutput`): the user can mend that; other silent cases are no failure of
// the user's work.
#include <QAudioFormat>
#include <QByteArray>
#include <QObject>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class PreviewFrameSource;
class QAudioDevice;
class QAudioSink;

class PreviewSink : public QObject {
    Q_OBJECT
public:
    static constexpr int sampleRate = 44100;
    static constexpr int channels = 2;

    using QObject::QObject;
    ~PreviewSink() override = default;

    // Stops what plays and plays the frames once.
    virtual void play(std::vector<float> stereo) = 0;
    // Stops what plays and plays two excerpts as one: `second` added in from frame `secondStart`,
    // silence after both up to `frames` in all. The silence is made as it is read, never stored,
    // so a start far away costs nothing.
    virtual void playPair(std::vector<float> first, std::vector<float> second, int64_t secondStart, int64_t frames) = 0;
    virtual void stop() = 0;
    virtual bool isPlaying() const = 0;
    // The last play found no audio output to play on.
    bool lacksOutput() const { return m_lacksOutput; }
    static QString noOutputText() { return QStringLiteral("No audio output: the preview can't play."); }

signals:
    // Playing ended: drained, stopped or failed.
    void finished();

protected:
    void setLacksOutput(bool lacks) { m_lacksOutput = lacks; }

private:
    bool m_lacksOutput = false;
};

// The real sink on the system's default output through QAudioSink.
class AudioDevicePreviewSink final : public PreviewSink {
    Q_OBJECT
public:
    explicit AudioDevicePreviewSink(QObject* parent = nullptr);
    // On this device instead of the default output; a null device never starts.
    explicit AudioDevicePreviewSink(const QAudioDevice& device, QObject* parent = nullptr);
    ~AudioDevicePreviewSink() override;

    void play(std::vector<float> stereo) override;
    void playPair(std::vector<float> first, std::vector<float> second, int64_t secondStart, int64_t frames) override;
    void stop() override;
    bool isPlaying() const override;

private:
    void becomeIdle();

    std::unique_ptr<QAudioSink> m_sink;
    std::unique_ptr<PreviewFrameSource> m_source;
    std::unique_ptr<QAudioDevice> m_device;
    bool m_playing = false;
};
