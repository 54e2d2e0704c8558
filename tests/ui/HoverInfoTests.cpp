// Hover cards: the one shared panel, the delay, clicks and menus, focus, the windows around it,
// placement on the screens. A card that goes is hidden, not left as an invisible window.
#include "ViewTestMain.h"
#include "ViewTestSupport.h"

#include "ui/HoverInfo.h"

#include <QEnterEvent>
#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTest>

namespace {

// Drives hover cards with made-up enter, leave and focus events and checks which anchor owns the
// one shared panel. An InfoGlyph passes its events to its HoverInfo, which shows its content in
// the panel after a delay; leaving, a menu, a moved window or a lost anchor takes the card away.
// The panel outlives each test, so init builds a new window with two glyphs and cleanup checks
// that no card is left. Many checks come in pairs: isShowing asks for the panel's state, isVisible
// for its actual window. The placement tests are plain arithmetic on given screens.
void enter(QWidget* anchor)
{
    QEnterEvent event(QPointF(2, 2), anchor->mapTo(anchor->window(), QPointF(2, 2)), anchor->mapToGlobal(QPointF(2, 2)));
    QCoreApplication::sendEvent(anchor, &event);
}

// Sent directly like the entry, so the anchor has handled it when this returns and a test can
// check the panel on the next line.
void leave(QWidget* anchor)
{
    QEvent event(QEvent::Leave);
    QCoreApplication::sendEvent(anchor, &event);
}

HoverInfoContent content(const QString& title, const QString& detail = QStringLiteral("Some detail."))
{
    return { title, QStringLiteral("waveform"), QColor(0xEF, 0x44, 0x44), detail };
}

// Counts the panel windows that exist, visible or not, so a second panel made by mistake is found
// even while it is hidden.
int shownPanels()
{
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String("hoverInfoPanel"))
            ++count;
    return count;
}

constexpr int afterDelay = 220; // the glyph's 0.12 s and some slack

} // namespace

class HoverInfoTests : public QObject {
    Q_OBJECT
private:
    QWidget* window = nullptr;
    // Owned by window through its layout; a test that deletes a glyph itself sets the pointer to
    // null.
    InfoGlyph* first = nullptr;
    InfoGlyph* second = nullptr;
    HoverInfoPanel& panel = HoverInfoPanel::shared();

private slots:
    void init()
    {
        // The held-button test installs a source that refers to its own local variable, so it is
        // replaced here before a new glyph can ask for the buttons.
        HoverInfo::setMouseButtonsSource({});
        window = new QWidget;
        auto* row = new QHBoxLayout(window);
        first = new InfoGlyph(content(QStringLiteral("First")));
        second = new InfoGlyph(content(QStringLiteral("Second")));
        row->addWidget(first);
        row->addWidget(second);
        window->move(400, 300);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }

    void cleanup()
    {
        // Takes the glyphs with it. The panel is shared, so a card that survived this would leak
        // into the next test; the check below catches that.
        delete window;
        QVERIFY(!panel.isShowing());
    }

    void aShortPassShowsNothing()
    {
        enter(first);
        // Shorter than the glyph's 120 ms delay, so the leave must cancel a card still waiting;
        // the second wait outlasts the delay to prove that it did.
        QTest::qWait(50);
        leave(first);
        QTest::qWait(afterDelay);
        QVERIFY(!panel.isShowing());
    }

    void onlyTheLastEntryShows()
    {
        // No event loop runs between these three events, so the first glyph's delay cannot end
        // before the second is entered.
        enter(first);
        leave(first);
        enter(second);
        QVERIFY(!panel.isShowing());
        QTRY_VERIFY(panel.isShowing());
        QCOMPARE(panel.owner(), second->hoverInfo()->id());
        QCOMPARE(panel.shownContent().title, QStringLiteral("Second"));
        // Waits past the delay once more, so that a timer left over from the first glyph would
        // show itself by changing the owner.
        QTest::qWait(afterDelay);
        QCOMPARE(panel.owner(), second->hoverInfo()->id());

        // The second glyph was never left, so its card may still be up: waiting for isShowing
        // would pass at once, and the owner is what has to change.
        enter(first);
        leave(first);
        enter(first);
        QTRY_COMPARE(panel.owner(), first->hoverInfo()->id());
        leave(first);
        QVERIFY(!panel.isShowing());
        QVERIFY(!panel.panel()->isVisible());
        QCOMPARE(shownPanels(), 1);
    }

    void aCardGoesWhenItsWindowMoves()
    {
        enter(first);
        QTRY_VERIFY(panel.isShowing());
        window->move(window->pos() + QPoint(120, 40));
        // The move may reach the window later, through the event loop, so this check waits where
        // the ones after a leave do not.
        QTRY_VERIFY(!panel.isShowing());
        QVERIFY(!panel.panel()->isVisible());
        leave(first);
    }

    void aHeldButtonShowsNothingUntilTheNextEntry()
    {
        Qt::MouseButtons buttons = Qt::LeftButton;
        // Captures by reference, so changing the variable below acts as a release without any
        // mouse event being sent.
        HoverInfo::setMouseButtonsSource([&buttons] { return buttons; });
        enter(first);
        QTest::qWait(afterDelay);
        QVERIFY(!panel.isShowing());
        buttons = Qt::NoButton;
        QTest::qWait(afterDelay);
        QVERIFY2(!panel.isShowing(), "the entry that met the held button shows nothing later");
        leave(first);
        enter(first);
        QTRY_VERIFY(panel.isShowing());
        leave(first);
    }

    void aMenuHidesTheCardUntilItCloses()
    {
        enter(first);
        QTRY_VERIFY(panel.isShowing());
        QMenu menu;
        menu.addAction(QStringLiteral("One"));
        // popup returns at once, where exec would block the test until the menu closed.
        menu.popup(QPoint(100, 100));
        QTRY_VERIFY(menu.isVisible());
        QVERIFY(panel.menuOpen());
        QVERIFY(!panel.isShowing());
        QVERIFY(!panel.panel()->isVisible());

        leave(first);
        // An entry made while the menu is open is dropped, not put off: after the menu closes,
        // only a new leave and enter bring the card.
        enter(second);
        QTest::qWait(afterDelay);
        QVERIFY(!panel.isShowing());

        menu.close();
        QTRY_VERIFY(!panel.menuOpen());
        QVERIFY2(!panel.isShowing(), "the card does not come back by itself");
        leave(second);
        enter(second);
        QTRY_VERIFY(panel.isShowing());
        leave(second);
    }

    void anotherAnchorCannotHideTheCard()
    {
        enter(first);
        QTRY_VERIFY(panel.isShowing());
        leave(second);
        // Hiding takes the caller's id and does nothing unless that id owns the card; otherwise a
        // late leave from one anchor would remove the card of the next.
        panel.hide(second->hoverInfo()->id());
        QCOMPARE(panel.owner(), first->hoverInfo()->id());
        QVERIFY(panel.panel()->isVisible());
        leave(first);
    }

    void aDestroyedOrHiddenAnchorHidesItsCard()
    {
        QPointer<InfoGlyph> doomed = first;
        enter(first);
        QTRY_VERIFY(panel.isShowing());
        // No leave is sent first: destroying the anchor must hide the card by itself. The window
        // drops a deleted child, so cleanup does not delete it twice.
        delete first;
        first = nullptr;
        QVERIFY(!doomed);
        QVERIFY(!panel.isShowing());

        enter(second);
        QTRY_VERIFY(panel.isShowing());
        second->hide();
        QVERIFY(!panel.isShowing());
        QVERIFY(!panel.panel()->isVisible());
    }

    // A card shown by keyboard focus goes with the focus, with its window, and when another
    // window is activated; where it was, the widget under it takes the click.
    void aFocusCardGoesWithTheFocusAndItsWindow()
    {
        auto* edit = new QLineEdit(window);
        window->layout()->addWidget(edit);
        // A child added to a window that is already visible stays hidden until it is shown, and a
        // hidden field could not take the focus.
        edit->show();
        first->setFocusPolicy(Qt::TabFocus);
        first->hoverInfo()->setShowsOnFocus(true);
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));

        // The focus is parked on the field first, so that the glyph really gains it; setFocus on a
        // widget that already has it sends no focus event.
        edit->setFocus(Qt::OtherFocusReason);
        first->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(panel.isShowing());
        QVERIFY(panel.panel()->isVisible());
        QVERIFY(panel.panel()->windowFlags().testFlag(Qt::WindowTransparentForInput));
        // Read while the card is up, because the check below needs the place the card covered
        // after it has gone.
        const QPoint place = panel.panel()->geometry().center();
        QTest::keyClick(first, Qt::Key_Tab);
        QVERIFY(!first->hasFocus());
        QVERIFY(!panel.isShowing());
        QVERIFY(!panel.panel()->isVisible());
        // No widget at all is fine here; what must not be found is the panel, which would still be
        // catching clicks.
        QWidget* hit = QApplication::widgetAt(place);
        QVERIFY(!hit || hit->window() != panel.panel());

        // A click on the focus does not show it; the keyboard does.
        first->setFocus(Qt::MouseFocusReason);
        QVERIFY(!panel.isShowing());
        edit->setFocus(Qt::OtherFocusReason);
        first->setFocus(Qt::BacktabFocusReason);
        QTRY_VERIFY(panel.isShowing());

        // Another window activated takes it away.
        QWidget other;
        other.setGeometry(50, 50, 200, 100);
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QTRY_VERIFY(!panel.isShowing());
        QVERIFY(!panel.panel()->isVisible());

        // And its window closing.
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        // Activating the window again can give the focus back to the glyph, so it is moved away
        // and returned with a keyboard reason.
        edit->setFocus(Qt::OtherFocusReason);
        first->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(panel.isShowing());
        window->close();
        QVERIFY(!panel.isShowing());
        QVERIFY(!panel.panel()->isVisible());
    }

    void noContentOrNoWindowShowsNothing()
    {
        QWidget anchor(window);
        anchor.show();
        // With a delay of 0 a card would show within hoverChanged itself, so checking right after
        // the call is enough.
        HoverInfo none(&anchor, std::nullopt, 0);
        none.hoverChanged(true);
        QVERIFY(!panel.isShowing());

        // Has content but is never shown, so there is no window on screen to place a card beside.
        QWidget loose;
        HoverInfo offScreen(&loose, content(QStringLiteral("Loose")), 0);
        offScreen.hoverChanged(true);
        QVERIFY(!panel.isShowing());
    }

    void theCardKeepsItsWidthAndGrowsTaller()
    {
        QWidget anchor(window);
        anchor.setGeometry(10, 10, 20, 20);
        anchor.show();
        HoverInfo shortCard(&anchor, content(QStringLiteral("Short"), QStringLiteral("One line.")), 0);
        shortCard.hoverChanged(true);
        QVERIFY(panel.isShowing());
        const QSize small = panel.panel()->size();
        // The panel window is wider than the card by a clear margin on both sides.
        QCOMPARE(small.width(), HoverInfoPanel::cardWidth + 2 * HoverInfoPanel::clearPadding);
        ViewTests::saveScreenshot(panel.panel(), QStringLiteral("hover-card-short"));

        QString detail;
        for (int i = 0; i < 40; ++i)
            detail += QStringLiteral("A long explanation keeps wrapping inside the card. ");
        // Shares the anchor with the short card, which is still hovered. Ownership goes by the
        // HoverInfo's id and not by the widget, so the later one takes over the panel.
        HoverInfo longCard(&anchor, content(QStringLiteral("Long"), detail), 0);
        longCard.hoverChanged(true);
        QCOMPARE(panel.owner(), longCard.id());
        QCOMPARE(panel.panel()->width(), small.width());
        QVERIFY(panel.panel()->height() > small.height() + 100);
        longCard.hoverChanged(false);
        shortCard.hoverChanged(false);
    }

    void glyphCarriesItsCard()
    {
        QCOMPARE(first->accessibleName(), QStringLiteral("First"));
        QCOMPARE(first->sizeHint().width(), 16);
        first->setContent(content(QStringLiteral("Renamed")));
        QCOMPARE(first->accessibleName(), QStringLiteral("Renamed"));
        enter(first);
        QTRY_VERIFY(panel.isShowing());
        QCOMPARE(panel.shownContent().title, QStringLiteral("Renamed"));
        const QRect card = panel.panel()->geometry();
        const QRect glyph(first->mapToGlobal(QPoint(0, 0)), first->size());
        // QRect::bottom() is the last row inside the rectangle, so + 1 gives the edge and + 2 the
        // gap: a glyph 16 high at y 300 has bottom 315, and its card starts at 318.
        QCOMPARE(card.top(), glyph.bottom() + 1 + 2);
        leave(first);
    }

    void placement_data()
    {
        // The card is centred on the anchor, 2 px off the chosen edge: 510 - 168 = 342 across and
        // 520 + 2 = 522 down.
        QTest::addColumn<QRect>("anchor");
        QTest::addColumn<int>("edge");
        QTest::addColumn<QPoint>("expected");

        // Card 336 x 100; screen 0,0 1920x1080 with a visible frame 0,30 1920x1000 and a second
        // screen to its right, 1920,0 1280x1024 with visible 1920,0 1280x1000.
        QTest::newRow("bottom, room below") << QRect(500, 500, 20, 20) << int(HoverEdge::bottom) << QPoint(342, 522);
        // Below, the card would end at 982 + 100 = 1082, past the visible 1030, so it goes above:
        // 960 - 2 - 100 = 858.
        QTest::newRow("bottom near the bottom flips above") << QRect(500, 960, 20, 20) << int(HoverEdge::bottom) << QPoint(342, 858);
        QTest::newRow("top, room above") << QRect(500, 500, 20, 20) << int(HoverEdge::top) << QPoint(342, 398);
        QTest::newRow("top near the top flips below") << QRect(500, 60, 20, 20) << int(HoverEdge::top) << QPoint(342, 82);
        QTest::newRow("leading is left") << QRect(500, 500, 20, 20) << int(HoverEdge::leading) << QPoint(162, 460);
        QTest::newRow("trailing is right") << QRect(500, 500, 20, 20) << int(HoverEdge::trailing) << QPoint(522, 460);
        // Centred it would end at 1742 + 336 = 2078, so it is pushed back to 1920 - 336 = 1584,
        // although the second screen has room there.
        QTest::newRow("right edge pushed left") << QRect(1900, 500, 20, 20) << int(HoverEdge::bottom) << QPoint(1584, 522);
        QTest::newRow("left edge pushed right") << QRect(0, 500, 20, 20) << int(HoverEdge::bottom) << QPoint(0, 522);
        QTest::newRow("second screen keeps it on that screen") << QRect(3180, 500, 20, 20) << int(HoverEdge::bottom) << QPoint(2864, 522);
        QTest::newRow("second screen, near its bottom") << QRect(2500, 960, 20, 20) << int(HoverEdge::bottom) << QPoint(2342, 858);
        QTest::newRow("off every screen: the main one") << QRect(5000, 500, 20, 20) << int(HoverEdge::bottom) << QPoint(1584, 522);
    }

    void placement()
    {
        QFETCH(QRect, anchor);
        QFETCH(int, edge);
        QFETCH(QPoint, expected);
        const QList<HoverScreen> screens { { QRect(0, 0, 1920, 1080), QRect(0, 30, 1920, 1000) },
            { QRect(1920, 0, 1280, 1024), QRect(1920, 0, 1280, 1000) } };
        // The last argument is the screen to use when the anchor lies on none of the list, as in
        // the row at x 5000.
        QCOMPARE(HoverInfoPanel::placement(anchor, QSize(336, 100), HoverEdge(edge), screens, screens.first()), expected);
    }

    void aCardWiderThanTheScreenLinesUpWithItsRightEdge()
    {
        const QList<HoverScreen> screens { { QRect(0, 0, 300, 600), QRect(0, 0, 300, 600) } };
        // The right edge wins when both cannot fit: 300 - 336 = -36, so the card's left part is
        // cut off. With no screens at all, below, the centred place is kept as it is.
        QCOMPARE(HoverInfoPanel::placement(QRect(100, 100, 10, 10), QSize(336, 50), HoverEdge::bottom, screens, std::nullopt).x(), -36);
        QCOMPARE(HoverInfoPanel::placement(QRect(100, 100, 10, 10), QSize(336, 50), HoverEdge::bottom, {}, std::nullopt),
            QPoint(105 - 168, 112));
    }
};

TRESSOM_VIEW_TEST(HoverInfoTests)

#include "HoverInfoTests.moc"
