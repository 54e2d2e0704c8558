// The drum-rack import sheet on a made-up rack of eight pads: what it reports, where the family
// goes, renames and drops, and what an import writes.
#include "CueFixture.h"
#include "ViewTestMain.h"
#include "ViewTestSupport.h"

#include "cues/CueStyle.h"
#include "cues/GuideRackImportSheet.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QThread>
#include <QToolButton>

using namespace cuetest;

namespace {

// One pad of the made-up rack. Start and end are frame positions within the sample; leaving both
// at 0 describes a pad that plays its whole sample.
struct PadSpec {
    QString name;
    QString sample; // absolute path, found or not
    int start = 0;
    int end = 0;
};

QByteArray rackXml(const std::vector<PadSpec>& pads)
{
    // Builds just the nesting needed to carry a pad's name, sample range and sample path. The
    // result is plain XML, and callers gzip it before writing the .adg file.
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ableton MajorVersion=\"5\"><GroupDevicePreset><BranchPresets>\n";
    int id = 0;
    for (const PadSpec& pad : pads) {
        // Names and paths are escaped because they sit inside quoted attributes. The relative path
        // is left empty, so the absolute one is the only location given. The values are filled in
        // one after another, so a name or path must not itself contain a marker such as %4, or a
        // later value would land in it.
        xml += QStringLiteral("<DrumBranchPreset Id=\"%1\"><Name Value=\"%2\" /><DevicePresets><AbletonDevicePreset Id=\"0\"><Device>"
                              "<OriginalSimpler Id=\"0\"><Player><MultiSampleMap><SampleParts><MultiSamplePart Id=\"0\">"
                              "<SampleStart Value=\"%3\" /><SampleEnd Value=\"%4\" /><SampleRef><FileRef><RelativePathType Value=\"3\" />"
                              "<RelativePath Value=\"\" /><Path Value=\"%5\" /></FileRef></SampleRef></MultiSamplePart></SampleParts>"
                              "</MultiSampleMap></Player></OriginalSimpler></Device></AbletonDevicePreset></DevicePresets>"
                              "</DrumBranchPreset>\n")
                   .arg(id++)
                   .arg(pad.name.toHtmlEscaped())
                   .arg(pad.start)
                   .arg(pad.end)
                   .arg(pad.sample.toHtmlEscaped())
                   .toUtf8();
    }
    xml += "</BranchPresets></GroupDevicePreset></Ableton>\n";
    return xml;
}

// A library, a rack file of eight pads and a shown import sheet, with helpers that act as the user
// and wait for the result. The sheet is declared last so that it is destroyed first, while the
// library and the list its callback writes to still exist. That callback holds this object's
// address, so a Rack must stay where it was built.
struct Rack {
    Library lib;
    QString rack;
    QStringList imported;
    std::unique_ptr<GuideRackImportSheet> sheet;

    // `readingDelayMs` holds each reading of the pads back that long before it reads.
    explicit Rack(int readingDelayMs = 0)
    {
        // The standard library supplies the existing collections that the picker is later expected
        // to list.
        lib.standard();
        const QString samples = lib.outside("Samples");
        writeRecording(samples + "/Verse.wav", 1.0);
        writeRecording(samples + "/Break.aif", 2.0);
        writeRecording(samples + "/Chorus.wav", 1.0);
        writeRecording(samples + "/Intro.wav", 1.0);
        // Lies two folders below the test's outside folder, away from the path the rack names, so
        // it is found only once the user points the sheet at Elsewhere.
        writeRecording(lib.outside("Elsewhere/Deep/Outro.wav"), 1.0);
        // Five pads point at files that exist: Verse 1, the break, both chorus pads and Intro. Pre
        // Chorus 2, Outro and Tag do not. The two chorus pads differ only in case and spaces, to
        // make their cue names collide, and the break carries a range shorter than its file.
        rack = writeBytes(lib.outside("Racks/Guides.adg"), gzip(rackXml({
                                                              { "Verse 1", samples + "/Verse.wav" },
                                                              { "Pre Chorus 2", "/nowhere/at/all/PreChorus.wav" },
                                                              { "break  down", samples + "/Break.aif", 100, 899 },
                                                              { "Chorus", samples + "/Chorus.wav" },
                                                              { " chorus ", samples + "/Chorus.wav" },
                                                              { "Intro", samples + "/Intro.wav" },
                                                              { "Outro", "/nowhere/at/all/Outro.wav" },
                                                              { "Tag", "/nowhere/at/all/Tag.wav" },
                                                          })));
        GuideRackImportSheet::Services services { lib.panels, lib.workspace, {} };
        // Only the timing is changed: after the pause the real reader runs with the same
        // arguments, so the report is the same, just later.
        if (readingDelayMs > 0)
            services.readPads = [readingDelayMs](const QString& rack, const QString& family, const QStringList& roots,
                                    const QHash<QString, QString>& renamed) {
                QThread::msleep(static_cast<unsigned long>(readingDelayMs));
                return GuideRackImport::readPads(rack, family, roots, renamed);
            };
        sheet = std::make_unique<GuideRackImportSheet>(
            lib.guideSamples(), [this](const QString& family) { imported << family; }, services);
        sheet->show();
    }

    bool choose(const QString& path)
    {
        // The answer to the file dialog has to be queued before the click that asks for it.
        lib.panels->files.push_back(path);
        QSignalSpy read(sheet.get(), &GuideRackImportSheet::padsRead);
        sheet->chooseButton()->click();
        // The wait only notices a signal sent after it begins, so this relies on the reading
        // finishing after the click has returned. False means that nothing arrived within ten
        // seconds.
        return read.wait(10000);
    }
    // Does the same for any other action that makes the sheet read its pads again, such as a
    // rename or a newly located folder.
    bool readAgain(const std::function<void()>& action)
    {
        QSignalSpy read(sheet.get(), &GuideRackImportSheet::padsRead);
        action();
        return read.wait(10000);
    }
    bool import()
    {
        QSignalSpy done(sheet.get(), &GuideRackImportSheet::importFinished);
        sheet->importButton()->click();
        // Busy until the result lands.
        const bool busy = sheet->isWorking() && !sheet->importButton()->isEnabled();
        // The finished signal also comes after a failed import, so true means only that the import
        // ran and ended. Callers check the outcome themselves.
        return busy && done.wait(10000);
    }
};

} // namespace

// Takes the import sheet from choosing a rack, through renames, drops and destinations, to the
// files an import writes. Readings and imports finish later than the action that starts them, so
// each test waits for the sheet's signal before looking at it. Cue names are the key to drops and
// to the files written, which is why several tests type a name and then act before it is
// committed.
class GuideRackImportSheetTests : public QObject {
    Q_OBJECT
private slots:
    void theReportOfARack()
    {
        Rack r;
        QCOMPARE(r.sheet->size(), QSize(560, 520));
        QCOMPARE(r.sheet->chooseButton()->text(), QString("Choose Rack\u2026"));
        QCOMPARE(r.sheet->importButton()->text(), QString("Import"));
        QVERIFY(!r.sheet->importButton()->isEnabled());
        // There is no destination to pick until a rack has been read.
        QVERIFY(!r.sheet->collectionPicker()->isVisible());
        screenshot(r.sheet.get(), "rack-import-empty");

        QVERIFY(r.choose(r.rack));
        QCOMPARE(r.lib.panels->asked.back().types, QStringList { "adg" });
        QCOMPARE(r.sheet->chooseButton()->text(), QString("Choose a Different Rack\u2026"));
        // The count is by pad, so the chorus sample that two pads use counts twice.
        QCOMPARE(r.sheet->summaryLabel()->text(), QString("8 pads, 5 samples found"));
        QCOMPARE(r.sheet->summaryIcon()->property("symbol").toString(), QString("info.circle.fill"));
        QCOMPARE(r.sheet->summaryIcon()->property("symbolColor").value<QColor>(), CueStyle::blue());
        QVERIFY(r.sheet->missingNote()->isVisible());
        QVERIFY(r.sheet->sharedWarning()->isVisible());
        // "Chorus" and " chorus " both become CHORUS once trimmed and put in capitals.
        QCOMPARE(r.sheet->sharedWarning()->text(), QString("Two pads share a cue name: CHORUS. The later one wins."));
        // The number on the button also counts pads, so it says 5 although the two chorus pads
        // will share one file name.
        QCOMPARE(r.sheet->importButton()->text(), QString("Import 5 Cues"));
        QVERIFY(r.sheet->importButton()->isEnabled());
        QVERIFY(r.sheet->padView("break  down")->cropped->isVisible());
        QVERIFY(!r.sheet->padView("Verse 1")->cropped->isVisible());
        QVERIFY(r.sheet->padView("Outro")->notFound->isVisible());
        // The family is named after the rack file, Guides.adg, until the user types something
        // else.
        QCOMPARE(r.sheet->familyPathLabel()->text(), QString("Guides"));
        QCOMPARE(r.sheet->familyPathLabel()->toolTip(), "Written to " + r.lib.guideSamples() + "/Guides");
        screenshot(r.sheet.get(), "rack-import-read");

        // A located folder finds a lost sample.
        r.lib.panels->folders.push_back(r.lib.outside("Elsewhere"));
        QVERIFY(r.readAgain([&] { r.sheet->locateSamples(); }));
        // Outro.wav is in Elsewhere/Deep, so the search goes into subfolders. PreChorus and Tag
        // exist nowhere and stay lost.
        QCOMPARE(r.sheet->summaryLabel()->text(), QString("8 pads, 6 samples found"));
        QCOMPARE(r.sheet->searchingLabel()->text(), QString("searching Elsewhere"));

        // Dropping every pad with a sample leaves nothing to import.
        for (const char* pad : { "Verse 1", "break  down", "Chorus", "Intro", "Outro" })
            r.sheet->padView(pad)->drop->click();
        // Five clicks empty a list of six found pads, because drops are kept by cue name: dropping
        // Chorus takes " chorus " with it.
        QCOMPARE(r.sheet->importButton()->text(), QString("Import"));
        QVERIFY(!r.sheet->importButton()->isEnabled());
        QVERIFY(!r.sheet->padView("Outro")->cue->isEnabled());
        // The button is a toggle. On a dropped pad it offers to bring the cue back, while the name
        // field stays locked.
        QCOMPARE(r.sheet->padView("Outro")->drop->toolTip(), QString("Keep this cue"));
        QVERIFY(r.sheet->missingNote()->isVisible());
    }

    void textsAndCounts()
    {
        QCOMPARE(GuideRackImportSheet::importTitle(0), QString("Import"));
        QCOMPARE(GuideRackImportSheet::importTitle(1), QString("Import 1 Cue"));
        QCOMPARE(GuideRackImportSheet::importTitle(12), QString("Import 12 Cues"));
        // Only the word "sample" changes with its number; "pads" stays plural even for one.
        QCOMPARE(GuideRackImportSheet::summaryText(1, 1), QString("1 pads, 1 sample found"));
        QCOMPARE(GuideRackImportSheet::summaryText(8, 0), QString("8 pads, 0 samples found"));
        struct Case {
            int64_t start, end, frames;
            bool cropped;
        };
        // Of 100 frames the last is 99, so an end of 99 is the whole sample and 98 is a crop. An
        // end of 0 counts as no end set, and any start above 0 is a crop. With a frame count of 0
        // the length is unknown, so even a start of 5 is not reported.
        const Case cases[] = { { 1, 0, 100, true }, { 0, 98, 100, true }, { 0, 99, 100, false }, { 0, 0, 100, false }, { 5, 0, 0, false } };
        for (const Case& c : cases) {
            GuideRackImport::Pad pad;
            pad.startFrame = c.start;
            pad.endFrame = c.end;
            pad.frameCount = c.frames;
            QCOMPARE(GuideRackImportSheet::isCropped(pad), c.cropped);
        }

        Library lib;
        const QString one = writeRecording(lib.outside("One.wav"), 0.5);
        const QString rack = writeBytes(lib.outside("One.adg"), gzip(rackXml({ { "Verse", one } })));
        // This sheet is never shown, so the checks below ask whether a part would be visible
        // within it; plain isVisible would be false for everything.
        GuideRackImportSheet sheet(lib.guideSamples(), {}, GuideRackImportSheet::Services { lib.panels, lib.workspace });
        QSignalSpy read(&sheet, &GuideRackImportSheet::padsRead);
        sheet.chooseRack(rack);
        QVERIFY(read.wait(10000));
        QCOMPARE(sheet.summaryLabel()->text(), QString("1 pads, 1 sample found"));
        // The check mark replaces the info icon when no sample is missing.
        QCOMPARE(sheet.summaryIcon()->property("symbol").toString(), QString("checkmark.circle.fill"));
        QCOMPARE(sheet.importButton()->text(), QString("Import 1 Cue"));
        QVERIFY(!sheet.sharedWarning()->isVisibleTo(&sheet));
        QVERIFY(!sheet.missingNote()->isVisibleTo(&sheet));

        const QString junk = writeBytes(lib.outside("Junk.adg"), "not a preset at all");
        sheet.chooseRack(junk);
        // The signal is sent for a reading that fails too; otherwise this wait would time out.
        QVERIFY(read.wait(10000));
        QCOMPARE(sheet.failureLabel()->text(), QString("could not read Junk.adg as an Ableton preset"));
        // The report of the earlier good rack must go, or its pads could still be imported under
        // the junk file's name.
        QVERIFY(!sheet.report());
        QVERIFY(!sheet.importButton()->isEnabled());
    }

    void whereTheFamilyGoes()
    {
        Rack r;
        // Added after the sheet was built, so finding beta in the list shows that the collections
        // are looked up later than that.
        writeRecording(r.lib.guide("beta/Voice/MAIN/x.wav"), 0.5);
        QVERIFY(r.choose(r.rack));
        QStringList choices;
        for (int i = 0; i < r.sheet->collectionPicker()->count(); ++i)
            choices << r.sheet->collectionPicker()->itemText(i);
        // Capitals sort before small letters, which puts beta last among the folders. The two
        // fixed entries frame the list.
        QCOMPARE(choices, (QStringList { "Guide Samples (top level)", "Mine", "Stock", "beta", "New Collection\u2026" }));

        struct Case {
            QString collection, newCollection, leaf, path;
        };
        // An empty collection means the top level and "/new" means the typed one; the slash keeps
        // it from matching a real folder name. Outer spaces and slashes are removed from both
        // parts, so " Live Choir/ " with "/Low " gives "Live Choir/Low", while the slash inside
        // "Alto/Soft" stays. If nothing is left, " / /" falls back to the top level and a leaf of
        // " / " to the rack's name. The typed collection counts only with "/new", hence
        // "Stock/Bass".
        const Case cases[] = {
            { "/new", " / /", "Alto", "Alto" },
            { "", "", " / ", "Guides" },
            { "Mine", "", "Alto/Soft", "Mine/Alto/Soft" },
            { "/new", " Live Choir/ ", "/Low ", "Live Choir/Low" },
            { "Stock", "ignored", "Bass", "Stock/Bass" },
        };
        for (const Case& c : cases) {
            r.sheet->setCollection(c.collection);
            r.sheet->setNewCollection(c.newCollection);
            r.sheet->setLeafName(c.leaf);
            QCOMPARE(r.sheet->familyPath(), c.path);
            QCOMPARE(r.sheet->newCollectionField()->isVisibleTo(r.sheet.get()), c.collection == "/new");
        }

        // Another rack starts over, but keeps where it goes.
        r.sheet->setCollection("Mine");
        // A drop and a search folder are set up here so that there is something for the next rack
        // to clear.
        r.sheet->padView("Intro")->drop->click();
        r.lib.panels->folders.push_back(r.lib.outside("Elsewhere"));
        QVERIFY(r.readAgain([&] { r.sheet->locateSamples(); }));
        // A byte copy under another name, so whatever differs afterwards comes from choosing a new
        // file and not from its pads.
        const QString other = writeBytes(r.lib.outside("Racks/Second.adg"), readBytes(r.rack));
        QVERIFY(r.choose(other));
        QVERIFY(r.sheet->dropped().isEmpty());
        QVERIFY(r.sheet->renamed().isEmpty());
        QVERIFY(r.sheet->searchRoots().isEmpty());
        QCOMPARE(r.sheet->collection(), QString("Mine"));
        // The chosen collection stays, but the leaf follows the new file's name.
        QCOMPARE(r.sheet->familyPath(), QString("Mine/Second"));
    }

    void aNameTypedThenDroppedIsNotImported()
    {
        Rack r;
        QVERIFY(r.choose(r.rack));
        QLineEdit* field = r.sheet->padView("Chorus")->cue;
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, "CHORUS 2");
        // No Return: the trash button takes the typed name first.
        r.sheet->padView("Chorus")->drop->click();
        // The drop is filed under the new name. Filing it under CHORUS would have dropped the
        // other chorus pad instead and imported this one.
        QVERIFY(r.sheet->dropped().contains("CHORUS 2"));
        QVERIFY(!r.sheet->dropped().contains("CHORUS"));
        QVERIFY(r.import());
        // The callback receives the family's path, and a successful import closes the sheet.
        QCOMPARE(r.imported, QStringList { "Guides" });
        QVERIFY(!r.sheet->isVisible());
        const QString main = r.lib.guide("Guides/MAIN");
        QVERIFY(!QFileInfo::exists(main + "/CHORUS 2.wav"));
        // Written from the second chorus pad, which kept the shared name.
        QVERIFY(QFileInfo::exists(main + "/CHORUS.wav"));
        // The file keeps the .aif ending of its source.
        QVERIFY(QFileInfo::exists(main + "/BREAKDOWN.aif"));
    }

    void aNameLeftWithoutReturnIsTakenWhenTheFieldIsLeft()
    {
        Rack r;
        QVERIFY(r.choose(r.rack));
        QLineEdit* field = r.sheet->padView("Intro")->cue;
        // A field reports losing focus only if its window is active, and the commit tested here
        // hangs on that.
        r.sheet->activateWindow();
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, "  welcome ");
        // Moving to another field commits the name, and a changed name makes the sheet read the
        // pads again.
        QVERIFY(r.readAgain([&] { r.sheet->padView("Tag")->cue->setFocus(); }));
        // The field keeps what was typed, spaces included; only the cue name in the report is
        // trimmed and put in capitals.
        QCOMPARE(field->text(), QString("  welcome "));
        bool found = false;
        for (const auto& pad : r.sheet->report()->pads)
            found = found || (pad.padName == "Intro" && pad.cueName == "WELCOME");
        QVERIFY(found);
    }

    void aLateReadingKeepsTheFailureThatCameAfterIt()
    {
        // The order of reading and import depends on timing, so the scene is repeated with a fresh
        // rack each time.
        for (int run = 0; run < 20; ++run) {
            // The 60 ms pause gives the import time to fail before the reading it set off comes
            // back.
            Rack r(60);
            QVERIFY(r.choose(r.rack));
            // A leaf of ".." is refused as a destination, which makes the import fail reliably.
            r.sheet->setLeafName("..");
            // A name typed without Return: Import commits it, which starts a reading that lands
            // after the import has failed.
            QLineEdit* field = r.sheet->padView("Intro")->cue;
            QTest::mouseClick(field, Qt::LeftButton);
            field->selectAll();
            QTest::keyClicks(field, "WELCOME");
            // Created before the import, because the reading may already land while import() is
            // waiting for its own signal.
            QSignalSpy read(r.sheet.get(), &GuideRackImportSheet::padsRead);
            QVERIFY(r.import());
            QVERIFY(r.sheet->failure());
            // The second half accepts a reading that arrived during import(), which the wait alone
            // would miss.
            QVERIFY(read.wait(10000) || !read.isEmpty());
            // This is the point of the test: the late result belongs to an action from before the
            // failure, so it must not wipe the message. The run number tells which round failed.
            QVERIFY2(r.sheet->failure(), qPrintable(QString::number(run)));
            QVERIFY(r.sheet->failureLabel()->isVisible());
            // A reading the user starts after the failure clears it.
            r.sheet->setLeafName("Mine Now");
            QVERIFY(r.readAgain([&] {
                QTest::mouseClick(r.sheet->padView("Tag")->cue, Qt::LeftButton);
                QTest::keyClicks(r.sheet->padView("Tag")->cue, "X");
                // Return commits the name right away, so this reading clearly starts after the
                // failure.
                QTest::keyClick(r.sheet->padView("Tag")->cue, Qt::Key_Return);
            }));
            QVERIFY(!r.sheet->failure());
        }
    }

    void aFailedImportKeepsEverything()
    {
        Rack r;
        QVERIFY(r.choose(r.rack));
        r.sheet->padView("Intro")->drop->click();
        r.sheet->setLeafName("..");
        // True here although the import fails, since the helper only reports that it ran to its
        // end.
        QVERIFY(r.import());
        QVERIFY(r.sheet->isVisible());
        QVERIFY(r.imported.isEmpty());
        QVERIFY(r.sheet->failure());
        QVERIFY(r.sheet->failureLabel()->isVisible());
        // The report, the drop and the enabled button all survive, so the user can correct the
        // name and try again without choosing the rack anew.
        QVERIFY(r.sheet->report());
        QVERIFY(r.sheet->dropped().contains("INTRO"));
        QVERIFY(r.sheet->importButton()->isEnabled());
        screenshot(r.sheet.get(), "rack-import-failed");
        r.sheet->setLeafName("Mine Now");
        QVERIFY(r.import());
        QCOMPARE(r.imported, QStringList { "Mine Now" });
        // The drop made before the failure still holds in the second attempt.
        QVERIFY(!QFileInfo::exists(r.lib.guide("Mine Now/MAIN/INTRO.wav")));
    }
};

TRESSOM_VIEW_TEST(GuideRackImportSheetTests)
#include "GuideRackImportSheetTests.moc"
