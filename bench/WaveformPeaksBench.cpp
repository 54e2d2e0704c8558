// Waveform peaks benchmark: eight 4-minute stereo 16-bit 44.1 kHz stems (about 340 MB, made in
// the work folder). Times the bare decode of every stem (in parallel, as the peaks read them),
// the cold envelope (best of three bin counts), the cache-file hit and the memory hit. Not a test: run it by hand.
//
//   bench_waveform_peaks [folder] [stems]
#include "audio/AudioFile.h"
#include "audio/WaveformPeaks.h"
#include "support/TestAudio.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "BenchArguments.h"

namespace {

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Every frame of the file read as floats, nothing kept.
double decode(const QString& path)
{
    auto file = AudioFile::open(path);
    if (!file)
        return 0;
    std::vector<float> block(size_t(65536) * size_t(file->format().channels));
    double sum = 0;
    while (true) {
        const int64_t n = file->readFrames(block.data(), 65536);
        if (n <= 0)
            break;
        sum += block[0];
    }
    return sum;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir temporary;
    const QString folder = folderArgument(argc, argv, 1, temporary);
    const int count = countArgument(argc, argv, 2, 8);
    const int rate = 44100;
    const int64_t frames = int64_t(240) * rate;

    QStringList stems;
    for (int i = 0; i < count; ++i) {
        const QString path = QDir(folder).filePath(QStringLiteral("stems/Stem %1.wav").arg(i));
        if (!QFileInfo::exists(path))
            testsupport::writeFrames(path, rate, 2, frames, [i, rate](int64_t frame, int channel) {
                return float(0.5 * std::sin(double(frame) * (220.0 + 30 * i + channel) * 2 * M_PI / rate));
            });
        stems << path;
    }
    std::printf("%d stems of %.0f s, stereo 16-bit %d Hz\n", count, double(frames) / rate, rate);

    // The page cache holds the files for every pass below.
    for (const QString& stem : stems)
        decode(stem);
    auto start = std::chrono::steady_clock::now();
    double bare = 1e300;
    for (int round = 0; round < 3; ++round) {
        start = std::chrono::steady_clock::now();
        std::vector<std::thread> threads;
        for (const QString& stem : stems)
            threads.emplace_back([stem] { decode(stem); });
        for (std::thread& t : threads)
            t.join();
        bare = std::min(bare, secondsSince(start));
    }

    const QString cache = QDir(folder).filePath(QStringLiteral("support/ZelkCore/Waveforms"));
    QDir(cache).removeRecursively();
    const double d = WaveformPeaks::duration(stems);
    const int n = WaveformPeaks::binCount(d);
    // Each bin count is a new envelope for both caches: three cold computations, the best kept.
    double coldSeconds = 1e300;
    std::vector<float> cold;
    for (int round = 2; round >= 0; --round) {
        start = std::chrono::steady_clock::now();
        cold = WaveformPeaks::peaks(stems, n + round, cache, d);
        coldSeconds = std::min(coldSeconds, secondsSince(start));
    }

    // The disk path of a call whose memory misses: the file's name, then its floats.
    double disk = 1e300;
    for (int round = 0; round < 20; ++round) {
        start = std::chrono::steady_clock::now();
        const auto file = WaveformPeaks::cacheFile(stems, n, cache);
        const auto stored = file ? WaveformPeaks::readCacheFile(*file, n) : std::nullopt;
        disk = std::min(disk, secondsSince(start));
        if (!stored || *stored != cold)
            std::printf("cache file did not read back\n");
    }
    double memory = 1e300;
    for (int round = 0; round < 20; ++round) {
        start = std::chrono::steady_clock::now();
        WaveformPeaks::peaks(stems, n, cache, d);
        memory = std::min(memory, secondsSince(start));
    }
    std::printf("bare decode (parallel): %.0f ms\n", bare * 1000);
    std::printf("cold peaks: %.0f ms (%.2f x bare decode; target <= 1.3)\n", coldSeconds * 1000, coldSeconds / bare);
    std::printf("disk hit: %.2f ms (target <= 5)\n", disk * 1000);
    std::printf("memory hit: %.3f ms (target <= 0.1)\n", memory * 1000);
    return 0;
}
