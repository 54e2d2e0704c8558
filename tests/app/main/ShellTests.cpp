// The application entry, its windows and commands, the main window and its busy overlay.
#include "app/support/ShellFixture.h"
#include "main/RunningOrderPane.h"
#include "ViewTestMain.h"
#include "ViewTestSupport.h"

#include "main/ContentView.h"
#include "common/WindowFrame.h"
#include "setup/SetupReviewView.h"
#include "main/HeaderBar.h"
#include "ui/BrandMark.h"
#include "ui/SymbolIcon.h"
#include "ui/UpdatePill.h"

#include <QAction>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTest>

using shelltest::Shell;

namespace {

QAction* menuAction(QMainWindow* window, const QString& text)
{
    for (QAction* top : window->menuBar()->actions()) {
        if (!top->menu())
            continue;
        for (QAction* action : top->menu()->actions())
            if (action->text() == text)
                return action;
    }
    return nullptr;
}

} // namespace

class ShellTests : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        SymbolIcon::clearMissingNames();
        AssetImage::clearMissingNames();
    }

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
        QCOMPARE(shell.checks->background, 0);
        QTRY_COMPARE(shell.checks->background, 1);
        QTest::qWait(150);
        QCOMPARE(shell.checks->background, 1);
        QCOMPARE(shell.checks->now, 0);

        QAction* check = menuAction(app.mainWindow(), QStringLiteral("Check for Updates\u2026"));
        QVERIFY(check);
        check->trigger();
        QCOMPARE(shell.checks->now, 1);
        QVERIFY(QTest::qWaitForWindowExposed(app.mainWindow()));
        UpdatePill* pill = app.contentView()->header()->versionPill();
        QTest::mouseClick(pill, Qt::LeftButton);
        QCOMPARE(shell.checks->now, 2);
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
        QCOMPARE(app.windows().window(QStringLiteral("about")), first);
        QCOMPARE(first->windowTitle(), QStringLiteral("About Tressom"));
        QVERIFY(QTest::qWaitForWindowExposed(first));
        QCOMPARE(first->size(), QSize(420, 470));
        QCOMPARE(first->minimumSize(), first->maximumSize());
        auto* view = qobject_cast<AppAboutView*>(first);
        QVERIFY(view);
        QCOMPARE(view->versionText(), QStringLiteral("Version 0.1"));
        ViewTests::saveScreenshot(first, QStringLiteral("about-window"));
        QVERIFY(AssetImage::missingNames().isEmpty());
    }

    void setUpOpensOnceAtItsDefaultSize()
    {
        Shell shell;
        TressomApp& app = shell.start();
        QWidget* setUp = app.windows().open(QStringLiteral("setupReview"));
        QCOMPARE(app.windows().open(QStringLiteral("setupReview")), setUp);
        QCOMPARE(setUp->windowTitle(), QStringLiteral("Set Up"));
        QVERIFY(QTest::qWaitForWindowExposed(setUp));
        QCOMPARE(setUp->size(), QSize(860, 640));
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
            QTest::mouseClick(setUp->cancelButton(), Qt::LeftButton);
            QTRY_VERIFY(!app.windows().window(QStringLiteral("setupReview")));
            menuAction(app.mainWindow(), QStringLiteral("Quit Tressom"))->trigger();
            QCOMPARE(shell.quits, 1);
        }
        shell.app.reset();
        QVERIFY(shell.defaults->dataValue(TressomApp::mainFrameKey()));
        QCOMPARE(shell.defaults->stringValue(TressomApp::setUpFrameKey()), std::optional<QString>(QStringLiteral("{1000, 700}")));

        TressomApp& again = shell.start();
        QVERIFY(QTest::qWaitForWindowExposed(again.mainWindow()));
        QCOMPARE(again.mainWindow()->frameGeometry().topLeft(), QPoint(100, 80));
        QCOMPARE(again.mainWindow()->size(), QSize(1400, 900));
        QWidget* setUp = again.windows().open(QStringLiteral("setupReview"));
        QVERIFY(QTest::qWaitForWindowExposed(setUp));
        QCOMPARE(setUp->size(), QSize(1000, 700));
        ViewTests::saveScreenshot(again.mainWindow(), QStringLiteral("main-window-relaunched-1400x900"));
    }

    // A place on a screen that is gone comes back on the primary screen, at least at the minimum
    // size.
    void aFrameOnAGoneScreenComesBackOnThePrimaryOne()
    {
        Shell shell;
        QWidget elsewhere;
        elsewhere.setGeometry(3900, 2600, 500, 300);
        QVERIFY(shell.defaults->setData(TressomApp::mainFrameKey(), elsewhere.saveGeometry()));
        TressomApp& app = shell.start();
        QVERIFY(QTest::qWaitForWindowExposed(app.mainWindow()));
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY(screen.contains(app.mainWindow()->frameGeometry().topLeft()));
        QVERIFY(app.mainWindow()->width() >= ContentView::minimumWidth);
        QVERIFY(app.mainWindow()->height() >= ContentView::minimumHeight);

        const QList<QRect> screens { QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024) };
        const QRect primary = screens[0];
        const QSize minimum(1040, 640);
        const struct {
            const char* what;
            QRect frame;
            QRect placed;
        } cases[] = {
            { "on the primary screen", QRect(100, 80, 1400, 900), QRect(100, 80, 1400, 900) },
            { "on the second screen", QRect(2000, 50, 1100, 700), QRect(2000, 50, 1100, 700) },
            { "below the minimum", QRect(100, 80, 600, 400), QRect(100, 80, 1040, 640) },
            { "larger than its screen", QRect(2000, 0, 1500, 1100), QRect(2000, 0, 1280, 1024) },
            { "on a screen that is gone", QRect(3500, 1200, 1400, 900), QRect(260, 90, 1400, 900) },
            { "gone and small", QRect(-3000, 0, 300, 200), QRect(440, 220, 1040, 640) },
        };
        for (const auto& c : cases)
            QVERIFY2(WindowFrame::onScreen(c.frame, minimum, screens, primary) == c.placed, c.what);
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
        app.windows().open(QStringLiteral("about"));
        app.windows().open(QStringLiteral("setupReview"));
        app.mainWindow()->close();
        QCOMPARE(shell.quits, 1);

        QAction* quit = menuAction(app.mainWindow(), QStringLiteral("Quit Tressom"));
        QVERIFY(quit);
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
        QVERIFY(!content->splitter()->childrenCollapsible());
        app.mainWindow()->resize(1040, 640);
        QTRY_COMPARE(content->width(), 1040);
        ViewTests::saveScreenshot(app.mainWindow(), QStringLiteral("main-window-live12"));
        app.model().setLiveVersion(LiveVersion::live11);
        ViewTests::saveScreenshot(app.mainWindow(), QStringLiteral("main-window-live11"));
        QVERIFY(SymbolIcon::missingNames().isEmpty());
        QVERIFY(AssetImage::missingNames().isEmpty());
    }

    void busyOverlayCoversTheWindowWhileMerging()
    {
        Shell shell;
        TressomApp& app = shell.start();
        ContentView* content = app.contentView();
        QVERIFY(QTest::qWaitForWindowExposed(app.mainWindow()));
        QVERIFY(!content->busyOverlay());

        app.model().setMerging(true);
        BusyOverlay* overlay = content->busyOverlay();
        QVERIFY(overlay);
        QCOMPARE(overlay->headline(), QStringLiteral("Building\u2026"));
        QCOMPARE(overlay->caption(), QStringLiteral("Zelking the songs into one set. A long setlist can take a minute."));
        QCOMPARE(overlay->progress()->maximum(), 0); // indeterminate
        QCOMPARE(overlay->geometry(), content->rect());

        app.model().setStatus(QStringLiteral("Building \u201CSetlist Project\u201D\u2026"));
        QCOMPARE(overlay->headline(), QStringLiteral("Building \u201CSetlist Project\u201D\u2026"));

        QPushButton* scan = content->header()->scanButton();
        const QPoint scanCentre = scan->mapTo(content, scan->rect().center());
        QWidget* hit = content->childAt(scanCentre);
        QVERIFY(hit == overlay || overlay->isAncestorOf(hit));
        ViewTests::saveScreenshot(app.mainWindow(), QStringLiteral("main-window-busy"));

        app.model().setMerging(false);
        QVERIFY(!content->busyOverlay());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        hit = content->childAt(scanCentre);
        QVERIFY(hit == scan || scan->isAncestorOf(hit));
    }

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
        const Report reports[] = {
            { 3, 10, 10, 3 },
            { 12, 10, 10, 10 },
            { 2'500'000'000, 5'000'000'000, 1000, 500 }, // bytes beyond an int
            { 0, 0, 0, 0 },
        };
        for (const Report& report : reports) {
            emit model.workProgress(report.done, report.total, QStringLiteral("Merging \u201CAlpha\u201D"));
            QCOMPARE(overlay->progress()->maximum(), report.maximum);
            if (report.maximum > 0)
                QCOMPARE(overlay->progress()->value(), report.value);
        }
        QCOMPARE(overlay->message(), QStringLiteral("Merging \u201CAlpha\u201D"));
        QVERIFY(overlay->messageLabel()->isVisible());
        emit model.workProgress(4, 9, QStringLiteral("Saving the set"));
        model.setStatus(QStringLiteral("Building \u201CSetlist Project\u201D\u2026"));
        ViewTests::saveScreenshot(app.mainWindow(), QStringLiteral("main-window-busy-progress"));

        QTest::mouseClick(overlay->cancelButton(), Qt::LeftButton);
        QVERIFY(stop->load());
        model.endStoppableWork();
        QVERIFY(!overlay->cancelButton()->isVisible());

        // A new build starts without a bar until it reports.
        model.setMerging(false);
        model.setMerging(true);
        QCOMPARE(content->busyOverlay()->progress()->maximum(), 0);
        QVERIFY(!content->busyOverlay()->messageLabel()->isVisible());
        model.setMerging(false);
    }
};

TRESSOM_VIEW_TEST(ShellTests)

#include "ShellTests.moc"
