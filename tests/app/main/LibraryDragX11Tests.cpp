// Drags with the X server's own pointer, on the xcb platform: XTest moves the pointer in steps of
// a few pixels with the button held, as a hand on a mouse would, so the drag runs through the
// window system's events. A library song dropped between the first two rows of the running
// order lands second, and a row dragged up from the end lands there too; the insertion line
// shows while the pointer is over the gap. Skipped when there is no X server with XTest.
#include "app/support/ShellFixture.h"
#include "app/support/X11Pointer.h"
#include "ViewTestMain.h"

#include "common/Indicators.h"
#include "main/ContentView.h"
#include "main/LibraryPane.h"
#include "main/LibraryRow.h"
#include "main/RunningOrderPane.h"
#include "runningorder/RunningOrderList.h"
#include "runningorder/RunningRow.h"
#include "support/HarborLane.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <memory>

// Named, not anonymous: the test class's lambdas hold these types.
namespace xdrag {

// A hand on the mouse. Its steps run one per tick of a timer, so they go on inside the event
// loop a drag runs. A step returns true once it is done; a wait that runs out of time ends the
// walk with a failure and the button let go.
class PointerWalk : public QObject {
public:
    using Step = std::function<bool()>;

    explicit PointerWalk(X11Pointer& pointer)
        : m_pointer(pointer)
    {
        m_timer.setInterval(8);
        connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
    }

    void moveTo(std::function<QPoint()> at)
    {
        m_steps.push_back([this, at] {
            m_at = at();
            m_pointer.moveTo(m_at);
            return true;
        });
    }
    // From where the pointer is to the point, a few pixels a step.
    void glide(std::function<QPoint()> to, int pixels = 4)
    {
        auto path = std::make_shared<std::vector<QPoint>>();
        m_steps.push_back([this, to, path, pixels] {
            if (path->empty()) {
                const QPoint from = m_at;
                const QPoint end = to();
                const int count = std::max(1, (end - from).manhattanLength() / pixels);
                for (int i = count; i >= 1; --i)
                    path->push_back(from + (end - from) * i / count);
            }
            m_pointer.moveTo(path->back());
            m_at = path->back();
            path->pop_back();
            return path->empty();
        });
    }
    void press()
    {
        m_steps.push_back([this] {
            m_pointer.press();
            return true;
        });
    }
    void release()
    {
        m_steps.push_back([this] {
            m_pointer.release();
            return true;
        });
    }
    void waitFor(const QString& what, std::function<bool()> condition, int milliseconds = 5000)
    {
        m_steps.push_back([this, what, condition, milliseconds] {
            if (condition())
                return true;
            if (m_stepClock.elapsed() > milliseconds)
                fail(QStringLiteral("timed out waiting for ") + what);
            return false;
        });
    }
    // Looked at on every tick, the steps' own moves included.
    std::function<void()> watch;

    void run()
    {
        m_step = 0;
        m_failure.clear();
        m_done = false;
        m_stepClock.start();
        m_timer.start();
    }
    bool done() const { return m_done; }
    const QString& failure() const { return m_failure; }
    // Where the walk last put the pointer, in screen pixels.
    void setStart(QPoint at) { m_at = at; }

private:
    void tick()
    {
        if (m_done)
            return;
        if (m_step >= m_steps.size()) {
            finish();
            return;
        }
        const bool stepDone = m_steps[m_step]();
        if (watch)
            watch();
        if (m_done)
            return;
        if (stepDone) {
            ++m_step;
            m_stepClock.restart();
        }
    }
    void fail(const QString& why)
    {
        m_failure = why;
        finish();
    }
    void finish()
    {
        if (m_pointer.pressed())
            m_pointer.release();
        m_timer.stop();
        m_steps.clear();
        m_done = true;
    }

    X11Pointer& m_pointer;
    QTimer m_timer;
    std::vector<Step> m_steps;
    size_t m_step = 0;
    QElapsedTimer m_stepClock;
    QPoint m_at;
    QString m_failure;
    bool m_done = false;
};

QPoint screenPoint(QWidget* widget, QPoint local)
{
    // The X server counts device pixels; the test's screen has one per point.
    return widget->mapToGlobal(local);
}

QPoint centreOf(QWidget* widget) { return screenPoint(widget, widget->rect().center()); }

QStringList itemTitles(const ZelkModel& model)
{
    QStringList titles;
    for (const SetItem& item : model.items())
        titles << item.song.title;
    return titles;
}

// The main window on the Harbor Lane songs, with the titled songs added by clicks of the real
// pointer on their add buttons.
struct DragWindow {
    shelltest::Shell shell;
    TressomApp* app = nullptr;
    QWidget* window = nullptr;
    LibraryPane* library = nullptr;
    RunningOrderPane* pane = nullptr;

    bool open(X11Pointer& pointer, const QStringList& added)
    {
        const QString songs = shell.makeFolder(QStringLiteral("Songs"));
        testsupport::writeHarborLane(songs);
        app = &shell.start();
        window = app->mainWindow();
        window->resize(1280, 820);
        window->move(0, 0);
        window->show();
        if (!QTest::qWaitForWindowExposed(window))
            return false;
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window))
            return false;
        ContentView& content = *app->contentView();
        pane = content.runningOrderPane();
        library = qobject_cast<LibraryPane*>(content.libraryPane());
        if (!library)
            return false;
        shell.panels->folders.push_back(songs);
        app->model().chooseSongsFolder();
        if (!QTest::qWaitFor([&] { return library->rows().size() == 3; }, 20000))
            return false;
        QCoreApplication::processEvents();
        for (const QString& title : added) {
            PointerWalk walk(pointer);
            const qsizetype before = qsizetype(app->model().items().size());
            QToolButton* add = row(title)->addButton();
            walk.setStart(centreOf(add));
            walk.moveTo([add] { return centreOf(add); });
            walk.waitFor(QStringLiteral("the pointer over the add button"), [add] { return add->underMouse(); });
            walk.press();
            walk.release();
            walk.waitFor(QStringLiteral("the song added"), [&] { return qsizetype(app->model().items().size()) == before + 1; });
            walk.run();
            if (!QTest::qWaitFor([&] { return walk.done(); }, 10000) || !walk.failure().isEmpty()) {
                qWarning("%s", qPrintable(walk.failure()));
                return false;
            }
        }
        return true;
    }

    LibraryRow* row(const QString& title) const
    {
        for (LibraryRow* r : library->rows())
            if (r->row().song.title == title)
                return r;
        return nullptr;
    }
    RowSlot* slotAt(int index) const { return pane->list()->rowSlots().value(index); }
    // Inside the second row's slot, just below the first row: the gap between rows 1 and 2.
    QPoint gapAfterFirstRow() const
    {
        RowSlot* second = slotAt(1);
        return screenPoint(second, QPoint(second->width() / 2, 3));
    }
};

// Presses where the pointer is, glides with the button held to the gap after the first row,
// waits there for the insertion line between rows 1 and 2, and lets go.
void pressAndGlideToSecondPlace(PointerWalk& walk, DragWindow& w)
{
    DropIndex* dropIndex = w.pane->dropIndex();
    walk.press();
    walk.waitFor(QStringLiteral("the press"), [] { return QGuiApplication::mouseButtons() & Qt::LeftButton; });
    walk.glide([&w] { return w.gapAfterFirstRow(); });
    walk.waitFor(QStringLiteral("the insertion line between rows 1 and 2"), [&w, dropIndex] {
        RowSlot* second = w.slotAt(1);
        return second && second->insertionLine()->isVisible() && dropIndex->value() == 1;
    });
    walk.release();
}

} // namespace xdrag

using namespace xdrag;

class LibraryDragX11Tests : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            QSKIP("Runs on the xcb platform only, under xvfb-run.");
        X11Pointer probe;
        if (!probe.missing().isEmpty())
            QSKIP(qPrintable(QStringLiteral("No pointer to drive: ") + probe.missing()));
    }

    void aLibrarySongDroppedBetweenTheFirstTwoRowsLandsSecond()
    {
        X11Pointer pointer;
        DragWindow w;
        QVERIFY(w.open(pointer, { QStringLiteral("Alpha"), QStringLiteral("Charlie") }));
        QCOMPARE(itemTitles(w.app->model()), (QStringList { QStringLiteral("Alpha"), QStringLiteral("Charlie") }));
        QCOMPARE(w.window->devicePixelRatio(), 1.0);

        LibraryRow* bravo = w.row(QStringLiteral("Bravo"));
        QVERIFY(bravo);
        DropIndex* dropIndex = w.pane->dropIndex();
        PointerWalk walk(pointer);
        bool lineSeen = false;
        QList<int> targets;
        walk.watch = [&] {
            if (RowSlot* second = w.slotAt(1); second && second->insertionLine()->isVisible() && pointer.pressed())
                lineSeen = true;
            if (dropIndex->value() && (targets.isEmpty() || targets.last() != *dropIndex->value()))
                targets << *dropIndex->value();
        };
        QLabel* title = bravo->titleLabel();
        walk.setStart(centreOf(title));
        walk.moveTo([title] { return centreOf(title); });
        walk.waitFor(QStringLiteral("the pointer over Bravo's row"), [bravo] { return bravo->underMouse(); });
        pressAndGlideToSecondPlace(walk, w);
        walk.waitFor(QStringLiteral("the song dropped"), [&] { return w.app->model().items().size() == 3; });
        walk.run();
        QTRY_VERIFY_WITH_TIMEOUT(walk.done(), 20000);
        const QString seen = QStringLiteral("drop targets seen: ")
            + QString::number(targets.size()) + QStringLiteral(" ") + [&] {
                  QStringList t;
                  for (int v : std::as_const(targets))
                      t << QString::number(v);
                  return t.join(QLatin1Char(','));
              }();
        QVERIFY2(walk.failure().isEmpty(), qPrintable(walk.failure() + QStringLiteral("; ") + seen));
        QVERIFY(lineSeen);
        QCOMPARE(itemTitles(w.app->model()),
            (QStringList { QStringLiteral("Alpha"), QStringLiteral("Bravo"), QStringLiteral("Charlie") }));
        // The line goes with the drop.
        QTRY_VERIFY(!dropIndex->value());
        QVERIFY(!w.slotAt(1)->insertionLine()->isVisible());
    }

    void aRowDraggedUpFromTheEndLandsSecond()
    {
        X11Pointer pointer;
        DragWindow w;
        QVERIFY(w.open(pointer, { QStringLiteral("Alpha"), QStringLiteral("Bravo"), QStringLiteral("Charlie") }));
        QCOMPARE(w.window->devicePixelRatio(), 1.0);

        DropIndex* dropIndex = w.pane->dropIndex();
        PointerWalk walk(pointer);
        bool lineSeen = false;
        walk.watch = [&] {
            if (RowSlot* second = w.slotAt(1); second && second->insertionLine()->isVisible() && pointer.pressed())
                lineSeen = true;
        };
        // Charlie's title, looked up at each step: the row may remake its widgets as the pointer
        // enters it.
        auto charlieTitle = [&w] { return centreOf(w.slotAt(2)->row()->titleLabel()); };
        walk.setStart(charlieTitle());
        walk.moveTo(charlieTitle);
        walk.waitFor(QStringLiteral("the pointer over Charlie's row"), [&w] { return w.slotAt(2)->underMouse(); });
        walk.moveTo(charlieTitle);
        pressAndGlideToSecondPlace(walk, w);
        walk.waitFor(QStringLiteral("the row moved"), [&] { return itemTitles(w.app->model()).value(1) == QStringLiteral("Charlie"); });
        walk.run();
        QTRY_VERIFY_WITH_TIMEOUT(walk.done(), 20000);
        QVERIFY2(walk.failure().isEmpty(), qPrintable(walk.failure()));
        QVERIFY(lineSeen);
        QCOMPARE(itemTitles(w.app->model()),
            (QStringList { QStringLiteral("Alpha"), QStringLiteral("Charlie"), QStringLiteral("Bravo") }));
        QTRY_VERIFY(!dropIndex->value());
    }
};

TRESSOM_VIEW_TEST(LibraryDragX11Tests)

#include "LibraryDragX11Tests.moc"
