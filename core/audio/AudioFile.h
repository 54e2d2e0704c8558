#pragma once
// An audio file open for reading: its format, its length and its samples. libsndfile reads WAV,
// AIFF, FLAC and OGG; FFmpeg reads m4a, aac and mp3, and whatever libsndfile refuses. The file
// stays open for as long as the object lives; samples are read through the same reader.
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

class AudioFile {
public:
    enum class Reader { sndfile, ffmpeg };

    struct Format {
        double sampleRate = 0;
        int channels = 0;
        // Frames of audio as the file states them; the encoder's leading padding is not counted.
        int64_t frames = 0;
    };

    // Nothing when no reader takes the file (missing, not a regular file, not audio, damaged).
    // Never throws or prints; a FIFO or device is never opened, so it cannot block.
    static std::unique_ptr<AudioFile> open(const QString& path);
    ~AudioFile();

    AudioFile(const AudioFile&) = delete;
    AudioFile& operator=(const AudioFile&) = delete;

    const Format& format() const;
    Reader reader() const;
    // Frames divided by the rate; nothing when the rate is not above 0 or there is not one frame.
    std::optional<double> duration() const;

    // Reads the next frames from where the last read ended (the start at first), as float
    // samples of the first channel, up to `frames` of them into `out`. Gives the frames
    // delivered: fewer only at the end of the file, 0 after the end or once a read failed.
    int64_t readFirstChannel(float* out, int64_t frames);

    // The reader behind one open file.
    class Source {
    public:
        virtual ~Source() = default;
        virtual Reader reader() const = 0;
        virtual const Format& format() const = 0;
        virtual int64_t readFirstChannel(float* out, int64_t frames) = 0;
    };

private:
    explicit AudioFile(std::unique_ptr<Source> source);
    std::unique_ptr<Source> m_source;
};
