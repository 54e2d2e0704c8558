// The road of one build through the main window, on the real model and core: a songs folder
// browsed and scanned, three songs added, a transition and a transposition chosen, "Review",
// then "Build" in the Set Up window; the set is written and reported. Only the panels and the
// workspace are fakes. Then the ways it stops: the output question cancelled, an output that
// is a file, and a build cancelled while it runs.
#include "app/support/ShellFixture.h"
#include "ViewTestMain.h"
#include "ViewTestSupport.h"

#include "main/AddSongSheet.h"
#include "main/ContentView.h"
#include "main/HeaderBar.h"
#include "runningorder/RunningOrderList.h"
#include "main/RunningOrderPane.h"
#include "setup/SetupReviewView.h"
#include "runningorder/TransitionView.h"
#include "runningorder/TransposeControl.h"
#include "document/ALSDocument.h"
#include "document/LiveVersionRules.h"
#include "support/HarborLane.h"
#include "support/LiveInvariants.h"
#include "support/ModelRoad.h"
#include "support/PlaybackEquivalence.h"

#include <QApplication>
#include <QDir>
#include <QThread>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

// The setting shared by the tests below: a running app with a real model, a folder of three songs
// and an empty output folder. Each test creates its own, so no order, status or queued answer
// carries over.
struct Road {
    shelltest::Shell shell;
    // The app gets the same object through its services, so a test can read afterwards which
    // folders were revealed.
    std::shared_ptr<testsupport::RecordingWorkspace> workspace = std::make_shared<testsupport::RecordingWorkspace>();
    QString songs;
    QString output;
    // Borrowed from shell.app, which owns the app; valid as long as the shell is.
    TressomApp* app = nullptr;

    // A set builder that reports its first song and then waits until the build is stopped.
    std::shared_ptr<std::atomic<bool>> holding = std::make_shared<std::atomic<bool>>(false);

    // The order matters: the song files are written first, then the services are changed, and only
    // then is the app created from them. With held set, the builder is replaced by one that cannot
    // finish by itself.
    explicit Road(bool held = false)
    {
        songs = shell.makeFolder(QStringLiteral("Songs"));
        testsupport::writeHarborLane(songs);
        output = shell.makeFolder(QStringLiteral("Built"));
        TressomApp::Services services = shell.services();
        services.environment.workspace = workspace;
        if (held) {
            auto flag = holding;
            services.environment.buildSet = [flag](const std::vector<SetItem>& items, const QString&, const MergeOptions&, const QString&,
                                                LiveVersion, const std::optional<ALSMerger::ReturnPlan>&, const SetlistBuilder::Progress& progress) {
                // The first report may already answer that the build is stopped. Then the flag
                // stays down, so a raised flag means that the build got past its first report.
                if (!progress(0, int64_t(items.size()), items.front().song.title))
                    throw SetlistBuilder::Cancelled();
                *flag = true;
                // progress() returns false once the build is stopped, and that is the only way out
                // of the loop. The short sleep keeps the wait from using a whole processor core.
                while (progress(0, int64_t(items.size()), items.front().song.title))
                    QThread::msleep(2);
                throw SetlistBuilder::Cancelled();
                // Control does not get here, but the statement gives the lambda its return type;
                // with nothing but throws it would be deduced as void.
                return SetlistBuilder::Report {};
            };
        }
        shell.app = std::make_unique<TressomApp>(services);
        shell.app->start();
        app = shell.app.get();
        app->mainWindow()->resize(1280, 820);
    }
    ZelkModel& model() const { return app->model(); }
    ContentView& content() const { return *app->contentView(); }
    RunningOrderPane& pane() const { return *content().runningOrderPane(); }
    void shot(const QString& name) const { ViewTests::saveScreenshot(app->mainWindow(), name); }

    // Steps 1 to 3: songs scanned and added, the set named, a link and a transposition.
    bool prepare()
    {
        // Queued before the click, since the fake panel takes its answer from here when the browse
        // button asks.
        shell.panels->folders.push_back(songs);
        content().header()->songsChip()->browseButton()->click();
        // Browsing starts a scan of its own. It has to be over before the scan button is pressed,
        // so that the next wait concerns the second scan.
        if (!QTest::qWaitFor([&] { return !model().scanning() && model().songs().size() == 3; }, 20000))
            return false;
        content().header()->scanButton()->click();
        // Here the song count proves nothing, as it was already 3 after browsing; the status text
        // is what tells that a scan has been reported.
        if (!QTest::qWaitFor([&] { return !model().scanning() && model().status() == QStringLiteral("Scanned 3 songs"); }, 20000))
            return false;
        pane().nameField()->setFocus();
        // This name returns in later checks: the project folder becomes "Harbor Night Project" and
        // the set in it "Harbor Night.als".
        QTest::keyClicks(pane().nameField(), QStringLiteral("Harbor Night"));
        shot(QStringLiteral("road-1-scanned"));

        // The empty state is the running order's placeholder, so its button is used while no song
        // has been added yet.
        pane().emptyState()->findChild<QAbstractButton*>()->click();
        if (!QTest::qWaitFor([&] { return content().addSongSheet() != nullptr; }, 5000))
            return false;
        AddSongSheet* sheet = content().addSongSheet();
        // Makes sure that all three songs can be added before the click; otherwise the tests would
        // go on with a shorter order.
        if (sheet->addAllButton()->text() != QStringLiteral("Add all 3"))
            return false;
        sheet->addAllButton()->click();
        sheet->doneButton()->click();
        // Waits until the sheet is really gone, so that it does not stand in front of the main
        // window in the steps that follow.
        return QTest::qWaitFor([&] { return !content().addSongSheet(); }, 5000);
    }
};

} // namespace

class BuildRoadWindowTests : public QObject {
    Q_OBJECT
private slots:
    // The whole way with the real builder. The checks go from the window's state while building to
    // the files on disk, which are read back and compared with the songs played alone.
    void fromASongsFolderToABuiltSet()
    {
        Road road;
        QVERIFY(QTest::qWaitForWindowExposed(road.app->mainWindow()));
        QVERIFY(road.prepare());
        QCOMPARE(road.pane().countLabel()->text(), QStringLiteral("3 songs"));
        QList<RowSlot*> rows = road.pane().list()->rowSlots();
        QCOMPARE(rows.size(), 3);
        // A transition sits between two songs, so three rows have two of them and the last row has
        // none.
        for (int i = 0; i < 2; ++i)
            QCOMPARE(rows[i]->row()->transition()->chip()->summary(), QStringLiteral("+1 bar gap"));
        QVERIFY(!rows[2]->row()->transition());

        rows[1]->row()->markLive(true);
        QMenu* menu = rows[1]->row()->transition()->menu();
        // The entry is picked by its text. If no entry had that text nothing would be triggered,
        // and the comparison after the loop would fail.
        for (QAction* action : menu->actions())
            if (action->text() == QStringLiteral("Gapless (AutoLink)"))
                action->trigger();
        // The transition is shown on the row of the song before it but stored with the song it
        // leads into: chosen on row 1, it is found in item 2.
        QCOMPARE(road.model().items()[2].transition, SongTransition::autoLink());
        rows[2]->row()->markLive(true);
        rows[2]->row()->transpose()->plusButton()->click();
        QCOMPARE(road.model().items()[2].transpose, 1);
        road.shot(QStringLiteral("road-2-running-order"));

        // Review, then Build; the output question is answered with the empty folder.
        road.shell.panels->folders.push_back(road.output);
        std::vector<qint64> progress;
        // Collects the finished amounts from here on, so that their order can be checked once the
        // build is over.
        QObject::connect(&road.model(), &ZelkModel::workProgress, &road.model(), [&](qint64 done, qint64, const QString&) { progress.push_back(done); });
        road.pane().reviewButton()->click();
        auto* setUp = qobject_cast<SetupReviewView*>(road.app->windows().window(QStringLiteral("setupReview")));
        QVERIFY(setUp);
        QVERIFY(QTest::qWaitForWindowExposed(setUp));
        // The window opens before it is ready to build; the button must not be pressed until the
        // review allows it.
        QTRY_VERIFY_WITH_TIMEOUT(setUp->buildEnabled(), 20000);
        ViewTests::saveScreenshot(setUp, QStringLiteral("road-3-set-up"));
        // The window deletes itself when the build starts. The guarded pointer turns null then,
        // while setUp would be left dangling, so setUp is not used after the click.
        QPointer<SetupReviewView> guard(setUp);
        setUp->buildButton()->click();
        QTRY_VERIFY(!guard);
        // This and the following checks look at the window during the build, so they stand before
        // the wait for its end.
        QVERIFY(road.model().merging());
        QVERIFY(road.content().busyOverlay());
        QCOMPARE(road.content().busyOverlay()->headline(), QStringLiteral("Building \u201CHarbor Night Project\u201D\u2026"));
        QVERIFY(road.pane().workingIndicator()->isVisibleTo(&road.pane()));
        QCOMPARE(road.pane().workingText(), QStringLiteral("Working\u2026"));
        QVERIFY(!road.pane().reviewButton()->isVisibleTo(&road.pane()));
        road.shot(QStringLiteral("road-4-building"));
        // This is a real build that writes a set, hence the generous limit of two minutes.
        QVERIFY(QTest::qWaitFor([&] { return !road.model().merging(); }, 120000));

        // The set is there, sound, and reported.
        QVERIFY2(road.model().status().startsWith(QStringLiteral("\u2705 Created \u201CHarbor Night Project\u201D")), qPrintable(road.model().status()));
        QVERIFY(!road.content().busyOverlay());
        // Progress may stand still but not go back: 0, 0, 1, 3 passes, 0, 2, 1 does not. With
        // fewer than two reports there is nothing to compare.
        for (size_t i = 1; i < progress.size(); ++i)
            QVERIFY(progress[i] >= progress[i - 1]);
        const QString project = road.output + QStringLiteral("/Harbor Night Project");
        const QString set = project + QStringLiteral("/Harbor Night.als");
        QVERIFY(QFileInfo::exists(set));
        // Reads the set anew from disk, so what is checked is the written file and not the
        // builder's data.
        const ALSDocument built(set);
        // The findings come as text, empty when there are none. Comparing with an empty string
        // makes a failure print them.
        QCOMPARE(QString::fromStdString(testsupport::liveInvariantFindings(built)), QString());
        // The transposed, AutoLinked songs play as they do alone.
        std::string unread;
        const std::optional<playback::ProjectChoices> chosen = playback::choicesOfProject(project, &unread);
        // Without a value the project could not be read; the reason is then in unread and is shown
        // with the failure.
        QVERIFY2(chosen.has_value(), unread.c_str());
        QCOMPARE(QString::fromStdString(playback::checkEquivalence(chosen->builtSet, chosen->choices).text()), QString());
        for (const LiveVersionRules::Violation& v : LiveVersionRules::check(set, LiveVersion::live12))
            QVERIFY2(!v.fatal, qPrintable(v.rule + QStringLiteral(": ") + v.detail));
        // Comparing the whole list shows that the project folder was revealed once and nothing
        // else was.
        QCOMPARE(road.workspace->revealed, QStringList { project });
        // Fills the menu directly, so its entries can be read without popping it up.
        road.pane().buildRecentsMenu();
        QStringList recents;
        for (QAction* action : road.pane().recentsMenu()->actions())
            recents << action->text();
        QVERIFY(recents.contains(QStringLiteral("Harbor Night, 3 songs \u00B7 ") + RunningOrderPane::abbreviatedDate(QDateTime::currentDateTime())));
        road.shot(QStringLiteral("road-5-built"));
        // The finished window is the README's picture.
        const QString readmePicture = QStringLiteral(TRESSOM_SCREENSHOT_DIR "/main-window.png");
        QVERIFY(road.app->mainWindow()->grab().save(readmePicture));
    }

    // Cancelling the output question must leave no trace: no build, no overlay, the same status
    // and an empty output folder.
    void cancelledOutputQuestionBuildsNothing()
    {
        Road road;
        QVERIFY(QTest::qWaitForWindowExposed(road.app->mainWindow()));
        QVERIFY(road.prepare());
        const QString before = road.model().status();
        // No answer queued: the output panel is cancelled.
        road.pane().reviewButton()->click();
        auto* setUp = qobject_cast<SetupReviewView*>(road.app->windows().window(QStringLiteral("setupReview")));
        QTRY_VERIFY_WITH_TIMEOUT(setUp->buildEnabled(), 20000);
        setUp->buildAndOpen();
        // Checked without waiting, since the cancelled question has to be settled by the time
        // buildAndOpen() returns.
        QVERIFY(!road.model().merging());
        QVERIFY(!road.content().busyOverlay());
        QCOMPARE(road.model().status(), before);
        QVERIFY(QDir(road.output).isEmpty());
    }

    // A plain file stands where the output folder should be. The build must end with an error
    // status and leave the running order and the disk as they were.
    void outputThatIsAFileFailsWithTheOrderIntact()
    {
        Road road;
        QVERIFY(QTest::qWaitForWindowExposed(road.app->mainWindow()));
        QVERIFY(road.prepare());
        const QString file = road.output + QStringLiteral("/not a folder");
        QFile plain(file);
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        // A copy, not a reference, so the order after the failure is compared with the one before
        // it.
        const std::vector<SetItem> order = road.model().items();
        const QString before = road.model().status();
        // The output is set on the model this time, so no answer is queued for the panel.
        road.model().setOutputFolder(file);
        road.pane().reviewButton()->click();
        auto* setUp = qobject_cast<SetupReviewView*>(road.app->windows().window(QStringLiteral("setupReview")));
        QTRY_VERIFY_WITH_TIMEOUT(setUp->buildEnabled(), 20000);
        setUp->buildAndOpen();
        // merging() alone could be false because the build has not begun; the changed status shows
        // that it has ended.
        QVERIFY(QTest::qWaitFor([&] { return !road.model().merging() && road.model().status() != before; }, 120000));
        QVERIFY2(road.model().status().startsWith(QStringLiteral("\u26D4 ")), qPrintable(road.model().status()));
        QVERIFY(!road.content().busyOverlay());
        // The plain file is still the only entry, so the failed build left no half-written project
        // beside it.
        QCOMPARE(QDir(road.output).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList { QStringLiteral("not a folder") });
        QCOMPARE(road.model().items(), order);
        road.shot(QStringLiteral("road-failed"));
    }

    // Uses the held builder, so the build surely still runs while the keyboard is tried and ends
    // only through the cancel button.
    void cancelWhileTheBuildRuns()
    {
        Road road(true);
        QVERIFY(QTest::qWaitForWindowExposed(road.app->mainWindow()));
        QVERIFY(road.prepare());
        road.shell.panels->folders.push_back(road.output);
        road.pane().reviewButton()->click();
        auto* setUp = qobject_cast<SetupReviewView*>(road.app->windows().window(QStringLiteral("setupReview")));
        QTRY_VERIFY_WITH_TIMEOUT(setUp->buildEnabled(), 20000);
        setUp->buildAndOpen();
        // Waits until the builder has reported and is about to enter its waiting loop, so that
        // cancelling meets a build under way and not one about to start.
        QVERIFY(QTest::qWaitFor([&] { return road.holding->load(); }, 20000));
        QVERIFY(road.content().busyOverlay());
        QTRY_VERIFY(road.content().busyOverlay()->cancelButton()->isVisibleTo(road.content().busyOverlay()));
        road.shot(QStringLiteral("road-cancel"));
        // The keyboard stays on the card while the build runs: Tab and Shift+Tab cycle in it and
        // typing changes no setting.
        BusyOverlay* overlay = road.content().busyOverlay();
        // QApplication::focusWidget() is null unless a window of the app is active, so the window
        // is activated before any focus check.
        road.app->mainWindow()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(road.app->mainWindow()));
        // Asks for the focus anew at each call and accepts the overlay itself or any widget inside
        // it.
        auto onCard = [&] {
            QWidget* focus = QApplication::focusWidget();
            return focus && (focus == overlay || overlay->isAncestorOf(focus));
        };
        QTRY_VERIFY(onCard());
        // The settings as they are before any key is pressed, for comparison after the typing.
        const QString setName = road.model().setName();
        const LiveVersion version = road.model().liveVersion();
        const std::optional<QString> songsFolder = road.model().songsFolder();
        const std::optional<QString> outputFolder = road.model().outputFolder();
        // Both directions are tried, singly and twice in a row, and the focus is checked after
        // each key so that a brief escape is noticed as well.
        for (const Qt::Key key : { Qt::Key_Tab, Qt::Key_Backtab, Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Backtab, Qt::Key_Backtab }) {
            QTest::keyClick(QApplication::focusWidget(), key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
            QVERIFY(onCard());
        }
        // Focus given to a control under the card comes back to it.
        road.pane().nameField()->setFocus(Qt::MouseFocusReason);
        // No retry here: the focus must already be back when setFocus() returns, or the next keys
        // could reach the name field.
        QVERIFY(onCard());
        // The keys go to whatever has the focus. The comparisons below show that neither the text
        // nor the shortcuts changed a setting, and merging() that Return did not stop the build.
        for (const QString& typed : { QStringLiteral("Late"), QStringLiteral("11"), QStringLiteral("12") })
            ViewTests::typeText(QApplication::focusWidget(), typed);
        for (const auto& [key, modifiers] : std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> {
                 { Qt::Key_O, Qt::ControlModifier }, { Qt::Key_Comma, Qt::ControlModifier }, { Qt::Key_Return, Qt::NoModifier } })
            QTest::keyClick(QApplication::focusWidget(), key, modifiers);
        QVERIFY(onCard());
        QVERIFY(road.model().merging());
        QCOMPARE(road.model().setName(), setName);
        QCOMPARE(road.model().liveVersion(), version);
        QCOMPARE(road.model().songsFolder(), songsFolder);
        QCOMPARE(road.model().outputFolder(), outputFolder);
        QCOMPARE(road.shell.checks->now, 0);
        // From here the stop reaches the builder through progress(), which returns false; the
        // builder then throws Cancelled and the model reports it as its status.
        road.content().busyOverlay()->cancelButton()->click();
        QVERIFY(QTest::qWaitFor([&] { return !road.model().merging(); }, 20000));
        QCOMPARE(road.model().status(), QStringLiteral("\u26D4 Build cancelled."));
        QVERIFY(!road.content().busyOverlay());
        // A cancelled build costs nothing of the work done before it: the three songs are still in
        // the order.
        QCOMPARE(road.model().items().size(), size_t(3));
    }
};

TRESSOM_VIEW_TEST(BuildRoadWindowTests)

#include "BuildRoadWindowTests.moc"
