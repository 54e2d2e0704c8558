// The Cues section: the template rack check, choosing a family, a changed family list, the cue
// order sheet and the guide test set.
#include "SettingsFixture.h"
#include "ViewTestMain.h"
#include "ViewTestSupport.h"

#include "settings/SettingsKit.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>

#include <future>

using settingstest::SettingsWorld;

namespace {

const QString oneFamily = QStringLiteral("One family for both");
const QString noRack = QStringLiteral("Your template has no drum rack guide");

// The warning state is judged by the WindowText entry of the label's palette, so that entry has to
// change whenever the notice turns orange or back.
bool orange(QLabel* label) { return ViewTests::sameColor(label->palette().color(QPalette::WindowText), SettingsKit::orange()); }

} // namespace

class CuesSectionTests : public QObject {
    Q_OBJECT
private slots:
    // One model serves all the cases. Each pass sets the remembered template and the base first
    // and then opens a new sheet, so the sheet's opening check already sees both values.
    void rackCheckFollowsTheOwnTemplate()
    {
        SettingsWorld world;
        ZelkModel& model = world.makeModel();
        const QString noGuide = world.tmp.filePath(QStringLiteral("No Guide.als"));
        settingstest::writeSet(noGuide, settingstest::track("CLICK", settingstest::branch("Accent", 36)));
        const QString withRack = world.tmp.filePath(QStringLiteral("Rack.als"));
        settingstest::writeSet(withRack, settingstest::standardTemplateTracks());
        const QString unreadable = world.tmp.filePath(QStringLiteral("Broken.als"));
        // These bytes are not gzip, so loading the file fails. The last case expects that failure
        // to leave the ordinary notice and enabled controls: not being able to read a template is
        // not the same as finding no rack in it.
        settingstest::writeFile(unreadable, "not a set");

        struct Case {
            const char* name;
            ZelkModel::SetBase base;
            std::optional<QString> ownTemplate;
            bool noRack;
        };
        // The warning needs two things at once: the base is the own template, and that template
        // can be read but has no guide rack. The first two rows keep the rackless file remembered
        // while another base is chosen, which shows that the remembered path alone does not
        // trigger it.
        const Case cases[] {
            { "song 1 with a rackless template remembered", ZelkModel::SetBase::song1, noGuide, false },
            { "bundled", ZelkModel::SetBase::bundled, noGuide, false },
            { "own without a template", ZelkModel::SetBase::own, std::nullopt, false },
            { "own without a guide rack", ZelkModel::SetBase::own, noGuide, true },
            { "own with a guide rack", ZelkModel::SetBase::own, withRack, false },
            { "own and unreadable", ZelkModel::SetBase::own, unreadable, false },
        };
        for (const Case& c : cases) {
            model.setOwnTemplate(c.ownTemplate);
            model.setSetBase(c.base);
            auto view = world.openSheet();
            QSignalSpy checked(view.get(), &SettingsView::rackCheckApplied);
            // The check finishes asynchronously, so the value is polled for up to five seconds
            // instead of being read once.
            QTRY_COMPARE_WITH_TIMEOUT(view->familyHasNoRack(), c.noRack, 5000);
            QVERIFY2(view->cuesNotice()->text().startsWith(c.noRack ? noRack : oneFamily), c.name);
            QCOMPARE(orange(view->cuesNotice()), c.noRack);
            QCOMPARE(view->familyControls()->isEnabled(), !c.noRack);
            if (c.noRack) {
                view->scrollArea()->ensureWidgetVisible(view->cuesNotice());
                ViewTests::saveScreenshot(view.get(), QStringLiteral("settings-cues-no-rack"));
                // Switching the base while the sheet is open enables the controls again.
                model.setSetBase(ZelkModel::SetBase::song1);
                // Nothing here runs the event loop, so the switch to the first song's base has to
                // clear the warning, the disabled state and the text before setSetBase returns.
                QVERIFY(!view->familyHasNoRack());
                QVERIFY(view->familyControls()->isEnabled());
                QVERIFY(view->cuesNotice()->text().startsWith(oneFamily));
            }
        }
    }

    // A check begun before the base changed finishes last and is dropped.
    void anOlderRackCheckNeverOverwritesANewerOne()
    {
        SettingsWorld world;
        ZelkModel& model = world.makeModel();
        const QString noGuide = world.tmp.filePath(QStringLiteral("No Guide.als"));
        settingstest::writeSet(noGuide, settingstest::track("CLICK", settingstest::branch("Accent", 36)));
        model.setOwnTemplate(noGuide);
        model.setSetBase(ZelkModel::SetBase::own);
        auto gate = std::make_shared<std::promise<void>>();
        // The loader lambda is copied into the services, and a shared_future can be copied and
        // waited on from each copy where a plain future cannot.
        std::shared_future<void> opened = gate->get_future().share();
        SettingsView::Services services = world.services();
        std::atomic<int> loads { 0 };
        // Blocks until the test opens the gate, which holds the first check in flight. It has to
        // run off the GUI thread: the gate is opened further down this same function, so waiting
        // on the GUI thread would hang. That is also why the counter is atomic.
        services.loadGuideLanes = [opened, &loads](const QString& path) {
            ++loads;
            opened.wait();
            return GuideLaneReport::load(path);
        };
        SettingsView view(model, services);
        // A failed check macro returns from the test early, and this destructor then still
        // releases the blocked loader. It is declared after the view, so the gate opens before the
        // view is destroyed.
        struct Open {
            std::shared_ptr<std::promise<void>> gate;
            ~Open() { gate->set_value(); }
        } openAtEnd { gate };
        QSignalSpy checked(&view, &SettingsView::rackCheckApplied);
        view.show();
        // The base must not change until the loader has been entered. Otherwise there would be no
        // older check in flight to be outrun.
        QTRY_COMPARE(loads.load(), 1);
        model.setSetBase(ZelkModel::SetBase::song1);
        // The new base gets its result at once, while the first loader is still blocked. This
        // single emission is the baseline for the later count.
        QCOMPARE(checked.count(), 1);
        QVERIFY(!view.familyHasNoRack());
        openAtEnd.gate->set_value();
        // A promise accepts a value only once, and a second set_value throws. The fresh promise
        // gives the destructor something unused to fulfil, while the loader keeps waiting on the
        // old shared state through its own future.
        openAtEnd.gate = std::make_shared<std::promise<void>>();
        // Runs the event loop long enough for the released result to reach the view. The count
        // staying at 1 then shows that the result was dropped and not merely late.
        QTest::qWait(200);
        QCOMPARE(checked.count(), 1);
        QVERIFY(!view.familyHasNoRack());
        QVERIFY(view.familyControls()->isEnabled());
    }

    void choosingAFamilyAndAChangedList()
    {
        SettingsWorld world;
        auto view = world.openSheet();
        ZelkModel& model = *world.model;
        emit view->familyControls()->familyChosen(QStringLiteral("Choir"));
        QCOMPARE(model.guideVoice(), QStringLiteral("Choir"));
        // The file is read straight after the choice, so the voice has to be on disk by the time
        // the signal handler returns.
        QCOMPARE(world.soundLibraryJSON().value("guideVoice").toString(), QStringLiteral("Choir"));
        QCOMPARE(view->effectiveGuideFamily(), QStringLiteral("Choir"));

        // Changed families without a family: the lists are read again, the voice stays.
        QDir().mkpath(GuidePack::dataFolder(world.library) + QStringLiteral("/Guide Samples/Band/MAIN"));
        // The spy has to exist before the lists are read again. Each wait below needs a new
        // emission that arrives through the event loop, so one emitted inside onFamiliesChanged
        // itself would not satisfy it.
        QSignalSpy applied(view.get(), &SettingsView::guideChoicesApplied);
        view->familyControls()->onFamiliesChanged(std::nullopt);
        QVERIFY(applied.wait(5000));
        QVERIFY(view->familyList().contains(QStringLiteral("Band")));
        QCOMPARE(model.guideVoice(), QStringLiteral("Choir"));
        // With a family, it becomes the voice.
        view->familyControls()->onFamiliesChanged(QStringLiteral("Band"));
        QVERIFY(applied.wait(5000));
        QCOMPARE(model.guideVoice(), QStringLiteral("Band"));
    }

    void orderCuesOpensFromTheFamilyControls()
    {
        SettingsWorld world;
        auto view = world.openSheet();
        QTest::mouseClick(view->familyControls()->orderCuesButton(), Qt::LeftButton);
        QVERIFY(view->orderCuesView());
        // The fixture's guide pads sit on notes 36, 37 and 38, which are shown as C1, C#1 and D1.
        QCOMPARE(view->orderCuesView()->rowTexts(), (QStringList { "1 Intro C1", "2 Verse C#1", "3 Chorus D1" }));
    }

    void testSetOnTheDesktopOrElsewhere()
    {
        SettingsWorld world;
        SettingsView::Services services = world.services();
        std::atomic<int> builds { 0 };
        // Stands in for the real builder. It writes to the destination the view picked and returns
        // it, so the test can check the path, the status text and the revealed file without
        // building a set.
        services.buildTestSet = [&builds](const QString& templatePath, const QString& destination) {
            ++builds;
            QFile out(destination);
            if (!out.open(QIODevice::WriteOnly))
                throw std::runtime_error("cannot write");
            out.write(QFile(templatePath).exists() ? "set" : "");
            return destination;
        };
        // The services are passed by value, so replacing desktopFolder further down affects the
        // second sheet and leaves this one alone.
        auto view = world.openSheet(services);
        QSignalSpy settled(view.get(), &SettingsView::testSetSettled);
        view->buildGuideTestSet();
        // This status is set before buildGuideTestSet returns; the final one arrives with
        // testSetSettled.
        QCOMPARE(view->guideStatus(), QStringLiteral("Building test set…"));
        QVERIFY(settled.wait(5000));
        const QString desktopSet = world.tmp.filePath(QStringLiteral("Desktop/Guide Test Set.als"));
        QCOMPARE(view->guideStatus(), QStringLiteral("\u2705 Built \u201cGuide Test Set.als\u201d on the Desktop."));
        QCOMPARE(world.workspace->revealed.last(), desktopSet);
        QCOMPARE(view->familyControls()->statusLabel()->text(), view->guideStatus());
        // Building again while the file is already on the Desktop has to run the builder a second
        // time and not stop at the existing file.
        view->buildGuideTestSet();
        QVERIFY(settled.wait(5000));
        QCOMPARE(builds.load(), 2);
        QVERIFY(QFile::exists(desktopSet));

        // Without a Desktop the set goes to the temporary folder and the status says so.
        services.desktopFolder = [] { return std::optional<QString>(); };
        auto elsewhere = world.openSheet(services);
        QSignalSpy settledElsewhere(elsewhere.get(), &SettingsView::testSetSettled);
        elsewhere->buildGuideTestSet();
        QVERIFY(settledElsewhere.wait(5000));
        QCOMPARE(elsewhere->guideStatus(), QStringLiteral("\u2705 Built \u201cGuide Test Set.als\u201d in ") + QDir::tempPath() + QStringLiteral("."));
        // This file lies in the system's temporary folder, outside the world's own directory, so
        // it is not removed along with the world.
        QFile::remove(QDir::temp().filePath(QStringLiteral("Guide Test Set.als")));
    }

    void aTemplateWithoutAGuideLaneFailsTheRealBuild()
    {
        // The bundled template gets a click rack and no guide track. The services are the
        // fixture's unmodified ones, so the default builder runs and meets the error itself.
        SettingsWorld world(settingstest::track("CLICK", settingstest::branch("Accent", 36)));
        auto view = world.openSheet();
        QSignalSpy settled(view.get(), &SettingsView::testSetSettled);
        const int revealed = int(world.workspace->revealed.size());
        view->buildGuideTestSet();
        // testSetSettled has to be emitted after a failed build too, or this wait would time out.
        QVERIFY(settled.wait(10000));
        QVERIFY2(view->guideStatus().startsWith(QStringLiteral("\u26a0\ufe0f ")), qPrintable(view->guideStatus()));
        // The warning sign, its variation selector and the space take three UTF-16 units, so a
        // length above 3 means that some error text follows the prefix.
        QVERIFY(view->guideStatus().size() > 3);
        QCOMPARE(int(world.workspace->revealed.size()), revealed);
    }
};

TRESSOM_VIEW_TEST(CuesSectionTests)
#include "CuesSectionTests.moc"
