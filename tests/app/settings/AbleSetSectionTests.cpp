// The AbleSet carry-over pane and its file picker on folders in a temporary folder.
#include "SettingsFixture.h"
#include "ViewTestMain.h"
#include "ViewTestSupport.h"

#include "settings/AbleSetTransferSection.h"
#include "settings/FilePicker.h"
#include "ui/ElidingLabel.h"
#include "ui/SymbolIcon.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using settingstest::SettingsWorld;
using Transfer = SoundLibrary::AbleSetTransfer;
using Part = Transfer::Part;

namespace {

// A project folder whose AbleSet folder holds the canvases and settings files given.
QString project(const QString& root, const QString& name, const QStringList& canvases, const QStringList& settings)
{
    // The folder stands directly under root, and its name is what the pane later shows as the
    // source's name.
    const QString folder = root + QLatin1Char('/') + name;
    // Custom Styles is made for every project, even when both lists are empty. A project built
    // from two empty lists therefore still counts as a source with something to copy, and the last
    // step of the long-name test relies on that.
    QDir().mkpath(folder + QStringLiteral("/AbleSet/Custom Styles"));
    // An empty list writes nothing, so such a project has no Canvases folder at all, and the same
    // holds for Settings below.
    for (const QString& canvas : canvases)
        settingstest::writeFile(folder + QStringLiteral("/AbleSet/Canvases/") + canvas, "{}");
    for (const QString& file : settings)
        settingstest::writeFile(folder + QStringLiteral("/AbleSet/Settings/") + file, "{}");
    return folder;
}

// Stands in for the stored settings: the pane reads and writes value through the binding, and
// writes counts how often it stored something, so a test can tell "nothing changed" from "the same
// value was written again".
struct Record {
    Transfer value;
    int writes = 0;
    // Both lambdas capture this, so the Record has to outlive the pane and must not be moved or
    // copied while a pane holds its binding. The tests declare it before the pane, which destroys
    // the two in the right order.
    Binding<Transfer> binding()
    {
        return { [this] { return value; }, [this](const Transfer& t) {
                    value = t;
                    ++writes;
                } };
    }
};

} // namespace

class AbleSetSectionTests : public QObject {
    Q_OBJECT
private slots:
    // Neither the app's template nor the record names a source here, so this pins the defaults:
    // three parts on, settings files off, and nothing to pick from.
    void freshRecordWithoutSource()
    {
        SettingsWorld world;
        Record record;
        AbleSetTransferSection pane(std::nullopt, QStringLiteral("Stock/English"), record.binding(), world.panels);
        QCOMPARE(pane.sourceName()->text(), QStringLiteral("none chosen"));
        QVERIFY(pane.sourceClear()->isHidden());
        QVERIFY(pane.warning()->isHidden());
        QVERIFY(pane.cuesBox()->isChecked());
        QCOMPARE(pane.cuesCaption()->text(), QStringLiteral("Copies \u201cStock/English\u201d recordings so AbleSet speaks in that voice."));
        for (Part part : { Part::canvases, Part::customStyles, Part::scripting })
            QVERIFY(pane.partRow(part).box->isChecked());
        QVERIFY(!pane.partRow(Part::settings).box->isChecked());
        // A part that is switched off says so whatever its files are, while canvases, switched on
        // with no known files, say "all" without a number.
        QCOMPARE(pane.partRow(Part::settings).summary->text(), QStringLiteral("not copied"));
        QCOMPARE(pane.partRow(Part::canvases).summary->text(), QStringLiteral("all"));
        // Both buttons are off, though for canvases the box is ticked: with no source there are no
        // files to choose from.
        QVERIFY(!pane.partRow(Part::canvases).choose->isEnabled());
        QVERIFY(!pane.partRow(Part::settings).choose->isEnabled());
        QVERIFY(pane.noCanvases()->isHidden());
        // An empty guide family must not leave empty quotation marks in the sentence, so the
        // caption has a wording of its own for it.
        QCOMPARE(AbleSetTransferSection::cuesLine(QString()), QStringLiteral("Copies your guide family's recordings so AbleSet speaks in that voice."));
        // Building and reading the pane must not store anything; a write here would turn defaults
        // into saved choices just by opening the settings.
        QCOMPARE(record.writes, 0);
    }

    // Walks one pane through three states in turn: a template with nothing to copy, a folder for
    // canvases alone, and a main source that is set and cleared. Each step starts from what the
    // one before left in the record.
    void templateWithoutAbleSetFolderAndPieceFolders()
    {
        SettingsWorld world;
        // The template exists but has no AbleSet folder, which is what brings up the warning and
        // the note about missing canvases.
        const QString bare = world.tmp.filePath(QStringLiteral("Plain Template"));
        QDir().mkpath(bare);
        const QString pieces = project(world.tmp.path(), QStringLiteral("Show Pieces"), { "A.json", "B.json", "C.json" }, {});
        Record record;
        AbleSetTransferSection pane(bare, QString(), record.binding(), world.panels);
        pane.show();
        QCOMPARE(pane.sourceName()->text(), QStringLiteral("Plain Template"));
        QVERIFY(!pane.warning()->isHidden());
        QCOMPARE(pane.warning()->text(), QStringLiteral("No Canvases, Custom Styles or Scripting in \u201cPlain Template\u201d."));
        QVERIFY(!pane.noCanvases()->isHidden());

        // The canvases taken from a folder of their own.
        world.panels->answers.push_back(pieces);
        // The answer has to be queued before the click, because the click opens the fake panel,
        // which takes its answer from that list.
        QTest::mouseClick(pane.partRow(Part::canvases).folder, Qt::LeftButton);
        QCOMPARE(world.panels->messages.last(), QStringLiteral("Choose the folder to take canvases from"));
        // A part's own folder is kept under the part's name in partSources and leaves the main
        // source unset.
        QCOMPARE(record.value.partSources.at("canvases"), pieces);
        QCOMPARE(pane.partRow(Part::canvases).from->text(), QStringLiteral("from Show Pieces"));
        QVERIFY(!pane.partRow(Part::canvases).clear->isHidden());
        QCOMPARE(pane.canvasChoices(), (QStringList { "A.json", "B.json", "C.json" }));
        // No names have been picked, which stands for every canvas, so the three files found give
        // "all 3" and not "3 of 3".
        QCOMPARE(pane.partRow(Part::canvases).summary->text(), QStringLiteral("all 3"));
        QVERIFY(pane.partRow(Part::canvases).choose->isEnabled());
        // The warning is about the main source, so it stays although canvases now come from
        // elsewhere.
        QVERIFY(!pane.warning()->isHidden());
        ViewTests::saveScreenshot(&pane, QStringLiteral("settings-ableset-pieces"));

        // A cancelled panel changes nothing; going back clears the piece's folder.
        const int writes = record.writes;
        // The one queued answer has been used, so this click gets a cancelled panel and the write
        // count must stand still.
        QTest::mouseClick(pane.partRow(Part::scripting).folder, Qt::LeftButton);
        QCOMPARE(record.writes, writes);
        QTest::mouseClick(pane.partRow(Part::canvases).clear, Qt::LeftButton);
        // Clearing removes the entry instead of storing an empty path; the canvases then come from
        // the main source again, which has none.
        QVERIFY(!record.value.partSources.count("canvases"));
        QVERIFY(pane.partRow(Part::canvases).from->isHidden());
        QVERIFY(pane.canvasChoices().isEmpty());

        // A main source, and back to the app's template.
        world.panels->answers.push_back(pieces);
        QTest::mouseClick(pane.sourceChoose(), Qt::LeftButton);
        // The same folder, now chosen as the main source, ends the warning because it has an
        // AbleSet folder.
        QCOMPARE(record.value.source, std::optional<QString>(pieces));
        QCOMPARE(pane.sourceName()->text(), QStringLiteral("Show Pieces"));
        QVERIFY(pane.warning()->isHidden());
        QTest::mouseClick(pane.sourceClear(), Qt::LeftButton);
        // Clearing resets the source to no value, and the pane falls back to the template it was
        // built with.
        QVERIFY(!record.value.source);
        QCOMPARE(pane.sourceName()->text(), QStringLiteral("Plain Template"));
    }

    // Checks the layout as drawn, so the pane gets a narrow fixed width and has to be exposed
    // before anything is measured.
    void aLongSourceNameIsCutInTheMiddleAndItsWarningHasATriangle()
    {
        SettingsWorld world;
        // The name must be too long for its box at a width of 480, or nothing would be cut and the
        // ellipsis check below would fail.
        const QString name = QStringLiteral("Spring Tour backing tracks with the final mixes for the big rooms and the festival stages (copy 2)");
        const QString bare = world.tmp.filePath(name);
        QDir().mkpath(bare);
        Record record;
        // The list of missing symbols is shared by all icons, so it is emptied before the pane is
        // built; otherwise a name left by an earlier test would fail the check further down.
        SymbolIcon::clearMissingNames();
        AbleSetTransferSection pane(bare, QString(), record.binding(), world.panels);
        // The height is the larger of what wrapped text needs at this width and the plain size
        // hint, so that no row is squeezed.
        pane.resize(480, std::max(pane.heightForWidth(480), pane.sizeHint().height()));
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));

        // The name keeps its start and its end, and fits its box left of the buttons.
        ElidingLabel* label = pane.sourceName();
        // text() still returns the whole name; only shownText() is shortened.
        QCOMPARE(label->text(), name);
        const QString shown = label->shownText();
        QVERIFY2(shown.startsWith(QStringLiteral("Spring Tour")) && shown.endsWith(QStringLiteral("(copy 2)")), qPrintable(shown));
        // U+2026 is the ellipsis. Its place must be neither first nor last in the string, which
        // proves the cut lies inside the name and not at an end.
        const qsizetype cut = shown.indexOf(QChar(0x2026));
        QVERIFY2(cut > 0 && cut < shown.size() - 1, qPrintable(shown));
        QVERIFY(label->fontMetrics().horizontalAdvance(shown) <= label->width());
        // The label and the button may sit in different parent widgets, so both rectangles are
        // mapped to the pane before they are compared.
        const QRect box(label->mapTo(&pane, QPoint()), label->size());
        const QRect choose(pane.sourceChoose()->mapTo(&pane, QPoint()), pane.sourceChoose()->size());
        QVERIFY(pane.rect().contains(box));
        QVERIFY(box.right() < choose.left());
        // The tooltip gives the full path, so the part cut from the name can still be read.
        QCOMPARE(label->toolTip(), bare);

        // The warning: the orange triangle before its text, which names the source whole.
        QVERIFY(!pane.warning()->isHidden());
        QVERIFY(!pane.warningIcon()->isHidden());
        QVERIFY(!pane.warningIcon()->pixmap().isNull());
        QVERIFY(SymbolIcon::missingNames().isEmpty());
        const QRect icon(pane.warningIcon()->mapTo(&pane, QPoint()), pane.warningIcon()->size());
        const QRect warning(pane.warning()->mapTo(&pane, QPoint()), pane.warning()->size());
        QVERIFY(icon.right() < warning.left());
        // The icon's top edge must fall within the first text line of the warning, since the long
        // name may wrap the warning over several lines.
        QVERIFY(icon.top() >= warning.top() && icon.top() < warning.top() + pane.warning()->fontMetrics().height());
        QCOMPARE(pane.warning()->text(), QStringLiteral("No Canvases, Custom Styles or Scripting in \u201c") + name + QStringLiteral("\u201d."));

        // A source with an AbleSet folder: neither shows.
        world.panels->answers.push_back(project(world.tmp.path(), QStringLiteral("Show Pieces"), {}, {}));
        // This project was made from two empty lists and so holds only Custom Styles; one of the
        // three folders is enough to hide both the text and its triangle.
        QTest::mouseClick(pane.sourceChoose(), Qt::LeftButton);
        QVERIFY(pane.warning()->isHidden());
        QVERIFY(pane.warningIcon()->isHidden());
    }

    // Tests the summary text as a plain function of the switch, the picked names and the files
    // found, with no pane and no folders.
    void summaries()
    {
        struct Case {
            bool on;
            QStringList names;
            QStringList choices;
            QString summary;
        };
        // An empty list of names means everything. A picked file that is gone counts on both
        // sides: with A.json and Gone.json picked and only A.json found, the text is "2 of 2" and
        // not "2 of 1".
        const Case cases[] {
            { false, { "A.json" }, { "A.json" }, "not copied" },
            { true, { "A.json", "Gone.json" }, { "A.json" }, "2 of 2" },
            { true, { "A.json" }, { "A.json", "B.json", "C.json" }, "1 of 3" },
            { true, {}, {}, "all" },
            { true, {}, { "A.json", "B.json", "C.json" }, "all 3" },
        };
        for (const Case& c : cases)
            QCOMPARE(AbleSetTransferSection::selectionSummary(c.on, c.names, c.choices), c.summary);
    }

    // The picker stores an empty list for "all files", so each change has to translate between
    // that and the ticks shown.
    void pickerTicks()
    {
        SettingsWorld world;
        QStringList chosen;
        const QStringList available { "A.json", "B.json", "C.json" };
        // The binding works on the local list by reference, so chosen has to outlive the picker.
        FilePicker picker(QStringLiteral("Canvases to copy"), QStringLiteral("canvas"), available,
            { [&] { return chosen; }, [&](const QStringList& names) { chosen = names; } }, {});
        QCOMPARE(picker.size(), QSize(420, 460));
        QCOMPARE(picker.countLabel()->text(), QStringLiteral("copying all 3"));
        // Looks the checkbox up afresh at each call, so no pointer is kept to a row widget the
        // picker might replace.
        auto box = [&](int row) { return picker.list()->itemWidget(picker.list()->item(row))->findChild<QCheckBox*>(); };
        // Unticking one file while all are copied first has to spell out the full list: empty
        // becomes A, B, C and then loses B.
        QTest::mouseClick(box(1), Qt::LeftButton);
        QCOMPARE(chosen, (QStringList { "A.json", "C.json" }));
        QCOMPARE(picker.countLabel()->text(), QStringLiteral("copying 2"));
        QVERIFY(!box(1)->isChecked());
        picker.show();
        ViewTests::saveScreenshot(&picker, QStringLiteral("settings-canvas-picker"));
        // With B ticked again all three files are picked, and the list collapses back to empty, so
        // files added later are copied too.
        QTest::mouseClick(box(1), Qt::LeftButton);
        QVERIFY(chosen.isEmpty());
        QCOMPARE(picker.countLabel()->text(), QStringLiteral("copying all 3"));
        // The list is changed behind the picker's back; the button must still clear it.
        chosen = { "B.json" };
        QTest::mouseClick(picker.allButton(), Qt::LeftButton);
        QVERIFY(chosen.isEmpty());
        // A picked name that is no longer on disk is kept. The result has three names, as many as
        // there are files, yet it must not collapse to "all", because C.json is not among them.
        QCOMPARE(FilePicker::setTicked({ "A.json", "Gone.json" }, available, "B.json", true), (QStringList { "A.json", "Gone.json", "B.json" }));
    }

    // Covers the row's name and its note together, since both are worked out from the file name
    // alone.
    void settingsFileNotes()
    {
        struct Case {
            const char* file;
            const char* row;
            std::optional<QString> note;
        };
        // Only the .json ending is dropped, so notes.txt keeps its own. The note appears for the
        // exact computer file and for one starting with "specific-", while Main.json gets none.
        const Case cases[] {
            { "Computer-Specific.json", "Computer-Specific", QString("this computer only") },
            { "specific-Studio.json", "specific-Studio", QString("this computer only") },
            { "Main.json", "Main", std::nullopt },
            { "notes.txt", "notes.txt", std::nullopt },
        };
        for (const Case& c : cases) {
            QCOMPARE(FilePicker::rowName(QString::fromUtf8(c.file)), QString::fromUtf8(c.row));
            QCOMPARE(AbleSetTransferSection::settingsFileNote(QString::fromUtf8(c.file)), c.note);
        }
    }

    // Runs the pane inside the real settings sheet, where its binding leads to the model and from
    // there to the stored sound library, unlike the Record used above.
    void sheetSectionWritesTheModelAndTheSoundLibrary()
    {
        SettingsWorld world;
        const QString source = project(world.tmp.path(), QStringLiteral("Tour"), { "Stage.json" }, { "Main.json", "Computer-Specific.json" });
        auto view = world.openSheet();
        AbleSetTransferSection* pane = view->ableSet();
        QCOMPARE(pane->cuesCaption()->text(), QStringLiteral("Copies \u201cStock/English\u201d recordings so AbleSet speaks in that voice."));
        // The caption must follow a change made in the model while the sheet is open.
        world.model->setGuideVoice(QStringLiteral("Choir"));
        QCOMPARE(pane->cuesCaption()->text(), QStringLiteral("Copies \u201cChoir\u201d recordings so AbleSet speaks in that voice."));
        world.panels->answers.push_back(source);
        QTest::mouseClick(pane->sourceChoose(), Qt::LeftButton);
        // Settings files are off by default, so a single click switches them on.
        QTest::mouseClick(pane->partRow(Part::settings).box, Qt::LeftButton);
        QCOMPARE(world.model->ableSetTransfer().source, std::optional<QString>(source));
        QVERIFY(world.model->ableSetTransfer().settings);
        // Read back from the stored JSON, to show that the change went past the model's memory.
        const QJsonObject stored = world.soundLibraryJSON().value("ableSet").toObject();
        QCOMPARE(stored.value("source").toString(), source);
        QCOMPARE(stored.value("settings").toBool(), true);
        FilePicker* picker = pane->openSettingsPicker();
        QVERIFY(picker);
        QCOMPARE(picker->list()->count(), 2);
        // Nothing was picked, so both files counted; unticking one leaves the other spelled out by
        // name, and the row behind the picker then reads "1 of 2".
        picker->setTicked(QStringLiteral("Main.json"), false);
        QCOMPARE(world.model->ableSetTransfer().settingsNames, (QStringList { "Computer-Specific.json" }));
        QCOMPARE(pane->partRow(Part::settings).summary->text(), QStringLiteral("1 of 2"));
        picker->close();
    }
};

TRESSOM_VIEW_TEST(AbleSetSectionTests)
#include "AbleSetSectionTests.moc"
