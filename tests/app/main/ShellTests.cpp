// The application entry, its windows and commands, the main window and its busy overlay.
#include "app/support/FiveSongs.h"
#include "app/support/ShellFixture.h"
#include "main/RunningOrderPane.h"
#include "ViewTestMain.h"
#include "ViewTestSupport.h"

#include "main/ContentView.h"
#include "common/WindowFrame.h"
#include "setup/SetupReviewView.h"
#include "main/HeaderBar.h"
#include "main/StatusLine.h"
#include "ui/BrandMark.h"
#include "ui/SymbolIcon.h"
#include "ui/UpdatePill.h"

#include <QAction>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTest>
#include <QToolButton>

using shelltest::Shell;

namespace {

// Looks through the menus of the menu bar one level deep, so an action inside a submenu is not
// found. The text has to match exactly, including the one-character ellipsis that some commands
// end with. The first match wins, and null means no menu holds such an action.
QAction* menuAction(QMainWindow* window, const QString& text)
{
    for (QAction* top : window->menuBar()->actions()) {
        // An action placed directly on the menu bar has no menu, and menu() is null for it.
        if (!top->menu())
            continue;
        for (QAction* action : top->menu()->actions())
            if (action->text() == text)
                return action;
    }
    return nullptr;
}

} // namespace

// Runs the application inside a Shell fixture and checks what a user would see of it. The tests
// act through menu commands, mouse and key events, or the model, then read the result from
// widgets, from the Shell's counters for quits and update checks, or from its stored defaults.
// Each test makes its own Shell, so counts and kept frames start afresh; only the lists of missing
// symbol and image names are static and need clearing between tests. Steps that depend on the
// event loop wait with the QTRY macros, while changes expected at once are compared directly.
class ShellTests : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init() before each test function. The lists of missing names are static, so
    // without this a name missed in one test would fail a later one that expects them empty.
    void init()
    {
        SymbolIcon::clearMissingNames();
        AssetImage::clearMissingNames();
    }

    // The whole list is compared, so an extra, repeated or missing step fails just as a swapped
    // one does. "User Library" is recorded anew before each of the three pack steps, and the model
    // comes last, after the updater.
    void startUpRunsThePackStepsBeforeTheModel()
    {
        Shell shell;
        shell.start();
        QCOMPARE(shell.startupOrder,
            (QStringList { "User Library", "migrate", "User Library", "guide install", "User Library", "click install",
                "updater made", "model" }));
    }

    void oneQuietCheckAfterTheDelayAndUserChecksOnRequest()
    {
        Shell shell;
        TressomApp& app = shell.start();
        // Nothing may be checked during start() itself; the background check has to wait for its
        // delay.
        QCOMPARE(shell.checks->background, 0);
        QTRY_COMPARE(shell.checks->background, 1);
        // Keeps the event loop running a little longer after the first check, so that a timer that
        // repeats would push the count to 2.
        QTest::qWait(150);
        QCOMPARE(shell.checks->background, 1);
        // Background checks and checks the user asks for are counted apart; the delayed one must
        // not show up as a request.
        QCOMPARE(shell.checks->now, 0);

        QAction* check = menuAction(app.mainWindow(), QStringLiteral("Check for Updates\u2026"));
        QVERIFY(check);
        check->trigger();
        QCOMPARE(shell.checks->now, 1);
        QVERIFY(QTest::qWaitForWindowExposed(app.mainWindow()));
        UpdatePill* pill = app.contentView()->header()->versionPill();
        // The version pill is a second way to the same request: the menu command brought the count
        // to 1, this click brings it to 2.
        QTest::mouseClick(pill, Qt::LeftButton);
        QCOMPARE(shell.checks->now, 2);
        // Asking for a check leaves the version on the pill as it was.
        QCOMPARE(pill->text(), QStringLiteral("v0.1"));
    }

    void aboutOpensOnceAndCannotBeResized()
    {
        Shell shell;
        TressomApp& app = shell.start();
        QAction* about = menuAction(app.mainWindow(), QStringLiteral("About Tressom"));
        QVERIFY(about);
        about->trigger();
        QWidget* first = app.windows().window(QStringLiteral("about"));
        about->trigger();
        // Comparing the pointers shows that the second trigger kept the existing window instead of
        // making another under the same name.
        QCOMPARE(app.windows().window(QStringLiteral("about")), first);
        QCOMPARE(first->windowTitle(), QStringLiteral("About Tressom"));
        QVERIFY(QTest::qWaitForWindowExposed(first));
        QCOMPARE(first->size(), QSize(420, 470));
        // Equal minimum and maximum sizes are how Qt fixes a window's size, so this covers
        // dragging its edges as well.
        QCOMPARE(first->minimumSize(), first->maximumSize());
        auto* view = qobject_cast<AppAboutView*>(first);
        QVERIFY(view);
        QCOMPARE(view->versionText(), QStringLiteral("Version 0.1"));
        ViewTests::saveScreenshot(first, QStringLiteral("about-window"));
        // Read after the window has been shown and captured, so images it asked for on the way are
        // included.
        QVERIFY(AssetImage::missingNames().isEmpty());
    }

    void setUpOpensOnceAtItsDefaultSize()
    {
        Shell shell;
        TressomApp& app = shell.start();
        QWidget* setUp = app.windows().open(QStringLiteral("setupReview"));
        // A second open() returns the window that is already there.
        QCOMPARE(app.windows().open(QStringLiteral("setupReview")), setUp);
        QCOMPARE(setUp->windowTitle(), QStringLiteral("Set Up"));
        QVERIFY(QTest::qWaitForWindowExposed(setUp));
        QCOMPARE(setUp->size(), QSize(860, 640));
        // open() gives null for a name it has no window for.
        QVERIFY(!app.windows().open(QStringLiteral("newWindow")));
    }

    // The main window comes back where and as large as it was left, quit by its command; the
    // Set Up window keeps its size.
    void windowsKeepTheirFramesAcrossALaunch()
    {
        Shell shell;
        {
            TressomApp& app = shell.start();
            QVERIFY(QTest::qWaitForWindowExposed(app.mainWindow()));
            app.mainWindow()->move(100, 80);
            app.mainWindow()->resize(1400, 900);
            auto* setUp = static_cast<SetupReviewView*>(app.windows().open(QStringLiteral("setupReview")));
            QVERIFY(QTest::qWaitForWindowExposed(setUp));
            setUp->resize(1000, 700);
            // Set Up is closed by its own Cancel button, after the resize, so its new size has to
            // be stored even when the user cancels.
            QTest::mouseClick(setUp->cancelButton(), Qt::LeftButton);
            // The window leaves the list only once events have run, hence the wait.
            QTRY_VERIFY(!app.windows().window(QStringLiteral("setupReview")));
            // Quitting only raises a counter in the fixture; the process and the application
            // object go on, which is why the application is destroyed by hand below.
            menuAction(app.mainWindow(), QStringLiteral("Quit Tressom"))->trigger();
            QCOMPARE(shell.quits, 1);
        }
        // Ends the first launch. The defaults belong to the Shell, not to the application, so they
        // outlive it and the second start() reads what the first one kept.
        shell.app.reset();
        // The two windows are stored differently: the main window as binary data with place and
        // size, Set Up as text with its width and height only.
        QVERIFY(shell.defaults->dataValue(TressomApp::mainFrameKey()));
        QCOMPARE(shell.defaults->stringValue(TressomApp::setUpFrameKey()), std::optional<QString>(QStringLiteral("{1000, 700}")));

        TressomApp& again = shell.start();
        QVERIFY(QTest::qWaitForWindowExposed(again.mainWindow()));
        // move() places the window with its frame, so the position is compared through
        // frameGeometry(), while resize() and size() both leave the frame out.
        QCOMPARE(again.mainWindow()->frameGeometry().topLeft(), QPoint(100, 80));
        QCOMPARE(again.mainWindow()->size(), QSize(1400, 900));
        QWidget* setUp = again.windows().open(QStringLiteral("setupReview"));
        QVERIFY(QTest::qWaitForWindowExposed(setUp));
        QCOMPARE(setUp->size(), QSize(1000, 700));
        ViewTests::saveScreenshot(again.mainWindow(), QStringLiteral("main-window-relaunched-1400x900"));
    }

    // A place on a screen that is gone comes back on the primary screen, at least at the minimum
    // size; a place hanging over the screen's edge comes back whole inside it.
    void aFrameReopensInsideItsScreen()
    {
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // The first place is far off to the lower right and only 500x300. The second begins 700
        // pixels left of the screen's right edge and is 1200 wide, so it hangs 499 pixels over
        // that edge, and likewise 399 over the bottom.
        for (const QRect& kept : { QRect(3900, 2600, 500, 300), QRect(screen.right() - 700, screen.bottom() - 300, 1200, 700) }) {
            Shell shell;
            // A plain widget that is never shown; it only serves to produce saveGeometry() data
            // for the wanted rectangle.
            QWidget elsewhere;
            elsewhere.setGeometry(kept);
            // Has to be stored before start(), which brings the main window back from it.
            QVERIFY(shell.defaults->setData(TressomApp::mainFrameKey(), elsewhere.saveGeometry()));
            TressomApp& app = shell.start();
            QVERIFY(QTest::qWaitForWindowExposed(app.mainWindow()));
            // frameGeometry() includes the title bar, so the window's decoration must be on the
            // screen too, not just its contents.
            QVERIFY2(screen.contains(app.mainWindow()->frameGeometry()), qPrintable(QStringLiteral("%1,%2").arg(app.mainWindow()->x()).arg(app.mainWindow()->y())));
            QVERIFY(app.mainWindow()->width() >= ContentView::minimumWidth);
            QVERIFY(app.mainWindow()->height() >= ContentView::minimumHeight);
        }

        // The screen under the remembered centre takes the whole frame: moved in, shrunk when
        // larger; a centre on no screen comes back in the middle of the primary one.
        const QList<QRect> twoScreens { QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024) };
        const QList<QRect> laptop { QRect(0, 0, 1280, 800) };
        const QSize minimum(1040, 640);
        // Each case gives the screens, the kept frame and the frame expected back. Over the right
        // edge: the centre x is 1000 + 700 = 1700, still on the first screen, so x becomes 1920 -
        // 1400 = 520 and y becomes 1080 - 900 = 180. On no screen: the frame is centred, x = (1920
        // - 1400) / 2 = 260 and y = (1080 - 900) / 2 = 90. The minimum wins over the screen: on
        // 1000x600 the result is still 1040x640, starting at the screen's corner.
        const struct {
            const char* what;
            QList<QRect> screens;
            QRect frame;
            QRect placed;
        } cases[] = {
            { "on the primary screen", twoScreens, QRect(100, 80, 1400, 900), QRect(100, 80, 1400, 900) },
            { "on the second screen", twoScreens, QRect(2000, 50, 1100, 700), QRect(2000, 50, 1100, 700) },
            { "below the minimum", twoScreens, QRect(100, 80, 600, 400), QRect(100, 80, 1040, 640) },
            { "larger than its screen", twoScreens, QRect(2000, 0, 1500, 1100), QRect(1920, 0, 1280, 1024) },
            { "over the right edge of the primary screen", twoScreens, QRect(1000, 300, 1400, 900), QRect(520, 180, 1400, 900) },
            { "over the bottom of the second screen", twoScreens, QRect(2400, 600, 1100, 700), QRect(2100, 324, 1100, 700) },
            { "above and left of the screen", twoScreens, QRect(-200, -100, 1400, 900), QRect(0, 0, 1400, 900) },
            { "a smaller screen than it was kept on", laptop, QRect(300, 200, 1400, 900), QRect(0, 0, 1280, 800) },
            { "a screen smaller than the minimum", { QRect(0, 0, 1000, 600) }, QRect(50, 50, 1200, 700), QRect(0, 0, 1040, 640) },
            { "on a screen that is gone", twoScreens, QRect(3500, 1200, 1400, 900), QRect(260, 90, 1400, 900) },
            { "gone and small", twoScreens, QRect(-3000, 0, 300, 200), QRect(440, 220, 1040, 640) },
        };
        for (const auto& c : cases) {
            // The screens are passed in, so layouts can be tried that the test machine does not
            // have. The first of them acts as the primary one.
            const QRect placed = WindowFrame::onScreen(c.frame, minimum, c.screens, c.screens.first());
            QVERIFY2(placed == c.placed,
                qPrintable(QStringLiteral("%1: %2,%3 %4x%5").arg(QString::fromLatin1(c.what)).arg(placed.x()).arg(placed.y()).arg(placed.width()).arg(placed.height())));
        }
    }

    void closingTheMainWindowQuitsClosingTheOthersDoesNot()
    {
        Shell shell;
        TressomApp& app = shell.start();
        QWidget* about = app.windows().open(QStringLiteral("about"));
        QWidget* setUp = app.windows().open(QStringLiteral("setupReview"));
        about->close();
        setUp->close();
        QCOMPARE(shell.quits, 0);
        // Both windows are opened again so that the main window closes while others are still
        // open; that must quit too, and only once.
        app.windows().open(QStringLiteral("about"));
        app.windows().open(QStringLiteral("setupReview"));
        app.mainWindow()->close();
        QCOMPARE(shell.quits, 1);

        QAction* quit = menuAction(app.mainWindow(), QStringLiteral("Quit Tressom"));
        QVERIFY(quit);
        // The fixture only counts quits, so the menu still works after the window has closed, and
        // the command adds a second one.
        quit->trigger();
        QCOMPARE(shell.quits, 2);
    }

    void mainWindowMinimumsAndScreenshots()
    {
        Shell shell;
        TressomApp& app = shell.start();
        ContentView* content = app.contentView();
        QVERIFY(QTest::qWaitForWindowExposed(app.mainWindow()));
        QCOMPARE(app.mainWindow()->minimumSizeHint(), QSize(1040, 640));
        QCOMPARE(content->minimumSize().width(), 1040);
        QCOMPARE(content->libraryPane()->minimumWidth(), 440);
        QCOMPARE(content->runningOrderPane()->minimumWidth(), 400);
        // A collapsible splitter would let a drag shrink a pane to nothing in spite of its minimum
        // width.
        QVERIFY(!content->splitter()->childrenCollapsible());
        app.mainWindow()->resize(1040, 640);
        // The layout follows the resize through events, so the width may not be right at once.
        QTRY_COMPARE(content->width(), 1040);
        ViewTests::saveScreenshot(app.mainWindow(), QStringLiteral("main-window-live12"));
        app.model().setLiveVersion(LiveVersion::live11);
        ViewTests::saveScreenshot(app.mainWindow(), QStringLiteral("main-window-live11"));
        // Checked after both Live versions were shown, so a symbol missing in either of them is
        // caught.
        QVERIFY(SymbolIcon::missingNames().isEmpty());
        QVERIFY(AssetImage::missingNames().isEmpty());
    }

    // A long failure at the smallest window: the line wraps, cut at its end on its second line;
    // the rest is in its tooltip and in the details view the keyboard opens.
    void aLongFailureReadsWholeAtTheSmallestWindow()
    {
        Shell shell;
        const QString songs = shell.makeFolder(QStringLiteral("Songs"));
        showtest::writeFiveSongs(songs);
        // The folder has to be in the defaults before start(), so that the application finds the
        // five songs there.
        shell.defaults->setString(QStringLiteral("songsFolder"), songs);
        TressomApp& app = shell.start();
        QWidget* window = app.mainWindow();
        window->resize(ContentView::minimumWidth, ContentView::minimumHeight);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        ZelkModel& model = app.model();
        // The songs turn up while the event loop runs, so the test allows up to 20 seconds. The
        // cast gives QCOMPARE the same type on both sides.
        QTRY_COMPARE_WITH_TIMEOUT(model.songs().size(), size_t(5), 20000);
        model.addSongs(model.songs());
        const QString failure = QStringLiteral("⛔ The file \"/home/musician/Music/Shows/Friday at the Harbor Lights/Friday at the Harbor "
                                               "Lights Project/Friday at the Harbor Lights.als\" couldn't be saved: No space left on device");
        const QStringList notes { QStringLiteral("⚠️ Last Call left out: the file is cut short"),
            QStringLiteral("Broom Bap: \"Bridge\" is trimmed away to nothing and was skipped") };
        model.setStatus(failure);
        model.setStatusNotes(notes);
        RunningOrderPane& pane = *app.contentView()->runningOrderPane();
        StatusLine* line = pane.statusLabel();
        QTRY_VERIFY(line->isVisible());
        // text() keeps the whole failure, whereas shownText() is what fits after wrapping and
        // cutting.
        QCOMPARE(line->text(), failure);
        // Cause first, on the first line; the line never runs past the window.
        QVERIFY(line->shownText().startsWith(QStringLiteral("⛔ The file")));
        // One line break at most means two lines at most.
        QVERIFY(line->shownText().count(QLatin1Char('\n')) <= 1);
        // Both rectangles are in the window's coordinates, so this catches a line pushed past any
        // edge by its long text.
        QVERIFY(window->rect().contains(QRect(line->mapTo(window, QPoint(0, 0)), line->size())));
        QVERIFY(line->toolTip().contains(failure));
        for (const QString& note : notes)
            QVERIFY(line->toolTip().contains(note));
        QVERIFY(line->detailsButton()->isVisible());
        ViewTests::saveScreenshot(window, QStringLiteral("main-window-1040x640-long-failure"));

        // The details view, by keyboard: Tab to "Details…", Space.
        window->activateWindow();
        // Keyboard focus only takes effect in an active window.
        QVERIFY(QTest::qWaitForWindowActive(window));
        line->detailsButton()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(line->detailsButton(), Qt::Key_Space);
        QTRY_VERIFY(line->detailsView() && line->detailsView()->isVisible());
        QCOMPARE(line->detailsView()->findChild<QPlainTextEdit*>()->toPlainText(), StatusLine::detailsText(failure, notes));
        ViewTests::saveScreenshot(line->detailsView(), QStringLiteral("status-details"));
        line->detailsView()->close();

        // A short success needs no more than its line.
        model.setStatus(QStringLiteral("✅ Created 5-song set → Friday.als"));
        // Only the status is replaced here, the notes are not touched by the test, and still the
        // button has to go.
        QTRY_VERIFY(!line->detailsButton()->isVisible());
        QVERIFY(!line->isCut());
        QCOMPARE(line->shownText(), QStringLiteral("✅ Created 5-song set → Friday.als"));
    }

    void busyOverlayCoversTheWindowWhileMerging()
    {
        Shell shell;
        TressomApp& app = shell.start();
        ContentView* content = app.contentView();
        QVERIFY(QTest::qWaitForWindowExposed(app.mainWindow()));
        // The overlay exists only while merging; before that the accessor gives null.
        QVERIFY(!content->busyOverlay());

        app.model().setMerging(true);
        // Read without waiting: setMerging() must put up the overlay before it returns, so that no
        // click slips through in between.
        BusyOverlay* overlay = content->busyOverlay();
        QVERIFY(overlay);
        // With no status set yet, the headline falls back to a general text; the status set below
        // then replaces it.
        QCOMPARE(overlay->headline(), QStringLiteral("Building\u2026"));
        QCOMPARE(overlay->caption(), QStringLiteral("Zelking the songs into one set. A long setlist can take a minute."));
        QCOMPARE(overlay->progress()->maximum(), 0); // indeterminate
        QCOMPARE(overlay->geometry(), content->rect());

        app.model().setStatus(QStringLiteral("Building \u201CSetlist Project\u201D\u2026"));
        QCOMPARE(overlay->headline(), QStringLiteral("Building \u201CSetlist Project\u201D\u2026"));

        QPushButton* scan = content->header()->scanButton();
        // childAt() expects a point in the content's own coordinates. It is kept to test the same
        // spot again after the merge.
        const QPoint scanCentre = scan->mapTo(content, scan->rect().center());
        QWidget* hit = content->childAt(scanCentre);
        // The topmost widget there may be the overlay or something inside it; either way the Scan
        // button cannot be reached by the mouse.
        QVERIFY(hit == overlay || overlay->isAncestorOf(hit));
        ViewTests::saveScreenshot(app.mainWindow(), QStringLiteral("main-window-busy"));

        app.model().setMerging(false);
        QVERIFY(!content->busyOverlay());
        // A widget released with deleteLater() stays until its DeferredDelete event is handled.
        // Sending those events now keeps a leftover overlay from being found at the point.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        hit = content->childAt(scanCentre);
        QVERIFY(hit == scan || scan->isAncestorOf(hit));
    }

    // Compares addresses: while the application lives, shared() is the very model it owns. After
    // the inner block has destroyed the Shell, two calls must still agree with each other, so
    // shared() does not make a new model per call.
    void theApplicationsModelIsTheSharedOne()
    {
        ZelkModel* app = nullptr;
        {
            Shell shell;
            app = &shell.start().model();
            QCOMPARE(&ZelkModel::shared(), app);
        }
        // Gone with its application; the shared one is then a model of its own.
        QCOMPARE(&ZelkModel::shared(), &ZelkModel::shared());
    }

    void busyOverlayShowsProgressAndCancels()
    {
        Shell shell;
        TressomApp& app = shell.start();
        ContentView* content = app.contentView();
        ZelkModel& model = app.model();
        QVERIFY(QTest::qWaitForWindowExposed(app.mainWindow()));

        model.setMerging(true);
        BusyOverlay* overlay = content->busyOverlay();
        // Merging alone offers no Cancel; the button appears only between beginStoppableWork() and
        // endStoppableWork().
        QVERIFY(!overlay->cancelButton()->isVisible());
        QVERIFY(!overlay->messageLabel()->isVisible());

        const auto stop = model.beginStoppableWork();
        QVERIFY(overlay->cancelButton()->isVisible());
        QCOMPARE(overlay->cancelButton()->text(), QStringLiteral("Cancel"));

        struct Report {
            qint64 done;
            qint64 total;
            int maximum; // 0: indeterminate
            int value;
        };
        // A total that fits an int becomes the bar's maximum, and a count above it is held there:
        // 12 of 10 shows 10. Five billion is more than an int can hold, so the bar runs to 1000
        // instead and half the work shows as 500. A total of 0 makes the bar indeterminate.
        const Report reports[] = {
            { 3, 10, 10, 3 },
            { 12, 10, 10, 10 },
            { 2'500'000'000, 5'000'000'000, 1000, 500 }, // bytes beyond an int
            { 0, 0, 0, 0 },
        };
        for (const Report& report : reports) {
            // The signal is emitted directly, so no real merge is needed to drive the overlay.
            emit model.workProgress(report.done, report.total, QStringLiteral("Merging \u201CAlpha\u201D"));
            QCOMPARE(overlay->progress()->maximum(), report.maximum);
            // An indeterminate bar has no value worth comparing.
            if (report.maximum > 0)
                QCOMPARE(overlay->progress()->value(), report.value);
        }
        QCOMPARE(overlay->message(), QStringLiteral("Merging \u201CAlpha\u201D"));
        QVERIFY(overlay->messageLabel()->isVisible());
        emit model.workProgress(4, 9, QStringLiteral("Saving the set"));
        model.setStatus(QStringLiteral("Building \u201CSetlist Project\u201D\u2026"));
        ViewTests::saveScreenshot(app.mainWindow(), QStringLiteral("main-window-busy-progress"));

        QTest::mouseClick(overlay->cancelButton(), Qt::LeftButton);
        // Cancel only raises the flag that was handed out; the work has to read it and stop by
        // itself. The button goes when the work is declared ended.
        QVERIFY(stop->load());
        model.endStoppableWork();
        QVERIFY(!overlay->cancelButton()->isVisible());

        // A new build starts without a bar until it reports.
        model.setMerging(false);
        // The last report had a total of 9, so a maximum of 0 shows that nothing was carried over.
        // The overlay is fetched again because the earlier pointer belongs to the finished merge.
        model.setMerging(true);
        QCOMPARE(content->busyOverlay()->progress()->maximum(), 0);
        QVERIFY(!content->busyOverlay()->messageLabel()->isVisible());
        model.setMerging(false);
    }
};

TRESSOM_VIEW_TEST(ShellTests)

#include "ShellTests.moc"
