// The settings sheet on a real model: its frame and sections, the guide-choice reads and their
// order, the effective guide family, the Click section and its source switch.
#include "SettingsFixture.h"
#include "ViewTestMain.h"
#include "ViewTestSupport.h"

#include "settings/ClickPadControls.h"
#include "settings/SettingsKit.h"
#include "settings/SourceSwitch.h"
#include "ui/SymbolIcon.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <condition_variable>
#include <mutex>

using settingstest::SettingsWorld;

namespace {

// A read that waits until the test lets it go; counts the reads.
struct HeldReads {
    // Guards gates. The reading side waits on another thread than the test: the first test that
    // holds a read goes on checking the view while that read is still stuck.
    std::mutex mutex;
    std::condition_variable released;
    // How many releases have been given so far. It only grows, so a release that comes before its
    // wait is not lost.
    int gates = 0;
    int reads = 0;

    void release()
    {
        // The count changes under the lock, so a waiter cannot check it, miss the change and then
        // go to sleep after the notification.
        std::lock_guard lock(mutex);
        ++gates;
        // Wakes every waiter, as each may be waiting for a different count; those whose number is
        // not reached yet go back to sleep.
        released.notify_all();
    }
    // The n-th read (from 1) waits for the n-th release.
    void wait(int n)
    {
        std::unique_lock lock(mutex);
        // The condition covers wake-ups without a release as well as releases already given: with
        // gates at 1, wait(1) returns at once and wait(2) blocks.
        released.wait(lock, [&] { return gates >= n; });
    }
};

// The pad names in the order of the rows, so comparing the list checks the order and the number of
// rows too.
QStringList padNames(const SettingsView& view)
{
    QStringList names;
    for (ClickPadControls* row : view.padRows())
        names << row->nameLabel()->text();
    return names;
}

} // namespace

// Each test builds its own SettingsWorld. Tests that need to steer the background read replace
// readGuideChoices in the services before the view is made, then wait for guideChoicesApplied to
// know that a result has reached the view.
class SettingsSheetTests : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this before each test function. The list of missing icon names is shared, so a
    // name left by one test would otherwise fail the icon check of another.
    void init() { SymbolIcon::clearMissingNames(); }

    void frameSectionsAndClosing()
    {
        SettingsWorld world;
        auto view = world.openSheet();
        QCOMPARE(view->size(), QSize(660, 560));
        QCOMPARE(view->windowTitle(), QStringLiteral("Click & Guide"));
        QStringList titles;
        for (SettingsSection* section : view->sections())
            titles << section->titleLabel()->text();
        QCOMPARE(titles, (QStringList { "Layout", "Song titles", "Cues", "Click", "AbleSet", "Transpose", "Previews", "Add-ons", "Live bridge" }));
        QVERIFY2(SymbolIcon::missingNames().isEmpty(), qPrintable(SymbolIcon::missingNames().join(", ")));

        // Screenshots down the whole column.
        QScrollBar* bar = view->scrollArea()->verticalScrollBar();
        int shot = 0;
        // Scrolls 480 at a time. The bar clamps a value past its end, so the last shot shows the
        // bottom: with a maximum of 1000, y runs 0, 480, 960, 1440 and the fourth shot is taken at
        // 1000. A sheet that needs no scrolling still gets one shot.
        for (int y = 0;; y += 480) {
            bar->setValue(y);
            QApplication::processEvents();
            ViewTests::saveScreenshot(view.get(), QStringLiteral("settings-sheet-%1").arg(++shot));
            if (y >= bar->maximum())
                break;
        }

        QTest::mouseClick(view->doneButton(), Qt::LeftButton);
        QVERIFY(!view->isVisible());
        // Done has hidden the first sheet, so Escape needs a second one that is open.
        auto again = world.openSheet();
        QTest::keyClick(again.get(), Qt::Key_Escape);
        QVERIFY(!again->isVisible());
    }

    void padsFromTheTemplateRackReplaceTheDefaultsAndWriteUpperCaseKeys()
    {
        SettingsWorld world;
        world.makeModel();
        // The pads belong to the MIDI click, so that source is chosen before the view is built.
        world.model->setClickDefault(ZelkModel::Source::midi);
        auto held = std::make_shared<HeldReads>();
        SettingsView::Services services = world.services();
        // The real disk read behind a gate: the view stays on its defaults until the test gives
        // the first release.
        services.readGuideChoices = [held](const QStringList& fallback) {
            held->wait(1);
            return SettingsView::readGuideChoicesFromDisk(fallback);
        };
        SettingsView view(*world.model, services);
        // A failing check returns from the test early, and the read would then wait forever. This
        // guard is declared after the view and so destroyed before it, which lets the read go
        // before the view is torn down. A second release at the normal end does no harm.
        struct Release {
            std::shared_ptr<HeldReads> held;
            ~Release() { held->release(); }
        } releaseAtEnd { held };
        // Made before the view is shown, so that no signal can be missed.
        QSignalSpy applied(&view, &SettingsView::guideChoicesApplied);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // The read is still held here, so these are the four built-in pads, and with no families
        // known the effective family is empty.
        QCOMPARE(padNames(view), (QStringList { "ACCENT", "QUARTER", "EIGHTH", "SIXTEENTH" }));
        QCOMPARE(view.effectiveGuideFamily(), QString());
        held->release();
        QVERIFY(applied.wait(5000));
        // The template rack names two pads; they replace the whole default list, they are not
        // added to it.
        QCOMPARE(padNames(view), (QStringList { "ACCENT", "CLICK" }));

        ClickPadControls* click = view.padRows().at(1);
        // Each of the three edits lands in its own object of the stored sound library, under the
        // pad's upper-case name as key.
        click->pick(QStringLiteral("Wood"));
        click->setPitch(3);
        click->toggleMute();
        const QJsonObject stored = world.soundLibraryJSON();
        QCOMPARE(stored.value("clickPadFamilies").toObject().value("CLICK").toString(), QStringLiteral("Wood"));
        QCOMPARE(stored.value("clickPitches").toObject().value("CLICK").toInt(), 3);
        QCOMPARE(stored.value("clickPadMutes").toObject().value("CLICK").toBool(), true);
        view.scrollArea()->ensureWidgetVisible(view.midiBlock());
        QApplication::processEvents();
        ViewTests::saveScreenshot(&view, QStringLiteral("settings-click-midi"));
    }

    void effectiveFamilyNeverWritesTheVoice()
    {
        SettingsWorld world;
        world.makeModel();
        // A stored voice that names no family on disk. The view falls back to the default family
        // for what it shows and leaves the stored name alone, so the choice is still there if the
        // family comes back.
        world.model->setGuideVoice(QStringLiteral("Gone Family"));
        auto view = world.openSheet();
        QCOMPARE(view->familyList(), (QStringList { "Stock/English", "Choir" }));
        QCOMPARE(view->defaultFam(), QStringLiteral("Stock/English"));
        QCOMPARE(view->effectiveGuideFamily(), QStringLiteral("Stock/English"));
        QCOMPARE(world.model->guideVoice(), QStringLiteral("Gone Family"));
        // A voice that does exist is taken as it is. View and family controls are checked straight
        // after the change, with no turn of the event loop between.
        world.model->setGuideVoice(QStringLiteral("Choir"));
        QCOMPARE(view->effectiveGuideFamily(), QStringLiteral("Choir"));
        QCOMPARE(view->familyControls()->family(), QStringLiteral("Choir"));
    }

    void withoutFamilyFoldersThePacksFamiliesAreListed()
    {
        SettingsWorld world;
        // The family folders go before the model is made, so its first look finds none and the
        // pack's families are the ones left to list.
        QDir(GuidePack::dataFolder(world.library) + QStringLiteral("/Guide Samples")).removeRecursively();
        const QString pack = world.tmp.filePath(QStringLiteral("Pack"));
        // Only the folder and file names matter for the listing; the content is four bytes and no
        // playable sound.
        for (const char* file : { "Band/MAIN/Band - Intro.wav", "Band/MAIN/Band - Verse.wav" })
            settingstest::writeFile(pack + QLatin1Char('/') + QString::fromUtf8(file), QByteArray("RIFF"));
        world.makeModel();
        world.model->setSoundPackPath(pack);
        QVERIFY(world.model->guidePack().has_value());
        const QStringList packFamilies = world.model->guidePack()->familyNames();
        QVERIFY(!packFamilies.isEmpty());
        auto view = world.openSheet();
        QCOMPARE(view->familyList(), packFamilies);
        // Families that come from a pack give no default family, so the effective one is the first
        // in the list.
        QCOMPARE(view->defaultFam(), QString());
        QCOMPARE(view->effectiveGuideFamily(), packFamilies.first());
    }

    // A read begun before a newer one finishes last and is dropped.
    void anOlderReadNeverOverwritesANewerOne()
    {
        SettingsWorld world;
        world.makeModel();
        auto held = std::make_shared<HeldReads>();
        SettingsView::Services services = world.services();
        // Counted up on the reading thread and looked at from the test, hence atomic. It is
        // declared before the view, so it outlives it.
        std::atomic<int> calls { 0 };
        services.readGuideChoices = [held, &calls](const QStringList& fallback) {
            const int n = ++calls;
            SettingsView::GuideChoices choices = SettingsView::readGuideChoicesFromDisk(fallback);
            // Only the first read is held. Its families are swapped for a name that exists nowhere
            // else, so if its late result were applied the list would show it.
            if (n == 1) {
                held->wait(1);
                choices.families = QStringList { "Stale" };
            }
            return choices;
        };
        SettingsView view(*world.model, services);
        struct Release {
            std::shared_ptr<HeldReads> held;
            ~Release() { held->release(); }
        } releaseAtEnd { held };
        QSignalSpy applied(&view, &SettingsView::guideChoicesApplied);
        view.show();
        // The first read must have begun before the second is asked for; otherwise the newer one
        // could draw number 1 and be the one held.
        QTRY_COMPARE(calls.load(), 1);
        view.loadGuideChoices();
        // This signal can only come from the second read, as the first is still waiting.
        QVERIFY(applied.wait(5000));
        QCOMPARE(view.familyList(), (QStringList { "Stock/English", "Choir" }));
        held->release();
        // A dropped result sends no signal to wait for, so the test gives it 200 ms to arrive. The
        // list is then unchanged and the signal count still 1.
        QTest::qWait(200);
        QCOMPARE(view.familyList(), (QStringList { "Stock/English", "Choir" }));
        QCOMPARE(applied.count(), 1);
    }

    void sourceSwitchFolderAndRescan()
    {
        SettingsWorld world;
        world.makeModel();
        world.model->setClickDefault(ZelkModel::Source::audio);
        std::atomic<int> reads { 0 };
        SettingsView::Services services = world.services();
        services.readGuideChoices = [&reads](const QStringList& fallback) {
            ++reads;
            return SettingsView::readGuideChoicesFromDisk(fallback);
        };
        auto view = world.openSheet(services);
        QVERIFY(view->audioCaption()->isVisible());
        QCOMPARE(view->audioCaption()->text(), QStringLiteral("Using each song's own audio click."));
        QVERIFY(!view->midiBlock()->isVisible());

        // The chosen segment pressed again stores the same value again.
        QSignalSpy sourceChanged(world.model.get(), &ZelkModel::clickDefaultChanged);
        // The stored value is removed behind the model's back. The model still holds audio, so
        // finding the key again proves that the press wrote it although nothing changed.
        tressom::UserDefaults::standard().remove(QStringLiteral("clickDefault"));
        QTest::mouseClick(view->sourceSwitch()->segmentButton(ZelkModel::Source::audio), Qt::LeftButton);
        QCOMPARE(sourceChanged.count(), 1);
        QCOMPARE(tressom::UserDefaults::standard().stringValue(QStringLiteral("clickDefault")), std::optional<QString>(QStringLiteral("audio")));
        QVERIFY(view->audioCaption()->isVisible());

        // Keyboard: the switch takes focus and the arrows choose.
        view->sourceSwitch()->setFocus();
        QTest::keyClick(view->sourceSwitch(), Qt::Key_Right);
        QCOMPARE(world.model->clickDefault(), ZelkModel::Source::midi);
        QVERIFY(view->midiBlock()->isVisible());
        QVERIFY(!view->audioCaption()->isVisible());

        QTest::mouseClick(view->clickFolderButton(), Qt::LeftButton);
        // The fake workspace records the folders it is asked to reveal; the last one is the click
        // folder inside the library's data folder.
        QCOMPARE(world.workspace->revealed.last(), GuidePack::dataFolder(world.library) + QStringLiteral("/Click Samples"));
        QVERIFY(world.workspace->revealed.last().endsWith(QStringLiteral("/ZelkCore/Click Samples")));

        // A re-scan reads the tree only.
        world.addClickFamily(QStringLiteral("Vendor/Pack/Metal"));
        QSignalSpy applied(view.get(), &SettingsView::guideChoicesApplied);
        // The model's first look at the family folders may still be on its way.
        QTest::qWait(300);
        // Taken only after the wait, so that a read started by the model's first look is not
        // counted against the re-scan.
        const int readsBefore = reads;
        QTest::mouseClick(view->rescanButton(), Qt::LeftButton);
        // A re-scan announces itself with the same signal as a full read, so only the unchanged
        // read count tells the two apart.
        QVERIFY(applied.wait(5000));
        QCOMPARE(reads.load(), readsBefore);
        QCOMPARE(ClickPadControls::allFamilies(view->tree()), (QStringList { "Classic", "Metal", "Wood" }));
        QCOMPARE(ClickPadControls::allFamilies(view->tree()), ClickPadControls::allFamilies(view->tree()));
        QMenu* menu = view->padRows().front()->familyMenu();
        QStringList submenuTitles;
        for (QAction* action : menu->actions())
            submenuTitles << action->text();
        QVERIFY(submenuTitles.contains(QStringLiteral("Vendor")));

        // A family folder made while the sheet is open reads the lists again.
        QDir().mkpath(GuidePack::dataFolder(world.library) + QStringLiteral("/Guide Samples/Band/MAIN"));
        world.model->refreshGuideFamilies();
        QVERIFY(applied.wait(5000));
        QVERIFY(view->familyList().contains(QStringLiteral("Band")));
        QCOMPARE(reads.load(), readsBefore + 1);
    }
};

TRESSOM_VIEW_TEST(SettingsSheetTests)
#include "SettingsSheetTests.moc"
