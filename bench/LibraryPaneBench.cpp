// Times the library pane on a model holding songs made in memory (tags, keys, tempi): its first
// show, then each update as ten characters are typed into the search one at a time, a tag is
// toggled, the Live version is switched and the key filter is turned on. Runs offscreen. Also
// tells how many rows each list made for its view, and what working out every row's height
// from its value costs.
// With --folders: the pane shown on a model opening a songs folder of generated song folders
// (those of bench_model_library --folders) as at start-up, at a first launch (no answers kept)
// and at a second: the longest stall of the window's thread until every song has its version
// and guide kind.
// Usage: bench_library_pane [songs=1000] | bench_library_pane --folders [songs=10000] [distinct=6]
#include "BenchArguments.h"
#include "SongGenerator.h"
#include "SongFolders.h"
#include "main/LibraryPane.h"
#include "main/KeyResults.h"
#include "main/LibraryRow.h"
#include "card/CardLocation.h"
#include "document/UserLibrary.h"
#include "foundation/Files.h"
#include "foundation/UserDefaults.h"
#include "model/ZelkModel.h"
#include "ui/Motion.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

std::vector<Song> makeSongs(int count)
{
    static const char* const tags[] = { "live", "Acoustic", "rock", "Ballad", "opener", "Closer", "slow", "fast" };
    std::vector<Song> songs;
    songs.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        const QString title = QString("Song_%1 Harbor Light").arg(i);
        Song s(QUrl::fromLocalFile(QString("/songs/%1/%1.als").arg(title)), title, title, QString("Artist %1").arg(i % 97),
            MusicalKey(i % 12, i % 3 ? MusicalKey::Mode::major : MusicalKey::Mode::minor), std::nullopt, 60.0 + i % 120,
            TimeSignature(i % 4 ? 4 : 3, 4));
        s.nameTags = { tags[i % 8], tags[(i / 8) % 8] };
        if (i % 5 == 0)
            s.cardTags = { QString("card%1").arg(i % 40) };
        songs.push_back(std::move(s));
    }
    return songs;
}

double worst = 0;

template <class F>
void timed(const char* what, double target, F&& change)
{
    QElapsedTimer clock;
    clock.start();
    change();
    // The layout and paint the change asked for count too.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    const double ms = clock.nsecsElapsed() / 1e6;
    worst = std::max(worst, ms);
    if (target > 0)
        std::printf("%-40s %8.2f ms  (target %.0f ms)%s\n", what, ms, target, ms > target ? "  OVER" : "");
    else
        std::printf("%-40s %8.2f ms\n", what, ms);
}

// What a refresh spends on every row's value, and the first show on heights: every row's, from
// its value alone.
void timeRowValuesAndHeights(ZelkModel& model)
{
    QElapsedTimer clock;
    clock.start();
    std::vector<ZelkModel::LibraryRow> rows;
    rows.reserve(model.songs().size());
    for (const Song& song : model.songs())
        rows.push_back(model.libraryRow(song));
    std::printf("%-40s %8.2f ms\n", "  making every row's value", clock.nsecsElapsed() / 1e6);
    clock.restart();
    int total = 0;
    for (const ZelkModel::LibraryRow& row : rows)
        total += LibraryRow::heightFor(row, 540);
    std::printf("%-40s %8.2f ms (%d px)\n", "  measuring every row from its value", clock.nsecsElapsed() / 1e6, total);
}

// The pane shown on the model, as the window shows it.
std::unique_ptr<QObject> showPane(ZelkModel& model)
{
    auto pane = std::make_unique<LibraryPane>(model);
    pane->resize(560, 760);
    pane->show();
    (void)QTest::qWaitForWindowExposed(pane.get());
    return pane;
}

void printLaunch(const char* what, const LaunchFigures& f)
{
    std::printf("%s:\n", what);
    std::printf("  model start-up on the window's thread %7.1f ms\n", f.startUp);
    std::printf("  the pane's first show             %9.1f ms\n", f.opened);
    std::printf("  every song listed and known       %9.2f s (CPU %.2f s)\n", f.kinds, f.cpu);
    printStall("window's", f);
}

int foldersMain(int argc, char** argv)
{
    SongFoldersRun run;
    if (!run.make(argc, argv))
        return 1;
    const ZelkModel::Environment& env = run.env;
    const int count = run.count;
    printLaunch("first launch (nothing kept)", launchOn(env, size_t(count), showPane));
    printLaunch("second launch (answers kept)", launchOn(env, size_t(count), showPane));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Motion::setReduceMotion(true);
    if (argc > 1 && std::strcmp(argv[1], "--folders") == 0)
        return foldersMain(argc, argv);
    const int count = countArgument(argc, argv, 1, 1000);
    QTemporaryDir tmp;
    tressom::UserDefaults defaults(tmp.path() + "/defaults.json");
    ZelkModel::Environment environment;
    environment.defaults = &defaults;
    environment.applicationSupport = tmp.path() + "/support";
    ZelkModel model(environment);
    model.setSongs(makeSongs(count));
    // The library pass over the songs (whose sets are not there) is over before the pane shows.
    (void)QTest::qWaitFor([&] { return model.workUnderWay() == 0; }, 60000);
    std::printf("%d songs\n", count);

    LibraryPane* pane = nullptr;
    timed("first show", 300, [&] {
        pane = new LibraryPane(model);
        pane->resize(560, 760);
        pane->show();
        (void)QTest::qWaitForWindowExposed(pane);
    });
    std::printf("  rows made for the view: %lld\n", static_cast<long long>(pane->rows().size()));
    // Each character narrows the list: "song_1" keeps a tenth, "song_12" a hundredth.
    const QString typed = QStringLiteral("song_12 ha");
    for (int i = 0; i < typed.size(); ++i) {
        const QByteArray what = QString("search \"%1\"").arg(typed.left(i + 1)).toUtf8();
        timed(what.constData(), 30, [&] {
            pane->searchField()->setText(typed.left(i + 1));
            emit pane->searchField()->textEdited(pane->searchField()->text());
        });
    }
    timed("search cleared", 30, [&] { model.setSearch(QString()); });
    timed("tag on", 30, [&] { model.setTagFilter({ QStringLiteral("rock") }); });
    timed("tag off", 30, [&] { model.setTagFilter({}); });
    timed("Live 11", 30, [&] { model.setLiveVersion(LiveVersion::live11); });
    timed("Live 12", 30, [&] { model.setLiveVersion(LiveVersion::live12); });
    // The library pass publishes its values (versions, MultiTracks marks, guide kinds, marks)
    // for at most 500 songs at a time: one such batch, then every song's at once.
    ZelkModel::UrlTexts tags;
    ZelkModel::UrlFlags flags;
    ZelkModel::UrlKinds kinds;
    ZelkModel::ReadFailures marks;
    const auto publish = [&](size_t from, size_t to) {
        for (size_t i = from; i < std::min(to, model.songs().size()); ++i) {
            const SongKey& id = model.songs()[i].songKey();
            tags.insert(id, i % 3 ? QStringLiteral("12") : QStringLiteral("11"));
            flags.insert(id, false);
            kinds.insert(id, i % 4 ? ZelkModel::GuideLaneKind::audio : ZelkModel::GuideLaneKind::drumRack);
            if (i % 97 == 0)
                marks.insert(id, { ReadReason::of(ReadReason::Kind::empty), {} });
        }
        model.setVersionTags(tags);
        model.setMtFlags(flags);
        model.setGuideKinds(kinds);
        model.setHeaderFailures(marks);
    };
    timed("the library pass's values of 500 songs", 50, [&] { publish(0, 500); });
    timed("the library pass's values of every song", 0, [&] { publish(0, model.songs().size()); });
    timed("key filter on", 30, [&] { model.setKeyFilterOn(true); });
    KeyResults* results = pane->keyResults();
    std::printf("  rows made for the view: %lld same-key, %lld lower, %lld higher\n", static_cast<long long>(results->exactRows().size()),
        static_cast<long long>(results->lowerRows().size()), static_cast<long long>(results->higherRows().size()));
    timed("key filter off", 30, [&] { model.setKeyFilterOn(false); });
    std::printf("worst update %.2f ms\n", worst);
    timeRowValuesAndHeights(model);
    delete pane;
    return 0;
}
