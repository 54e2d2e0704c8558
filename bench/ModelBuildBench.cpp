// The 25-song build of bench_set_build driven through the model on the road of one build: the
// songs folder chosen and scanned, the songs added and shaped, the set built as a project on the
// generated template. Reports the set build alone (timed inside the model's task), the
// finishing, the set card and extras (mostly copying), the longest stall of the model's thread
// (a 10 ms heartbeat timer, until the build's work in the background has ended too) and the peak
// RSS, each against its yardstick: one load and save of the built set, and the set build's own
// peak plus one built-set document. With builds=N the same set is built N times in the one
// process, as over an evening, and each build's time, CPU time, stall, resident size, heap in use
// and the free memory the allocator keeps are printed: memory a build leaves behind shows as a
// rising curve. template-mb=M builds on a generated own template of about M MB of XML instead.
// Not a test: run it by hand.
//
//   bench_model_build [songs=25] [folder] [builds=1] [template-mb=0]
#include "setbuild/SetlistBuilder.h"
#include "document/ALSDocument.h"
#include "document/UserLibrary.h"
#include "foundation/UserDefaults.h"
#include "model/ZelkModel.h"
#include "support/ModelRoad.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <malloc.h>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "BenchArguments.h"
#include "SetBuildOrder.h"
#include "SongGenerator.h"

namespace {

struct BuildFigures {
    double seconds = 0;
    // CPU time of every thread: steadier than the wall time on a loaded machine.
    double cpuSeconds = 0;
    // The longest stall of the model's thread, until the build's work has ended.
    qint64 stallMs = 0;
    double rssMB = 0;
    // The heap handed out and not had back, in every arena.
    double heapMB = 0;
    // Free memory the allocator keeps in its arenas rather than giving it back.
    double keptFreeMB = 0;
};

BuildFigures measure(double buildSeconds, double cpuSeconds, qint64 stallMs)
{
    const struct mallinfo2 info = mallinfo2();
    constexpr double mb = 1024.0 * 1024.0;
    return { buildSeconds, cpuSeconds, stallMs, currentMB(), double(info.uordblks + info.hblkhd) / mb, double(info.fordblks) / mb };
}

// The curve of a run of builds against the targets: the resident size after the last build
// within 10% of the second's, the heap within 16 MB of the first build's level, the times within
// 10% of their median.
void printCurve(const std::vector<BuildFigures>& builds)
{
    std::printf("build   time (s)   CPU (s)   stall (ms)   RSS (MB)   heap in use (MB)   kept free by the allocator (MB)\n");
    for (size_t i = 0; i < builds.size(); ++i)
        std::printf("%5zu   %8.2f   %7.2f   %10lld   %8.0f   %16.1f   %31.0f\n", i + 1, builds[i].seconds, builds[i].cpuSeconds,
            static_cast<long long>(builds[i].stallMs), builds[i].rssMB, builds[i].heapMB, builds[i].keptFreeMB);
    if (builds.size() < 2)
        return;
    const double rssRatio = builds.back().rssMB / builds[1].rssMB;
    double heapDrift = 0;
    for (const BuildFigures& b : builds)
        heapDrift = std::max(heapDrift, std::abs(b.heapMB - builds[0].heapMB));
    // The largest share by which one build's figure is off the median of all.
    const auto spread = [&](double BuildFigures::*figure, double& median) {
        std::vector<double> values;
        for (const BuildFigures& b : builds)
            values.push_back(b.*figure);
        std::sort(values.begin(), values.end());
        median = values[values.size() / 2];
        double most = 0;
        for (const double v : values)
            most = std::max(most, std::abs(v / median - 1));
        return most;
    };
    double medianTime = 0;
    double medianCpu = 0;
    const double timeSpread = spread(&BuildFigures::seconds, medianTime);
    const double cpuSpread = spread(&BuildFigures::cpuSeconds, medianCpu);
    std::printf("RSS after build %zu = %.2f x RSS after build 2; target <= 1.10\n", builds.size(), rssRatio);
    std::printf("heap in use: at most %.1f MB from its level after build 1; target <= 16\n", heapDrift);
    std::printf("build time: at most %.0f%% from the median %.2f s; target <= 10%%\n", timeSpread * 100, medianTime);
    std::printf("CPU time: at most %.0f%% from the median %.2f s\n", cpuSpread * 100, medianCpu);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // "name=value" arguments may stand anywhere; the others are the songs and the folder in turn.
    std::map<std::string, std::string> named;
    std::vector<char*> positional { argv[0] };
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const size_t equals = argument.find('=');
        if (equals != std::string::npos)
            named[argument.substr(0, equals)] = argument.substr(equals + 1);
        else
            positional.push_back(argv[i]);
    }
    const auto namedCount = [&](const char* name, int fallback, int least) {
        const auto found = named.find(name);
        return found == named.end() ? fallback : std::max(least, std::atoi(found->second.c_str()));
    };
    const int positionalCount = int(positional.size());
    const int count = namedCount("songs", countArgument(positionalCount, positional.data(), 1, 25), 1);
    const int builds = namedCount("builds", 1, 1);
    const int templateMB = namedCount("template-mb", 0, 0);
    QTemporaryDir temporary;
    const QString folder = folderArgument(positionalCount, positional.data(), 2, temporary);
    tressom::UserDefaults defaults(QDir(folder).filePath(QStringLiteral("defaults.json")));
    GuidePack::setUserLibraryOverride(QDir(folder).filePath(QStringLiteral("User Library")));

    const auto begin = std::chrono::steady_clock::now();
    const QString songsFolder = QDir(folder).filePath(QStringLiteral("Songs"));
    QStringList titles;
    for (int i = 0; i < count; ++i) {
        const QString title = QStringLiteral("Song %1").arg(i + 1, 2, 10, QLatin1Char('0'));
        Extras extras;
        extras.sectionsLane = true;
        const QString set = benchSongPath(folder, i);
        writeGzip(set, songXML(i, extras));
        writeCard(set);
        titles.append(title);
    }
    const QString templatePath = QDir(folder).filePath(QStringLiteral("Template.als"));
    if (templateMB > 0) {
        const std::string xml = largeTemplateXML(size_t(templateMB) * 1000 * 1000);
        writeGzip(templatePath, xml);
        std::printf("generated own template: %.1f MB of XML\n", double(xml.size()) / 1e6);
    } else {
        writeGzip(templatePath, templateXML());
    }
    std::printf("generated %d songs in %.2f s\n", count, seconds(begin));

    const QString output = QDir(folder).filePath(QStringLiteral("Built"));
    QDir().mkpath(output);
    auto panels = std::make_shared<testsupport::QueuedPanels>();
    panels->folders = { songsFolder, output };
    ZelkModel::Environment env;
    env.defaults = &defaults;
    env.applicationSupport = QDir(folder).filePath(QStringLiteral("Support"));
    env.panels = panels;
    env.workspace = std::make_shared<testsupport::RecordingWorkspace>();
    // Waveform warming of the added songs would run beside the build and be timed with it.
    env.warmer = std::make_shared<ZelkModelEnvironment::NoWarming>();

    // The set build alone, timed where it runs.
    std::mutex lock;
    double setBuildSeconds = 0;
    double setBuildPeak = 0;
    env.buildSet = [&](const std::vector<SetItem>& items, const QString& out, const MergeOptions& options, const QString& work,
                       LiveVersion version, const std::optional<ALSMerger::ReturnPlan>& plan, const SetlistBuilder::Progress& progress) {
        SetlistBuilder::Services services = SetlistBuilder::Services::standard();
        services.progress = progress;
        const auto start = std::chrono::steady_clock::now();
        SetlistBuilder::Report report = SetlistBuilder::build(items, out, options, std::nullopt, work, version, {}, plan, services);
        std::lock_guard<std::mutex> guard(lock);
        // The first build's, as the figures after the curve are.
        if (setBuildSeconds == 0) {
            setBuildSeconds = seconds(start);
            setBuildPeak = peakMB();
        }
        return report;
    };

    ZelkModel model(env);
    model.setSetBase(ZelkModel::SetBase::own);
    model.setOwnTemplate(templatePath);
    if (!model.ownTemplateInfo()) {
        std::printf("the generated template gives no template information; building on the shipped template\n");
        model.setSetBase(ZelkModel::SetBase::bundled);
    }

    // Heartbeat of the model's thread, and when each step of the build was reported.
    QElapsedTimer clock;
    clock.start();
    qint64 lastBeat = -1;
    qint64 longestStall = 0;
    bool watching = false;
    QTimer heartbeat;
    heartbeat.setInterval(10);
    QString lastStep;
    QString stallStep;
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const qint64 at = clock.elapsed();
        if (watching && lastBeat >= 0 && at - lastBeat - 10 > longestStall) {
            longestStall = at - lastBeat - 10;
            stallStep = lastStep;
        }
        lastBeat = at;
    });
    heartbeat.start();
    std::map<QString, qint64> stepAt;
    QObject::connect(&model, &ZelkModel::workProgress, [&](qint64, qint64, const QString& message) {
        if (!stepAt.count(message))
            stepAt[message] = clock.elapsed();
        lastStep = message;
    });

    double cpuAtStart = 0;
    testsupport::ModelRoadSteps steps;
    steps.titles = titles;
    steps.setName = QStringLiteral("Bench");
    steps.timeoutMs = 30 * 60 * 1000;
    steps.beforeBuild = [&](ZelkModel& m) {
        std::vector<Song> songs;
        for (const SetItem& item : m.items())
            songs.push_back(item.song);
        m.setItems(benchRunningOrder(songs));
        // The songs' probes and guide checks are the model's own work, not the build's.
        testsupport::waitUntil([&] { return m.probesUnderWay() == 0 && !m.conflictsPassUnderWay() && m.workUnderWay() == 0; }, 600000);
        watching = true;
        lastBeat = clock.elapsed();
        resetPeak();
        cpuAtStart = Span::cpuSeconds();
    };
    const double rssBefore = currentMB();
    const testsupport::ModelRoadResult road = testsupport::runModelRoad(model, steps);
    const double cpuAtEnd = Span::cpuSeconds();
    const qint64 endAt = clock.elapsed();
    const double roadPeak = peakMB();
    std::printf("%s\n", qPrintable(road.status));
    if (!road.built || !road.missing.isEmpty()) {
        std::printf("the build did not run (%s)\n", qPrintable(road.missing.join(QStringLiteral(", "))));
        return 1;
    }

    // Each build measured once the model and its task have let go of everything of it.
    const auto settled = [&] {
        testsupport::waitUntil([&] { return ZelkModel::buildTasksRunning() == 0 && model.workUnderWay() == 0; }, steps.timeoutMs);
    };
    std::vector<BuildFigures> figures;
    settled();
    watching = false;
    figures.push_back(measure(road.buildSeconds, cpuAtEnd - cpuAtStart, longestStall));
    const qint64 firstStall = longestStall;
    const QString firstStallStep = stallStep;
    for (int b = 1; b < builds; ++b) {
        longestStall = 0;
        lastBeat = clock.elapsed();
        watching = true;
        cpuAtStart = Span::cpuSeconds();
        const testsupport::ModelRoadResult again = testsupport::runModelBuild(model, steps);
        const double cpu = Span::cpuSeconds() - cpuAtStart;
        if (!again.built || !again.status.startsWith(QStringLiteral("✅"))) {
            std::printf("build %d did not end well: %s\n", b + 1, qPrintable(again.status));
            return 1;
        }
        settled();
        watching = false;
        figures.push_back(measure(again.buildSeconds, cpu, longestStall));
    }
    // The figures below are the first build's: each step keeps the time it was first reported.
    if (builds > 1)
        printCurve(figures);

    const QString set = QDir(output).filePath(QStringLiteral("Bench Project/Bench.als"));
    const auto at = [&](const char* message) { return stepAt.count(QString::fromUtf8(message)) ? stepAt[QString::fromUtf8(message)] : endAt; };
    const double finishing = double(at("Adding the project's extras") - at("Finishing the set")) / 1000.0;
    const double extras = double(endAt - at("Adding the project's extras")) / 1000.0;

    // Yardsticks: one load and save of the built set, and what one built-set document holds.
    const QString scratch = QDir(folder).filePath(QStringLiteral("scratch.als"));
    resetPeak();
    const double rssBeforeDocument = currentMB();
    const auto loadStart = std::chrono::steady_clock::now();
    double documentMB = 0;
    {
        ALSDocument document(set);
        documentMB = peakMB() - rssBeforeDocument;
        document.save(scratch);
    }
    const double loadSave = seconds(loadStart);

    std::printf("whole build through the model: %.2f s\n", road.buildSeconds);
    std::printf("set build alone: %.2f s; peak RSS %.0f MB\n", setBuildSeconds, setBuildPeak);
    std::printf("finishing (one load, every pass, one save): %.2f s = %.2f x one load and save of the built set (%.2f s); target <= 1.2\n",
        finishing, finishing / loadSave, loadSave);
    std::printf("set card and extras: %.2f s\n", extras);
    std::printf("longest stall of the model's thread: %lld ms (after the report \"%s\"); target <= 50\n",
        static_cast<long long>(firstStall), qPrintable(firstStallStep));
    std::printf("peak RSS of the build: %.0f MB (%.0f MB before it); set build's own %.0f MB + one built-set document %.0f MB = %.0f MB\n",
        roadPeak, rssBefore, setBuildPeak, documentMB, setBuildPeak + documentMB);
    std::printf("built set: %.1f MB gzip\n", double(QFileInfo(set).size()) / 1e6);
    GuidePack::setUserLibraryOverride(QString());
    return 0;
}
