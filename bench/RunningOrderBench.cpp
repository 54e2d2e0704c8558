// Times the running-order list offscreen with 30 songs: one transposition step by a row's "+"
// (the stepped row and its neighbour shown anew) and one reorder (the first song moved to the
// end), each the mean of several, the queued work included.
#include "runningorder/RunningOrderList.h"
#include "runningorder/RunningRow.h"
#include "runningorder/TransposeControl.h"
#include "document/UserLibrary.h"
#include "foundation/UserDefaults.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Nanoseconds are divided down because elapsed() gives whole milliseconds only: 2,500,000 ns
// becomes 2.5.
double runningOrderMs(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

// Runs the action, then three passes of the event loop inside the same timing, so that work the
// action posts, and work posted by that in turn, is counted too.
template <class F>
double runningOrderTimed(F&& action)
{
    QElapsedTimer t;
    t.start();
    action();
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    return runningOrderMs(t);
}

} // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform plugin when the application object is constructed, so this has to come
    // first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    QApplication app(argc, argv);
    // Locals are destroyed in reverse order, so the folder outlives the defaults, the model and
    // the list that are set up after it.
    QTemporaryDir tmp;
    GuidePack::setUserLibraryOverride(tmp.path() + QStringLiteral("/User Library"));
    // The environment holds only a pointer to this object, so it is declared before the model and
    // outlives it.
    tressom::UserDefaults defaults(tmp.path() + QStringLiteral("/defaults.json"));
    ZelkModelEnvironment::Environment env;
    env.defaults = &defaults;
    env.applicationSupport = tmp.path() + QStringLiteral("/support");
    ZelkModel model(env);

    const int songs = 30;
    std::vector<Song> library;
    for (int s = 0; s < songs; ++s)
        library.emplace_back(QUrl::fromLocalFile(tmp.path() + QStringLiteral("/songs/S%1/S%1.als").arg(s)), QStringLiteral("S%1").arg(s),
            QStringLiteral("Song %1").arg(s), QStringLiteral("The Band"), MusicalKey(s % 12, MusicalKey::Mode::major), std::nullopt, 90.0 + s,
            TimeSignature { 4, 4 });
    model.setSongs(library);
    for (const Song& s : library)
        model.addSong(s);

    RunningOrderList list(model, nullptr, true, nullptr);
    list.resize(820, 900);
    list.show();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    std::printf("running order of %d rows\n", int(list.rowSlots().size()));

    // Steps up and back down on the 15th row's buttons, once it is live.
    RunningRow* row = list.rowSlots()[14]->row();
    row->markLive(true);
    QCoreApplication::processEvents();
    const int steps = 20;
    double stepping = 0;
    // Even turns click plus and odd ones minus, so the 20 steps are 10 pairs and the row ends at
    // the transposition it began with.
    for (int i = 0; i < steps; ++i) {
        // Looked up again on each turn, since a step shows the row anew and a control kept from an
        // earlier turn might no longer be the current one.
        TransposeControl* control = list.rowSlots()[14]->row()->transpose();
        QAbstractButton* button = i % 2 == 0 ? static_cast<QAbstractButton*>(control->plusButton()) : control->minusButton();
        stepping += runningOrderTimed([&] { button->click(); });
    }
    std::printf("%-44s %8.2f ms\n", "one transposition step (mean of 20)", stepping / steps);

    const int moves = 10;
    double moving = 0;
    for (int i = 0; i < moves; ++i) {
        std::vector<SetItem> items = model.items();
        // Turns A B C D into B C D A. The copy and the rotation stay outside the timing, which
        // covers setItems() and the work it queues. Each round starts from the model's current
        // order, so ten different songs move.
        std::rotate(items.begin(), items.begin() + 1, items.end());
        moving += runningOrderTimed([&] { model.setItems(items); });
    }
    std::printf("%-44s %8.2f ms\n", "one reorder, first to last (mean of 10)", moving / moves);
    GuidePack::setUserLibraryOverride(QString());
    return 0;
}
