// Click tempo mapper benchmark: the analysis of a generated 5-minute stereo click at 48 kHz
// (16-bit WAV, a click every 0.5 s on the first channel) against its length in real time, and
// the peak resident memory after it. Not a test: run it by hand; the target is 200x real time.
//
//   bench_click_tempo [folder]
#include "render/ClickTempoMapper.h"
#include "support/TestAudio.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <sys/resource.h>

#include "BenchArguments.h"

namespace {

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

long peakResidentKilobytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir temporary;
    const QString folder = folderArgument(argc, argv, 1, temporary);

    const int rate = 48000;
    const double seconds = 300;
    const int64_t period = rate / 2;
    const int64_t clickFrames = rate / 500;
    const QString wav = testsupport::writeFrames(QDir(folder).filePath(QStringLiteral("click.wav")), rate, 2,
        int64_t(seconds * rate), [&](int64_t frame, int channel) {
            const int64_t at = frame % period;
            return channel == 0 && at < clickFrames ? float(0.8 * std::pow(0.96, double(at))) : 0.0f;
        });
    const long before = peakResidentKilobytes();

    double best = 1e300;
    ClickTempoMapper::Analysis analysis;
    for (int round = 0; round < 3; ++round) {
        const auto start = std::chrono::steady_clock::now();
        analysis = ClickTempoMapper::analyze(wav, ClickTempoMapper::Subdivision::quarter);
        best = std::min(best, secondsSince(start));
    }
    std::printf("5-minute stereo click at 48 kHz: %.3f s, %.0fx real time (target 200x)\n", best, seconds / best);
    std::printf("clicks %zu, tempo points %zu, average %.2f BPM\n", analysis.onsets.size(), analysis.tempoPoints.size(),
        analysis.averageBPM);
    std::printf("peak resident memory: %ld kB before, %ld kB after\n", before, peakResidentKilobytes());
    return 0;
}
