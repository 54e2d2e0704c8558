// The 25-song build of bench_set_build driven through the model on the road of one build: the
// songs folder chosen and scanned, the songs added and shaped, the set built as a project on the
// generated template. Reports the set build alone (timed inside the model's task), the
// finishing, the set card and extras (mostly copying), the longest stall of the model's thread
// (a 10 ms heartbeat timer) and the peak RSS, each against its yardstick: one load and save of
// the built set, and the set build's own peak plus one built-set document. Not a test: run it by
// hand.
//
//   bench_model_build [songs=25] [folder]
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
#include <fstream>
#include <mutex>
#include <string>

#include "BenchArguments.h"
#include "SetBuildOrder.h"
#include "SongGenerator.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int count = countArgument(argc, argv, 1, 25);
    QTemporaryDir temporary;
    const QString folder = folderArgument(argc, argv, 2, temporary);
    tressom::UserDefaults defaults(QDir(folder).filePath(QStringLiteral("defaults.json")));
    GuidePack::setUserLibraryOverride(QDir(folder).filePath(QStringLiteral("User Library")));

    const auto begin = std::chrono::steady_clock::now();
    const QString songsFolder = QDir(folder).filePath(QStringLiteral("Songs"));
    QStringList titles;
    for (int i = 0; i < count; ++i) {
        const QString title = QStringLiteral("Song %1").arg(i + 1, 2, 10, QLatin1Char('0'));
        const QString songFolder = QDir(songsFolder).filePath(QStringLiteral("%1 - Bench Band - C - 100bpm").arg(title));
        QDir().mkpath(QDir(songFolder).filePath(QStringLiteral("Ableton Project Info")));
        Extras extras;
        extras.sectionsLane = true;
        const QString set = QDir(songFolder).filePath(title + QStringLiteral(".als"));
        writeGzip(set, songXML(i, extras));
        writeCard(set);
        titles.append(title);
    }
    const QString templatePath = QDir(folder).filePath(QStringLiteral("Template.als"));
    writeGzip(templatePath, templateXML());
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
        setBuildSeconds = seconds(start);
        setBuildPeak = peakMB();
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
    };
    const double rssBefore = currentMB();
    const testsupport::ModelRoadResult road = testsupport::runModelRoad(model, steps);
    const qint64 endAt = clock.elapsed();
    watching = false;
    const double roadPeak = peakMB();
    std::printf("%s\n", qPrintable(road.status));
    if (!road.built || !road.missing.isEmpty()) {
        std::printf("the build did not run (%s)\n", qPrintable(road.missing.join(QStringLiteral(", "))));
        return 1;
    }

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
        static_cast<long long>(longestStall), qPrintable(stallStep));
    std::printf("peak RSS of the build: %.0f MB (%.0f MB before it); set build's own %.0f MB + one built-set document %.0f MB = %.0f MB\n",
        roadPeak, rssBefore, setBuildPeak, documentMB, setBuildPeak + documentMB);
    std::printf("built set: %.1f MB gzip\n", double(QFileInfo(set).size()) / 1e6);
    GuidePack::setUserLibraryOverride(QString());
    return 0;
}
