// Nothing clipped at the windows' own sizes and at their least: the main window (its default
// size is its least) with the Harbor Lane songs, its header with all three folders chosen and its
// rows with and without arranged sections, the Set Up window on each page, every other window
// and sheet, and the Live inspector with a song's edit sheet. Every visible label and button
// shows its whole text, or a text cut at its end with "…" where the window asks for it (never
// down to a few letters); every button lies inside its window or within its scroll area's reach;
// no two buttons overlap and no two with words touch. Screenshots go to build/screenshots.
#include "app/support/ShellFixture.h"
#include "app/cues/CueFixture.h"
#include "LiveFixture.h"
#include "ViewTestMain.h"
#include "ViewTestSupport.h"

#include "main/ContentView.h"
#include "main/HeaderBar.h"
#include "main/RunningOrderPane.h"
#include "livemode/LiveInspectorContent.h"
#include "livemode/LiveSongEditSheet.h"
#include "livemode/LiveSongRow.h"
#include "cues/CueFamilyControls.h"
#include "runningorder/AddSongButton.h"
#include "settings/SettingsView.h"
#include "runningorder/ArrangedRowLayout.h"
#include "runningorder/ArrangementChip.h"
#include "runningorder/RunningOrderList.h"
#include "runningorder/RunningRow.h"
#include "runningorder/RunningRowDetailLine.h"
#include "setup/SetupReviewView.h"
#include "support/HarborLane.h"
#include "support/ModelRoad.h"
#include "ui/BrandMark.h"
#include "ui/ElidingLabel.h"
#include "ui/UpdatePill.h"
#include "ui/VersionBadge.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QSet>
#include <functional>
#include <QAbstractScrollArea>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

namespace {

using Section = TemplateSongBuilder::ArrangedSection;

QString clippedName(QWidget* w)
{
    QString text;
    if (auto* label = qobject_cast<QLabel*>(w))
        text = label->text();
    else if (auto* button = qobject_cast<QAbstractButton*>(w))
        text = button->text();
    return QString::fromLatin1(w->metaObject()->className()) + QStringLiteral(" \"") + text + QStringLiteral("\"");
}

QAbstractScrollArea* scrollAreaOf(QWidget* w)
{
    for (QWidget* p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        if (auto* area = qobject_cast<QAbstractScrollArea*>(p))
            return area;
    return nullptr;
}

bool insideScrollArea(QWidget* w) { return scrollAreaOf(w) != nullptr; }

// Inside a scroll area a button may lie out of view as far as the area scrolls, no further: an
// area that does not scroll sideways cuts what sticks out at its sides.
bool withinScrollReach(QWidget* w)
{
    QAbstractScrollArea* area = scrollAreaOf(w);
    if (!area)
        return true;
    QWidget* view = area->viewport();
    const QRect at(w->mapTo(view, QPoint(0, 0)), w->size());
    auto reach = [](QScrollBar* bar, bool scrolls, int from, int length, int room) {
        const int value = scrolls ? bar->value() : 0;
        const int maximum = scrolls ? bar->maximum() : 0;
        return from + value >= 0 && from + value + length <= room + maximum;
    };
    const bool sideways = area->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
    const bool upDown = area->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
    return reach(area->horizontalScrollBar(), sideways, at.x(), at.width(), view->width())
        && reach(area->verticalScrollBar(), upDown, at.y(), at.height(), view->height());
}

bool insideCalendar(QWidget* w)
{
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (p->inherits("QCalendarWidget"))
            return true;
    return false;
}

// The part of the widget its ancestors leave in view, in its window's coordinates.
QRect shownRect(QWidget* w)
{
    const QRect shown = w->visibleRegion().boundingRect();
    return shown.isEmpty() ? QRect() : QRect(w->mapTo(w->window(), shown.topLeft()), shown.size());
}

// A segmented control: a widget holding nothing but its buttons, b among them.
bool onlyButtonsIn(QWidget* parent, QWidget* b)
{
    if (!parent || b->parentWidget() != parent)
        return false;
    for (QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!qobject_cast<QAbstractButton*>(child))
            return false;
    return true;
}

// What does not fit in the window: texts cut without "…" or down to a few letters, and buttons
// outside the window.
QStringList fitFindings(QWidget* window)
{
    QStringList found;
    const QRect bounds = window->rect();
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisible() || w->width() <= 0 || w->window() != window)
            continue;
        if (auto* eliding = qobject_cast<ElidingLabel*>(w)) {
            const QString shown = eliding->shownText();
            if (shown != eliding->text() && shown.size() < 6)
                found << clippedName(w) + QStringLiteral(" shows only \"") + shown + QStringLiteral("\"");
            continue;
        }
        if (auto* label = qobject_cast<QLabel*>(w)) {
            if (label->wordWrap() || label->text().isEmpty() || label->textFormat() == Qt::RichText || Qt::mightBeRichText(label->text()))
                continue;
            const int needed = label->fontMetrics().horizontalAdvance(label->text());
            if (needed > label->contentsRect().width() + 1)
                found << clippedName(w) + QStringLiteral(" needs %1 of %2").arg(needed).arg(label->contentsRect().width());
            continue;
        }
        if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            // Narrower than the style asks, it still shows its text whole when the text (and its
            // icon) fit inside the button with 2 pixels each side.
            if (!button->text().isEmpty() && button->sizeHint().width() > button->width() + 2) {
                const QString shown = ViewTests::drawnText(button->text());
                const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
                if (button->fontMetrics().horizontalAdvance(shown) + icon + 4 > button->width())
                    found << clippedName(w) + QStringLiteral(" is %1 of %2 wide").arg(button->width()).arg(button->sizeHint().width());
            }
            if (!insideScrollArea(w)) {
                const QRect at(w->mapTo(window, QPoint(0, 0)), w->size());
                if (!bounds.contains(at))
                    found << clippedName(w) + QStringLiteral(" lies outside its window");
            } else if (!withinScrollReach(w)) {
                found << clippedName(w) + QStringLiteral(" lies beyond its scroll area's reach");
            }
        }
    }
    // No two buttons share a point, nor do two with words touch.
    const QList<QAbstractButton*> buttons = window->findChildren<QAbstractButton*>();
    for (qsizetype i = 0; i < buttons.size(); ++i)
        for (qsizetype j = i + 1; j < buttons.size(); ++j) {
            QAbstractButton* a = buttons[i];
            QAbstractButton* b = buttons[j];
            if (!a->isVisible() || !b->isVisible() || a->window() != window || b->window() != window || a->isAncestorOf(b) || b->isAncestorOf(a))
                continue;
            // What shows of each: a part scrolled out of its scroll area is not there.
            const QRect ra = shownRect(a);
            const QRect rb = shownRect(b);
            if (ra.isEmpty() || rb.isEmpty())
                continue;
            if (ra.intersects(rb))
                found << clippedName(a) + QStringLiteral(" overlaps ") + clippedName(b);
            // Side by side, buttons with words keep some room; segments of one control (both
            // checkable, or alone in their holder) and the calendar's own navigation bar (Qt's
            // drawing) stand edge to edge.
            const bool segments = (a->isCheckable() && b->isCheckable()) || onlyButtonsIn(a->parentWidget(), b)
                || insideCalendar(a) || insideCalendar(b);
            const bool sameLine = ra.top() < rb.bottom() && rb.top() < ra.bottom();
            const int room = std::max(rb.left() - ra.right() - 1, ra.left() - rb.right() - 1);
            const bool words = !a->text().isEmpty() && !b->text().isEmpty();
            if (words && !segments && sameLine && !ra.intersects(rb) && room < 4)
                found << clippedName(a) + QStringLiteral(" touches ") + clippedName(b);
        }
    return found;
}

// The window that `act` opens, once it is up.
QWidget* opens(const std::function<void()>& act)
{
    const QList<QWidget*> all = QApplication::topLevelWidgets();
    const QSet<QWidget*> before(all.begin(), all.end());
    act();
    QWidget* found = nullptr;
    QTest::qWaitFor([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && !before.contains(w) && !qobject_cast<QMenu*>(w) && w->windowType() != Qt::ToolTip)
                found = w;
        return found != nullptr;
    });
    return found;
}

// Scrolls the widget into view, as the user would before clicking it.
QWidget* revealed(QWidget* w)
{
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(p)) {
            area->ensureWidgetVisible(w);
            break;
        }
    QTest::qWait(50);
    return w;
}

// Where a widget's left edge lies in its window.
int leftIn(QWidget* w) { return w->mapTo(w->window(), QPoint(0, 0)).x(); }
int leftIn(QLayout* l) { return l->parentWidget()->mapTo(l->parentWidget()->window(), l->geometry().topLeft()).x(); }

// The room between two controls side by side.
int gapBetween(QWidget* left, QWidget* right)
{
    return right->mapTo(left->window(), QPoint(0, 0)).x() - (left->mapTo(left->window(), QPoint(0, 0)).x() + left->width());
}

// The application shown at its size on the Harbor Lane songs, written into the shell's folder and
// scanned through the SONGS chip's Browse, every song in the running order, built sets going to
// `outputFolder` in the shell's folder when one is named; `app` stays null when it did not come up.
void startOnHarborLane(shelltest::Shell& shell, TressomApp*& app, const QString& outputFolder = {})
{
    app = nullptr;
    const QString songs = shell.makeFolder(QStringLiteral("Harbor Lane Songs"));
    testsupport::writeHarborLane(songs);
    TressomApp& started = shell.start();
    started.mainWindow()->show();
    QVERIFY(QTest::qWaitForWindowExposed(started.mainWindow()));
    shell.panels->folders.push_back(songs);
    QTest::mouseClick(started.contentView()->header()->songsChip()->browseButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(started.model().songs().size(), size_t(3), 20000);
    ZelkModel& model = started.model();
    if (!outputFolder.isEmpty())
        model.setOutputFolder(shell.makeFolder(outputFolder));
    for (const Song& song : model.songs())
        model.addSong(song);
    QTRY_VERIFY_WITH_TIMEOUT(!model.scanning(), 20000);
    app = &started;
}

} // namespace

class NothingClippedTests : public QObject {
    Q_OBJECT
private slots:
    void theMainWindowAndSetUpAtTheirSizes()
    {
        shelltest::Shell shell;
        TressomApp* started = nullptr;
        startOnHarborLane(shell, started, QStringLiteral("Harbor Lane Built Sets"));
        if (!started)
            return;
        TressomApp& app = *started;
        ZelkModel& model = app.model();
        QWidget* window = app.mainWindow();
        QTest::qWait(100);
        // Three songs in the running order do not make the window taller than its least.
        QCOMPARE(window->size(), QSize(ContentView::minimumWidth, ContentView::minimumHeight));
        QCOMPARE(window->minimumSizeHint(), QSize(ContentView::minimumWidth, ContentView::minimumHeight));
        QTest::qWait(100);
        ViewTests::saveScreenshot(window, QStringLiteral("fit-main-window"));
        const QStringList main = fitFindings(window);
        QVERIFY2(main.isEmpty(), qPrintable(main.join(QStringLiteral("\n"))));

        app.contentView()->runningOrderPane()->reviewButton()->click();
        auto* setUp = qobject_cast<SetupReviewView*>(app.windows().window(QStringLiteral("setupReview")));
        QVERIFY(setUp);
        QVERIFY(QTest::qWaitForWindowExposed(setUp));
        QTRY_VERIFY_WITH_TIMEOUT(!model.preparingReturns(), 20000);
        // Each page at the window's own size, then each at its least.
        const QSize opened = setUp->window()->size();
        const QSize least = setUp->window()->minimumSize();
        for (const QSize size : { opened, least }) {
            for (const SetupReviewView::Page page : setUp->visiblePages()) {
                // A page may ask the window for more room: each is looked at the size.
                setUp->window()->resize(size);
                setUp->selectPage(page);
                QTest::qWait(100);
                const QString name = SetupReviewView::pageText(page) + QStringLiteral(" %1x%2").arg(size.width()).arg(size.height());
                ViewTests::saveScreenshot(setUp->window(), QStringLiteral("fit-setup-") + name.toLower().replace(QLatin1Char(' '), QLatin1Char('-')));
                const QStringList found = fitFindings(setUp->window());
                // Buttons side by side keep the usual room between them.
                QVERIFY(gapBetween(setUp->cancelButton(), setUp->transferButton()) >= 6);
                QVERIFY(gapBetween(setUp->transferButton(), setUp->buildButton()) >= 6);
                if (page == SetupReviewView::Page::returns) {
                    auto* apply = setUp->findChild<QAbstractButton*>(QStringLiteral("applyReturnRules"));
                    QAbstractButton* rules = nullptr;
                    for (QAbstractButton* b : setUp->findChildren<QAbstractButton*>())
                        if (b->text() == QStringLiteral("Track Rules\u2026"))
                            rules = b;
                    QVERIFY(apply && rules);
                    QVERIFY2(gapBetween(apply, rules) >= 6, qPrintable(QString::number(gapBetween(apply, rules))));
                }
                QVERIFY2(found.isEmpty(), qPrintable(name + QStringLiteral(":\n") + found.join(QStringLiteral("\n"))));
            }
        }
    }

    // Rows with arranged sections next to rows without, at the least width and wider: each
    // arranged row shows the first of its three layouts that fits, its arrangement name whole
    // whenever it shows one, and the identity parts (number, badge, title, detail line) of all
    // the rows start at the same places.
    void arrangedAndPlainRowsLineUp()
    {
        shelltest::Shell shell;
        TressomApp* started = nullptr;
        startOnHarborLane(shell, started);
        if (!started)
            return;
        TressomApp& app = *started;
        ZelkModel& model = app.model();
        QWidget* window = app.mainWindow();
        std::vector<SetItem> items = model.items();
        QCOMPARE(items.size(), size_t(3));
        items[0].sections = { Section(), Section() };
        items[0].arrangement = QStringLiteral("Acoustic");
        items[2].sections = { Section(), Section(), Section() };
        items[2].arrangement = QStringLiteral("Extended Festival Version");
        model.setItems(items);
        RunningOrderList* list = app.contentView()->runningOrderPane()->list();
        for (const int width : { ContentView::minimumWidth, 1280, 1700 }) {
            window->resize(width, ContentView::minimumHeight);
            QTRY_COMPARE(window->width(), width);
            QTest::qWait(100);
            const QString shot = QStringLiteral("fit-rows-%1").arg(width);
            ViewTests::saveScreenshot(window, shot);
            QList<RunningRow*> rows;
            for (RowSlot* slot : list->rowSlots())
                rows << slot->row();
            QCOMPARE(rows.size(), 3);
            for (RunningRow* row : rows) {
                const QString why = shot + QStringLiteral(" ") + row->titleLabel()->text();
                ArrangementChip* chip = row->chip();
                if (ArrangedRowLayout* layout = row->arrangedLayout()) {
                    QCOMPARE(layout->shown(), layout->arrangementFor(layout->geometry().width()));
                    // A wide or stacked row names its arrangement whole.
                    if (layout->shown() != ArrangedRowLayout::Arrangement::compact) {
                        QCOMPARE(chip->shownName(), row->inputs().drawn.arrangement);
                        QCOMPARE(chip->drawnName(), row->inputs().drawn.arrangement);
                        QVERIFY2(chip->width() >= chip->sizeHintFor(true).width(), qPrintable(why));
                    }
                }
                QVERIFY2(row->titleLabel()->isVisible(), qPrintable(why));
                QCOMPARE(leftIn(row->titleLabel()), leftIn(rows[0]->titleLabel()));
                QCOMPARE(leftIn(row->detailLine()), leftIn(rows[0]->detailLine()));
                QCOMPARE(leftIn(row->numberLabel()), leftIn(rows[0]->numberLabel()));
                QCOMPARE(leftIn(row->versionBadge()), leftIn(rows[0]->versionBadge()));
            }
            const QStringList found = fitFindings(window);
            QVERIFY2(found.isEmpty(), qPrintable(shot + QStringLiteral(":\n") + found.join(QStringLiteral("\n"))));
        }
    }

    // Every other window and sheet, opened the way the user opens it where that is a click, at
    // its own size and at its least: nothing cut, every button inside, no two overlapping.
    void theOtherWindowsAtTheirSizes()
    {
        shelltest::Shell shell;
        // One guide family, so the cue library opens.
        const QString guides = GuidePack::guideSamplesURL(shell.tmp.path() + QStringLiteral("/User Library"));
        for (const char* cue : { "Intro", "Verse", "Chorus" })
            cuetest::writeRecording(guides + QStringLiteral("/Stock/English/MAIN/%1.wav").arg(QString::fromLatin1(cue)), 0.5);
        TressomApp* started = nullptr;
        startOnHarborLane(shell, started, QStringLiteral("Harbor Lane Built Sets"));
        if (!started)
            return;
        TressomApp& app = *started;
        ZelkModel& model = app.model();
        QWidget* window = app.mainWindow();
        RunningOrderPane* pane = app.contentView()->runningOrderPane();

        // Opens the window and gives it; the settings stay open for the two sheets over them.
        QPointer<QWidget> settings;
        auto openSettings = [&]() -> QWidget* {
            if (!settings)
                settings = opens([&] { QTest::mouseClick(pane->settingsButton(), Qt::LeftButton); });
            return settings;
        };
        auto clickOpens = [&](QAbstractButton* button) { return opens([&] { QTest::mouseClick(button, Qt::LeftButton); }); };
        struct Opener {
            const char* name;
            std::function<QWidget*()> open;
        };
        const QList<Opener> openers {
            { "add-song", [&]() -> QWidget* { return clickOpens(pane->findChild<AddSongButton*>()); } },
            { "recent-filter", [&]() -> QWidget* { return opens([&] { pane->openCustomCutoff(); }); } },
            { "about",
                [&]() -> QWidget* {
                    return opens([&] {
                        for (QAction* action : window->findChildren<QAction*>())
                            if (action->text() == QStringLiteral("About Tressom"))
                                action->trigger();
                    });
                } },
            { "section-editor",
                [&]() -> QWidget* {
                    RunningRow* row = pane->list()->rowSlots()[0]->row();
                    QTest::mouseMove(row);
                    return clickOpens(row->chip());
                } },
            { "track-rules",
                [&]() -> QWidget* {
                    auto* setUp = qobject_cast<SetupReviewView*>(clickOpens(pane->reviewButton()));
                    if (!setUp || !QTest::qWaitFor([&] { return !model.preparingReturns(); }, 20000))
                        return nullptr;
                    for (QAbstractButton* b : setUp->findChildren<QAbstractButton*>())
                        if (b->text() == QStringLiteral("Track Rules\u2026") && b->isVisible())
                            return clickOpens(b);
                    return nullptr;
                } },
            { "settings", openSettings },
            { "cue-library",
                [&]() -> QWidget* {
                    auto* controls = qobject_cast<SettingsView*>(openSettings())->familyControls();
                    revealed(controls->cueLibraryButton());
                    QTest::qWaitFor([&] { return controls->cueLibraryButton()->isEnabled(); }, 10000);
                    return clickOpens(controls->cueLibraryButton());
                } },
            { "rack-import",
                [&]() -> QWidget* {
                    auto* controls = qobject_cast<SettingsView*>(openSettings())->familyControls();
                    return opens([&] {
                        ViewTests::chooseInPopup(QStringLiteral("From a Drum Rack\u2026"));
                        QTest::mouseClick(revealed(controls->importMenuButton()), Qt::LeftButton);
                    });
                } },
        };
        for (const Opener& opener : openers) {
            const QString name = QString::fromLatin1(opener.name);
            QPointer<QWidget> opened = opener.open();
            QVERIFY2(opened, qPrintable(name + QStringLiteral(" did not open")));
            QVERIFY(QTest::qWaitForWindowExposed(opened));
            QTest::qWait(100);
            const QSize least = opened->minimumSize().isEmpty() ? opened->minimumSizeHint() : opened->minimumSize();
            for (const QSize size : { opened->size(), least }) {
                opened->resize(size);
                QTest::qWait(100);
                const QString shot = QStringLiteral("fit-%1-%2x%3").arg(name).arg(opened->width()).arg(opened->height());
                ViewTests::saveScreenshot(opened, shot);
                const QStringList found = fitFindings(opened);
                QVERIFY2(found.isEmpty(), qPrintable(shot + QStringLiteral(":\n") + found.join(QStringLiteral("\n"))));
            }
            if (opened == settings)
                continue;
            opened->close();
            QTRY_VERIFY2(!opened || !opened->isVisible(), qPrintable(name));
        }
    }

    // The Live inspector in the running-order pane, as wide as the pane is in the least main
    // window and at the pane's own least width, and a song's edit sheet opened from its row.
    void theLiveInspectorAndItsEditSheet()
    {
        livetest::LiveWorld w;
        w.order({ livetest::orderSong(QStringLiteral("Holy/Water"), QStringLiteral("Cedar Hill"), std::nullopt, 72.0),
            livetest::orderSong(QStringLiteral("Fly Away"), QStringLiteral("The Band"), std::nullopt, 96.0, TimeSignature { 4, 4 }),
            livetest::orderSong(QStringLiteral("Rock_Roll"), QStringLiteral("The Stones"), MusicalKey(7, MusicalKey::Mode::major)) });
        QVERIFY(w.goLive());
        RunningOrderPane pane(*w.model);
        pane.resize(596, 569);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        QVERIFY(QTest::qWaitFor([&] { return pane.liveInspectorContent() && pane.liveInspectorContent()->songRows().size() == 2; }, livetest::waitMs));
        QVERIFY(w.idle());
        for (const int width : { 596, 400 }) {
            pane.resize(width, 569);
            QTest::qWait(100);
            const QString shot = QStringLiteral("fit-live-inspector-%1").arg(width);
            ViewTests::saveScreenshot(&pane, shot);
            QCOMPARE(pane.width(), width);
            const QStringList found = fitFindings(&pane);
            QVERIFY2(found.isEmpty(), qPrintable(shot + QStringLiteral(":\n") + found.join(QStringLiteral("\n"))));
        }
        LiveSongRow* row = pane.liveInspectorContent()->songRows()[1];
        QPointer<QWidget> sheet = opens([&] { QTest::mouseClick(revealed(row->editButton()), Qt::LeftButton); });
        QVERIFY(qobject_cast<LiveSongEditSheet*>(sheet));
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        const QSize least = sheet->minimumSize().isEmpty() ? sheet->minimumSizeHint() : sheet->minimumSize();
        for (const QSize size : { sheet->size(), least }) {
            sheet->resize(size);
            QTest::qWait(100);
            const QString shot = QStringLiteral("fit-live-edit-sheet-%1x%2").arg(sheet->width()).arg(sheet->height());
            ViewTests::saveScreenshot(sheet, shot);
            const QStringList found = fitFindings(sheet);
            QVERIFY2(found.isEmpty(), qPrintable(shot + QStringLiteral(":\n") + found.join(QStringLiteral("\n"))));
        }
        sheet->close();
    }

    // With all three folders chosen at the least width, each chip shows its name whole, or cut at
    // its end with "…" no narrower than the chip's cap; the wordmark, the chooser and Scan keep
    // their own widths and nothing else in the window is cut.
    void theFolderChipsShowTheirNamesAtTheLeastWidth()
    {
        struct Case {
            const char* what;
            QString songs, output, templ;
        };
        const QList<Case> cases {
            { "the Harbor Lane folders", QStringLiteral("Harbor Lane Songs"), QStringLiteral("Harbor Lane Built Sets"),
                QStringLiteral("Harbor Lane Template") },
            { "names longer than the cap", QStringLiteral("Songs of the Long Summer Tour Twenty Twenty-Six"),
                QStringLiteral("Built Sets of the Long Summer Tour Twenty Twenty-Six"),
                QStringLiteral("Template of the Long Summer Tour Twenty Twenty-Six") },
            { "short names", QStringLiteral("Gig"), QStringLiteral("Out"), QStringLiteral("Base") },
        };
        for (const Case& c : cases) {
            shelltest::Shell shell;
            TressomApp& app = shell.start();
            QWidget* window = app.mainWindow();
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window));
            HeaderBar* header = app.contentView()->header();
            shell.panels->folders.push_back(shell.makeFolder(c.songs));
            QTest::mouseClick(header->songsChip()->browseButton(), Qt::LeftButton);
            shell.panels->folders.push_back(shell.makeFolder(c.output));
            QTest::mouseClick(header->outputChip()->browseButton(), Qt::LeftButton);
            shell.panels->files.push_back(shell.makeFolder(c.templ));
            QTest::mouseClick(header->templateChip()->browseButton(), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(app.model().workUnderWay() == 0, 20000);
            QCOMPARE(window->size(), QSize(ContentView::minimumWidth, ContentView::minimumHeight));
            header->layout()->activate();
            QTest::qWait(100);
            ViewTests::saveScreenshot(header, QStringLiteral("fit-header-") + QString::fromLatin1(c.what).replace(QLatin1Char(' '), QLatin1Char('-')));
            for (FolderChip* chip : { header->songsChip(), header->outputChip(), header->templateChip() }) {
                ElidingLabel* name = chip->nameLabel();
                const QString shown = name->shownText();
                const QString why = QString::fromLatin1(c.what) + QStringLiteral(": \"") + name->text() + QStringLiteral("\" shows \"")
                    + shown + QStringLiteral("\" in %1").arg(name->width());
                if (shown != name->text())
                    QVERIFY2(shown.endsWith(QStringLiteral("\u2026")) && name->width() >= FolderChip::nameMaxWidth, qPrintable(why));
                QVERIFY2(name->width() <= FolderChip::nameMaxWidth, qPrintable(why));
            }
            QVERIFY(header->brandMark()->width() >= header->brandMark()->sizeHint().width());
            QVERIFY(header->chooser()->width() >= header->chooser()->sizeHint().width());
            QVERIFY(header->scanButton()->geometry().right() < header->width());
            QVERIFY(header->brandMark()->geometry().right() < header->songsChip()->geometry().left());
            const QStringList found = fitFindings(window);
            QVERIFY2(found.isEmpty(), qPrintable(QString::fromLatin1(c.what) + QStringLiteral(":\n") + found.join(QStringLiteral("\n"))));

            // A wide window has room for all: the wordmark, "LIVE" and the version pill show.
            window->resize(1600, ContentView::minimumHeight);
            QTRY_COMPARE(header->width(), 1600);
            QTRY_VERIFY(header->brandMark()->letteringShown() && header->versionPill()->isVisible()
                && header->chooser()->liveLabel()->isVisible());
            for (FolderChip* chip : { header->songsChip(), header->outputChip(), header->templateChip() })
                QCOMPARE(chip->nameLabel()->width(), chip->nameLabel()->sizeHint().width());
        }
    }
};

TRESSOM_VIEW_TEST(NothingClippedTests)

#include "NothingClippedTests.moc"
