// Stem probe benchmark: the length of 1000 generated WAVs (after one untimed pass, so the files
// are in the page cache), and the last loud moment of a 5-minute stereo 48 kHz file against its
// length in real time (a click that stops 20 seconds before the end, windows of 0.05 s, ratio
// 0.12). Not a test: run it by hand.
//
//   bench_stem_probe [folder]
#include "library/StemProbe.h"
#include "support/TestAudio.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>

#include "BenchArguments.h"

namespace {

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir temporary;
    const QString folder = folderArgument(argc, argv, 1, temporary);

    const int count = 1000;
    QStringList stems;
    for (int i = 0; i < count; ++i)
        stems << testsupport::writeWav(QDir(folder).filePath(QStringLiteral("stems/Stem %1.wav").arg(i)), 0.5 + 0.001 * i, 44100);
    for (const QString& stem : stems)
        StemProbe::duration(stem);
    double best = 1e300;
    double total = 0;
    for (int round = 0; round < 3; ++round) {
        const auto start = std::chrono::steady_clock::now();
        for (const QString& stem : stems)
            total += StemProbe::duration(stem).value_or(0);
        best = std::min(best, secondsSince(start));
    }
    std::printf("duration: %d cached WAVs in %.2f ms, %.1f us per file (sum %.1f s)\n", count, best * 1000, best * 1e6 / count, total / 3);

    const int rate = 48000;
    const int64_t frames = int64_t(300) * rate;
    const int64_t loudFrames = int64_t(280) * rate;
    const QString click = testsupport::writeFrames(QDir(folder).filePath(QStringLiteral("Click.wav")), rate, 2, frames,
        [=](int64_t frame, int) { return frame < loudFrames && frame % rate < 2400 ? testsupport::toneSample(frame, rate) : 0.0f; });
    StemProbe::lastLoudTime(click, 0.12f, 0.05);
    best = 1e300;
    std::optional<double> time;
    for (int round = 0; round < 3; ++round) {
        const auto start = std::chrono::steady_clock::now();
        time = StemProbe::lastLoudTime(click, 0.12f, 0.05);
        best = std::min(best, secondsSince(start));
    }
    std::printf("lastLoudTime: 300 s stereo 48 kHz in %.1f ms, %.0fx real time (last loud at %.2f s)\n", best * 1000, 300 / best,
                time.value_or(-1));
    return 0;
}
