// The header bar on a real model with fake panels: chips, Scan, the Live chooser and the tint.
#include "app/support/ShellFixture.h"
#include "ViewTestMain.h"
#include "ViewTestSupport.h"

#include "main/ContentView.h"
#include "common/DesktopServices.h"
#include "main/HeaderBar.h"
#include "ui/BrandMark.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyles.h"
#include "ui/UpdatePill.h"
#include "ui/VersionAccent.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using shelltest::Shell;
using ViewTests::sameColor;

namespace {

// A timeout records the failure and returns from this helper alone, so the calling test still runs
// its next line. Call it before reading anything that depends on a finished scan.
void waitIdle(ZelkModel& model) { QTRY_VERIFY_WITH_TIMEOUT(model.workUnderWay() == 0, 10000); }

// Reads the palette role, not painted pixels, so the colour checks work without a screenshot.
QColor textColor(QWidget* widget) { return widget->palette().color(QPalette::WindowText); }

} // namespace

// Apart from the template panel test, which drives the dialog directly, every test starts its own
// Shell, acts by clicks or model calls, then compares what the header shows with what the model or
// the defaults hold. No test relies on state left by another.
class HeaderBarTests : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this before each test function. The missing names are kept statically, so
    // without the reset a check for an empty list could fail on a name recorded by an earlier
    // test.
    void init() { SymbolIcon::clearMissingNames(); }

    void songsChipAndScanFollowTheChosenFolder()
    {
        Shell shell;
        TressomApp& app = shell.start();
        HeaderBar* header = app.contentView()->header();
        QVERIFY(QTest::qWaitForWindowExposed(app.mainWindow()));

        FolderChip* songs = header->songsChip();
        // With no folder chosen the chip shows an em dash in the tertiary colour, and Scan stays
        // disabled because there is nothing to scan.
        QCOMPARE(songs->nameLabel()->text(), QStringLiteral("\u2014"));
        QVERIFY(sameColor(textColor(songs->nameLabel()), TextStyles::tertiary(header->palette())));
        QVERIFY(!header->scanButton()->isEnabled());
        QCOMPARE(header->templateChip()->nameLabel()->text(), QStringLiteral("\u2014"));
        // A chip may have no clear button at all, so the null test comes first; both forms count
        // as not clearable.
        for (FolderChip* chip : { header->songsChip(), header->outputChip(), header->templateChip() })
            QVERIFY(!chip->clearButton() || !chip->clearButton()->isVisible());

        // The answer has to be queued before the click, since the fake panel takes it from this
        // list while the click is being handled.
        shell.panels->folders.push_back(shell.makeFolder(QStringLiteral("Harbor Songs")));
        QTest::mouseClick(songs->browseButton(), Qt::LeftButton);
        waitIdle(app.model());
        QCOMPARE(songs->nameLabel()->text(), QStringLiteral("Harbor Songs"));
        QVERIFY(sameColor(textColor(songs->nameLabel()), header->palette().color(QPalette::WindowText)));
        QVERIFY(header->scanButton()->isEnabled());
        QCOMPARE(header->templateChip()->nameLabel()->text(), QStringLiteral("\u2014"));

        // Scan asks the model for one rescan: its summary line is written once.
        QSignalSpy status(&app.model(), &ZelkModel::statusChanged);
        // The spy was attached after the first scan went idle, so the count below covers this
        // click alone.
        QTest::mouseClick(header->scanButton(), Qt::LeftButton);
        waitIdle(app.model());
        QCOMPARE(status.count(), 1);
        QVERIFY(SymbolIcon::missingNames().isEmpty());
    }

    void templateChipBrowsesAndClearsThroughTheModel()
    {
        Shell shell;
        TressomApp& app = shell.start();
        HeaderBar* header = app.contentView()->header();
        FolderChip* chip = header->templateChip();
        QVERIFY(QTest::qWaitForWindowExposed(app.mainWindow()));

        // What the chip shows for one template state: label, clear button and tooltip are compared
        // together, so a change that updates just one of them fails.
        struct Expect {
            QString name;
            bool clearShown;
            QString help;
        };
        // A failed QCOMPARE leaves the lambda, not the test: the failure is recorded and the steps
        // after it still run.
        auto check = [&](const Expect& expect) {
            QCOMPARE(chip->nameLabel()->text(), expect.name);
            // isVisible() is true only when the ancestors are shown too, which is why the test
            // waits for the window to be exposed first.
            QCOMPARE(chip->clearButton()->isVisible(), expect.clearShown);
            QCOMPARE(chip->toolTip(), expect.help);
        };
        check({ QStringLiteral("\u2014"), false,
            QStringLiteral("Choose a Live Set to build on, or a project folder with an AbleSet folder in it") });

        // A project folder becomes the template folder.
        const QString folder = shell.makeFolder(QStringLiteral("Gig Template"));
        shell.panels->files.push_back(folder);
        QTest::mouseClick(chip->browseButton(), Qt::LeftButton);
        // The first browse must have opened exactly one file panel, and that panel must accept
        // folders as well as files.
        QCOMPARE(shell.panels->fileRequests.size(), size_t(1));
        QVERIFY(shell.panels->fileRequests.back().foldersToo);
        check({ QStringLiteral("Gig Template"), true, QStringLiteral("AbleSet material comes from Gig Template.") });

        // A set becomes the own template and shows while the set is built on it.
        const QString set = shell.makeFolder(QStringLiteral("Sets")) + QStringLiteral("/Gig.als");
        // An empty file is enough here; the temporary QFile closes it at the end of the statement.
        QFile(set).open(QIODevice::WriteOnly);
        shell.panels->files.push_back(set);
        QTest::mouseClick(chip->browseButton(), Qt::LeftButton);
        QCOMPARE(app.model().ownTemplate().value_or(QString()), set);
        // The set takes over the label while the tooltip still names the folder, so choosing a set
        // must not drop the folder chosen before it.
        check({ QStringLiteral("Gig.als"), true,
            QStringLiteral("Sets are built on Gig.als. AbleSet material comes from Gig Template.") });

        // The first clear goes back to the bundled base, the second forgets the folder.
        QTest::mouseClick(chip->clearButton(), Qt::LeftButton);
        check({ QStringLiteral("Gig Template"), true, QStringLiteral("AbleSet material comes from Gig Template.") });
        // The first clear changes what is shown, but the model still remembers the set.
        QCOMPARE(app.model().ownTemplate().value_or(QString()), set);
        QTest::mouseClick(chip->clearButton(), Qt::LeftButton);
        check({ QStringLiteral("\u2014"), false,
            QStringLiteral("Choose a Live Set to build on, or a project folder with an AbleSet folder in it") });

        // A cancelled panel changes nothing.
        QTest::mouseClick(chip->browseButton(), Qt::LeftButton);
        // Nothing was queued for this click, unlike the two browses above, so the panel returns no
        // choice.
        QCOMPARE(chip->nameLabel()->text(), QStringLiteral("\u2014"));
    }

    void theTemplatePanelTakesASetOrAFolder()
    {
        QTemporaryDir tmp;
        const QString folder = tmp.path() + QStringLiteral("/Gig Template");
        QDir().mkpath(folder);
        const QString set = tmp.path() + QStringLiteral("/Gig.als");
        QFile(set).open(QIODevice::WriteOnly);
        const ZelkModelEnvironment::Panels::Request request { QStringLiteral("Choose your template"), QStringLiteral("Choose"),
            { QStringLiteral("als") }, true };
        // A plain file dialog would step into a selected folder instead of accepting it, so the
        // folder is the harder case; the set checks that ordinary files still work. Each pick gets
        // a new dialog, so no selection carries over.
        for (const QString& pick : { folder, set }) {
            FileOrFolderDialog dialog(nullptr, request);
            dialog.setDirectory(tmp.path());
            dialog.selectFile(pick);
            dialog.accept();
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            QCOMPARE(dialog.chosen().value_or(QString()), pick);
        }
    }

    void outputChipBrowsesAndNeverClears()
    {
        Shell shell;
        TressomApp& app = shell.start();
        HeaderBar* header = app.contentView()->header();
        QVERIFY(QTest::qWaitForWindowExposed(app.mainWindow()));
        FolderChip* output = header->outputChip();
        QVERIFY(output->browseButton()->isEnabled());
        const QString folder = shell.makeFolder(QStringLiteral("Built Sets"));
        shell.panels->folders.push_back(folder);
        QTest::mouseClick(output->browseButton(), Qt::LeftButton);
        QCOMPARE(output->nameLabel()->text(), QStringLiteral("Built Sets"));
        // Checks that a value was stored, not how the path is written.
        QCOMPARE(shell.defaults->stringValue(QStringLiteral("outputFolder")).has_value(), true);
        app.model().setSongsFolder(shell.makeFolder(QStringLiteral("Harbor Songs")));
        // Both folders are set by now, the state in which the template chip would offer its clear
        // button.
        for (FolderChip* chip : { header->songsChip(), header->outputChip() })
            QVERIFY(!chip->clearButton() || !chip->clearButton()->isVisible());
    }

    void namesAreShownAsPlainText()
    {
        Shell shell;
        TressomApp& app = shell.start();
        app.model().setSongsFolder(shell.makeFolder(QStringLiteral("<b>Bold & <i>")));
        ElidingLabel* name = app.contentView()->header()->songsChip()->nameLabel();
        // text() returns the markup unchanged even for a label that renders it, so the format has
        // to be checked as well.
        QCOMPARE(name->textFormat(), Qt::PlainText);
        QCOMPARE(name->text(), QStringLiteral("<b>Bold & <i>"));
    }

    void longNameStaysOneLineAndTheRightSideStaysRight()
    {
        Shell shell;
        TressomApp& app = shell.start();
        const QString longName = QStringLiteral("A").repeated(30) + QStringLiteral("B").repeated(30);
        app.model().setSongsFolder(shell.makeFolder(longName));
        HeaderBar* header = app.contentView()->header();
        QVERIFY(QTest::qWaitForWindowExposed(app.mainWindow()));
        // The narrow and the wide window get the same checks: the name stays capped and elided
        // even when 1800 leaves room to spare.
        for (int width : { 1040, 1800 }) {
            app.mainWindow()->resize(width, 700);
            QTRY_COMPARE(app.contentView()->width(), width);
            // Applies any pending layout now, so the geometry read below belongs to the new width.
            header->layout()->activate();
            ElidingLabel* name = header->songsChip()->nameLabel();
            QVERIFY(!name->wordWrap());
            QVERIFY(name->width() <= FolderChip::nameMaxWidth);
            QVERIFY(name->shownText().endsWith(QStringLiteral("\u2026")));
            // Eliding affects shownText() only; text() keeps all 60 characters.
            QCOMPARE(name->text(), longName);
            // A long name must not raise the header's minimum width above the narrow size tested
            // here.
            QVERIFY(header->minimumSizeHint().width() <= 1040);
            const int right = header->width() - header->layout()->contentsMargins().right();
            // QRect::right() is left + width - 1, hence the + 1: a button at 900 with width 100
            // gives 999, and its true edge is 1000.
            QCOMPARE(header->scanButton()->geometry().right() + 1, right);
            QVERIFY(header->chooser()->geometry().right() < header->scanButton()->geometry().left());
            QVERIFY(header->brandMark()->width() >= header->brandMark()->sizeHint().width());
        }
    }

    void liveChooserStoresTheVersionAndTintsTheWindow()
    {
        Shell shell;
        TressomApp& app = shell.start();
        HeaderBar* header = app.contentView()->header();
        LiveVersionChooser* chooser = header->chooser();
        QCOMPARE(chooser->segment(0)->text(), QStringLiteral("11"));
        QCOMPARE(chooser->segment(1)->text(), QStringLiteral("12"));
        QVERIFY(chooser->segment(1)->isChecked());
        QCOMPARE(chooser->toolTip(), LiveVersionChooser::helpText());
        QVERIFY(chooser->toolTip().startsWith(QStringLiteral("Which Ableton version the merged set is built for.")));
        QVERIFY(chooser->segment(0)->geometry().left() < chooser->segment(1)->geometry().left());

        struct Step {
            int segment;
            QString stored;
            QColor accent;
        };
        // Segment 1 is checked at the start, so going to 0 first and then back to 1 makes both
        // clicks real changes.
        for (const Step& step : { Step { 0, QStringLiteral("live11"), VersionAccent::live11Accent() },
                 Step { 1, QStringLiteral("live12"), VersionAccent::live12Accent() } }) {
            QTest::mouseClick(chooser->segment(step.segment), Qt::LeftButton);
            QCOMPARE(shell.defaults->stringValue(QStringLiteral("liveVersion")).value_or(QString()), step.stored);
            // One click has to reach the chooser's label, the brand mark, the content palette's
            // highlight and the view's own accent; a part left on the old colour fails here.
            QVERIFY(sameColor(textColor(chooser->liveLabel()), step.accent));
            QVERIFY(sameColor(header->brandMark()->tailColor(), step.accent));
            QVERIFY(sameColor(app.contentView()->palette().color(QPalette::Highlight), step.accent));
            QVERIFY(sameColor(app.contentView()->accent(), step.accent));
        }
    }
};

TRESSOM_VIEW_TEST(HeaderBarTests)

#include "HeaderBarTests.moc"
