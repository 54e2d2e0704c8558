#pragma once
// An audio file open for reading: its format and length. libsndfile reads WAV, AIFF, FLAC and
// OGG; FFmpeg reads m4a, aac and mp3, and whatever libsndfile refuses. The file stays open for
// as long as the object lives, so reading samples can go through the same reader later.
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

    // Nothing when no reader takes the file (missing, not audio, damaged). Never throws or prints.
    static std::unique_ptr<AudioFile> open(const QString& path);
    ~AudioFile();

    AudioFile(const AudioFile&) = delete;
    AudioFile& operator=(const AudioFile&) = delete;

    const Format& format() const;
    Reader reader() const;
    // Frames divided by the rate; nothing when the rate is not above 0 or there is not one frame.
    std::optional<double> duration() const;

    // The reader behind one open file.
    class Source {
    public:
        virtual ~Source() = default;
        virtual Reader reader() const = 0;
        virtual const Format& format() const = 0;
    };

private:
    explicit AudioFile(std::unique_ptr<Source> source);
    std::unique_ptr<Source> m_source;
};
