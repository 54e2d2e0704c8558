#pragma once
// The songs folder the library benchmarks open: song folders laid out as produced songs are
// ("Song - Artist - Key - Tempo/Song Project/Song.als" with its project info, backups and
// recorded stems), each set as heavy as a produced song (the produced profile of SongGenerator.h,
// a few distinct sets linked into every folder); a meter of the longest stall of a thread; and a
// launch of the model on such a folder. Include SongGenerator.h first.
#include "BenchArguments.h"
#include "card/CardLocation.h"
#include "document/UserLibrary.h"
#include "foundation/Files.h"
#include "foundation/UserDefaults.h"
#include "model/ZelkModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace {

// The longest gap between beats of a 2 ms timer on this thread while it runs: how long the
// thread went without answering events. Beside it the thread's CPU time in that gap, and the
// most CPU time of any gap: on a loaded machine a gap may be spent waiting for a processor.
class StallMeter {
public:
    StallMeter()
    {
        heartbeat.setInterval(2);
        QObject::connect(&heartbeat, &QTimer::timeout, [this] {
            const qint64 wall = beat.nsecsElapsed();
            const qint64 cpu = threadCpu() - beatCpu;
            if (wall > worst) {
                worst = wall;
                worstCpu = cpu;
            }
            mostCpu = std::max(mostCpu, cpu);
            beat.restart();
            beatCpu = threadCpu();
        });
    }
    void start()
    {
        beat.start();
        beatCpu = threadCpu();
        heartbeat.start();
    }
    // The longest gap in ms.
    double stop()
    {
        heartbeat.stop();
        return double(worst) / 1e6;
    }
    // The thread's CPU time in the longest gap, and the most of any gap, in ms.
    double longestGapCpu() const { return double(worstCpu) / 1e6; }
    double mostGapCpu() const { return double(mostCpu) / 1e6; }

private:
    static qint64 threadCpu()
    {
        timespec t {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
    }

    QElapsedTimer beat;
    qint64 beatCpu = 0;
    qint64 worst = 0;
    qint64 worstCpu = 0;
    qint64 mostCpu = 0;
    QTimer heartbeat;
};

struct SongFolders {
    QString songsFolder;
    std::vector<QString> sets;
    double averageXmlMB = 0;
    double compression = 0;
    double madeIn = 0;
};

// `count` song folders under `root`/Songs whose sets are hard links to `distinct` generated ones;
// nothing when a link can't be made.
std::optional<SongFolders> makeSongFolders(const QString& root, int count, int distinct)
{
    SongFolders out;
    out.songsFolder = root + "/Songs";
    const Span making;
    std::vector<QString> sources;
    qint64 xmlBytes = 0;
    qint64 gzipBytes = 0;
    for (int d = 0; d < distinct; ++d) {
        const std::string xml = producedSongXML(d);
        xmlBytes += qint64(xml.size());
        sources.push_back(root + QString("/source%1.als").arg(d));
        writeGzip(sources.back(), xml);
        gzipBytes += QFileInfo(sources.back()).size();
    }
    static const char* const keys[] = { "C", "Dm", "E", "F#m", "G", "Ab", "Bbm", "B" };
    out.sets.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        const QString title = QString("Song %1").arg(i, 5, 10, QLatin1Char('0'));
        const QString folder = QString("%1/%2 - Artist %3 - %4 - %5bpm").arg(out.songsFolder, title).arg(i % 97).arg(keys[i % 8]).arg(80 + i % 90);
        const QString project = folder + "/" + title + " Project";
        QDir().mkpath(project + "/Ableton Project Info");
        QDir().mkpath(project + "/Backup");
        QDir().mkpath(project + "/Samples/Recorded");
        const QString set = project + "/" + title + ".als";
        const std::filesystem::path source = tressom::fsPath(sources[size_t(i % distinct)]);
        std::error_code error;
        std::filesystem::create_hard_link(source, tressom::fsPath(set), error);
        for (int b = 0; b < 2 && !error; ++b)
            std::filesystem::create_hard_link(source, tressom::fsPath(project + QString("/Backup/%1 [2024-0%2-01 120000].als").arg(title).arg(b + 1)), error);
        if (error) {
            std::fprintf(stderr, "can't link %s: %s\n", qPrintable(set), error.message().c_str());
            return std::nullopt;
        }
        for (const char* stem : { "Vox", "Gtr", "Keys" })
            QFile(project + QString("/Samples/Recorded/%1 %2.wav").arg(title, QLatin1String(stem))).open(QIODevice::WriteOnly);
        out.sets.push_back(set);
    }
    out.averageXmlMB = double(xmlBytes) / distinct / 1e6;
    out.compression = double(xmlBytes) / double(std::max<qint64>(1, gzipBytes));
    out.madeIn = making.elapsed().first;
    return out;
}

// The songs folder of the arguments "--folders [songs=10000] [distinct=6]" in a temporary
// folder, and the settings that open it at a model's start.
struct SongFoldersRun {
    QTemporaryDir tmp;
    int count = 0;
    SongFolders made;
    std::unique_ptr<tressom::UserDefaults> defaults;
    ZelkModel::Environment env;

    bool make(int argc, char** argv)
    {
        count = countArgument(argc, argv, 2, 10000);
        const int distinct = std::min(count, countArgument(argc, argv, 3, 6));
        GuidePack::setUserLibraryOverride(tmp.path() + "/User Library");
        TemplateSongBuilder::setCardsFolderOverride(tmp.path() + "/Cards");
        std::optional<SongFolders> folders = makeSongFolders(tmp.path(), count, distinct);
        if (!folders)
            return false;
        made = std::move(*folders);
        std::printf("%d song folders (sets linked to %d distinct ones of %.2f MB of XML on average, %.1f to 1 compressed), made in %.1f "
                    "s; %d threads\n",
            count, distinct, made.averageXmlMB, made.compression, made.madeIn, QThread::idealThreadCount());
        defaults = std::make_unique<tressom::UserDefaults>(tmp.path() + "/user-defaults.json");
        defaults->setString("songsFolder", made.songsFolder);
        env.defaults = defaults.get();
        env.applicationSupport = tmp.path() + "/support";
        return true;
    }
};

// One launch of the model on a songs folder: from its start until every song has its version
// and guide kind.
struct LaunchFigures {
    double startUp = 0;
    // The making and first showing of the view opened on it, when there is one.
    double opened = 0;
    double listed = -1;
    double versions = -1;
    double kinds = -1;
    double cpu = 0;
    double stall = 0;
    // The window's thread's CPU time in its longest stall, and the most in any stall.
    double stallCpu = 0;
    double mostStallCpu = 0;
};

// The longest stall of a thread through a launch, and the CPU it spent in it.
inline void printStall(const char* thread, const LaunchFigures& f)
{
    std::printf("  longest stall of the %s thread %6.1f ms (target 50 ms)%s\n", thread, f.stall, f.stall > 50 ? "  OVER" : "");
    std::printf("    its CPU on the thread %6.1f ms; the most CPU of any stall %.1f ms\n", f.stallCpu, f.mostStallCpu);
}

using ViewOpener = std::function<std::unique_ptr<QObject>(ZelkModel&)>;

// The heartbeat runs from the view's opening (or the model's making) on: the thread only
// answers events, and its longest gap is the stall.
LaunchFigures launchOn(const ZelkModel::Environment& env, size_t count, const ViewOpener& open = {})
{
    LaunchFigures out;
    const Span span;
    QElapsedTimer clock;
    clock.start();
    auto model = std::make_unique<ZelkModel>(env);
    out.startUp = double(clock.nsecsElapsed()) / 1e6;
    const std::unique_ptr<QObject> view = open ? open(*model) : nullptr;
    out.opened = double(clock.nsecsElapsed()) / 1e6 - out.startUp;
    StallMeter stalls;
    stalls.start();
    const auto seconds = [&] { return double(clock.nsecsElapsed()) / 1e9; };
    while (out.kinds < 0 || model->workUnderWay() > 0) {
        // Asleep between events as the window's loop is (the heartbeat wakes it every 2 ms): a
        // loop that polls would count a core of its own in the CPU and take it from the readers.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        if (out.listed < 0 && model->songs().size() >= count)
            out.listed = seconds();
        if (out.listed >= 0 && out.versions < 0 && size_t(model->versionTags().size()) >= count)
            out.versions = seconds();
        if (out.listed >= 0 && out.kinds < 0 && size_t(model->guideKinds().size()) >= count)
            out.kinds = seconds();
        if (seconds() > 3600)
            break;
    }
    // The view's last update after the last answers.
    if (view)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    out.stall = stalls.stop();
    out.stallCpu = stalls.longestGapCpu();
    out.mostStallCpu = stalls.mostGapCpu();
    out.cpu = span.elapsed().second;
    return out;
}

} // namespace
