// Set Up window benchmark, offscreen: 30 songs of 3 returns and 40 tracks each set in the model;
// the time until the Returns page shows, and until a routing choice (a song return re-pointed,
// every Bass sent to another final return in one shared group) is drawn again. Best of three.
// Not a test: run it by hand.
//
//   bench_setup_window [songs=30]
#include "setup/ReturnsReviewView.h"
#include "foundation/UserDefaults.h"
#include "document/UserLibrary.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

#include "BenchArguments.h"

namespace {

// Runs four rounds and leaves the first out of the result, as it also pays for one-time work such
// as filling caches; the fastest of the other three is returned in milliseconds. The prepare step
// runs before the timer starts, so its cost is not counted.
double best(const std::function<void()>& prepare, const std::function<void()>& run)
{
    double fastest = 1e300;
    for (int round = 0; round < 4; ++round) {
        prepare();
        QElapsedTimer timer;
        timer.start();
        run();
        if (round > 0)
            fastest = std::min(fastest, double(timer.nsecsElapsed()) / 1e6);
    }
    return fastest;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int songs = countArgument(argc, argv, 1, 30);
    QTemporaryDir temporary;
    // Must outlive the model, which is handed a pointer to it, hence its place before the model.
    tressom::UserDefaults defaults(temporary.filePath(QStringLiteral("defaults.json")));
    GuidePack::setUserLibraryOverride(temporary.filePath(QStringLiteral("User Library")));
    ZelkModel::Environment environment;
    environment.defaults = &defaults;
    environment.applicationSupport = temporary.filePath(QStringLiteral("support"));
    ZelkModel model(environment);

    std::vector<ZelkModel::FinalReturn> finals;
    for (int i = 0; i < 3; ++i)
        finals.push_back({ QUuid::createUuid(), QStringLiteral("Return %1").arg(i), QStringLiteral("AudioOut/Main"), QStringLiteral("Main"), false });
    std::vector<ZelkModel::SongReturnRow> returns;
    std::vector<ZelkModel::SongTrackRow> tracks;
    const QStringList instruments = { "Bass", "Drums", "Keys", "Pad", "Vox", "Gtr", "Synth", "Perc", "Strings", "Brass" };
    for (int s = 0; s < songs; ++s) {
        // Return r of each song starts on final return r, so the rows refer to ids created just
        // above and the finals must be built first.
        for (int r = 0; r < 3; ++r)
            returns.push_back({ QUuid::createUuid(), s, QStringLiteral("Song %1").arg(s), r, QStringLiteral("R%1").arg(r), QStringLiteral("AudioOut/Main"),
                QStringLiteral("Main"), false, finals[size_t(r)].id });
        for (int t = 0; t < 40; ++t) {
            ZelkModel::SongTrackRow row;
            row.id = QUuid::createUuid();
            row.songIndex = s;
            // The first ten tracks have the bare name and later ones a number: 0 is "Bass", 10 is
            // "Bass 1", 30 is "Bass 3". The exact name "Bass" therefore occurs once per song.
            row.trackName = instruments[t % instruments.size()] + (t < 10 ? QString() : QStringLiteral(" %1").arg(t / 10));
            // The current return starts equal to the default one, so no track begins as re-routed.
            // Tracks cycle over the song's three returns: track 4 uses return 1.
            row.defaultReturnLocal = row.returnLocal = t % 3;
            row.sourceColor = t % 70;
            row.kind = QStringLiteral("AudioTrack");
            tracks.push_back(row);
        }
    }
    model.setFinalReturns(finals);
    model.setSongReturnRows(returns);
    model.setSongTrackRows(tracks);

    std::unique_ptr<ReturnsReviewView> page;
    // The old page is destroyed in the prepare step, so the time covers building and showing a new
    // one but not tearing down the last.
    const double shows = best([&] { page.reset(); }, [&] {
        page = std::make_unique<ReturnsReviewView>(model);
        page->resize(1100, 700);
        page->show();
        QApplication::processEvents();
    });
    std::printf("Returns page shows (%d songs, %zu tracks): %7.1f ms (limit 300)\n", songs, tracks.size(), shows);

    ReturnsReview review(model);
    int flip = 0;
    const double repointed = best([] {}, [&] {
        // The counter moves on before use, so the rounds choose finals 1, 2, 0 and 1. This return
        // starts on final 0, so each round makes a real change instead of setting the value it
        // already has.
        review.setSongReturnFinal(returns[0].id, finals[size_t(++flip % 3)].id);
        page->refreshNow();
        QApplication::processEvents();
    });
    std::printf("a song return re-pointed, drawn again:    %7.1f ms (limit 30)\n", repointed);

    model.setCollapseToOneGroup(true);
    // Draws the switch to one shared group before timing starts, so the first redirect does not
    // pay for it.
    page->refreshNow();
    const double merged = best([] {}, [&] {
        // Carries on with the same counter, from 5 to 8, which gives finals 2, 0, 1 and 2: again a
        // different one each round.
        review.redirectTracksNamed(QStringLiteral("Bass"), finals[size_t(++flip % 3)].id);
        page->refreshNow();
        QApplication::processEvents();
    });
    std::printf("every Bass redirected (one group), drawn:  %7.1f ms (limit 30)\n", merged);
    page.reset();
    GuidePack::setUserLibraryOverride(QString());
    return 0;
}
