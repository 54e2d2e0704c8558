// Set build benchmark: a running order of generated songs (3–5 MB of XML each, the generator of
// bench_merge) with cards, gaps and overlaps, three songs re-cut along an arrangement and two click
// loops, built by SetlistBuilder::build onto a template. Reports the cold and the best warm build with
// their phases (renders, loops, merge, titles and save), the peak RSS of the cold build, the built
// XML's size and SHA-256 (a speed change that alters bytes shows), the floor of the same run (load
// and save of every input, one after the other, as bench_merge does), the same with the deflate on
// one thread (what one core does for the files alone) and the application's road around the build
// apart. The heavy mode builds songs as heavy as produced ones (bench_merge --heavy's), with gaps
// and overlaps and no re-cuts, and prints the figures and ratios of bench_merge --heavy for the
// build. Not a test: run it by hand.
//
//   bench_set_build [songs=25] [folder]
//   bench_set_build --heavy [songs=25] [folder] [runs=5; 0: one build alone, to profile]
#include "setbuild/SetlistBuilder.h"
#include "card/SongCard.h"
#include "document/ALSDocument.h"
#include "document/Compression.h"
#include "document/MergeOptions.h"
#include "document/SetItem.h"
#include "support/BuildRoad.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>

#include "BenchArguments.h"
#include "SetBuildOrder.h"
#include "SongGenerator.h"
#include "MergeRatios.h"

namespace {

using TemplateSongBuilder::ArrangedSection;

// The wall time from a phase's first call to the end of its last: renders and loops run side by
// side, so their calls' times would add up to more than the phase took.
struct PhaseSpan {
    std::mutex lock;
    std::optional<std::chrono::steady_clock::time_point> first;
    std::chrono::steady_clock::time_point last;

    void add(std::chrono::steady_clock::time_point start, std::chrono::steady_clock::time_point end)
    {
        const std::lock_guard guard(lock);
        if (!first || start < *first)
            first = start;
        if (end > last)
            last = end;
    }
    double seconds() const { return first ? std::chrono::duration<double>(last - *first).count() : 0; }
    // The span from the first call of either to the end of the last.
    static double together(const PhaseSpan& a, const PhaseSpan& b)
    {
        if (!a.first || !b.first)
            return a.seconds() + b.seconds();
        return std::chrono::duration<double>(std::max(a.last, b.last) - std::min(*a.first, *b.first)).count();
    }
};

// The build's phases, timed through the services it calls.
struct Phases {
    PhaseSpan renders;
    PhaseSpan loops;
    PhaseSpan merge;
};

SetlistBuilder::Services timedServices(Phases& phases)
{
    SetlistBuilder::Services services = SetlistBuilder::Services::standard();
    auto timed = [](PhaseSpan& into, auto step) {
        return [&into, step](auto&&... arguments) {
            struct Add {
                PhaseSpan& into;
                std::chrono::steady_clock::time_point start;
                ~Add() { into.add(start, std::chrono::steady_clock::now()); }
            } add { into, std::chrono::steady_clock::now() };
            return step(std::forward<decltype(arguments)>(arguments)...);
        };
    };
    services.plan = timed(phases.renders, services.plan);
    services.renderFile = timed(phases.renders, services.renderFile);
    services.renderClickLoop = timed(phases.loops, services.renderClickLoop);
    services.merge = timed(phases.merge, services.merge);
    return services;
}

std::pair<size_t, QByteArray> builtXml(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    const std::string xml = tressom::inflateAuto(bytes.constData(), size_t(bytes.size()));
    return { xml.size(), QCryptographicHash::hash(QByteArrayView(xml.data(), qsizetype(xml.size())), QCryptographicHash::Sha256).toHex() };
}

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

struct Run {
    double total = 0;
    // CPU time of the building thread: on a loaded machine the steadier measure of its own work.
    double threadCpu = 0;
    double renders = 0;
    double loops = 0;
    // Renders and loops run side by side: the wall time of both.
    double rendersAndLoops = 0;
    double merge = 0;
    double peak = 0;
    SetlistBuilder::Report report;
};

Run build(const std::vector<SetItem>& items, const QString& output, const MergeOptions& o, const QString& work)
{
    Run run;
    resetPeak();
    Phases phases;
    const SetlistBuilder::Services services = timedServices(phases);
    const auto start = std::chrono::steady_clock::now();
    const double cpu = threadCpuSeconds();
    run.report = SetlistBuilder::build(items, output, o, std::nullopt, work, LiveVersion::live12, {}, std::nullopt, services);
    run.total = seconds(start);
    run.threadCpu = threadCpuSeconds() - cpu;
    run.peak = peakMB();
    run.renders = phases.renders.seconds();
    run.loops = phases.loops.seconds();
    run.rendersAndLoops = PhaseSpan::together(phases.renders, phases.loops);
    run.merge = phases.merge.seconds();
    return run;
}

void print(const char* state, const Run& run, double floor, double singleFloor)
{
    const double titles = run.total - run.rendersAndLoops - run.merge;
    std::printf("build, %s: %.2f s, %.2f x the floor, %.2f x the single-thread floor (building thread's CPU %.2f s); renders and "
                "loops %.2f (renders %.2f, loops %.2f, side by side), merge %.2f, titles and save %.2f; peak RSS %.0f MB\n",
        state, run.total, run.total / floor, run.total / singleFloor, run.threadCpu, run.rendersAndLoops, run.renders, run.loops,
        run.merge, titles, run.peak);
}

// The heavy profile: every figure and ratio of builds of the first n songs, one after the other
// with a gap, every third overlapping the one before, onto the template.
int heavyBuild(int count, int runs, const QString& folder)
{
    const auto begin = std::chrono::steady_clock::now();
    std::vector<QString> songs;
    double xmlBytes = 0;
    for (int i = 0; i < count; ++i) {
        const std::string xml = heavySongXML(i);
        xmlBytes += double(xml.size());
        songs.push_back(benchSongPath(folder, i));
        writeGzip(songs.back(), xml);
    }
    const QString templatePath = QDir(folder).filePath(QStringLiteral("Template.als"));
    writeGzip(templatePath, templateXML());
    std::printf("heavy: %d songs, %.1f MB of XML (%.2f MB per song) in %.2f s\n", count, xmlBytes / 1e6, xmlBytes / 1e6 / count,
        seconds(begin));

    const MergeOptions o = benchMergeOptions(templatePath);
    const QString built = QDir(folder).filePath(QStringLiteral("Built"));
    QDir().mkpath(built);
    const QString output = QDir(built).filePath(QStringLiteral("Built.als"));
    const QString work = QDir(folder).filePath(QStringLiteral("Work"));
    const std::vector<Song> library = benchLibrary(songs);
    bool failed = false;
    auto buildFirst = [&](int n) {
        std::vector<SetItem> items;
        for (int i = 0; i < n; ++i)
            items.emplace_back(library[size_t(i)], 0, i % 3 == 2 ? SongTransition::overlap(1, true) : SongTransition::gap(1), QString(),
                std::vector<ArrangedSection>(), false, std::nullopt);
        const QString to = n == count ? output : QDir(built).filePath(QStringLiteral("Built %1.als").arg(n));
        SetlistBuilder::build(items, to, o, std::nullopt, work, LiveVersion::live12, {}, std::nullopt, SetlistBuilder::Services::standard());
        failed = failed || !QFileInfo::exists(to);
    };
    const auto inputs = [&](int n) {
        std::vector<QString> first(songs.begin(), songs.begin() + n);
        first.push_back(templatePath);
        return first;
    };
    const auto outputOf = [&](int n) { return n == count ? output : QDir(built).filePath(QStringLiteral("Built %1.als").arg(n)); };
    printRatios("heavy", count, runs, inputs, outputOf, folder, buildFirst, { 5, 10, 25, 50 }, "build");
    if (failed) {
        std::printf("a build wrote no set\n");
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 1 && QByteArray(argv[1]) == "--heavy") {
        QTemporaryDir temporary;
        return heavyBuild(countArgument(argc, argv, 2, 25), countArgument(argc, argv, 4, 5, 0), folderArgument(argc, argv, 3, temporary));
    }
    const int count = countArgument(argc, argv, 1, 25);
    QTemporaryDir temporary;
    const QString folder = folderArgument(argc, argv, 2, temporary);

    const auto begin = std::chrono::steady_clock::now();
    std::vector<QString> songs;
    double xmlBytes = 0;
    for (int i = 0; i < count; ++i) {
        Extras extras;
        extras.sectionsLane = true;
        const std::string xml = songXML(i, extras);
        xmlBytes += double(xml.size());
        songs.push_back(benchSongPath(folder, i));
        writeGzip(songs.back(), xml);
        writeCard(songs.back());
    }
    const QString templatePath = QDir(folder).filePath(QStringLiteral("Template.als"));
    writeGzip(templatePath, templateXML());
    std::printf("generated %d songs, %.1f MB of XML (%.2f MB per song) in %.2f s\n", count, xmlBytes / 1e6, xmlBytes / 1e6 / count,
        seconds(begin));

    const std::vector<SetItem> items = benchRunningOrderOfSets(songs);
    const MergeOptions o = benchMergeOptions(templatePath);
    const QString output = QDir(folder).filePath(QStringLiteral("Built/Built.als"));
    QDir().mkpath(QFileInfo(output).absolutePath());
    const QString work = QDir(folder).filePath(QStringLiteral("Work"));

    // The floor first would warm the allocator for the build; the cold build comes first.
    const Run cold = build(items, output, o, work);
    const auto [xmlSize, hash] = builtXml(output);
    // Warm: the best of three, as other work on the machine only ever adds time.
    Run warm = build(items, output, o, work);
    for (int round = 0; round < 2; ++round) {
        Run again = build(items, output, o, work);
        if (again.total < warm.total)
            warm = again;
    }

    const QString scratch = QDir(folder).filePath(QStringLiteral("scratch.als"));
    const auto bare = std::chrono::steady_clock::now();
    const double bareCpu = threadCpuSeconds();
    for (const QString& song : songs) {
        ALSDocument document(song);
        document.save(scratch);
    }
    {
        ALSDocument document(templatePath);
        document.save(scratch);
    }
    const double floor = seconds(bare);
    const double floorCpu = threadCpuSeconds() - bareCpu;
    // The same with the deflate on this thread too: what one core does for the files alone.
    const auto single = std::chrono::steady_clock::now();
    for (const QString& song : songs)
        saveOnOneThread(ALSDocument(song), scratch);
    saveOnOneThread(ALSDocument(templatePath), scratch);
    const double singleFloor = seconds(single);

    std::printf("report: %lld direct, %lld arranged lines, %lld warnings\n", static_cast<long long>(cold.report.direct.size()),
        static_cast<long long>(cold.report.arranged.size()), static_cast<long long>(cold.report.arrangementWarnings.size()));
    for (const QString& warning : cold.report.arrangementWarnings)
        std::printf("  warning: %s\n", qPrintable(warning));
    std::printf("floor (load + save of every input, saved as a set is, deflating on %u threads): %.2f s (CPU of this thread %.2f s)\n",
        tressom::GzipStream::defaultThreads(), floor, floorCpu);
    std::printf("single-thread floor (the same, deflating on this thread): %.2f s\n", singleFloor);
    print("cold", cold, floor, singleFloor);
    print("warm", warm, floor, singleFloor);
    std::printf("built XML %.1f MB (%.1f MB gzip); cold peak RSS %.2f x the built XML\n", double(xmlSize) / 1e6,
        QFileInfo(output).size() / 1e6, cold.peak * 1024 * 1024 / double(xmlSize));
    std::printf("SHA-256 of the built XML: %s\n", hash.constData());

    // The application's steps around the build, apart: one road, less one more warm build.
    const QString roadOutput = QDir(folder).filePath(QStringLiteral("Road/Built.als"));
    QDir().mkpath(QFileInfo(roadOutput).absolutePath());
    const auto road = std::chrono::steady_clock::now();
    testsupport::runBuildRoad(items, roadOutput, o, work, LiveVersion::live12);
    const double roadTotal = seconds(road);
    std::printf("road (review, build, guide mode and clean-up, one save): %.2f s; the steps around the build %.2f s\n", roadTotal,
        roadTotal - warm.total);
    return 0;
}
