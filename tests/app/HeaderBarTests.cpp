// The header bar on a real model with fake panels: chips, Scan, the Live chooser and the tint.
#include "ShellFixture.h"
#include "ViewTestMain.h"
#include "ViewTestSupport.h"

#include "ContentView.h"
#include "HeaderBar.h"
#include "ui/BrandMark.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyles.h"
#include "ui/UpdatePill.h"
#include "ui/VersionAccent.h"

#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using shelltest::Shell;
using ViewTests::sameColor;

namespace {

// Keeps the event loop running until the model has no work left, for at most ten seconds. Checks
// on the result of a scan have to come after it.
void waitIdle(ZelkModel& model) { QTRY_VERIFY_WITH_TIMEOUT(model.workUnderWay() == 0, 10000); }

// The colour that the widget's palette holds, not the pixels on screen.
QColor textColor(QWidget* widget) { return widget->palette().color(QPalette::WindowText); }

} // namespace

// Each test builds its own Shell, so folders, settings and window start fresh. The list of missing
// symbol names is shared by the whole process and is the one thing to reset between tests.
class HeaderBarTests : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function, so a missing symbol counts against the test
    // that asked for it.
    void init() { SymbolIcon::clearMissingNames(); }

    void songsChipAndScanFollowTheChosenFolder()
    {
        Shell shell;
        TressomApp& app = shell.start();
        HeaderBar* header = app.contentView()->header();
        QVERIFY(QTest::qWaitForWindowExposed(app.mainWindow()));

        FolderChip* songs = header->songsChip();
        // With no folder chosen, the chip shows a dash in the tertiary colour instead of a name.
        QCOMPARE(songs->nameLabel()->text(), QStringLiteral("\u2014"));
        QVERIFY(sameColor(textColor(songs->nameLabel()), TextStyles::tertiary(header->palette())));
        QVERIFY(!header->scanButton()->isEnabled());
        QCOMPARE(header->templateChip()->nameLabel()->text(), QStringLiteral("\u2014"));
        // A chip may have no clear button at all or a hidden one; both are right while it has no
        // folder.
        for (FolderChip* chip : { header->songsChip(), header->outputChip(), header->templateChip() })
            QVERIFY(!chip->clearButton() || !chip->clearButton()->isVisible());

        // The fake panel answers from this queue, so the folder has to be in it before the click
        // that asks for one.
        shell.panels->folders.push_back(shell.makeFolder(QStringLiteral("Harbor Songs")));
        QTest::mouseClick(songs->browseButton(), Qt::LeftButton);
        // Choosing a folder starts work of its own. It has to end before the spy below is made, or
        // its status changes would be counted as the Scan button's.
        waitIdle(app.model());
        QCOMPARE(songs->nameLabel()->text(), QStringLiteral("Harbor Songs"));
        QVERIFY(sameColor(textColor(songs->nameLabel()), header->palette().color(QPalette::WindowText)));
        QVERIFY(header->scanButton()->isEnabled());
        QCOMPARE(header->templateChip()->nameLabel()->text(), QStringLiteral("\u2014"));

        // Scan asks the model for one rescan: its summary line is written once.
        QSignalSpy status(&app.model(), &ZelkModel::statusChanged);
        QTest::mouseClick(header->scanButton(), Qt::LeftButton);
        waitIdle(app.model());
        QCOMPARE(status.count(), 1);
        QVERIFY(SymbolIcon::missingNames().isEmpty());
    }

    void templateFolderShowsInItsChip()
    {
        Shell shell;
        TressomApp& app = shell.start();
        // Set on the model directly, without a panel. The chip is read right after, with no wait,
        // so it has to follow within the call.
        app.model().setTemplateFolder(shell.makeFolder(QStringLiteral("Gig Template")));
        QCOMPARE(app.contentView()->header()->templateChip()->nameLabel()->text(), QStringLiteral("Gig Template"));
    }

    void namesAreShownAsPlainText()
    {
        Shell shell;
        TressomApp& app = shell.start();
        // A folder may really have such a name. A label left to detect the format itself would
        // take it for rich text and hide the tags.
        app.model().setSongsFolder(shell.makeFolder(QStringLiteral("<b>Bold & <i>")));
        ElidingLabel* name = app.contentView()->header()->songsChip()->nameLabel();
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
        // The name has a fixed maximum width, so it has to be shortened in the wide window as well
        // as in the narrow one.
        for (int width : { 1040, 1800 }) {
            app.mainWindow()->resize(width, 700);
            QTRY_COMPARE(app.contentView()->width(), width);
            // Applies a pending layout at once, so the positions read below belong to the new
            // width.
            header->layout()->activate();
            ElidingLabel* name = header->songsChip()->nameLabel();
            QVERIFY(!name->wordWrap());
            QVERIFY(name->width() <= FolderChip::nameMaxWidth);
            // Only the drawn text is shortened; text() still gives the full name.
            QVERIFY(name->shownText().endsWith(QStringLiteral("\u2026")));
            QCOMPARE(name->text(), longName);
            // The long name must not raise the header's minimum width above the narrower of the
            // two window widths.
            QVERIFY(header->minimumSizeHint().width() <= 1040);
            const int right = header->width() - header->layout()->contentsMargins().right();
            // QRect::right() is the last pixel inside, one less than left plus width. In a header
            // 1040 wide with a margin of 20, the edge is at 1020 and the button's right() is 1019.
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
        // Live 12 is the choice when nothing is stored yet.
        QVERIFY(chooser->segment(1)->isChecked());
        QCOMPARE(chooser->toolTip(), LiveVersionChooser::helpText());
        QVERIFY(chooser->toolTip().startsWith(QStringLiteral("Which Ableton version the merged set is built for.")));
        QVERIFY(chooser->segment(0)->geometry().left() < chooser->segment(1)->geometry().left());

        struct Step {
            int segment;
            QString stored;
            QColor accent;
        };
        // Live 11 comes first because 12 is already chosen, so both clicks make a real change and
        // the second proves that the tint goes back.
        for (const Step& step : { Step { 0, QStringLiteral("live11"), VersionAccent::live11Accent() },
                 Step { 1, QStringLiteral("live12"), VersionAccent::live12Accent() } }) {
            QTest::mouseClick(chooser->segment(step.segment), Qt::LeftButton);
            // A key that was never stored reads as an empty text here and fails the comparison.
            QCOMPARE(shell.defaults->stringValue(QStringLiteral("liveVersion")).value_or(QString()), step.stored);
            QVERIFY(sameColor(textColor(chooser->liveLabel()), step.accent));
            QVERIFY(sameColor(header->brandMark()->tailColor(), step.accent));
            // The highlight colour of the content view's palette has to change along with its
            // accent, not just the header's own parts.
            QVERIFY(sameColor(app.contentView()->palette().color(QPalette::Highlight), step.accent));
            QVERIFY(sameColor(app.contentView()->accent(), step.accent));
        }
    }
};

TRESSOM_VIEW_TEST(HeaderBarTests)

#include "HeaderBarTests.moc"
