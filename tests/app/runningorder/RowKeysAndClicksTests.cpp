// Running rows answer the keyboard and the first click: a step of the transposition, a typed
// click-loop name and a chosen junction keep the control in use (and its focus) instead of
// rebuilding it under the user, and a press on a row the pointer never entered acts on the
// control under it. All input comes as key and mouse events.
#include "app/support/RunningOrderFixture.h"
#include "ViewTestMain.h"
#include "ViewTestSupport.h"

#include "runningorder/ArrangementChip.h"
#include "runningorder/ClickLoopCard.h"
#include "runningorder/RunningRow.h"
#include "runningorder/TransitionView.h"
#include "runningorder/TransposeControl.h"

#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTimer>

using rotest::Pane;
using rotest::song;
using Section = TemplateSongBuilder::ArrangedSection;

namespace {

QWidget* rowFocused() { return QApplication::focusWidget(); }

// One key to whatever holds the focus, then the queued work it started.
void rowPress(Qt::Key key, const QString& text = {})
{
    QWidget* target = rowFocused();
    QVERIFY(target);
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &down);
    if (QWidget* still = rowFocused()) {
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QApplication::sendEvent(still, &up);
    }
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Tabs until the widget holds the focus; false after `limit` presses.
bool rowTabTo(QWidget* const& wanted, int limit = 60)
{
    for (int i = 0; i < limit; ++i) {
        if (wanted && rowFocused() == wanted)
            return true;
        if (!rowFocused())
            return false;
        QTest::keyClick(rowFocused(), Qt::Key_Tab);
        QCoreApplication::processEvents();
    }
    return wanted && rowFocused() == wanted;
}

// A press and a release at a point of the window, sent to the widget a real pointer would hit
// there, with no move or Enter before them.
void rowClickAt(QWidget* window, const QPoint& at)
{
    QWidget* target = window->childAt(at);
    QVERIFY(target);
    const QPointF local = target->mapFrom(window, QPointF(at));
    const QPointF global = window->mapToGlobal(QPointF(at));
    QMouseEvent down(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &down);
    QMouseEvent up(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &up);
    QCoreApplication::processEvents();
}

QPoint rowCentreIn(QWidget* window, QWidget* part) { return part->mapTo(window, part->rect().center()); }

} // namespace

class RowKeysAndClicksTests : public QObject {
    Q_OBJECT
private slots:
    void transposeStepsKeepTheFocusOnTheirButton()
    {
        Pane p;
        QVERIFY(p.show());
        p.add({ song(QStringLiteral("One")), song(QStringLiteral("Two")) });
        RunningRow* row = p.list().rowSlots()[1]->row();
        p.pane().nameField()->setFocus();
        QTRY_VERIFY(p.pane().nameField()->hasFocus());
        // The row comes alive as the focus reaches it; then on to its "+".
        for (int i = 0; i < 40 && !row->isLive(); ++i)
            rowPress(Qt::Key_Tab);
        QVERIFY(row->isLive());
        QPointer<QWidget> plus = row->transpose()->plusButton();
        QVERIFY(rowTabTo(plus.data()));
        for (int i = 0; i < 3; ++i)
            rowPress(Qt::Key_Space, QStringLiteral(" "));
        QCOMPARE(p.model().items()[1].transpose, 3);
        QVERIFY(plus);
        QCOMPARE(rowFocused(), plus.data());
        QCOMPARE(row->transpose()->shownValue(), QStringLiteral("+3"));
        QCOMPARE(row->transposedKeyText(), QStringLiteral("\u2192 ") + *p.model().items()[1].song.transposedKeyLabel(3));
        QCOMPARE(p.shell.checks->now, 0);

        // Down from +12 the focus moves to "−" rather than to the window.
        std::vector<SetItem> items = p.model().items();
        items[1].transpose = 11;
        p.model().setItems(items);
        rowPress(Qt::Key_Space, QStringLiteral(" "));
        QCOMPARE(p.model().items()[1].transpose, 12);
        QCOMPARE(rowFocused(), static_cast<QWidget*>(row->transpose()->minusButton()));
        rowPress(Qt::Key_Space, QStringLiteral(" "));
        QCOMPARE(p.model().items()[1].transpose, 11);
    }

    void aClickLoopNameIsStoredAsTypedKeyByKey()
    {
        for (const QString& typed : { QStringLiteral("Walk"), QStringLiteral(" Walk ") }) {
            Pane p;
            QVERIFY(p.show());
            p.add({ song(QStringLiteral("Before")) });
            std::vector<SetItem> items = p.model().items();
            Section loop = Section::makeClickLoop(1);
            loop.clickLoopName.clear();
            items.push_back(SetItem::makeClickLoop(loop, QUuid::createUuid()));
            p.model().setItems(items);
            ClickLoopCard* card = p.list().rowSlots()[1]->row()->clickLoopCard();
            QTest::mouseClick(card->nameField(), Qt::LeftButton);
            QTRY_COMPARE(rowFocused(), static_cast<QWidget*>(card->nameField()));
            for (QChar c : typed)
                rowPress(c == QLatin1Char(' ') ? Qt::Key_Space : Qt::Key(c.toUpper().unicode()), QString(c));
            QCOMPARE(p.model().items()[1].clickLoop->clickLoopName, typed);
            QCOMPARE(rowFocused(), static_cast<QWidget*>(card->nameField()));
            QCOMPARE(p.list().rowSlots()[1]->row()->clickLoopCard(), card);
        }
    }

    void aChosenJunctionGivesTheFocusBackToItsChooser()
    {
        Pane p;
        QVERIFY(p.show());
        p.add({ song(QStringLiteral("One")), song(QStringLiteral("Two")) });
        RunningRow* row = p.list().rowSlots()[0]->row();
        p.pane().nameField()->setFocus();
        QTRY_VERIFY(p.pane().nameField()->hasFocus());
        for (int i = 0; i < 40 && !row->isLive(); ++i)
            rowPress(Qt::Key_Tab);
        QWidget* chip = row->transition()->chip();
        QVERIFY(rowTabTo(chip));
        // Space opens the chooser; Down to "Gapless (AutoLink)", Return picks it.
        QString shown;
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            for (int i = 0; i < 4 && (!menu->activeAction() || menu->activeAction()->text() != QStringLiteral("Gapless (AutoLink)")); ++i)
                QTest::keyClick(menu, Qt::Key_Down);
            shown = menu->activeAction() ? menu->activeAction()->text() : QString();
            QTest::keyClick(menu, Qt::Key_Return);
        });
        QTest::keyClick(chip, Qt::Key_Space);
        QTRY_COMPARE(p.model().items()[1].transition, SongTransition::autoLink());
        QCOMPARE(shown, QStringLiteral("Gapless (AutoLink)"));
        // The offscreen platform leaves the closed menu active; a window manager would not.
        p.app->mainWindow()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(p.app->mainWindow()));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTRY_COMPARE(rowFocused(), static_cast<QWidget*>(row->transition()->chip()));

        // A gap typed into the bar field and committed keeps the focus in the new field.
        QTimer::singleShot(0, [&] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                for (int i = 0; i < 4 && (!menu->activeAction() || menu->activeAction()->text() != QStringLiteral("Gap (bars)")); ++i)
                    QTest::keyClick(menu, Qt::Key_Down);
                QTest::keyClick(menu, Qt::Key_Return);
            }
        });
        QTest::keyClick(row->transition()->chip(), Qt::Key_Space);
        QTRY_COMPARE(p.model().items()[1].transition, SongTransition::gap(1));
        p.app->mainWindow()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(p.app->mainWindow()));
        QTRY_COMPARE(rowFocused(), static_cast<QWidget*>(row->transition()->chip()));
        QVERIFY(rowTabTo(row->transition()->barsField()));
        rowPress(Qt::Key_Backspace);
        rowPress(Qt::Key_2, QStringLiteral("2"));
        rowPress(Qt::Key_Tab);
        QCOMPARE(p.model().items()[1].transition, SongTransition::gap(2));
        QCOMPARE(p.shell.checks->now, 0);
    }

    void aFirstPressActsOnTheControlUnderIt()
    {
        enum class Control { junction, arrangement, plus };
        for (const Control control : { Control::junction, Control::arrangement, Control::plus }) {
            Pane p;
            QVERIFY(p.show());
            p.add({ song(QStringLiteral("One")), song(QStringLiteral("Two")) });
            QWidget* window = p.app->mainWindow();
            RunningRow* row = p.list().rowSlots()[0]->row();
            QVERIFY(!row->isLive());
            QWidget* part = control == Control::junction ? static_cast<QWidget*>(row->transition()->chip())
                : control == Control::arrangement        ? static_cast<QWidget*>(row->chip())
                                                         : static_cast<QWidget*>(row->transpose()->plusButton());
            const QPoint at = rowCentreIn(window, part);
            bool menuShown = false;
            QTimer::singleShot(0, [&] {
                if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                    menuShown = !menu->actions().isEmpty();
                    menu->close();
                }
            });
            rowClickAt(window, at);
            QVERIFY(row->isLive());
            switch (control) {
            case Control::junction:
                QVERIFY(menuShown);
                break;
            case Control::arrangement:
                QVERIFY(row->openSheet());
                row->openSheet()->close();
                break;
            case Control::plus:
                QCOMPARE(p.model().items()[0].transpose, 1);
                break;
            }
        }
    }
};

TRESSOM_VIEW_TEST(RowKeysAndClicksTests)

#include "RowKeysAndClicksTests.moc"
