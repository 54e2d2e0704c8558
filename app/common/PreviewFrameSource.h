#pragma once
// What the audio device reads while a preview plays: one excerpt from the start, a second added
// in from its own frame on, and silence after both, encoded for the device as it is read. The
// silence before and after is computed, never stored.
#include <QAudioFormat>
#include <QByteArray>
#include <QIODevice>

#include <cstdint>
#include <vector>

class PreviewFrameSource final : public QIODevice {
    Q_OBJECT
public:
    // Interleaved stereo floats; `frames` is the whole length, at least as long as both parts.
    PreviewFrameSource(std::vector<float> first, std::vector<float> second, int64_t secondStart, int64_t frames,
        QAudioFormat::SampleFormat format, QObject* parent = nullptr);

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;
    // The frame the next read starts at.
    int64_t position() const { return m_frame; }

    // Samples as the device takes them: floats as they are, 16-bit integers clamped to their
    // range (a loud sample never wraps round to the other sign); anything not finite is silence.
    static QByteArray encode(const std::vector<float>& samples, QAudioFormat::SampleFormat format);

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    std::vector<float> m_first;
    std::vector<float> m_second;
    int64_t m_secondStart;
    int64_t m_frames;
    QAudioFormat::SampleFormat m_format;
    int64_t m_frame = 0;
};
