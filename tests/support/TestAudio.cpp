#include "support/TestAudio.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sndfile.h>

#include <dlfcn.h>

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

namespace testsupport {

namespace {

int sndfileFormat(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("flac"))
        return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    if (suffix == QLatin1String("aif") || suffix == QLatin1String("aiff"))
        return SF_FORMAT_AIFF | SF_FORMAT_PCM_16;
    return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
}

} // namespace

QString writeFrames(const QString& path, int sampleRate, int channels, int64_t frames,
                    const std::function<float(int64_t frame, int channel)>& sample, bool floatSamples)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    SF_INFO info {};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = floatSamples ? (SF_FORMAT_WAV | SF_FORMAT_FLOAT) : sndfileFormat(path);
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!file)
        throw std::runtime_error("cannot write test audio " + path.toStdString());
    std::vector<float> samples(size_t(frames * channels));
    for (int64_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            samples[size_t(f * channels + c)] = sample(f, c);
    sf_writef_float(file, samples.data(), frames);
    sf_close(file);
    return path;
}

QString writeTone(const QString& path, double seconds, int sampleRate, int channels)
{
    return writeFrames(path, sampleRate, channels, std::llround(seconds * sampleRate),
                       [sampleRate](int64_t frame, int) { return toneSample(frame, sampleRate); });
}

QByteArray pcmWavBytes(uint32_t sampleRate, int channels, uint32_t frames)
{
    const uint16_t bits = 16;
    const uint32_t dataSize = frames * uint32_t(channels) * (bits / 8);
    QByteArray bytes;
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes.append(char((v >> (8 * i)) & 0xff));
    };
    auto u16 = [&](uint16_t v) {
        bytes.append(char(v & 0xff));
        bytes.append(char(v >> 8));
    };
    bytes.append("RIFF");
    u32(36 + dataSize);
    bytes.append("WAVEfmt ");
    u32(16);
    u16(1);
    u16(uint16_t(channels));
    u32(sampleRate);
    u32(sampleRate * uint32_t(channels) * (bits / 8));
    u16(uint16_t(channels * (bits / 8)));
    u16(bits);
    bytes.append("data");
    u32(dataSize);
    bytes.append(QByteArray(qsizetype(dataSize), '\0'));
    return bytes;
}

std::optional<QString> writeAacM4a(const QString& path, double seconds, int sampleRate)
{
    return writeAacM4a(path, seconds, sampleRate, seconds);
}

std::optional<QString> writeAacM4a(const QString& path, double seconds, int sampleRate, double toneSeconds)
{
#ifndef TRESSOM_TEST_AAC_MODULE
    (void)path, (void)seconds, (void)sampleRate, (void)toneSeconds;
    throw std::runtime_error("this program is built without the m4a writer");
#else
    // FFmpeg is loaded only by the tests that write m4a (see support/aac).
    using WriteAac = bool (*)(const char*, double, int, double);
    static const WriteAac write = [] {
        void* module = dlopen(TRESSOM_TEST_AAC_MODULE, RTLD_NOW | RTLD_LOCAL);
        return module ? reinterpret_cast<WriteAac>(dlsym(module, "tressomTestWriteAacM4a")) : nullptr;
    }();
    if (!write)
        throw std::runtime_error(std::string("Couldn't load the m4a writer: ") + TRESSOM_TEST_AAC_MODULE);
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!write(QFile::encodeName(path).constData(), seconds, sampleRate, toneSeconds))
        return std::nullopt;
    return path;
#endif
}

} // namespace testsupport
