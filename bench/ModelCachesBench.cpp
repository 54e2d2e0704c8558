// Times the model's per-song caches on generated song folders, half of them with song cards:
// the cold pass, a refresh in which no card changed (its worker and its apply on the model's
// thread), and counts the publications when 30 songs join the running order at once. Each set
// is a small Live set; one in ten is no set at all, as a songs folder may hold.
// With --probes: the pass that reads each set's Live version, MultiTracks mark and guide kind,
// over songs whose sets are as heavy as produced songs (a few distinct sets, linked into every
// song folder), timed cold (wall, per set, cores busy, the longest stall of the model's thread)
// and at a second launch on the same data folder, which reads only sets that changed. With
// distinct=0 every set is a small one instead: the publications of a large library, quickly.
// Usage: bench_model_caches [songs=5000] | bench_model_caches --probes [songs=300] [distinct=6]
#include "BenchArguments.h"
#include "SongGenerator.h"
#include "card/CardIO.h"
#include "card/CardLocation.h"
#include "document/Compression.h"
#include "document/SetHeader.h"
#include "document/SetReadWatch.h"
#include "library/MultiTracksDetector.h"
#include "document/UserLibrary.h"
#include "foundation/UserDefaults.h"
#include "model/ZelkModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

namespace {

void report(const char* what, double ms, double target)
{
    if (target > 0)
        std::printf("%-52s %9.2f ms  (target %.0f ms)%s\n", what, ms, target, ms > target ? "  OVER" : "");
    else
        std::printf("%-52s %9.2f ms\n", what, ms);
}

bool waitForWork(ZelkModel& model)
{
    return QTest::qWaitFor([&] { return model.workUnderWay() == 0; }, 600000);
}

const std::string& smallSetXML()
{
    static const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ableton MajorVersion=\"5\" Creator=\"Ableton Live 11.3\">"
                                    "<LiveSet><Tracks><AudioTrack Id=\"8\"><Name><EffectiveName Value=\"Bass\" /></Name></AudioTrack>"
                                    "<MidiTrack Id=\"9\"><Name><EffectiveName Value=\"Keys\" /></Name></MidiTrack></Tracks></LiveSet></Ableton>\n";
    return text;
}

// The model's thread beats every 2 ms; the longest gap between beats is its longest stall.
struct Heartbeat {
    QElapsedTimer beat;
    qint64 worst = 0;
    QTimer timer;
    Heartbeat()
    {
        timer.setInterval(2);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            worst = std::max(worst, beat.nsecsElapsed());
            beat.restart();
        });
        beat.start();
        timer.start();
    }
};

struct PassFigures {
    double wall = 0;
    double cpu = 0;
    double stall = 0;
    double assignment = 0;
    int publications = 0;
    int wholeReads = 0;
};

// One launch: a model on the data folder is given the songs and runs until every song has its
// version and guide kind.
PassFigures launch(const ZelkModel::Environment& env, const std::vector<Song>& songs, std::atomic<int>& wholeReads)
{
    PassFigures out;
    const int readsBefore = wholeReads;
    auto model = std::make_unique<ZelkModel>(env);
    QSignalSpy versions(model.get(), &ZelkModel::versionTagsChanged);
    const Span span;
    QElapsedTimer assign;
    assign.start();
    model->setSongs(songs);
    out.assignment = assign.nsecsElapsed() / 1e6;
    // From here on the model's thread only takes results.
    Heartbeat heart;
    while (model->workUnderWay() > 0 || model->versionTags().size() < int(songs.size())
           || model->guideKinds().size() < int(songs.size()))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const auto [wall, cpu] = span.elapsed();
    out.wall = wall;
    out.cpu = cpu;
    out.stall = heart.worst / 1e6;
    out.publications = int(versions.count());
    out.wholeReads = wholeReads - readsBefore;
    return out;
}

int probeMain(int argc, char** argv)
{
    const int count = countArgument(argc, argv, 2, 300);
    const int distinct = std::min(count, countArgument(argc, argv, 3, 6, 0));
    QTemporaryDir tmp;
    GuidePack::setUserLibraryOverride(tmp.path() + "/User Library");
    TemplateSongBuilder::setCardsFolderOverride(tmp.path() + "/Cards");

    // The distinct heavy sets, then every song folder linked to one of them; every fourth song
    // has a card that gives its Live version.
    std::vector<QString> sources;
    qint64 xmlBytes = 0;
    for (int d = 0; d < std::max(1, distinct); ++d) {
        const std::string xml = distinct == 0 ? smallSetXML() : heavySongXML(d);
        xmlBytes += qint64(xml.size());
        sources.push_back(tmp.path() + QString("/source%1.als").arg(d));
        writeGzip(sources.back(), xml);
    }
    std::vector<Song> songs;
    for (int i = 0; i < count; ++i) {
        const QString title = QString("Song %1").arg(i);
        const QString set = tmp.path() + "/Songs/" + title + "/" + title + ".als";
        QDir().mkpath(QFileInfo(set).absolutePath());
        std::error_code error;
        std::filesystem::create_hard_link(tressom::fsPath(sources[size_t(i % std::max(1, distinct))]), tressom::fsPath(set), error);
        if (error) {
            std::fprintf(stderr, "can't link %s: %s\n", qPrintable(set), error.message().c_str());
            return 1;
        }
        if (i % 4 == 0) {
            TemplateSongBuilder::SongCard card;
            card.version = TemplateSongBuilder::SongCard::currentVersion;
            card.liveMajor = 12;
            TemplateSongBuilder::writeCard(*card.encoded(), set);
        }
        songs.emplace_back(QUrl::fromLocalFile(set), title, title);
    }
    std::printf("%d songs linked to %d %s sets of %.3f MB of XML on average, %d threads\n", count, std::max(1, distinct),
        distinct == 0 ? "small" : "heavy", double(xmlBytes) / std::max(1, distinct) / 1e6, QThread::idealThreadCount());

    std::atomic<int> wholeReads { 0 };
    const int listener = SetReadWatch::listen([&wholeReads](const QString&, const std::optional<ReadReason>&, const tressom::FileStamp&) { ++wholeReads; });
    tressom::UserDefaults defaults(tmp.path() + "/user-defaults.json");
    ZelkModel::Environment env;
    env.defaults = &defaults;
    env.applicationSupport = tmp.path() + "/support";

    // The reference: the same reads of a few songs one after another on this thread, as the
    // pass made them before it ran on every core.
    {
        const int sample = std::min(count, 12);
        const Span span;
        for (int i = 0; i < sample; ++i) {
            const QString path = tressom::localPath(songs[size_t(i)].id);
            (void)TemplateSongBuilder::readCardTags(path, 1);
            (void)SetHeader::check(path);
            (void)MultiTracksDetector::isMultiTracksSet(path);
            (void)SongGuideProfile::load(path).kind;
        }
        const auto [wall, cpu] = span.elapsed();
        report("one thread, one set after another: per set", wall * 1e3 / sample, 0);
    }
    const PassFigures cold = launch(env, songs, wholeReads);
    report("cold pass: wall", cold.wall * 1e3, 0);
    report("  per set (wall / sets)", cold.wall * 1e3 / count, 0);
    report("  per set (CPU / sets)", cold.cpu * 1e3 / count, 0);
    std::printf("%-52s %9.2f\n", "  cores busy (CPU / wall)", cold.cpu / cold.wall);
    report("  the assignment of the songs on the model's thread", cold.assignment, 0);
    report("  longest stall of the model's thread after it", cold.stall, 50);
    std::printf("%-52s %9d\n", "  publications of the version tags", cold.publications);
    std::printf("%-52s %9d\n", "  whole reads of sets", cold.wholeReads);

    const PassFigures second = launch(env, songs, wholeReads);
    report("second launch, nothing changed: wall", second.wall * 1e3, 0);
    report("  the assignment of the songs on the model's thread", second.assignment, 0);
    report("  longest stall of the model's thread after it", second.stall, 50);
    std::printf("%-52s %9d (target 0)\n", "  whole reads of sets", second.wholeReads);

    // One set in ten saved again: only those are read at the next launch.
    for (int i = 0; i < count; i += 10) {
        const QString set = tressom::localPath(songs[size_t(i)].id);
        QFile::remove(set);
        QFile::copy(sources[size_t(i % std::max(1, distinct))], set);
    }
    const PassFigures third = launch(env, songs, wholeReads);
    report("launch after one set in ten changed: wall", third.wall * 1e3, 0);
    std::printf("%-52s %9d (target %d, the sets changed)\n", "  whole reads of sets", third.wholeReads, (count + 9) / 10);
    SetReadWatch::stopListening(listener);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--probes") == 0)
        return probeMain(argc, argv);
    const int count = countArgument(argc, argv, 1, 5000);
    QTemporaryDir tmp;
    GuidePack::setUserLibraryOverride(tmp.path() + "/User Library");
    TemplateSongBuilder::setCardsFolderOverride(tmp.path() + "/Cards");

    // Song folders, each a set; every other song has a tagged card.
    const std::string& smallSet = smallSetXML();
    const QByteArray setBytes = tressom::deflateGzip(smallSet.data(), smallSet.size());
    std::vector<Song> songs;
    songs.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        const QString title = QString("Song %1").arg(i);
        const QString set = tmp.path() + "/Songs/" + title + "/" + title + ".als";
        QDir().mkpath(QFileInfo(set).absolutePath());
        QFile file(set);
        file.open(QIODevice::WriteOnly);
        file.write(i % 10 == 9 ? QByteArray("not a set") : setBytes);
        file.close();
        if (i % 2 == 0) {
            TemplateSongBuilder::SongCard card;
            card.version = TemplateSongBuilder::SongCard::currentVersion;
            card.liveMajor = 12;
            card.setTags({ QString("tag%1").arg(i % 30), "live" });
            card.setColor(QString("red"));
            TemplateSongBuilder::writeCard(*card.encoded(), set);
        }
        songs.emplace_back(QUrl::fromLocalFile(set), title, title);
    }
    std::printf("%d songs, %d with cards\n", count, (count + 1) / 2);

    tressom::UserDefaults defaults(tmp.path() + "/user-defaults.json");
    ZelkModel::Environment env;
    env.defaults = &defaults;
    env.applicationSupport = tmp.path() + "/support";
    std::atomic<int> checks { 0 };
    env.core.checkGuideConflicts = [&checks](const SongGuideProfile& profile, const QString& voice, const GuidePack::Pack* pack) {
        ++checks;
        return SetGuideConflicts::check(profile, voice, pack);
    };
    ZelkModel model(env);

    QElapsedTimer timer;
    timer.start();
    model.setSongs(songs);
    waitForWork(model);
    report("cold pass (cards, versions, guide kinds)", timer.nsecsElapsed() / 1e6, 0);

    // A refresh with no card changed: the worker reads dates only.
    std::vector<SongKey> urls;
    for (const Song& s : model.songs())
        urls.push_back(s.songKey());
    const ZelkModel::CardTagResults cache = model.cardTagCache();
    timer.restart();
    {
        ZelkModel::CardTagResults results;
        for (const SongKey& url : urls) {
            const std::optional<QString> card = TemplateSongBuilder::cardURL(url.url().toLocalFile());
            if (!card)
                continue;
            const auto date = tressom::modificationTime(*card);
            if (date && cache.contains(url) && cache.value(url).date == *date)
                results.insert(url, cache.value(url));
        }
    }
    report("refresh with no card changed (worker's reads)", timer.nsecsElapsed() / 1e6, 150);

    QSignalSpy songsSpy(&model, &ZelkModel::songsChanged);
    timer.restart();
    model.setSongs(model.songs());
    const double assign = timer.nsecsElapsed() / 1e6;
    waitForWork(model);
    report("refresh with no card changed (assignment to idle)", timer.nsecsElapsed() / 1e6, 150);
    report("  of which the assignment on the model's thread", assign, 5);
    timer.restart();
    model.applyCardTagResults(urls, model.cardTagCache());
    report("applying an unchanged refresh on the model's thread", timer.nsecsElapsed() / 1e6, 5);
    std::printf("%-52s %9lld (target 1)\n", "publications of songs in that refresh", (long long)songsSpy.count());

    // 30 songs join the running order at once.
    QSignalSpy midi(&model, &ZelkModel::midiAvailChanged);
    QSignalSpy profiles(&model, &ZelkModel::guideProfilesChanged);
    QSignalSpy conflicts(&model, &ZelkModel::guideConflictsChanged);
    // Songs that can be read: the sets that are none stay out of the running order.
    std::vector<Song> thirty;
    for (const Song& song : model.songs())
        if (thirty.size() < 30 && !song.title.endsWith(QLatin1Char('9')))
            thirty.push_back(song);
    timer.restart();
    model.addSongs(thirty);
    if (!QTest::qWaitFor([&] { return model.probesUnderWay() == 0 && model.guideProfiles().size() == int(thirty.size()); }, 600000)
        || !QTest::qWaitFor([&] { return checks >= int(thirty.size()) && !model.conflictsPassUnderWay(); }, 600000)) {
        std::fprintf(stderr, "the probes and checks of 30 songs did not end within 10 minutes\n");
        return 1;
    }
    waitForWork(model);
    report("30 songs probed and checked", timer.nsecsElapsed() / 1e6, 0);
    std::printf("%-52s %9lld (target <= 2)\n", "publications of midiAvail", (long long)midi.count());
    std::printf("%-52s %9lld (target <= 2)\n", "publications of guideProfiles", (long long)profiles.count());
    std::printf("%-52s %9.1f (target 1)\n", "conflict passes (checks / songs)", double(checks) / double(thirty.size()));
    return 0;
}
