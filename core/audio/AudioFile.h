#pragma once
// An audio file open for reading: its format and length, and its frames. libsndfile reads WAV,
// AIFF, FLAC and OGG; FFmpeg reads m4a, aac and mp3, and whatever libsndfile refuses. The file
// stays open for as long as the object lives, so reading samples goes through the same reader.
// New files are written through libsndfile with given settings.
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class AudioFile {
public:
    enum class Reader { sndfile, ffmpeg };

    struct Format {
        double sampleRate = 0;
        int channels = 0;
        // Frames of audio as the file states them; the encoder's leading padding is not counted.
        int64_t frames = 0;
        // libsndfile's format code (container | sample encoding | byte order); 0 when another
        // reader took the file.
        int sndfileFormat = 0;
    };

    // What a new file is written as: a libsndfile format code, the rate and the channel count.
    struct WriteSettings {
        int sndfileFormat = 0;
        int sampleRate = 0;
        int channels = 0;
    };

    // A stem is mono, stereo or a surround bed; a file stating more channels is refused from
    // its header, before a frame is decoded (reading one would cost gigabytes).
    static constexpr int maxChannels = 64;

    // Nothing when no reader takes the file (missing, not a regular file, not audio, damaged).
    // Never throws or prints; a FIFO or device is never opened, so it cannot block. A file
    // refused for its channel count gets the reason in *error: "not a stem (1024 channels)".
    static std::unique_ptr<AudioFile> open(const QString& path, QString* error = nullptr);
    ~AudioFile();

    AudioFile(const AudioFile&) = delete;
    AudioFile& operator=(const AudioFile&) = delete;

    const Format& format() const;
    Reader reader() const;
    // Frames divided by the rate; nothing when the rate is not above 0 or there is not one frame.
    std::optional<double> duration() const;
    // Whether the samples are integers that readInt reads bit for bit (libsndfile's PCM).
    bool isIntegerPCM() const;

    // Interleaved frames from `start`: `count` of them, fewer at the end of the file. Integers
    // are scaled to the full 32-bit range (libsndfile's rule), so writing them back into the
    // same encoding gives the same samples; only files libsndfile reads give integers. Floats
    // lie in -1...1. Nothing for a negative position or count, or a failed read.
    std::optional<std::vector<int32_t>> readInt(int64_t start, int64_t count);
    std::optional<std::vector<float>> readFloat(int64_t start, int64_t count);

    // A WAV of little-endian integer PCM at 16 or 24 bits.
    static WriteSettings wav16(int sampleRate, int channels);
    static WriteSettings wav24(int sampleRate, int channels);
    // An AIFF of big-endian integer PCM at 24 bits.
    static WriteSettings aiff24(int sampleRate, int channels);

    // Whether libsndfile can write these settings.
    static bool canWrite(const WriteSettings& settings);
    // Writes a new file at the path (replacing what is there) from interleaved frames; the
    // container is the format code's, whatever the path's extension. False, with the reason in
    // *error, when the file could not be written; a partly written file is removed.
    static bool write(const QString& path, const WriteSettings& settings, const std::vector<int32_t>& frames, QString* error = nullptr);
    static bool write(const QString& path, const WriteSettings& settings, const std::vector<float>& frames, QString* error = nullptr);

    // Reads the next frames from where the last read ended (the start at first), as float
    // samples of the first channel, up to `frames` of them into `out`. Gives the frames
    // delivered: fewer only at the end of the file, 0 after the end or once a read failed.
    int64_t readFirstChannel(float* out, int64_t frames);
    // Whether a first-channel read stopped on an error (damaged data) rather than at the end.
    bool firstChannelFailed() const;

    // Reads the next frames from where the last read ended, every channel interleaved as
    // floats, up to `frames` of them into `out` (room for frames × channels). Gives the frames
    // delivered: fewer only at the end or on damage. A file is read through one of the two
    // sequential reads, not both.
    int64_t readFrames(float* out, int64_t frames);
    // Whether a sequential read of all channels stopped on an error rather than at the end.
    bool framesFailed() const;

    // The reader behind one open file.
    class Source {
    public:
        virtual ~Source() = default;
        virtual Reader reader() const = 0;
        virtual const Format& format() const = 0;
        virtual std::optional<std::vector<int32_t>> readInt(int64_t start, int64_t count) = 0;
        virtual std::optional<std::vector<float>> readFloat(int64_t start, int64_t count) = 0;
        virtual int64_t readFirstChannel(float* out, int64_t frames) = 0;
        virtual bool firstChannelFailed() const { return false; }
        virtual int64_t readFrames(float* out, int64_t frames) = 0;
        virtual bool framesFailed() const { return false; }
    };

private:
    explicit AudioFile(std::unique_ptr<Source> source);
    std::unique_ptr<Source> m_source;
};
