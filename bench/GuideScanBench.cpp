// Times, on one thread, what finding a set's guide kind costs beside inflating it: for each
// produced-size set (the produced profile of bench_merge), reading the file, inflating it, the
// scan of the inflated text, and the whole path the library takes (scannedGuideLaneKindOfSet),
// each the median of a few rounds; then the sum against the inflate's. Then the same sets on as
// many threads as cores, each thread reading every set a few times: the whole path against reading
// and inflating them, wall and CPU, the two taken in turn three times (median).
// Usage: bench_guide_scan [distinct=6] [rounds=7]
#include "BenchArguments.h"
#include "SongGenerator.h"
#include "document/Compression.h"
#include "document/GuideLaneKind.h"
#include "foundation/Files.h"

#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

template <class F>
double medianMillis(int rounds, F&& work)
{
    std::vector<double> times;
    for (int r = 0; r < rounds; ++r) {
        const Span span;
        work();
        times.push_back(span.elapsed().second * 1e3);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Wall and CPU seconds of `work` done on every path `rounds` times by each of `threads` threads.
template <class F>
std::pair<double, double> onThreads(int threads, int rounds, const std::vector<QString>& paths, F work)
{
    const Span span;
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t)
        running.emplace_back([&, t] {
            for (int r = 0; r < rounds; ++r)
                for (size_t k = 0; k < paths.size(); ++k)
                    work(paths[(k + size_t(t)) % paths.size()]);
        });
    for (std::thread& thread : running)
        thread.join();
    return span.elapsed();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    const int distinct = countArgument(argc, argv, 1, 6);
    const int rounds = countArgument(argc, argv, 2, 7);
    QTemporaryDir tmp;
    std::vector<QString> paths;
    double readSum = 0, inflateSum = 0, scanSum = 0, pathSum = 0;
    std::printf("%-6s %9s %8s %8s %8s %8s  (CPU ms, median of %d)\n", "set", "XML MB", "read", "inflate", "scan", "path", rounds);
    for (int d = 0; d < distinct; ++d) {
        const QString path = tmp.path() + QString("/set%1.als").arg(d);
        writeGzip(path, producedSongXML(d));
        paths.push_back(path);
        std::string text;
        const double read = medianMillis(rounds, [&] { (void)tressom::readFile(path, qint64(1) << 30); });
        const QByteArray bytes = *tressom::readFile(path, qint64(1) << 30);
        const double inflate = medianMillis(rounds, [&] { tressom::inflateAutoInto(text, bytes.constData(), size_t(bytes.size())); });
        const double scan = medianMillis(rounds, [&] { (void)TemplateSongBuilder::scanGuideLaneKind(text); });
        const double whole = medianMillis(rounds, [&] { (void)TemplateSongBuilder::scannedGuideLaneKindOfSet(path); });
        std::printf("%-6d %9.2f %8.2f %8.2f %8.2f %8.2f\n", d, double(text.size()) / 1e6, read, inflate, scan, whole);
        readSum += read;
        inflateSum += inflate;
        scanSum += scan;
        pathSum += whole;
    }
    std::printf("sum    %9s %8.2f %8.2f %8.2f %8.2f  the path / (read + inflate) %.2f\n", "", readSum, inflateSum, scanSum, pathSum,
        pathSum / (readSum + inflateSum));

    const int threads = std::max(1, QThread::idealThreadCount());
    std::vector<double> inflateWall, inflateCpu, pathWall, pathCpu;
    for (int turn = 0; turn < 3; ++turn) {
        const auto inflated = onThreads(threads, rounds, paths, [](const QString& path) {
            thread_local std::string text;
            if (const std::optional<QByteArray> bytes = tressom::readFile(path, qint64(1) << 30))
                tressom::inflateAutoInto(text, bytes->constData(), size_t(bytes->size()));
        });
        const auto scanned = onThreads(threads, rounds, paths, [](const QString& path) { (void)TemplateSongBuilder::scannedGuideLaneKindOfSet(path); });
        inflateWall.push_back(inflated.first);
        inflateCpu.push_back(inflated.second);
        pathWall.push_back(scanned.first);
        pathCpu.push_back(scanned.second);
    }
    std::printf("on %d threads, %d sets each: read and inflate %.2f s (CPU %.2f s); the path %.2f s (CPU %.2f s): %.2f x the wall, %.2f x the "
                "CPU\n",
        threads, rounds * distinct, median(inflateWall), median(inflateCpu), median(pathWall), median(pathCpu),
        median(pathWall) / median(inflateWall), median(pathCpu) / median(inflateCpu));
    return 0;
}
