// Times the model's library work on songs made in memory (tags, keys, tempi): the filters, the
// key matches, the tag list, "Add all", remembering a running order among full recents, a
// library pass's start and every library row's values, a start-up with every setting stored,
// and the longest stall of the model's thread while a songs folder of 1,000 song folders is
// scanned on the pool.
// With --folders: a songs folder of song folders laid out as produced songs are ("Song -
// Artist - Key - Tempo/Song Project/Song.als" with its project info, backups and recorded
// stems), each set as heavy as a produced song (the produced profile of bench_merge, a few
// distinct sets linked into every folder), opened by the model as at start-up: the time until
// every song is listed, until every song has its Live version, until every song has its guide
// kind, the CPU, and the longest stall of the model's thread, at a first launch (no answers
// kept) and at a second; beside the yardsticks of the same sets on the same cores: every set's
// header read, and every set inflated whole, before the first launch and again after it.
// Usage: bench_model_library [songs=5000] | bench_model_library --folders [songs=10000] [distinct=6]
#include "BenchArguments.h"
#include "SongGenerator.h"
#include "SongFolders.h"
#include "card/CardLocation.h"
#include "document/SetHeader.h"
#include "foundation/Files.h"
#include "foundation/Text.h"
#include "foundation/UserDefaults.h"
#include "document/UserLibrary.h"
#include "model/ZelkModel.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <atomic>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>

namespace {

std::vector<Song> makeSongs(int count)
{
    static const char* const tags[] = { "live", "Acoustic", "rock", "Ballad", "opener", "Closer", "slow", "fast" };
    std::vector<Song> songs;
    songs.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        const QString title = QString("Song_%1 Title").arg(i);
        Song s(QUrl::fromLocalFile(QString("/songs/%1/%1.als").arg(title)), title, title, QString("Artist %1").arg(i % 97),
            MusicalKey(i % 12, i % 3 ? MusicalKey::Mode::major : MusicalKey::Mode::minor), std::nullopt, 60.0 + i % 120);
        s.nameTags = { tags[i % 8], tags[(i / 8) % 8] };
        if (i % 5 == 0)
            s.cardTags = { QString("card%1").arg(i % 40) };
        songs.push_back(std::move(s));
    }
    return songs;
}

template <class F>
double millis(F&& work, int runs = 5)
{
    double best = 1e9;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        work();
        best = std::min(best, t.nsecsElapsed() / 1e6);
    }
    return best;
}

void report(const char* what, double ms, double target)
{
    std::printf("%-48s %8.2f ms  (target %.0f ms)%s\n", what, ms, target, ms > target ? "  OVER" : "");
}

// The model's thread at the start of a library pass (the songs it reads, their index, the order
// of their kinds), and every library row's values (each looks its song up in the model's tables):
// the best of five, wall and the thread's CPU. The songs are not on disk: every pass reads every
// song's guide kind again.
void libraryLookups(ZelkModel& model)
{
    const auto settle = [&model] {
        while (model.workUnderWay() > 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        QCoreApplication::processEvents();
    };
    const auto threadCpu = [] {
        timespec t {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
    };
    const auto best = [&](const char* what, auto&& work) {
        double wall = 1e9;
        double cpu = 1e9;
        for (int r = 0; r < 5; ++r) {
            settle();
            QElapsedTimer t;
            t.start();
            const double cpuStart = threadCpu();
            work();
            cpu = std::min(cpu, threadCpu() - cpuStart);
            wall = std::min(wall, t.nsecsElapsed() / 1e6);
        }
        settle();
        std::printf("%-48s %8.2f ms  (CPU %.2f ms; target 50 ms)\n", what, wall, cpu);
    };
    best("a library pass's start on the model's thread", [&] { model.refreshVersionTags(); });
    best("every library row's values", [&] {
        for (const Song& song : model.songs())
            (void)model.libraryRow(song);
    });
}

void printLaunch(const char* what, const LaunchFigures& f, double inflateWall, double inflateCpu)
{
    std::printf("%s:\n", what);
    std::printf("  model start-up on its thread %9.1f ms\n", f.startUp);
    std::printf("  every song listed            %9.2f s   (target 2 s, with versions)\n", f.listed);
    std::printf("  every song's Live version    %9.2f s   (target 2 s)\n", f.versions);
    std::printf("  every song's guide kind      %9.2f s   (%.2f x the inflate's wall; target 1.2)\n", f.kinds, f.kinds / inflateWall);
    std::printf("  CPU of the launch            %9.2f s   (%.2f x the inflate's CPU; target 1.2)\n", f.cpu, f.cpu / inflateCpu);
    printStall("model's", f);
}

int foldersMain(int argc, char** argv)
{
    SongFoldersRun run;
    if (!run.make(argc, argv))
        return 1;
    const int count = run.count;
    const std::vector<QString>& sets = run.made.sets;

    // The yardsticks, on as many threads as the model's library pass takes.
    QThreadPool pool;
    pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
    // At the library pass's own priority: on a busy machine a yardstick above it would flatter
    // itself against the pass.
    const auto onEvery = [&](auto work) {
        const Span span;
        QtConcurrent::blockingMap(&pool, sets, [&work](const QString& set) {
            thread_local const bool lowered = ::setpriority(PRIO_PROCESS, id_t(::gettid()), 5) == 0;
            (void)lowered;
            work(set);
        });
        return span.elapsed();
    };
    const auto headers = onEvery([](const QString& set) { (void)SetHeader::check(set); });
    std::atomic<size_t> inflated { 0 };
    const auto inflateEvery = [&] {
        inflated = 0;
        return onEvery([&inflated](const QString& set) {
            thread_local std::string text;
            if (const std::optional<QByteArray> bytes = tressom::readFile(set, qint64(1) << 30)) {
                tressom::inflateAutoInto(text, bytes->constData(), size_t(bytes->size()));
                inflated += text.size();
            }
        });
    };
    const auto before = inflateEvery();
    std::printf("yardsticks on %d threads: every set's header read %.2f s (CPU %.2f s); every set inflated whole %.2f s (CPU %.2f s, %.0f MB "
                "of XML)\n",
        pool.maxThreadCount(), headers.first, headers.second, before.first, before.second, double(inflated) / 1e6);

    const LaunchFigures first = launchOn(run.env, size_t(count));
    // Inflated again right after the first launch, which the two take between them: on a shared
    // machine whose speed drifts, one yardstick taken before alone would tilt the ratios.
    const auto after = inflateEvery();
    const double inflateWall = (before.first + after.first) / 2;
    const double inflateCpu = (before.second + after.second) / 2;
    std::printf("every set inflated whole again, after the first launch: %.2f s (CPU %.2f s); the ratios take the mean of the two\n",
        after.first, after.second);
    printLaunch("first launch (nothing kept)", first, inflateWall, inflateCpu);
    printLaunch("second launch (answers kept)", launchOn(run.env, size_t(count)), inflateWall, inflateCpu);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--folders") == 0)
        return foldersMain(argc, argv);
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 5000;
    QTemporaryDir tmp;
    // The model's sound library stays in the temporary folder.
    GuidePack::setUserLibraryOverride(tmp.path() + "/User Library");
    tressom::UserDefaults defaults(tmp.path() + "/user-defaults.json");
    ZelkModel::Environment env;
    env.defaults = &defaults;
    env.applicationSupport = tmp.path() + "/support";
    auto model = std::make_unique<ZelkModel>(env);
    model->setSongs(makeSongs(count));
    std::printf("%d songs\n", count);

    model->setSearch("title");
    report("filteredSongs with a search", millis([&] { (void)model->filteredSongs(); }), 10);
    model->setSearch("#rock");
    report("filteredSongs with a search of a tag", millis([&] { (void)model->filteredSongs(); }), 10);
    model->setSearch("");
    model->setKeyTol(3);
    report("keyMatches", millis([&] { (void)model->keyMatches(); }), 10);
    report("allTags", millis([&] { (void)model->allTags(); }), 10);

    const std::vector<Song> five(model->songs().begin(), model->songs().begin() + std::min(count, 500));
    report("Add all of 500 songs", millis([&] {
        model->setItems({});
        model->addSongs(five);
    }),
        20);

    // Twenty remembered orders of thirty songs each, then one more.
    for (int d = 0; d < 20; ++d) {
        std::vector<Song> order;
        for (int i = 0; i < 30; ++i)
            order.push_back(model->songs()[size_t((d * 30 + i) % count)]);
        model->setItems({});
        model->addSongs(order);
        model->rememberRecent();
    }
    std::vector<Song> order;
    for (int i = 0; i < 30; ++i)
        order.push_back(model->songs()[size_t((700 + i) % count)]);
    model->setItems({});
    model->addSongs(order);
    report("rememberRecent among 20 drafts of 30", millis([&] { model->rememberRecent(); }), 5);
    libraryLookups(*model);
    model.reset();

    // Every key stored.
    defaults.setString("outputFolder", tmp.path());
    defaults.setString("templateFolder", tmp.path());
    defaults.setBool("asProject", false);
    defaults.setBool("hasCreatedSet", true);
    defaults.setString("liveVersion", "live11");
    defaults.setBool("useAUPitchTranspose", true);
    defaults.setBool("preserveColors", true);
    defaults.setString("setBase", "song1");
    defaults.setBool("keepLocatorNames", false);
    defaults.setBool("templateSharesTracks", true);
    defaults.setInteger("defaultGapBars", 2);
    defaults.setBool("titles.tags", false);
    defaults.setBool("collapseToOneGroup", true);
    defaults.setStringList("familyOrderPref", { "Vocals", "Mine" });
    defaults.setData("noShiftByName", R"({"Bass":true})");
    defaults.setData("nameColorDefault", R"({"Bass":12})");
    defaults.setData("trackGroupAssign", R"({"Bass":"Mine"})");
    defaults.setStringList("memberOrderPref", { "Bass" });
    defaults.setStringList("controlOrder", { "CLICK", "GUIDE" });
    defaults.setStringList("keepSeparate", { "Bass" });
    defaults.setInteger("outputCount", 32);
    defaults.setString("stemsOutput", "s1");
    defaults.setString("clickOutput", "m4");
    defaults.setString("guideOutput", "m5");
    defaults.setString("clickDefault", "audio");
    report("start-up with every key stored", millis([&] { ZelkModel started(env); }), 50);

    // A songs folder of 1,000 song folders scanned through the model; a heartbeat measures the
    // longest gap of the model's thread.
    const QString songs = tmp.path() + "/Songs";
    for (int i = 0; i < 1000; ++i) {
        const QString folder = QString("%1/Song %2 - Artist - C - %3bpm").arg(songs).arg(i).arg(60 + i % 100);
        QDir().mkpath(folder + "/Ableton Project Info");
        QFile(folder + QString("/Song %1.als").arg(i)).open(QIODevice::WriteOnly);
        QFile(folder + "/Backup/x.als").open(QIODevice::WriteOnly);
    }
    defaults.setString("songsFolder", songs);
    StallMeter stalls;
    QElapsedTimer whole;
    whole.start();
    ZelkModel scanning(env);
    stalls.start();
    while (scanning.workUnderWay() > 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    const double stall = stalls.stop();
    std::printf("scan of 1000 folders: %zu songs in %.1f ms\n", scanning.songs().size(), whole.nsecsElapsed() / 1e6);
    report("longest stall of the model's thread while scanning", stall, 20);
    return 0;
}
