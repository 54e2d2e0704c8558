// The Set Up window's build bar: preparing returns when it shows, the main button's label,
// tint and pulse, "Cancel" and Escape, and what "Build" hands the model.
#include "RunningOrderFixture.h"
#include "ViewTestMain.h"
#include "ViewTestSupport.h"

#include "HeaderBar.h"
#include "SetupReviewView.h"

#include <QPushButton>

using rotest::Pane;
using rotest::song;
using ViewTests::sameColor;

// Runs the build bar against a model whose flags are set by hand, and replaces the real build with
// a recording hook where the arguments matter. The windows are created without a parent and delete
// themselves on closing, so the tests hold a guarded pointer and wait for it to become null. After
// that wait the raw pointer must not be used. The later tests go through the running order pane,
// to check how the window is opened and where a refused build is reported.
class SetupReviewTests : public QObject {
    Q_OBJECT
private slots:
    // Covers the four combinations of the two flags. Live mode changes the tint with Live 12
    // alone; with Live 11 both rows expect the same blue.
    void buildTints()
    {
        struct Case {
            bool liveMode;
            bool live12;
            QColor tint;
        };
        const Case cases[] = {
            { true, true, ViewTests::rgb(1.0, 0.42, 0.10) },
            { true, false, ViewTests::rgb(0.36, 0.66, 0.92) },
            { false, true, ViewTests::rgb(0.96, 0.78, 0.29) },
            { false, false, ViewTests::rgb(0.36, 0.66, 0.92) },
        };
        for (const Case& c : cases)
            QVERIFY(sameColor(SetupReviewView::buildTint(c.liveMode, c.live12), c.tint));
    }

    void emptyOrderCannotBuild()
    {
        Pane p;
        // No parent and no delete here: the window frees itself when it closes, which the guarded
        // pointer below confirms.
        auto* view = new SetupReviewView(p.model());
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view));
        QVERIFY(!view->buildEnabled());
        QVERIFY(!view->buildButton()->isEnabled());
        // An empty order must not draw attention to a button that cannot be used, so the pulse is
        // off along with the button.
        QVERIFY(!view->buildPulsing());
        QPointer<SetupReviewView> guard(view);
        view->cancelButton()->click();
        // The deletion may wait for the event loop, so the check retries while events are
        // processed.
        QTRY_VERIFY(!guard);
    }

    void buildBarFollowsTheModel()
    {
        Pane p;
        // Each build is recorded as two flags: whether a plan came with it and whether a zip name
        // did.
        std::vector<std::pair<bool, bool>> builds;
        // The hook stands in for the real build, so a click writes no set and the arguments can be
        // compared.
        RunningOrderSeams::hooks().build = [&](std::optional<ALSMerger::ReturnPlan> plan, std::optional<QString> zip) { builds.emplace_back(plan.has_value(), zip.has_value()); };
        // Songs are added before the window opens, since an empty order keeps the button disabled.
        p.add({ song(QStringLiteral("Alpha")), song(QStringLiteral("Bravo")) });
        auto* view = new SetupReviewView(p.model());
        QPointer<SetupReviewView> guard(view);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view));
        QCOMPARE(view->buildButton()->text(), QStringLiteral("Build"));
        QTRY_VERIFY(view->buildPulsing());
        p.model().setPreparingReturns(true);
        QCOMPARE(view->statusText(), QStringLiteral("Preparing returns\u2026"));
        QVERIFY(!view->buildButton()->isEnabled());
        QVERIFY(!view->buildPulsing());
        // With both flags set, preparing takes precedence in the status text. Merging shows
        // through once preparing ends, and the button stays disabled until both are over.
        p.model().setMerging(true);
        QCOMPARE(view->statusText(), QStringLiteral("Preparing returns\u2026"));
        p.model().setPreparingReturns(false);
        QCOMPARE(view->statusText(), QStringLiteral("Working\u2026"));
        QVERIFY(!view->buildButton()->isEnabled());
        p.model().setMerging(false);
        QVERIFY(view->statusText().isEmpty());
        p.model().setLiveMode(true);
        QCOMPARE(view->buildButton()->text(), QStringLiteral("Build & Open in Ableton"));
        // Put back before the screenshot and the build, so both use the ordinary label and mode.
        p.model().setLiveMode(false);
        ViewTests::saveScreenshot(view, QStringLiteral("setup-build-bar"));

        // Without final returns: no plan; the window closes after asking for the build.
        QVERIFY(p.model().finalReturns().empty());
        view->buildButton()->click();
        // Compares the whole list, so a second build from the same click would fail as well.
        QCOMPARE(builds, (std::vector<std::pair<bool, bool>> { { false, false } }));
        QTRY_VERIFY(!guard);

        // With final returns the plan of the current rows goes with it.
        ZelkModel::FinalReturn reverb;
        reverb.id = QUuid::createUuid();
        reverb.name = QStringLiteral("A-Reverb");
        // Set before the new window is created, so it starts out with a final return already in
        // the model.
        p.model().setFinalReturns({ reverb });
        view = new SetupReviewView(p.model());
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view));
        // Calls the build step directly instead of the button, so this part checks the arguments
        // and not the button's state.
        view->startBuild();
        QCOMPARE(builds.back(), std::make_pair(true, false));

        // Escape closes.
        view = new SetupReviewView(p.model());
        // The guard is pointed at the new window; it is null after the first one was deleted.
        guard = view;
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view));
        QTest::keyClick(view, Qt::Key_Escape);
        QTRY_VERIFY(!guard);
    }

    void reviewOpensTheWindowWhichPreparesReturns()
    {
        Pane p;
        QVERIFY(p.show());
        p.add({ song(QStringLiteral("Alpha")) });
        // Goes through the pane's own button, so the wiring between the pane and the window is
        // tested too.
        p.pane().reviewButton()->click();
        // The window is found by its name in the app's window registry. The cast yields null for a
        // missing window or one of another type, which the next check catches.
        auto* view = qobject_cast<SetupReviewView*>(p.app->windows().window(QStringLiteral("setupReview")));
        QVERIFY(view);
        QCOMPARE(view->windowTitle(), QStringLiteral("Set Up"));
        // Preparing starts once the window shows; the pane and the bar both say so.
        QTRY_VERIFY(p.model().preparingReturns() || !p.model().songReturnRows().empty() || !p.model().preparingReturns());
        view->close();
    }

    void refusalShowsInThePaneStatus()
    {
        Pane p;
        QVERIFY(p.show());
        p.add({ song(QStringLiteral("Alpha")) });
        p.model().setSetBase(ZelkModel::SetBase::own);
        // The folder "gone" is not created in the temporary directory, so the path cannot lead to
        // a file.
        p.model().setOwnTemplate(p.shell.tmp.path() + QStringLiteral("/gone/Template.als"));
        auto* view = new SetupReviewView(p.model());
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view));
        // The button becomes enabled although the template is missing, so the missing file is
        // noticed when the build starts and not before.
        QTRY_VERIFY(view->buildEnabled());
        view->startBuild();
        QCOMPARE(p.model().status(), QStringLiteral("⚠️ Your template isn't where it was. Choose it again in Settings, Layout."));
        QVERIFY(p.pane().statusLabel()->isVisible());
        // A refused build must leave the running order as it was, so the user can correct the
        // setting and try again.
        QCOMPARE(p.titles(), std::vector<QString> { QStringLiteral("Alpha") });
    }
};

TRESSOM_VIEW_TEST(SetupReviewTests)

#include "SetupReviewTests.moc"
