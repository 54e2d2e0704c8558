// The Live inspector offscreen on a large open set (30 songs, 400 tracks, 8 returns, 30 items),
// the scene published without sockets: the first show with every group open, a poll that
// changes nothing, a poll that changes one mute, and the order comparison.
#include "foundation/UserDefaults.h"
#include "livemode/LiveInspectorContent.h"
#include "livemode/LiveMemberRow.h"
#include "livemode/LiveOrderComparison.h"
#include "livemode/LiveSongRow.h"
#include "live/ZelkLiveModel.h"
#include "model/ZelkLiveLink.h"
#include "model/ZelkModel.h"
#include "document/UserLibrary.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QUrl>
#include <cstdio>
#include <ctime>

namespace {

double ms(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

// The main thread's own processor time, which other programs on a loaded machine disturb less.
double cpuMs()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

LiveScene bigScene(int songs, int tracks, int returns)
{
    LiveScene scene;
    scene.version = QStringLiteral("9");
    scene.live = QStringLiteral("12.1.5");
    for (int r = 0; r < returns; ++r)
        scene.returns.push_back({ r, QStringLiteral("%1-Return %2").arg(QChar('A' + r)).arg(r) });
    std::vector<LiveSongInfo> list;
    // One track of each song's share is the group itself: 400 / 30 gives 13, so 12 stems, and 30
    // songs of 13 make 390 tracks in all. Both songs and returns must be above zero, as the code
    // divides by each.
    const int perSong = tracks / songs - 1;
    int64_t index = 0;
    for (int s = 0; s < songs; ++s) {
        const QString group = QStringLiteral("Song %1").arg(s + 1);
        LiveTrackInfo g;
        g.i = index++;
        g.n = group;
        g.k = QStringLiteral("group");
        g.v = 0.85;
        scene.tracks.push_back(g);
        LiveSongInfo song;
        song.n = group;
        song.loc = group + QStringLiteral(" {Band / Key: D / Tempo: 120}");
        song.t = s * 64.0;
        song.e = s * 64.0 + 64.0;
        song.g = group;
        // Ties the song to its group track by index as well as by name; with 13 tracks a song, the
        // second song's group is track 13.
        song.gi = g.i;
        list.push_back(song);
        for (int t = 0; t < perSong && index < tracks; ++t) {
            LiveTrackInfo m;
            m.i = index++;
            m.n = QStringLiteral("Stem %1").arg(t + 1) + (t == 0 ? QStringLiteral(" [noshift]") : QString());
            m.g = group;
            m.c = t;
            m.v = 0.7;
            m.db = -3.0;
            // Each stem has one pair, the index of a return and 0.5. With 8 returns, stems 0 to 7
            // take one each and 8 to 11 wrap round to 0 to 3.
            m.s = { { double(t % returns), 0.5 } };
            scene.tracks.push_back(m);
        }
    }
    scene.songs = list;
    return scene;
}

} // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform when QApplication is built, so this has to be set first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir tmp;
    GuidePack::setUserLibraryOverride(tmp.filePath("User Library"));
    tressom::UserDefaults defaults(tmp.filePath("defaults.json"));
    ZelkLiveModel::Config config;
    config.ports = { 9 };
    config.defaults = &defaults;
    // One live model serves the whole run: the link hands it to the app's model, the inspector
    // takes it by reference, and the publishScene calls below feed it, so they all work on the
    // same scene.
    auto live = ZelkLiveModel::create(config);
    ZelkModel::Environment env;
    env.defaults = &defaults;
    env.applicationSupport = tmp.filePath("support");
    env.live = std::make_shared<ZelkLiveLink>(live);
    ZelkModel model(env);

    const LiveScene scene = bigScene(30, 400, 8);
    std::vector<Song> songs;
    for (const LiveSongInfo& s : *scene.songs)
        songs.emplace_back(QUrl::fromLocalFile("/songs/" + s.n + "/" + s.n + ".als"), s.n, s.n, QStringLiteral("Band"), std::nullopt, std::nullopt, 120.0);
    model.setSongs(songs);
    for (const Song& s : songs)
        model.addSong(s);
    model.setLiveMode(true);
    live->publishScene(scene);

    // Takes the addresses of lists in the two models, not copies, so both must outlive it; nothing
    // changes them while the loop runs.
    LiveOrderComparison::State state { true, true, &live->scene(), &model.items(), &model.liveRebuildItems(), &live->unmatched(), {} };
    QElapsedTimer t;
    t.start();
    const int runs = 200;
    size_t sink = 0;
    for (int k = 0; k < runs; ++k)
        sink += LiveOrderComparison::dirty(state) + LiveOrderComparison::pending(state).size() + LiveOrderComparison::removed(state).size();
    std::printf("dirty + pending + removed: %.3f ms per run (%zu)\n", ms(t) / runs, sink);

    t.restart();
    const double cpuStart = cpuMs();
    LiveInspectorContent inspector(model, *live, {});
    // The groups are opened before show(), and the clock is not restarted afterwards, so the
    // first-show figure includes the time printed as spent while hidden.
    for (const LiveSongInfo& s : *scene.songs)
        inspector.toggleSongTracks(s.identity());
    const double built = ms(t);
    inspector.resize(700, 900);
    inspector.show();
    QApplication::processEvents();
    QApplication::processEvents();
    std::printf("  of which rows made while hidden: %.1f ms\n", built);
    size_t members = 0;
    for (LiveSongRow* row : inspector.songRows())
        members += row->memberRows().size();
    std::printf("first show, every group open: %.1f ms (%.1f ms processor time; %zu song rows, %zu track rows)\n", ms(t), cpuMs() - cpuStart,
        inspector.songRows().size(), members);

    QApplication::processEvents();
    t.restart();
    // Timed with no event handling, so the figure covers just the work done inside the call, not
    // what it may queue.
    inspector.refresh();
    std::printf("one refresh: %.2f ms\n", ms(t));
    // touchedTotal() keeps adding up, so the rows one poll touched are the difference from a
    // reading taken just before it.
    int before = inspector.touchedTotal();
    t.restart();
    live->publishScene(scene);
    // Twice: the refresh is queued, and what it queues in turn (the tab order) counts too.
    QApplication::processEvents();
    QApplication::processEvents();
    std::printf("poll, nothing changed: %.2f ms, %d rows touched\n", ms(t), inspector.touchedTotal() - before);

    LiveScene muted = scene;
    // Track 0 is the first song's group and 1 to 12 its stems, so this is its fifth stem; the rest
    // equals the scene published before.
    muted.tracks[5].m = true;
    before = inspector.touchedTotal();
    t.restart();
    live->publishScene(muted);
    QApplication::processEvents();
    QApplication::processEvents();
    std::printf("poll, one mute changed: %.2f ms, %d song rows touched (one track row refreshed in it)\n", ms(t), inspector.touchedTotal() - before);
    // Until here the override names a folder inside tmp, which is deleted when main returns.
    GuidePack::setUserLibraryOverride(QString());
    return 0;
}
