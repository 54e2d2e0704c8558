// Returns page benchmark, offscreen: 30 songs of 3 returns over 8 final returns, a focused song
// of 40 tracks and 120 merged names in 6 categories. Times the route-line layer's paint over 60
// scroll steps (and a repaint with nothing moved), the focus transition's frames, a routing
// choice redrawn, and the Track Rules sheet with 600 remembered names opening and its colour
// popover. Not a test: run it by hand.
//
//   QT_QPA_PLATFORM=offscreen bench_returns_canvas
#include "app/setup/SetupFixture.h"

#include "setup/RememberedDefaultsView.h"
#include "setup/ReturnsReviewView.h"
#include "setup/RoutingCanvas.h"
#include "setup/SnapshotTransition.h"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

// The steady clock never jumps when the system time is set, and the double count keeps fractions
// of a millisecond.
double millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Handling one event can post another, so a single pass may leave work queued. Three passes let
// such follow-up work run before the next measurement, with a fixed bound instead of waiting for
// an idle queue.
void settle()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    using namespace setuptest;
    Harness h;
    ZelkModel& m = h.m();

    std::vector<ZelkModel::FinalReturn> finals;
    for (int i = 0; i < 8; ++i)
        finals.push_back(finalReturn(QStringLiteral("Final %1").arg(i + 1)));
    std::vector<ZelkModel::SongReturnRow> returns;
    std::vector<ZelkModel::SongTrackRow> tracks;
    const QStringList families = ZelkModel::builtInCategories();
    for (int song = 0; song < 30; ++song) {
        // The final return is picked by (song + r) % 8, so the three returns of a song go to three
        // neighbouring finals, wrapping at the end: song 7 uses finals 7, 0 and 1.
        for (int r = 0; r < 3; ++r)
            returns.push_back(songReturn(song, r, QStringLiteral("R%1").arg(r), finals[size_t((song + r) % 8)].id));
        // Song 0 is the one focused later and gets the 40 tracks. With 4 in each of the other 29
        // songs this makes 156 rows.
        const int count = song == 0 ? 40 : 4;
        // Names step by 7 per song modulo 120, so songs share some of them: song 1 has Track 7 to
        // Track 10, which song 0 also has.
        for (int t = 0; t < count; ++t)
            tracks.push_back(track(song, QStringLiteral("Track %1").arg((song * 7 + t) % 120), t % 3));
    }
    m.setFamilyOrderPref(families + QStringList { QStringLiteral("Horns") });
    // n % 6 deals the names out evenly, 20 to a category. at() needs a valid index, so
    // builtInCategories() must supply at least five names beside Horns.
    for (int n = 0; n < 120; ++n)
        m.setTrackGroup(QStringLiteral("Track %1").arg(n), (families + QStringList { QStringLiteral("Horns") }).at(n % 6));
    m.setFinalReturns(finals);
    m.setSongReturnRows(returns);
    m.setSongTrackRows(tracks);

    ReturnsReviewView page(m);
    page.resize(1200, 800);
    page.show();
    // The layout has to be done before going on, because the canvas size and the scroll range read
    // below come from it.
    settle();
    RoutingCanvas* canvas = page.routingCanvas();
    QScrollBar* bar = page.leftColumnScroll()->verticalScrollBar();
    double worst = 0;
    double total = 0;
    double placing = 0;
    // The layer alone, into an image: the rows under it are not the layer's cost.
    QImage frame(canvas->size(), QImage::Format_ARGB32_Premultiplied);
    for (int step = 0; step < 60; ++step) {
        // Multiplying before dividing keeps the integer arithmetic from collapsing to 0. Step 0
        // gives the minimum and step 59 the maximum; over a range of 590 each step moves 10.
        bar->setValue(bar->minimum() + (bar->maximum() - bar->minimum()) * step / 59);
        // Cleared before the clock starts, so the previous step's lines neither show through nor
        // add to the paint time.
        frame.fill(Qt::transparent);
        {
            const auto t = std::chrono::steady_clock::now();
            (void)canvas->drawnLines();
            placing += millisecondsSince(t);
        }
        const auto start = std::chrono::steady_clock::now();
        QPainter painter(&frame);
        canvas->paintLines(painter);
        const double ms = millisecondsSince(start);
        worst = std::max(worst, ms);
        total += ms;
    }
    {
        auto t = std::chrono::steady_clock::now();
        const auto lines = RouteLines::lines(page.review(), page.collapsedSongs(), page.focusedSong());
        const double linesMs = millisecondsSince(t);
        // The clock restarts for a whole drawnLines() call, and the time of working the lines out
        // is then taken off: 5 ms for the call less 2 ms for the lines prints 3 ms. The figure
        // means something only while the call does that work itself.
        t = std::chrono::steady_clock::now();
        const auto drawn = canvas->drawnLines();
        std::printf("  lines worked out %.2f ms (%zu), placed %.2f ms\n", linesMs, lines.size(), millisecondsSince(t) - linesMs);
    }
    {
        // A repaint of the rows under the layer with no line moved copies the kept lines back.
        double still = 0;
        // The scroll bar stays where the last step left it, so the lines keep their places through
        // all 20 paints.
        for (int i = 0; i < 20; ++i) {
            frame.fill(Qt::transparent);
            const auto t = std::chrono::steady_clock::now();
            QPainter painter(&frame);
            canvas->paintLines(painter);
            still += millisecondsSince(t);
        }
        std::printf("  repaint with no line moved: %.2f ms mean\n", still / 20);
    }
    std::printf("  of which lines placed: %.2f ms mean\n", placing / 60);
    std::printf("overview scroll, 60 steps: paint %.2f ms mean, %.2f ms worst (%zu lines)\n", total / 60, worst,
        canvas->drawnLines().size());

    page.focusSong(0);
    page.refreshNow();
    // Without a running transition there are no frames to time, and this part prints nothing.
    // Where there is one, it is paused so that only the loop below moves it.
    if (SnapshotTransition* transition = page.leftColumnTransition()) {
        // The focus transition's frames: both pictures scaled and faded over the left column.
        transition->animation()->pause();
        QImage picture(transition->size(), QImage::Format_ARGB32_Premultiplied);
        double frames = 0;
        double worstFrame = 0;
        const int duration = transition->animation()->duration();
        for (int step = 0; step < 13; ++step) {
            // Step 12 reaches 12/14 of the duration and so stops short of the end, where Qt would
            // stop the animation. With a duration of 280 ms the frames fall at 0, 20, 40 and so on
            // up to 240.
            transition->animation()->setCurrentTime(duration * step / 14);
            const auto t = std::chrono::steady_clock::now();
            transition->render(&picture);
            const double ms = millisecondsSince(t);
            frames += ms;
            worstFrame = std::max(worstFrame, ms);
        }
        std::printf("focus transition, 13 frames: %.2f ms mean, %.2f ms worst\n", frames / 13, worstFrame);
        // Moving to the full duration ends the animation, and settle() then handles what that
        // leaves queued, so neither weighs on the next timing.
        transition->animation()->setCurrentTime(duration);
    }
    settle();
    auto start = std::chrono::steady_clock::now();
    // This is a copy, so the model sees the change only through setSongTrackRows(). Song 0's rows
    // were added first, which makes row 3 its fourth track.
    auto rows = m.songTrackRows();
    rows[3].redirectFinalID = finals[5].id;
    m.setSongTrackRows(rows);
    page.refreshNow();
    // repaint() paints before it returns, whereas update() would only queue the paint and leave it
    // out of the time.
    canvas->repaint();
    std::printf("focused song of 40 tracks, a routing choice redrawn: %.1f ms\n", millisecondsSince(start));

    m.setCollapseToOneGroup(true);
    start = std::chrono::steady_clock::now();
    page.refreshNow();
    page.repaint();
    std::printf("120 merged names in 6 categories, drawn: %.1f ms\n", millisecondsSince(start));

    QStringList names;
    for (int n = 0; n < 600; ++n)
        names.append(QStringLiteral("Name %1").arg(n));
    m.setTrackOrder(names);
    // Every third name gets a colour, 200 in all, with indexes kept within 0 to 69.
    for (int n = 0; n < 600; n += 3)
        m.setNameColorDefault(names.at(n), n % 70);
    start = std::chrono::steady_clock::now();
    auto* sheet = new RememberedDefaultsView(m, &page);
    sheet->show();
    sheet->repaint();
    std::printf("Track Rules sheet with 600 names opened: %.1f ms\n", millisecondsSince(start));
    start = std::chrono::steady_clock::now();
    // Name 0 is one of the names given a colour above. If no popover appears, the time printed is
    // that of the call alone.
    sheet->openColorPicker(names.at(0));
    if (sheet->popover())
        sheet->popover()->repaint();
    std::printf("its colour popover opened: %.1f ms\n", millisecondsSince(start));
    // Deleted while the page and the model it was given still exist.
    delete sheet;
    return 0;
}
