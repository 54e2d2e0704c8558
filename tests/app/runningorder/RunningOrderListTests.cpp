// The running-order list: drops on rows and on the drop zone, the drop position, writes by item
// id, the animated removal, touchpad swipes and the edge scroll.
#include "app/support/RunningOrderFixture.h"
#include "ViewTestMain.h"
#include "ViewTestSupport.h"

#include "common/Indicators.h"
#include "document/Compression.h"
#include "foundation/Files.h"
#include "runningorder/RowGestures.h"
#include "runningorder/TransitionView.h"
#include "ui/Motion.h"

#include <QCheckBox>
#include <QDragEnterEvent>
#include <QLayout>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <chrono>
#include <string>

using rotest::Pane;
using rotest::song;

namespace {

// Fixture with A, B and C in the running order and a fourth song, D, in the library alone. D lets
// a test drop a library song that has no item yet, while the other three already have items that
// can be moved.
struct Order : Pane {
    Song d = song(QStringLiteral("D"));
    Order()
    {
        add({ song(QStringLiteral("A")), song(QStringLiteral("B")), song(QStringLiteral("C")) });
        // setSongs takes a whole library, so the present one is read back, extended by D and
        // written again. The order itself is not touched and still reads ABC.
        std::vector<Song> library = model().songs();
        library.push_back(d);
        model().setSongs(library);
    }
    // The drag text of the item now at this index. It is looked up at the time of the call, so
    // after a reorder the same index gives another item's payload. The index must be within the
    // order.
    QString payload(int i) const { return ZelkModel::itemPayload(model().items()[size_t(i)].id); }
    // Joins the titles without a separator, so a whole order compares as one short string: moving
    // A to the end of ABC reads BCA.
    QString joined() const
    {
        QString out;
        for (const QString& t : titles())
            out += t;
        return out;
    }
};

// Sends one touchpad scroll to the list's viewport; true when the list let it through.
bool scroll(RunningOrderList& list, Qt::ScrollPhase phase, QPoint pixels)
{
    QWidget* viewport = list.viewport();
    const QPointF at(viewport->width() / 2.0, 20);
    // The same delta goes in as pixel delta and as angle delta. The pixel delta and the phase are
    // what make this a touchpad scroll; a mouse wheel, as built further down, has neither.
    QWheelEvent event(at, viewport->mapToGlobal(at), pixels, pixels, Qt::NoButton, {}, phase, false);
    event.ignore();
    QApplication::sendEvent(viewport, &event);
    // A begin event counts as let through whatever the state. For the other phases the answer is
    // whether the gesture has claimed the scroll as a swipe.
    return !list.gestures().swiping || phase == Qt::ScrollBegin;
}

// Plays a full horizontal gesture: begin, one update per step, end. The steps add up, so { -20,
// -30 } ends 50 px to the left, and what happens to the row is settled at that sum.
void swipe(RunningOrderList& list, const std::vector<int>& steps)
{
    scroll(list, Qt::ScrollBegin, {});
    for (int dx : steps)
        scroll(list, Qt::ScrollUpdate, { dx, 0 });
    scroll(list, Qt::ScrollEnd, {});
}

} // namespace

class RunningOrderListTests : public QObject {
    Q_OBJECT
private slots:
    // The reduce-motion switch is shared by the whole process and several tests turn it on. Qt
    // Test runs init before a test function and cleanup after it, also when it failed, so no test
    // inherits the setting of another.
    void init() { Motion::setReduceMotion(false); }
    void cleanup() { Motion::setReduceMotion(false); }

    // A set cut short fails the model's whole reads of it: each of the song's rows carries the
    // red mark with the reason, and the mark goes from all of them once the file is saved again.
    void aSongThatFailsToReadIsMarkedOnEveryRow()
    {
        QTemporaryDir folder;
        std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ableton MajorVersion=\"5\" Creator=\"Ableton Live 12.0\">\n<LiveSet>\n<Tracks>\n";
        // The file must stay large after compression, because it is cut at 5000 bytes below. The
        // multiplication scatters the take numbers so that neighbouring tracks differ: track 1
        // gets 7919, track 2 gets 15838 % 10007 = 5831. The largest product, 2999 * 7919, still
        // fits an int.
        for (int i = 0; i < 3000; ++i)
            text += "<AudioTrack Id=\"" + std::to_string(i) + "\"><Name><EffectiveName Value=\"Take " + std::to_string(i * 7919 % 10007)
                + "\" /></Name></AudioTrack>\n";
        text += "</Tracks>\n</LiveSet>\n</Ableton>\n";
        const QByteArray whole = tressom::deflateGzip(text.data(), text.size());
        // Guards the premise of the test: with more than 10000 bytes, the first 5000 are less than
        // half of the gzip stream, so the cut copy cannot be complete.
        QVERIFY(whole.size() > 10000);
        const auto writeSet = [&](const QString& set, const QByteArray& bytes, std::chrono::seconds age) {
            QDir().mkpath(QFileInfo(set).absolutePath());
            QFile file(set);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
            file.close();
            // The time is set after the file is closed, since bytes flushed by the close would
            // give the file a new modification time and undo the chosen age.
            tressom::setModificationTime(set, std::filesystem::file_time_type::clock::now() - age);
        };
        const QString set = folder.path() + QStringLiteral("/Cut/Cut.als");
        writeSet(set, whole.left(5000), std::chrono::hours(2));
        const Song cut(QUrl::fromLocalFile(set), QStringLiteral("Cut"), QStringLiteral("Cut"));
        const QString otherSet = folder.path() + QStringLiteral("/Other/Other.als");
        writeSet(otherSet, whole, std::chrono::hours(2));
        const Song other(QUrl::fromLocalFile(otherSet), QStringLiteral("Other"), QStringLiteral("Other"));

        Pane p;
        p.add({ cut, other });
        // Adding the cut song a second time gives the rows cut, other, cut. The failure is kept by
        // song id, so both outer rows have to show it and the middle one must not.
        p.model().addSong(cut);
        QVERIFY(p.show());
        // One entry per row in list order: the mark's tooltip, or "-" where the row has no mark or
        // a hidden one. Visibility is asked relative to the row, so the answer does not depend on
        // whether the row itself is on screen.
        const auto marks = [&] {
            QStringList out;
            for (RowSlot* slot : p.list().rowSlots()) {
                QLabel* mark = slot->row()->unreadableMark();
                out << (mark && mark->isVisibleTo(slot->row()) ? mark->toolTip() : QStringLiteral("-"));
            }
            return out;
        };
        const QString reason = QStringLiteral("Can't be read: the file is cut short.");
        QTRY_COMPARE(marks(), (QStringList { reason, QStringLiteral("-"), reason }));
        // The failure keeps the stamp of the file it was met in; its size is the 5000 bytes
        // written above.
        QCOMPARE(p.model().readFailures().value(cut.id).stamp.size, 5000);
        ViewTests::saveScreenshot(p.list().rowSlots().first()->row(), QStringLiteral("running-row-unreadable"));

        // The whole file differs from the failed one in size and in age, one hour against two, so
        // its stamp cannot be taken for the failed one. Setting the same songs again then leads
        // the model to read it anew.
        writeSet(set, whole, std::chrono::hours(1));
        p.model().setSongs(p.model().songs());
        QTRY_COMPARE(marks(), (QStringList { QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-") }));
        QVERIFY(!p.model().unreadableReason(cut.id));
    }

    // Each case starts from a fresh ABC order and makes one drop. A drop on a row inserts before
    // that row, a drop on the zone appends, and a refused drop leaves the order as it was.
    void dropsOnRowsAndTheZone()
    {
        struct Case {
            const char* name;
            int payloadRow; // -1: D's URL, -2: "hello", -3: a payload naming no item
            int target;     // -1: the drop zone
            bool adding;
            bool taken;
            QString order;
        };
        // A on row 2 goes before C and gives BAC. A on row 1 goes before B, where it already is,
        // so the order stays ABC although the drop is taken. Turning adding off refuses D, which
        // would be a new item, but still lets A move.
        const Case cases[] = {
            { "A on its own row", 0, 0, true, true, QStringLiteral("ABC") },
            { "A on the row below", 0, 1, true, true, QStringLiteral("ABC") },
            { "A on row 2", 0, 2, true, true, QStringLiteral("BAC") },
            { "A on the zone", 0, -1, true, true, QStringLiteral("BCA") },
            { "C on row 0", 2, 0, true, true, QStringLiteral("CAB") },
            { "D on row 1", -1, 1, true, true, QStringLiteral("ADBC") },
            { "D on the zone", -1, -1, true, true, QStringLiteral("ABCD") },
            { "hello", -2, 1, true, false, QStringLiteral("ABC") },
            { "no such item", -3, 1, true, false, QStringLiteral("ABC") },
            { "D with adding off", -1, 1, false, false, QStringLiteral("ABC") },
            { "A on row 2 with adding off", 0, 2, false, true, QStringLiteral("BAC") },
        };
        for (const Case& c : cases) {
            Order o;
            RunningOrderList list(o.model(), nullptr, c.adding, nullptr);
            QString text = c.payloadRow >= 0 ? o.payload(c.payloadRow)
                : c.payloadRow == -1          ? ZelkModel::urlText(o.d.id)
                : c.payloadRow == -2          ? QStringLiteral("hello")
                                              : QStringLiteral("tressom-item:") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
            // The drop position is set before the drop, so the check after it shows that a drop
            // clears the position whether it was taken or refused.
            list.dropIndex()->set(2);
            const bool taken = c.target >= 0 ? list.rowDrop({ text }, c.target) : list.appendDrop({ text });
            QVERIFY2(taken == c.taken, c.name);
            QVERIFY2(o.joined() == c.order, c.name);
            QVERIFY2(!list.dropIndex()->value(), c.name);
        }
        // Megabytes of text are refused like any other foreign text.
        Order o;
        QVERIFY(!o.list().rowDrop({ QString(4 * 1024 * 1024, QLatin1Char('x')) }, 0));
        QCOMPARE(o.joined(), QStringLiteral("ABC"));
        // The payload is a fixed prefix and the item's id in upper case without braces. The "no
        // such item" case above builds the same form around a fresh id, so it fails on the lookup
        // and not on the format.
        QCOMPARE(RunningOrderList::dragPayload(o.model().items()[0].id),
            QStringLiteral("tressom-item:") + o.model().items()[0].id.toString(QUuid::WithoutBraces).toUpper());
    }

    void dropPositionFollowsTheTargetedRow()
    {
        Order o;
        std::vector<Song> more;
        for (int i = 0; i < 3; ++i)
            more.push_back(song(QStringLiteral("E%1").arg(i)));
        // Three more songs make six rows, 0 to 5, which makes 6 the drop position of the zone.
        o.add(more);
        QVERIFY(o.show());
        RunningOrderList& list = o.list();
        RowSlot* three = list.rowSlots()[3];
        RowSlot* four = list.rowSlots()[4];
        QMimeData mime;
        mime.setText(o.payload(0));
        // The event keeps a pointer to the mime data and no copy, so the mime object has to live
        // as long as events are sent with it.
        auto enter = [&](QWidget* target) {
            QDragEnterEvent event(QPoint(10, 10), Qt::MoveAction, &mime, Qt::LeftButton, {});
            QApplication::sendEvent(target, &event);
        };
        // The padding is measured before the drag enters, because a targeted row adds 10 px on top
        // to make room for its insertion line.
        const int padding = three->layout()->contentsMargins().top();
        enter(three);
        QCOMPARE(list.dropIndex()->value(), std::optional<int>(3));
        QCOMPARE(three->layout()->contentsMargins().top(), padding + 10);
        QVERIFY(three->insertionLine()->isVisible());
        QCOMPARE(three->insertionLine()->x(), 12);
        // Moving on from 3 to 4 ends on 4 in either order of the two target changes (Qt itself
        // sends a leave to the last widget entered, so the handlers are called directly).
        list.rowTargeted(true, 4);
        // Row 3 reports its leave after row 4 has become the target. A leave counts only for the
        // row that is still the target, otherwise this late one would wipe out position 4.
        list.rowTargeted(false, 3);
        QCOMPARE(list.dropIndex()->value(), std::optional<int>(4));
        list.rowTargeted(true, 3);
        list.rowTargeted(false, 3);
        list.rowTargeted(true, 4);
        QCOMPARE(list.dropIndex()->value(), std::optional<int>(4));
        QVERIFY(four->insertionLine()->isVisible());
        // Here the leave comes from the current target, so the position is cleared and the
        // insertion line goes with it.
        list.rowTargeted(false, 4);
        QVERIFY(!list.dropIndex()->value());
        QVERIFY(!three->insertionLine()->isVisible());
        enter(list.dropZone());
        QCOMPARE(list.dropIndex()->value(), std::optional<int>(6));
        QVERIFY(list.dropZone()->insertionLine()->isVisible());
        ViewTests::saveScreenshot(o.app->mainWindow(), QStringLiteral("runningorder-drop-line"));
        // The payload is that of row 0, so the drop on the zone takes A from the front and puts it
        // at the end.
        QDropEvent drop(QPoint(10, 10), Qt::MoveAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(list.dropZone(), &drop);
        QVERIFY(!list.dropIndex()->value());
        QCOMPARE(o.titles().back(), QStringLiteral("A"));
    }

    void dropZoneReachesTheBottomUnderAShortList()
    {
        Order o;
        QVERIFY(o.show());
        RunningOrderList& list = o.list();
        // Under three rows the zone is stretched beyond its plain height of 160 to fill the space
        // that is left.
        QTRY_VERIFY(list.appendRowHeight() > 160);
        // The zone settles over a few layout passes, later on a loaded machine.
        const auto zoneBottom = [&] { return list.dropZone()->mapTo(list.viewport(), QPoint(0, list.dropZone()->height())).y(); };
        QTRY_VERIFY(std::abs(zoneBottom() - (list.viewport()->height() - 2)) <= 2);
        QTRY_COMPARE(list.verticalScrollBar()->maximum(), 0);
        std::vector<Song> many;
        for (int i = 0; i < 20; ++i)
            many.push_back(song(QStringLiteral("Many %1").arg(i)));
        o.add(many);
        // With 23 rows no space is left to fill: the computed height falls to 0 and the zone goes
        // back to 160.
        QTRY_COMPARE(list.appendRowHeight(), 0.0);
        QTRY_COMPARE(list.dropZone()->height(), 160);
    }

    void writesGoByItemID()
    {
        Order o;
        QVERIFY(o.show());
        RunningOrderList& list = o.list();
        const SetItem a = o.model().items()[0];
        const SetItem c = o.model().items()[2];
        // The id names the item before the junction, while the transition is stored on the item
        // after it. Picking for A therefore writes to B, and picking for C, which has nothing
        // after it, changes nothing.
        list.pickTransition(c.id, SongTransition::autoLink());
        list.pickTransition(a.id, SongTransition::overlap(2, true));
        QCOMPARE(o.model().items()[1].transition, SongTransition::overlap(2, true));
        QCOMPARE(o.model().items()[2].transition, SongTransition::gap(1));
        o.model().removeItem(a.id);
        // A copy taken before the removal plays a late write from a control. Its id is no longer
        // in the order, so neither this write nor the key change brings A back or lands on another
        // item.
        SetItem stale = a;
        stale.transpose = 5;
        list.setItemValue(stale);
        list.setKey(a.id, MusicalKey(2, MusicalKey::Mode::minor));
        QCOMPARE(o.joined(), QStringLiteral("BC"));
        // For an id that is gone, itemValue returns the fallback passed in. That is the untouched
        // copy with transpose 0, not the one set to 5.
        QCOMPARE(list.itemValue(a.id, a).transpose, 0);
        list.setKey(c.id, MusicalKey(2, MusicalKey::Mode::minor));
        QCOMPARE(o.model().items()[1].song.key, std::optional<MusicalKey>(MusicalKey(2, MusicalKey::Mode::minor)));
        // The key went to the item's own copy of the song; the library's C at index 2 keeps C
        // major.
        QCOMPARE(o.model().songs()[2].key, std::optional<MusicalKey>(MusicalKey(0, MusicalKey::Mode::major)));
    }

    void removeSlidesOutThenRemovesOnce()
    {
        Order o;
        QVERIFY(o.show());
        RunningOrderList& list = o.list();
        const QUuid b = o.model().items()[1].id;
        int writes = 0;
        QObject::connect(&o.model(), &ZelkModel::itemsChanged, &list, [&] { ++writes; });
        // The item stays in the model while its row slides out, so the order still reads ABC right
        // after the call and the single write comes at the end of the slide.
        list.removeAnimated(b);
        QCOMPARE(o.joined(), QStringLiteral("ABC"));
        QTRY_VERIFY(list.swipeX() < -100);
        QTRY_COMPARE(o.joined(), QStringLiteral("AC"));
        QCOMPARE(writes, 1);
        QVERIFY(!list.swipeID());

        // Removed by something else during the slide: nothing more happens.
        const QUuid c = o.model().items()[1].id;
        list.removeAnimated(c);
        o.model().removeItem(c);
        // The direct removal counted as a write, so the counter restarts here. During the wait a
        // second removal at the end of the slide would show up as another write.
        writes = 0;
        QTest::qWait(250);
        QCOMPARE(writes, 0);

        Motion::setReduceMotion(true);
        // With reduce motion there is no slide, so the last item is gone as soon as the call
        // returns.
        list.removeAnimated(o.model().items()[0].id);
        QVERIFY(o.model().items().empty());
    }

    void touchpadSwipes()
    {
        struct Case {
            const char* name;
            std::vector<int> steps;
            std::optional<double> restsAt; // none: removed
        };
        // At a width of 400, -20 - 30 = -50 opens the row and it rests at -96, the width of its
        // button. A sum of -40 falls back to closed, and -250 is past the removal threshold of
        // -240.
        const Case cases[] = {
            { "-50 opens", { -20, -30 }, -96 },
            { "-40 closes", { -20, -20 }, std::nullopt },
            { "-250 removes", { -100, -150 }, 1 },
            { "+30 passes on", { 30 }, std::nullopt },
            { "within 10 stays", { -6, -4 }, std::nullopt },
        };
        for (const Case& c : cases) {
            Order o;
            QVERIFY(o.show());
            RunningOrderList& list = o.list();
            list.resize(400, list.height());
            QCOMPARE(RowGestures::removalThreshold(list.width()), -240.0);
            const QUuid b = o.model().items()[1].id;
            // A swipe acts on the row under the pointer, so the hover has to be reported before
            // the scroll events arrive.
            list.hoverRow(b, true);
            Motion::setReduceMotion(true);
            swipe(list, c.steps);
            // In the table 1 marks a removed row, since an open row rests left of 0. Another value
            // is the resting offset, and no value means the row is closed again with the order
            // unchanged.
            if (c.restsAt && *c.restsAt == 1) {
                QVERIFY2(o.joined() == QStringLiteral("AC"), c.name);
            } else if (c.restsAt) {
                QVERIFY2(list.swipeID() == b && list.swipeX() == *c.restsAt, c.name);
                QVERIFY2(list.gestures().open == b, c.name);
                QVERIFY2(list.slotFor(b)->removeButton()->isVisible(), c.name);
                QVERIFY2(list.slotFor(b)->removeButton()->width() == 96, c.name);
            } else {
                QVERIFY2(!list.swipeID() && list.swipeX() == 0, c.name);
                QVERIFY2(o.joined() == QStringLiteral("ABC"), c.name);
            }
        }
        // The threshold of -240 at width 400 is 0.6 of the width. At 300 that share would be 180,
        // but the result is -192, twice the button's 96. Without a known width it is -300.
        QCOMPARE(RowGestures::removalThreshold(300), -192.0);
        QCOMPARE(RowGestures::removalThreshold(std::nullopt), -300.0);
    }

    void openRowClosesOnVerticalScrollOrClickElsewhere()
    {
        Order o;
        std::vector<Song> many;
        // Fifteen rows are more than the viewport holds; without that the scroll bar could not
        // move in the vertical scroll below.
        for (int i = 0; i < 12; ++i)
            many.push_back(song(QStringLiteral("More %1").arg(i)));
        o.add(many);
        QVERIFY(o.show());
        Motion::setReduceMotion(true);
        RunningOrderList& list = o.list();
        const QUuid b = o.model().items()[1].id;
        list.hoverRow(b, true);
        swipe(list, { -60 });
        QCOMPARE(list.gestures().open, std::optional<QUuid>(b));
        ViewTests::saveScreenshot(o.app->mainWindow(), QStringLiteral("runningorder-swiped-open"));

        // 20 px down with a row open: it closes and the list scrolls.
        const int before = list.verticalScrollBar()->value();
        scroll(list, Qt::ScrollBegin, {});
        QVERIFY(scroll(list, Qt::ScrollUpdate, { 0, -20 }));
        QVERIFY(!list.gestures().open);
        QVERIFY(!list.swipeID());
        QVERIFY(list.verticalScrollBar()->value() != before);
        scroll(list, Qt::ScrollEnd, {});

        // A click elsewhere closes it and still reaches its target.
        swipe(list, { -60 });
        QVERIFY(list.gestures().open);
        // The hover moves to the first row, so the close comes from the click itself and does not
        // depend on the pointer being over the open row.
        list.hoverRow(b, false);
        list.hoverRow(o.model().items()[0].id, true);
        int clicked = 0;
        QObject::connect(o.pane().projectFolderBox(), &QAbstractButton::clicked, &list, [&] { ++clicked; });
        QTest::mouseClick(o.pane().projectFolderBox(), Qt::LeftButton);
        QVERIFY(!list.gestures().open);
        QCOMPARE(clicked, 1);

        // "Remove" on the open row removes it.
        list.hoverRow(b, true);
        swipe(list, { -60 });
        QTest::mouseClick(list.slotFor(b)->removeButton(), Qt::LeftButton);
        QCOMPARE(o.titles()[1], QStringLiteral("C"));
    }

    void wheelsMomentumAndSheetsNeverSwipe()
    {
        Order o;
        QVERIFY(o.show());
        RunningOrderList& list = o.list();
        const QUuid b = o.model().items()[1].id;
        list.hoverRow(b, true);
        // A mouse wheel: no phase, no pixel delta.
        QWheelEvent wheel(QPointF(50, 20), list.viewport()->mapToGlobal(QPointF(50, 20)), {}, { -240, 0 }, Qt::NoButton, {}, Qt::NoScrollPhase, false);
        // A false result means the gesture did not claim the event, which leaves it to the
        // ordinary scrolling.
        QVERIFY(!list.gestures().handleScroll(&wheel));
        QWheelEvent momentum(QPointF(50, 20), list.viewport()->mapToGlobal(QPointF(50, 20)), { -80, 0 }, { -80, 0 }, Qt::NoButton, {}, Qt::ScrollMomentum, false);
        QVERIFY(!list.gestures().handleScroll(&momentum));
        QVERIFY(!list.swipeID());

        // With adding off there is no monitor, so no swipe.
        RunningOrderList still(o.model(), nullptr, false, nullptr);
        still.show();
        QVERIFY(!still.gestures().monitorInstalled());
        QVERIFY(o.list().gestures().monitorInstalled());
    }

    void edgeScrollSteps()
    {
        struct Case {
            double fromTop;
            std::optional<double> step;
        };
        // The arguments are the distances to the top and bottom edge. The step is 16 at the edge
        // and loses 1 for every 4 px: 20 px away gives 16 - 5 = 11, 28 px gives 9. At 56 px there
        // is no step, and past the edge it stays at 16. Negative steps scroll up.
        const Case cases[] = { { 0, -16 }, { -5, -16 }, { 20, -11 }, { 28, -9 }, { 56, std::nullopt }, { 300, std::nullopt } };
        for (const Case& c : cases) {
            const std::optional<double> step = RowGestures::edgeStep(c.fromTop, 400);
            QCOMPARE(step.has_value(), c.step.has_value());
            if (step)
                QVERIFY(std::abs(*step - *c.step) < 1e-9);
        }
        QCOMPARE(RowGestures::edgeStep(400, 20), std::optional<double>(11));
        // The new offset is kept between 0 and the maximum: 5 - 16 becomes 0 and 95 + 16 becomes
        // 100. A negative maximum, as with content shorter than the view, counts as 0.
        QCOMPARE(RowGestures::clampedOffset(5, -16, 100), 0.0);
        QCOMPARE(RowGestures::clampedOffset(95, 16, 100), 100.0);
        QCOMPARE(RowGestures::clampedOffset(0, 16, -20), 0.0);

        // The timer stops at the first tick without a held button.
        Order o;
        QVERIFY(o.show());
        // Setting a drop position is what starts the edge timer; no real drag is needed for that.
        o.list().dropIndex()->set(1);
        QVERIFY(o.list().gestures().edgeTimerRunning());
        QTRY_VERIFY(!o.list().gestures().edgeTimerRunning());
    }
};

TRESSOM_VIEW_TEST(RunningOrderListTests)

#include "RunningOrderListTests.moc"
