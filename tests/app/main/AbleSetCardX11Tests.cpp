// The section editor's AbleSet card on a real X server without a compositing manager, where a
// window's opacity means nothing: the card that Tab shows is unmapped when the keyboard leaves
// and when the editor closes, and a click of the server's own pointer where it was reaches the
// main window under it. Skipped when there is no X server with XTest.
#include "app/support/ShellFixture.h"
#include "app/support/X11Pointer.h"
#include "ViewTestMain.h"

#include "main/ContentView.h"
#include "main/LibraryPane.h"
#include "main/RunningOrderPane.h"
#include "runningorder/RunningOrderList.h"
#include "runningorder/RunningRow.h"
#include "sections/SectionArrangeView.h"
#include "card/AddOns.h"
#include "foundation/UserDefaults.h"
#include "support/HarborLane.h"
#include "ui/DefaultsNotifier.h"
#include "ui/HoverInfo.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>

namespace {

// Who gets the presses of the pointer.
class PressWatch : public QObject {
public:
    QList<QPointer<QObject>> receivers;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType())
            receivers.append(watched);
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

class AbleSetCardX11Tests : public QObject {
    Q_OBJECT
private slots:
    void theCardGoesAndLetsTheClickThrough()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs the xcb platform on an X server");
        X11Pointer pointer;
        if (!pointer.missing().isEmpty())
            QSKIP(qPrintable(pointer.missing()));
        DefaultsNotifier::setBool(AddOns::ableSetKey, true);

        shelltest::Shell shell;
        const QString songs = shell.makeFolder(QStringLiteral("Songs"));
        testsupport::writeHarborLane(songs);
        TressomApp& app = shell.start();
        QWidget* window = app.mainWindow();
        const QRect screen = window->screen()->availableGeometry();
        window->setGeometry(screen.adjusted(0, 30, 0, 0));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        ZelkModel& model = app.model();
        shell.panels->folders.push_back(songs);
        model.chooseSongsFolder();
        QTRY_COMPARE_WITH_TIMEOUT(model.songs().size(), size_t(3), 20000);
        model.addSong(model.songs().front());
        RunningOrderPane& pane = *app.contentView()->runningOrderPane();
        QTRY_COMPARE(pane.list()->rowSlots().size(), 1);
        RunningRow* row = pane.list()->rowSlots().first()->row();
        row->markLive(true);
        row->openSections();
        QPointer<QDialog> sheet = qobject_cast<QDialog*>(row->openSheet());
        QVERIFY(sheet);
        auto* editor = sheet->findChild<SectionArrangeView*>();
        QVERIFY(editor);
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        QTRY_VERIFY_WITH_TIMEOUT(editor->loaded(), 20000);
        sheet->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(sheet));
        QCheckBox* ableSet = editor->ableSetSwitch();
        QVERIFY(ableSet && ableSet->isVisible());

        // Tab onto the switch from the control before it; Tab away again.
        HoverInfoPanel& card = HoverInfoPanel::shared();
        QWidget* before = ableSet->previousInFocusChain();
        for (int i = 0; i < 40 && (!before->isVisible() || !(before->focusPolicy() & Qt::TabFocus)); ++i)
            before = before->previousInFocusChain();
        before->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(before, Qt::Key_Tab);
        QTRY_VERIFY(ableSet->hasFocus());
        QTRY_VERIFY(card.isShowing());
        QWidget* panel = card.panel();
        QTRY_VERIFY(panel->isVisible());
        const QPoint place = panel->geometry().center();
        QTest::keyClick(ableSet, Qt::Key_Tab);
        QVERIFY(!ableSet->hasFocus());
        QVERIFY(!panel->isVisible());

        // Shown again, then its window closes.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QTRY_VERIFY(ableSet->hasFocus());
        QTRY_VERIFY(panel->isVisible());
        sheet->close();
        QTRY_VERIFY(!sheet || !sheet->isVisible());
        QVERIFY(!panel->isVisible());

        // The server's pointer where the card was: the main window under it takes the press.
        // No window manager hands the activation back.
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QWidget* under = QApplication::widgetAt(place);
        QVERIFY2(under && under->window() == window, "the card's place lies over the main window");
        PressWatch watch;
        qApp->installEventFilter(&watch);
        pointer.moveTo(place);
        QTest::qWait(50);
        pointer.press();
        pointer.release();
        QTRY_VERIFY(!watch.receivers.isEmpty());
        qApp->removeEventFilter(&watch);
        for (const QPointer<QObject>& receiver : std::as_const(watch.receivers)) {
            auto* widget = qobject_cast<QWidget*>(receiver.data());
            QVERIFY(widget);
            QCOMPARE(widget->window(), window);
        }
        tressom::UserDefaults::standard().remove(AddOns::ableSetKey);
    }
};

TRESSOM_VIEW_TEST(AbleSetCardX11Tests)

#include "AbleSetCardX11Tests.moc"
