// The settings' guide family block in a host window: the family row, imports from a folder or
// zip and from a drum rack, the sheets it opens, and the voice picker no screen places.
#include "CueFixture.h"
#include "ViewTestMain.h"
#include "ViewTestSupport.h"

#include "cues/CueFamilyControls.h"
#include "cues/CuesVoicePicker.h"
#include "cues/GuideFamilyMenu.h"
#include "sound/ClickFamilies.h"
#include "sound/ImportError.h"

#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSemaphore>
#include <QToolButton>
#include <QVBoxLayout>

using namespace cuetest;

namespace {

// The library is declared before the window, so the controls in the window are destroyed while the
// temporary folder and the library override still exist.
struct Host {
    Library lib;
    QWidget window;
    // The pointer does not own the controls. Adding them to the window's layout makes the window
    // their parent, and it deletes them unless a test has done so first.
    CueFamilyControls* controls;
    std::vector<std::optional<QString>> changed;
    int orders = 0;
    int tests = 0;
    // Answers for the folder or zip panel, taken from the front. An empty queue acts like a
    // cancelled panel.
    std::deque<std::optional<QString>> sources;
    std::function<QStringList(const QString&)> importPack;

    explicit Host(std::function<QStringList(const QString&)> pack = {})
        : importPack(std::move(pack))
    {
        CueFamilyControls::Services services;
        services.panels = lib.panels;
        services.workspace = lib.workspace;
        services.library = lib.services();
        // The member is looked up when an import runs, so a test can swap importPack after the
        // controls are built. Both service lambdas hold the host's address, so it has to stay
        // alive and in place while they can be called.
        services.importPack = [this](const QString& source) { return importPack(source); };
        services.chooseFolderOrZip = [this](QWidget*, const QString&) -> std::optional<QString> {
            if (sources.empty())
                return std::nullopt;
            auto s = sources.front();
            sources.pop_front();
            return s;
        };
        controls = new CueFamilyControls(services);
        controls->onOrderCues = [this] { ++orders; };
        controls->onBuildTestSet = [this] { ++tests; };
        controls->onFamiliesChanged = [this](const std::optional<QString>& f) { changed.push_back(f); };
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(controls);
        window.resize(640, 160);
        // isVisible() is true only when the parents are shown too, so the visibility checks in
        // these tests need the window on screen.
        window.show();
    }

    // Runs one import and returns true only if the spinner took the place of the import button at
    // once and the import then settled within ten seconds. The source need not exist, because
    // importPack is supplied by the test.
    bool importFrom(const QString& source)
    {
        sources.push_back(source);
        QSignalSpy settled(controls, &CueFamilyControls::importSettled);
        controls->importFromFolderOrZip();
        // This is read before the event loop runs again, while the import is still pending. If it
        // is false, the return below skips the wait.
        const bool spun = controls->importSpinner()->isVisible() && !controls->importMenuButton()->isVisible();
        return spun && settled.wait(10000);
    }
};

} // namespace

class CueFamilyControlsTests : public QObject {
    Q_OBJECT
private slots:
    void withoutFamiliesOnlyTheFinderAndImportsWork()
    {
        Host host;
        QVERIFY(host.controls->installingLabel()->isVisible());
        QVERIFY(!host.controls->familyMenu()->isVisible());
        QVERIFY(!host.controls->cueLibraryButton()->isEnabled());
        QVERIFY(!host.controls->orderCuesButton()->isEnabled());
        QVERIFY(!host.controls->testSetButton()->isEnabled());
        QVERIFY(host.controls->finderButton()->isEnabled());
        QVERIFY(host.controls->importMenuButton()->isEnabled());
        screenshot(&host.window, "cue-family-controls-empty");

        host.controls->finderButton()->click();
        QCOMPARE(host.lib.workspace->opened, QStringList { host.lib.guideSamples() });
        // The fixture has written no recording in this test, so the folder has to come from the
        // code under test.
        QVERIFY(QFileInfo(host.lib.guideSamples()).isDir());
        QCOMPARE(host.controls->finderButton()->toolTip(), "Show the guide families' folder: " + host.lib.guideSamples());
    }

    void theRowsFollowTheSettings()
    {
        Host host;
        host.lib.standard();
        // The family list is handed over by the host, and the names match what standard() wrote,
        // so the cue library opened below finds real recordings.
        host.controls->setFamilies({ "Stock/English", "Choir" });
        host.controls->setFamily("Choir");
        host.controls->setStatus("\u2705 Built \u201CGuide Test Set.als\u201D on the Desktop.");
        QCOMPARE(host.controls->familyMenu()->text(), QString("Choir"));
        QVERIFY(host.controls->cueLibraryButton()->isEnabled());
        // The two buttons do no work of their own here. The clicks have to reach the callbacks
        // that count them in the host.
        host.controls->orderCuesButton()->click();
        host.controls->testSetButton()->click();
        QCOMPARE(host.orders, 1);
        QCOMPARE(host.tests, 1);
        QVERIFY(host.controls->statusLabel()->isVisible());
        host.controls->setBuildingTest(true);
        QVERIFY(host.controls->testSpinner()->isVisible());
        QVERIFY(!host.controls->testSetButton()->isVisible());
        screenshot(&host.window, "cue-family-controls");
        host.controls->setBuildingTest(false);

        // The cue library opens on the family chosen, with or without a library root.
        for (const std::optional<QString>& root : { std::optional<QString>(), std::optional<QString>(host.lib.guideSamples()) }) {
            host.controls->setLibraryRoot(root);
            CueLibrarySheet* sheet = host.controls->openCueLibrary();
            QSignalSpy loaded(sheet, &CueLibrarySheet::loadApplied);
            // wait() counts only a signal that arrives while it waits, so the load has to finish
            // through the event loop after the sheet has been returned.
            QVERIFY(loaded.wait(10000));
            QCOMPARE(sheet->selectedFamily(), QString("Choir"));
            QCOMPARE(sheet->sampleRoot(), root.value_or(host.lib.guideSamples()));
            QCOMPARE(sheet->tab(), CueLibraryModel::Tab::cues);
            sheet->doneButton()->click();
            // The controls let go of the sheet some time after Done is clicked. Waiting for that
            // makes the next round open a new sheet.
            QTRY_VERIFY(!host.controls->cueLibrarySheet());
        }
    }

    void aFolderImportPassesItsFirstFamily()
    {
        Host host([](const QString&) { return QStringList { "MultiTracks/English", "MultiTracks/Spanish" }; });
        QVERIFY(host.importFrom("/somewhere/pack.zip"));
        // Two families were imported but the callback runs once, with the first of them.
        QCOMPARE(host.changed, (std::vector<std::optional<QString>> { QString("MultiTracks/English") }));
        QVERIFY(!host.controls->isImporting());
        QVERIFY(!host.controls->importError());

        // A cancelled panel changes nothing.
        host.importPack = [](const QString&) -> QStringList { throw GuidePack::ImportError(GuidePack::ImportError::Kind::noAudio); };
        // importFrom still returns true, because importSettled is sent for a failed import as
        // well.
        QVERIFY(host.importFrom("/somewhere/empty"));
        // The queue is empty by now, so the panel answers as cancelled. No import starts, the
        // earlier error text stays and no further family is reported.
        host.controls->importFromFolderOrZip();
        QVERIFY(!host.controls->isImporting());
        QCOMPARE(host.controls->importError().value_or(""), QString("No audio files found in that folder or zip."));
        QCOMPARE(host.changed.size(), size_t(1));
    }

    void importFailuresReadAsOneLine()
    {
        struct Case {
            std::function<QStringList()> result;
            QString text;
        };
        // Lambdas that only throw need their return type written out. An empty result counts as a
        // failure too. The detail "truncated" is left out of the unzip message, while a file
        // system error shows its path and reason.
        const std::vector<Case> cases {
            { [] { return QStringList(); }, "No guide cues found in that folder or zip." },
            { []() -> QStringList { throw GuidePack::ImportError(GuidePack::ImportError::Kind::noAudio); }, "No audio files found in that folder or zip." },
            { []() -> QStringList { throw GuidePack::ImportError(GuidePack::ImportError::Kind::emptyName); }, "Couldn't work out a family name." },
            { []() -> QStringList { throw GuidePack::ImportError(GuidePack::ImportError::Kind::unzipFailed, "truncated"); }, "Couldn't unzip that file." },
            { []() -> QStringList { throw GuidePack::FileSystemError("/x/MAIN", "Permission denied"); }, "Import failed: /x/MAIN: Permission denied" },
        };
        for (const Case& c : cases) {
            // Each case gets a new host, so no error text or family can carry over from the case
            // before.
            Host host([&](const QString&) { return c.result(); });
            QVERIFY(host.importFrom("/somewhere/pack"));
            QCOMPARE(host.controls->importError().value_or(""), c.text);
            QVERIFY(host.controls->errorLabel()->isVisible());
            QVERIFY(host.changed.empty());
        }
    }

    void aResultLandingAfterTheBlockIsGoneReachesNothing()
    {
        // The semaphore is shared with the import lambda, so it lives as long as either side needs
        // it. It starts at zero, which holds the import in acquire() until the test releases it.
        auto gate = std::make_shared<QSemaphore>(0);
        auto host = std::make_unique<Host>([gate](const QString&) {
            gate->acquire();
            return QStringList { "Late" };
        });
        host->sources.push_back("/somewhere/pack");
        host->controls->importFromFolderOrZip();
        // Getting here at all shows that the import does not run on the test's thread, where
        // acquire() would have blocked for good.
        QVERIFY(host->controls->isImporting());
        bool reached = false;
        host->controls->onFamiliesChanged = [&](const std::optional<QString>&) { reached = true; };
        // Deleting a widget also takes it out of its parent, so the window will not delete it a
        // second time. It has to happen before release(), so that the result arrives with no
        // controls left to receive it.
        delete host->controls;
        gate->release();
        // Nothing is left to send a signal, so the test gives the late result 200 ms of running
        // event loop in which it could wrongly arrive.
        QTest::qWait(200);
        QVERIFY(!reached);
    }

    void aRackImportPassesItsFamily()
    {
        Host host;
        host.lib.standard();
        host.controls->setFamilies({ "Stock/English" });
        const QString sample = writeRecording(host.lib.outside("Verse.wav"), 0.5);
        // The smallest rack this test needs: one pad named Verse whose sample path points to the
        // file just written. Racks are gzipped XML, so the text is compressed before it is saved.
        const QByteArray xml = "<?xml version=\"1.0\"?><Ableton><GroupDevicePreset><BranchPresets><DrumBranchPreset Id=\"0\">"
                               "<Name Value=\"Verse\" /><MultiSamplePart><SampleStart Value=\"0\" /><SampleEnd Value=\"0\" /><SampleRef>"
                               "<FileRef><Path Value=\""
            + sample.toUtf8() + "\" /></FileRef></SampleRef></MultiSamplePart></DrumBranchPreset></BranchPresets></GroupDevicePreset></Ableton>";
        const QString rack = writeBytes(host.lib.outside("Band Voice.adg"), gzip(xml));
        GuideRackImportSheet* sheet = host.controls->openRackImport();
        QVERIFY(sheet);
        // The path has to be queued before the click, since the panel takes its answer from this
        // queue.
        host.lib.panels->files.push_back(rack);
        QSignalSpy read(sheet, &GuideRackImportSheet::padsRead);
        sheet->chooseButton()->click();
        QVERIFY(read.wait(10000));
        QSignalSpy done(sheet, &GuideRackImportSheet::importFinished);
        sheet->importButton()->click();
        QVERIFY(done.wait(10000));
        // The family takes its name from the rack's file name: "Band Voice.adg" gives "Band
        // Voice".
        QCOMPARE(host.changed, (std::vector<std::optional<QString>> { QString("Band Voice") }));
        // The pad's name decides the recording's name, so Verse is stored as VERSE.wav in the
        // family's MAIN folder.
        QVERIFY(QFileInfo::exists(host.lib.guide("Band Voice/MAIN/VERSE.wav")));
    }

    void theVoicePickerAlone()
    {
        CuesVoicePicker picker(true);
        QCOMPARE(picker.picker()->currentText(), QString("Generate (AbleSet voice)"));
        QSignalSpy changed(&picker, &CuesVoicePicker::generateChanged);
        picker.picker()->setCurrentIndex(1);
        // Changing the index from code does not send activated, which QComboBox keeps for a choice
        // made by the user. The test sends it by hand to stand for such a pick and expects exactly
        // one change.
        emit picker.picker()->activated(1);
        QCOMPARE(changed.size(), 1);
        QVERIFY(!picker.generate());
        QCOMPARE(picker.picker()->itemText(1), QString("This family's recordings"));
        picker.show();
        screenshot(&picker, "cues-voice-picker");
    }
};

TRESSOM_VIEW_TEST(CueFamilyControlsTests)
#include "CueFamilyControlsTests.moc"
