#pragma once
// Where previews are heard: interleaved stereo float frames at 44.1 kHz handed to the default
// audio output. A new buffer replaces the one playing. Any trouble with the device (none there,
// a start that fails, an error while playing) leaves the sink idle and silent; it is never
// reported, since a preview that cannot be heard is no failure of the user's work.
#include <QAudioFormat>
#include <QByteArray>
#include <QObject>

#include <memory>
#include <vector>

class QAudioSink;
class QBuffer;

class PreviewSink : public QObject {
    Q_OBJECT
public:
    static constexpr int sampleRate = 44100;
    static constexpr int channels = 2;

    using QObject::QObject;
    ~PreviewSink() override = default;

    // Stops what plays and plays the frames once.
    virtual void play(std::vector<float> stereo) = 0;
    virtual void stop() = 0;
    virtual bool isPlaying() const = 0;

    // Samples as the device takes them: floats as they are, 16-bit integers clamped to their
    // range (a loud sample never wraps round to the other sign); anything not finite is silence.
    static QByteArray encode(const std::vector<float>& samples, QAudioFormat::SampleFormat format);

signals:
    // Playing ended: drained, stopped or failed.
    void finished();
};

// The real sink on the system's default output through QAudioSink.
class AudioDevicePreviewSink final : public PreviewSink {
    Q_OBJECT
public:
    explicit AudioDevicePreviewSink(QObject* parent = nullptr);
    ~AudioDevicePreviewSink() override;

    void play(std::vector<float> stereo) override;
    void stop() override;
    bool isPlaying() const override;

private:
    void becomeIdle();

    std::unique_ptr<QAudioSink> m_sink;
    std::unique_ptr<QBuffer> m_buffer;
    QByteArray m_bytes;
    bool m_playing = false;
};
