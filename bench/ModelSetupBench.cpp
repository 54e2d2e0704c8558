// Times the Set Up model on 25 generated songs without cards: preparing the return rows on a
// cold cache against one parse of each set, preparing again with nothing changed, sorting 1,000
// track names by the track order, remembering 600 track names, and the return plan of 30 songs
// of 40 tracks.
// Usage: bench_model_setup [songs=25]
#include "SongGenerator.h"
#include "foundation/Text.h"
#include "foundation/UserDefaults.h"
#include "merger/SongReaders.h"
#include "document/UserLibrary.h"
#include "model/ZelkModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

// The OVER mark appears only when the time is strictly above the target. It changes the printed
// line alone: main returns 0 whatever the timings were.
void report(const char* what, double ms, double target)
{
    std::printf("%-52s %9.2f ms  (target %.1f ms)%s\n", what, ms, target, ms > target ? "  OVER" : "");
}

// Runs this thread's event loop, in turns of at most 5 ms, until the model counts no work under
// way. With nothing under way it returns at once. The callers below ignore the result, because
// their own timer must also cover the call that started the work.
double waitForWork(ZelkModel& model)
{
    QElapsedTimer t;
    t.start();
    while (model.workUnderWay() > 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return t.nsecsElapsed() / 1e6;
}

// Cycles through the 16 stems and raises the number after each full cycle, so no name repeats: 0
// gives "Drums 1", 15 gives "FX 1", 16 gives "Drums 2" and 999 gives "EG 63".
QStringList trackNames(int count)
{
    static const char* const stems[] = { "Drums", "Bass", "Keys", "Pad", "Lead Vox", "BGVs", "Claps", "EG", "AG", "Synth",
        "Strings", "Organ", "Track", "Choir", "Perc", "FX" };
    QStringList names;
    for (int i = 0; i < count; ++i)
        names.append(QStringLiteral("%1 %2").arg(QLatin1String(stems[i % 16])).arg(i / 16 + 1));
    return names;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // atoi yields 0 for text that is not a number, which the lower bound turns into one song.
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 25;
    // Declared before the defaults and the model, so it is destroyed after them and the folder
    // outlives both.
    QTemporaryDir temporary;
    // The model's sound library stays in the temporary folder.
    GuidePack::setUserLibraryOverride(temporary.path() + "/User Library");
    const QString folder = temporary.path();
    std::vector<SetItem> items;
    for (int i = 0; i < count; ++i) {
        // The number is padded to two digits and fills both places: the first song is "Song
        // 01/Song 01.als".
        const QString path = QDir(folder).filePath(QStringLiteral("Song %1/Song %1.als").arg(i + 1, 2, 10, QLatin1Char('0')));
        QDir().mkpath(QFileInfo(path).absolutePath());
        writeGzip(path, songXML(i));
        items.emplace_back(Song(QUrl::fromLocalFile(path), QFileInfo(path).completeBaseName(), QFileInfo(path).completeBaseName()), 0,
            SongTransition::gap(1), QString(), std::vector<TemplateSongBuilder::ArrangedSection> {}, false, std::nullopt);
    }

    // The floor: one parse of each set.
    QElapsedTimer t;
    t.start();
    size_t returns = 0;
    for (const SetItem& item : items)
        returns += ALSMerger::readSetRoot(item.song.id.toLocalFile(), [](const XMLElement& root) { return ALSMerger::returnInfos(root); }).size();
    const double floor = t.nsecsElapsed() / 1e6;

    tressom::UserDefaults defaults(QDir(folder).filePath(QStringLiteral("defaults/user-defaults.json")));
    ZelkModel::Environment env;
    env.defaults = &defaults;
    env.applicationSupport = QDir(folder).filePath(QStringLiteral("support"));
    ZelkModel model(env);
    // Work left over from construction, and below from setItems, has to end before the timer
    // starts, or it would count towards the cold run.
    waitForWork(model);
    model.setItems(items);
    waitForWork(model);

    t.restart();
    model.prepareReturns();
    waitForWork(model);
    // Read before the printing and the row counts, which are not part of the preparation.
    const double cold = t.nsecsElapsed() / 1e6;
    std::printf("%d songs, %zu returns, %zu finals, %zu track rows; one parse of each set %.1f ms\n", count, returns,
        model.finalReturns().size(), model.songTrackRows().size(), floor);
    report("prepareReturns, cold cache (target 1.2 x the floor)", cold, 1.2 * floor);

    t.restart();
    model.prepareReturns();
    waitForWork(model);
    report("prepareReturns again, nothing changed", t.nsecsElapsed() / 1e6, 5);

    const QStringList thousand = trackNames(1000);
    // Higher than any real round, so the first one replaces it.
    double best = 1e9;
    for (int r = 0; r < 5; ++r) {
        t.restart();
        const QStringList sorted = model.sortedByTrackOrder(thousand);
        best = std::min(best, t.nsecsElapsed() / 1e6);
    }
    report("sorting 1,000 names by the track order", best, 20);

    const QStringList six = trackNames(600);
    // Taken before any name is remembered. Each round puts this order back outside the timed part;
    // otherwise rounds two to five would start with the 600 names already remembered, and the best
    // time would be of that easier case.
    const QStringList order = model.trackOrder();
    best = 1e9;
    for (int r = 0; r < 5; ++r) {
        model.setTrackOrder(order);
        t.restart();
        model.rememberTrackNames(six);
        best = std::min(best, t.nsecsElapsed() / 1e6);
    }
    report("rememberTrackNames of 600 names", best, 20);

    // The plan is built from handmade rows, independent of the songs above: 4 finals, 30 x 4 = 120
    // return rows and 30 x 40 = 1,200 track rows. Return r of each song points at final r by its
    // id, so the finals must exist first.
    std::vector<ZelkModel::FinalReturn> finals;
    for (int f = 0; f < 4; ++f)
        finals.push_back({ QUuid::createUuid(), QStringLiteral("Return %1").arg(f), QStringLiteral("AudioOut/Main"), QStringLiteral("Main"), false });
    std::vector<ZelkModel::SongReturnRow> returnRows;
    std::vector<ZelkModel::SongTrackRow> trackRows;
    for (int s = 0; s < 30; ++s) {
        for (int r = 0; r < 4; ++r)
            returnRows.push_back({ QUuid::createUuid(), s, QStringLiteral("Song"), r, QStringLiteral("Return"), {}, {}, false, finals[size_t(r)].id });
        for (int k = 0; k < 40; ++k) {
            ZelkModel::SongTrackRow row;
            row.songIndex = s;
            row.trackName = thousand[k];
            row.returnLocal = k % 4;
            // Tracks 0, 7, 14, 21, 28 and 35 of each song are redirected. Tracks 0 and 35 also get
            // noShift below, so both settings occur alone and together.
            row.redirectFinalID = k % 7 == 0 ? std::optional<QUuid>(finals[1].id) : std::nullopt;
            row.noShift = k % 5 == 0;
            trackRows.push_back(row);
        }
    }
    best = 1e9;
    for (int r = 0; r < 5; ++r) {
        t.restart();
        // A static call that returns the finished plan, so there is no model work to wait for.
        const ALSMerger::ReturnPlan plan = ZelkModel::buildReturnPlan(finals, returnRows, trackRows);
        best = std::min(best, t.nsecsElapsed() / 1e6);
    }
    report("buildReturnPlan, 30 songs x 40 tracks", best, 2);
    return 0;
}
