// The road of one build by keyboard alone, on the real model and core: the songs folder
// browsed, the three Harbor Lane songs added from the library, a transposition stepped, a
// junction chosen and chosen back, a section removed in the editor and its save offer
// declined, Set Up's pages walked with the arrow keys, and a gap typed and built with Return.
// Only the folder panels answer for the user. After every step the focus is on a control (never
// the version pill) and no update check was asked for.
#include "app/support/FiveSongs.h"
#include "app/support/ShellFixture.h"
#include "ViewTestMain.h"
#include "ViewTestSupport.h"

#include "main/ContentView.h"
#include "main/HeaderBar.h"
#include "main/LibraryPane.h"
#include "main/LibraryRow.h"
#include "main/RunningOrderPane.h"
#include "runningorder/ArrangementChip.h"
#include "runningorder/RunningOrderList.h"
#include "runningorder/RunningRow.h"
#include "runningorder/TransitionView.h"
#include "runningorder/TransposeControl.h"
#include "sections/SectionArrangeView.h"
#include "setup/SetupReviewView.h"
#include "setup/TransitionsReviewView.h"
#include "document/ALSDocument.h"
#include "document/LiveVersionRules.h"
#include "document/SetlistRegions.h"
#include "support/HarborLane.h"
#include "support/LiveInvariants.h"
#include "support/ModelRoad.h"
#include "ui/SegmentedControl.h"
#include "ui/UpdatePill.h"
#include "ui/VisualFocusOrder.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>

namespace {

// Every key the road presses, menus included.
int roadKeys = 0;

QWidget* roadFocus() { return QApplication::focusWidget(); }

QString roadDescribe(QWidget* w)
{
    if (!w)
        return QStringLiteral("nothing");
    QString text = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty())
        text += QStringLiteral(" ") + w->objectName();
    if (auto* button = qobject_cast<QAbstractButton*>(w))
        text += QStringLiteral(" \"") + button->text() + QStringLiteral("\"");
    return text;
}

// One key to the focus widget, then the work it queued.
void roadKey(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget* target = roadFocus();
    if (!target)
        return;
    ++roadKeys;
    QTest::keyClick(target, k, modifiers);
    QCoreApplication::processEvents();
}

// Tab (or Shift+Tab) until the condition holds; false after `limit` keys.
bool roadTabUntil(const std::function<bool(QWidget*)>& wanted, bool backwards = false, int limit = 120)
{
    for (int i = 0; i < limit; ++i) {
        if (roadFocus() && wanted(roadFocus()))
            return true;
        roadKey(backwards ? Qt::Key_Backtab : Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
    }
    return roadFocus() && wanted(roadFocus());
}

bool roadTabTo(QWidget* target, bool backwards = false)
{
    return roadTabUntil([target](QWidget* w) { return w == target; }, backwards);
}

// Picks the item of a popup menu the focus opened, with the arrow keys and Return.
void roadPickInMenu(const QString& text, QString* picked)
{
    QTimer::singleShot(0, [text, picked] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (int i = 0; i < 6 && (!menu->activeAction() || menu->activeAction()->text() != text); ++i) {
            ++roadKeys;
            QTest::keyClick(menu, Qt::Key_Down);
        }
        *picked = menu->activeAction() ? menu->activeAction()->text() : QString();
        ++roadKeys;
        QTest::keyClick(menu, Qt::Key_Return);
    });
}

// Picks an item of a submenu of the popup menu the focus opened: down to the submenu, right into
// it, down to the item, Return.
void roadPickInSubmenu(const QString& submenu, const QString& text, QString* picked)
{
    QTimer::singleShot(0, [submenu, text, picked] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (int i = 0; i < 14 && (!menu->activeAction() || menu->activeAction()->text() != submenu); ++i) {
            ++roadKeys;
            QTest::keyClick(menu, Qt::Key_Down);
        }
        ++roadKeys;
        QTest::keyClick(menu, Qt::Key_Right);
        QTimer::singleShot(0, [text, picked] {
            auto* sub = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!sub)
                return;
            for (int i = 0; i < 3 && (!sub->activeAction() || sub->activeAction()->text() != text); ++i) {
                ++roadKeys;
                QTest::keyClick(sub, Qt::Key_Down);
            }
            *picked = sub->activeAction() ? sub->activeAction()->text() : QString();
            ++roadKeys;
            QTest::keyClick(sub, Qt::Key_Return);
        });
    });
}

// The running-order row holding the widget, if any.
RunningRow* roadRowOf(QWidget* w)
{
    for (QWidget* up = w; up; up = up->parentWidget())
        if (auto* row = qobject_cast<RunningRow*>(up))
            return row;
    return nullptr;
}

QString roadRowTitle(QWidget* w)
{
    RunningRow* row = roadRowOf(w);
    return row ? row->inputs().drawn.song.title : QString();
}

// The offscreen platform leaves a closed popup or dialog as the active window; a window manager
// hands the activation back.
bool roadReactivate(QWidget* window)
{
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

} // namespace

class KeyboardRoadTests : public QObject {
    Q_OBJECT
private slots:
    void theWholeRoadByKeyboard()
    {
        shelltest::Shell shell;
        const QString songs = shell.makeFolder(QStringLiteral("Songs"));
        testsupport::writeHarborLane(songs);
        const QString output = shell.makeFolder(QStringLiteral("Built"));
        auto workspace = std::make_shared<testsupport::RecordingWorkspace>();
        TressomApp::Services services = shell.services();
        services.environment.workspace = workspace;
        shell.app = std::make_unique<TressomApp>(services);
        shell.app->start();
        TressomApp* app = shell.app.get();
        QWidget* window = app->mainWindow();
        window->resize(1280, 820);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QVERIFY(roadReactivate(window));
        ZelkModel& model = app->model();
        ContentView& content = *app->contentView();
        RunningOrderPane& pane = *content.runningOrderPane();
        QWidget* pill = content.header()->versionPill();
        auto settled = [&](const char* step) {
            QCoreApplication::processEvents();
            QVERIFY2(roadFocus() && roadFocus() != pill, qPrintable(QStringLiteral("%1: focus on %2").arg(QString::fromLatin1(step), roadDescribe(roadFocus()))));
            QVERIFY2(shell.checks->now == 0, step);
        };

        // 1. Browse the songs folder.
        QVERIFY(roadTabTo(content.header()->songsChip()->browseButton()));
        shell.panels->folders.push_back(songs);
        roadKey(Qt::Key_Space);
        QTRY_COMPARE_WITH_TIMEOUT(model.status(), QStringLiteral("Scanned 3 songs"), 20000);
        settled("browse");

        // 2. Each song added with its row's add button.
        auto* library = content.libraryPane()->findChild<LibraryPane*>();
        if (!library)
            library = qobject_cast<LibraryPane*>(content.libraryPane());
        QVERIFY(library);
        QTRY_COMPARE(library->rows().size(), 3);
        const QStringList wanted { QStringLiteral("Alpha"), QStringLiteral("Bravo"), QStringLiteral("Charlie") };
        for (qsizetype added = 0; added < wanted.size(); ++added) {
            QVERIFY2(roadTabUntil([&](QWidget* w) {
                for (LibraryRow* row : library->rows())
                    if (row->addButton() == w && row->row().song.title == wanted[added])
                        return true;
                return false;
            }),
                qPrintable(roadDescribe(roadFocus())));
            roadKey(Qt::Key_Space);
            QTRY_COMPARE(model.items().size(), size_t(added + 1));
            settled("add");
        }
        QStringList titles;
        for (const SetItem& item : model.items())
            titles << item.song.title;
        QCOMPARE(titles, wanted);

        // 3. Three steps up on Bravo's "+".
        QList<RowSlot*> rows = pane.list()->rowSlots();
        QCOMPARE(rows.size(), 3);
        QVERIFY2(roadTabUntil([&](QWidget* w) { return rows[1]->row()->isLive() && w == rows[1]->row()->transpose()->plusButton(); }),
            qPrintable(roadDescribe(roadFocus())));
        QWidget* plus = roadFocus();
        for (int i = 0; i < 3; ++i)
            roadKey(Qt::Key_Space);
        QCOMPARE(model.items()[1].transpose, 3);
        QCOMPARE(roadFocus(), plus);
        settled("transpose");

        // 4. Alpha's junction: gapless, then a gap again, by the chooser's menu.
        QVERIFY2(roadTabUntil([&](QWidget* w) { return rows[0]->row()->isLive() && w == rows[0]->row()->transition()->chip(); }, true),
            qPrintable(roadDescribe(roadFocus())));
        for (const auto& [choice, result] : { std::pair { QStringLiteral("Gapless (AutoLink)"), SongTransition::autoLink() },
                 std::pair { QStringLiteral("Gap (bars)"), SongTransition::gap(1) } }) {
            QString picked;
            roadPickInMenu(choice, &picked);
            roadKey(Qt::Key_Space);
            QTRY_COMPARE(model.items()[1].transition, result);
            QCOMPARE(picked, choice);
            QVERIFY(roadReactivate(window));
            QTRY_COMPARE(roadFocus(), static_cast<QWidget*>(rows[0]->row()->transition()->chip()));
            settled("junction");
        }

        // 5. Bravo's sections: one removed, the save offer declined; the item keeps the removal.
        QVERIFY2(roadTabUntil([&](QWidget* w) { return w == rows[1]->row()->chip(); }), qPrintable(roadDescribe(roadFocus())));
        roadKey(Qt::Key_Space);
        QPointer<QDialog> sheet = qobject_cast<QDialog*>(rows[1]->row()->openSheet());
        QVERIFY(sheet);
        auto* editor = sheet->findChild<SectionArrangeView*>();
        QVERIFY(editor);
        QTRY_VERIFY_WITH_TIMEOUT(editor->loaded(), 20000);
        QVERIFY(roadReactivate(sheet));
        QVERIFY(editor->draft());
        const size_t sectionsBefore = editor->draft()->sections().size();
        QVERIFY(sectionsBefore >= 2);
        QVERIFY2(roadTabUntil([&](QWidget* w) { return w->accessibleName() == QStringLiteral("Remove Verse"); }), qPrintable(roadDescribe(roadFocus())));
        roadKey(Qt::Key_Space);
        QTRY_COMPARE(editor->draft()->sections().size(), sectionsBefore - 1);
        QVERIFY2(roadFocus() && sheet->isAncestorOf(roadFocus()), qPrintable(roadDescribe(roadFocus())));
        roadKey(Qt::Key_Escape);
        QTRY_VERIFY(editor->saveConfirmation());
        QVERIFY(roadReactivate(editor->saveConfirmation()));
        QVERIFY2(roadTabUntil([&](QWidget* w) {
            auto* button = qobject_cast<QPushButton*>(w);
            return button && button->text() == QStringLiteral("Don't Save");
        }),
            qPrintable(roadDescribe(roadFocus())));
        roadKey(Qt::Key_Space);
        QTRY_VERIFY(!sheet || !sheet->isVisible());
        QVERIFY(roadReactivate(window));
        QTRY_COMPARE(roadFocus(), static_cast<QWidget*>(rows[1]->row()->chip()));
        QCOMPARE(model.items()[1].sections.size(), sectionsBefore - 1);
        settled("sections");

        // 6. Review opens Set Up on Returns; the arrow keys walk its pages.
        QVERIFY2(roadTabTo(pane.reviewButton()), qPrintable(roadDescribe(roadFocus())));
        roadKey(Qt::Key_Space);
        auto* setUp = qobject_cast<SetupReviewView*>(app->windows().window(QStringLiteral("setupReview")));
        QVERIFY(setUp);
        QVERIFY(QTest::qWaitForWindowExposed(setUp));
        QVERIFY(roadReactivate(setUp->window()));
        QCOMPARE(setUp->page(), SetupReviewView::Page::returns);
        QVERIFY2(roadTabTo(static_cast<QWidget*>(setUp->picker())), qPrintable(roadDescribe(roadFocus())));
        roadKey(Qt::Key_Right);
        QCOMPARE(setUp->page(), SetupReviewView::Page::control);
        roadKey(Qt::Key_Right);
        QCOMPARE(setUp->page(), SetupReviewView::Page::transitions);
        settled("pages");

        // 7. Alpha's gap typed as 3, then Return: the build takes it.
        auto* transitions = qobject_cast<TransitionsReviewView*>(setUp->pageWidget());
        QVERIFY(transitions);
        QTRY_COMPARE(transitions->list()->rowSlots().size(), 3);
        RunningRow* alpha = transitions->list()->rowSlots()[0]->row();
        QVERIFY2(roadTabUntil([&](QWidget* w) { return alpha->isLive() && w == alpha->transition()->barsField(); }), qPrintable(roadDescribe(roadFocus())));
        roadKey(Qt::Key_A, Qt::ControlModifier);
        roadKey(Qt::Key_3);
        std::optional<SongTransition> atStart;
        QString chipAtStart;
        QObject::connect(&model, &ZelkModel::mergingChanged, &model, [&] {
            if (model.merging() && !atStart) {
                atStart = model.items()[1].transition;
                chipAtStart = pane.list()->rowSlots()[0]->row()->transition()->chip()->summary();
            }
        });
        shell.panels->folders.push_back(output);
        roadKey(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(atStart.has_value(), 20000);
        QCOMPARE(*atStart, SongTransition::gap(3));
        QCOMPARE(chipAtStart, QStringLiteral("+3 bar gap"));
        QVERIFY(QTest::qWaitFor([&] { return !model.merging(); }, 120000));
        QVERIFY2(model.status().startsWith(QStringLiteral("\u2705 Created")), qPrintable(model.status()));
        QCOMPARE(shell.checks->now, 0);

        QVERIFY(!workspace->revealed.isEmpty());
        const QString project = workspace->revealed.first();
        const QStringList sets = QDir(project).entryList({ QStringLiteral("*.als") }, QDir::Files);
        QCOMPARE(sets.size(), 1);
        const QString set = project + QStringLiteral("/") + sets.first();
        const ALSDocument built(set);
        QCOMPARE(QString::fromStdString(testsupport::liveInvariantFindings(built)), QString());
        for (const LiveVersionRules::Violation& v : LiveVersionRules::check(set, LiveVersion::live12))
            QVERIFY2(!v.fatal, qPrintable(v.rule + QStringLiteral(": ") + v.detail));
        const auto regions = SetlistRegions::read(built.root());
        QCOMPARE(regions.size(), size_t(3));
        QCOMPARE(regions[1].title, QStringLiteral("Bravo"));
        // Alpha's 32 beats and three bars of 4/4.
        QCOMPARE(regions[1].startBeat, 44.0);
    }

    // Five songs into a show and built, by keyboard alone from the launch, every key counted: the
    // keyboard starts in the library's search field, each song's add button follows the one
    // before it, then the running order top to bottom; a key set on a row keeps the keyboard in
    // that row; Alt+Up moves a song and the keyboard stays on it; Set Up opens on its page
    // picker; after the build the keyboard is back in the row last acted on. The version pill never
    // takes the keyboard and no update check is asked for.
    void aFiveSongShowByKeyboardAlone()
    {
        roadKeys = 0;
        shelltest::Shell shell;
        const QString songs = shell.makeFolder(QStringLiteral("Songs"));
        showtest::writeFiveSongs(songs);
        const QString output = shell.makeFolder(QStringLiteral("Built"));
        shell.defaults->setString(QStringLiteral("songsFolder"), songs);
        shell.defaults->setString(QStringLiteral("outputFolder"), output);
        auto workspace = std::make_shared<testsupport::RecordingWorkspace>();
        TressomApp::Services services = shell.services();
        services.environment.workspace = workspace;
        shell.app = std::make_unique<TressomApp>(services);
        shell.app->start();
        TressomApp* app = shell.app.get();
        QWidget* window = app->mainWindow();
        window->resize(ContentView::minimumWidth, ContentView::minimumHeight);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QVERIFY(roadReactivate(window));
        ZelkModel& model = app->model();
        ContentView& content = *app->contentView();
        RunningOrderPane& pane = *content.runningOrderPane();
        auto* library = qobject_cast<LibraryPane*>(content.libraryPane());
        QVERIFY(library);
        QWidget* pill = content.header()->versionPill();
        const auto settled = [&](const char* step) {
            QCoreApplication::processEvents();
            QVERIFY2(roadFocus() && roadFocus() != pill, qPrintable(QStringLiteral("%1: focus on %2").arg(QString::fromLatin1(step), roadDescribe(roadFocus()))));
            QVERIFY2(shell.checks->now == 0, step);
        };

        // At launch, once the remembered folder is read: the search field.
        QTRY_COMPARE_WITH_TIMEOUT(model.songs().size(), size_t(5), 20000);
        QTRY_COMPARE(roadFocus(), static_cast<QWidget*>(library->searchField()));
        settled("launch");
        ViewTests::saveScreenshot(window, QStringLiteral("keyboard-road-launch"));

        // Each song by its row's add button, in the library's order.
        for (const QString& title : showtest::fiveTitles()) {
            LibraryRow* target = nullptr;
            QVERIFY2(roadTabUntil([&](QWidget* w) {
                for (LibraryRow* row : library->rows())
                    if (row->addButton() == w && row->row().song.title == title)
                        target = row;
                return target != nullptr;
            }),
                qPrintable(roadDescribe(roadFocus())));
            const size_t before = model.items().size();
            roadKey(Qt::Key_Space);
            QTRY_COMPARE(model.items().size(), before + 1);
            QCOMPARE(roadFocus(), static_cast<QWidget*>(target->addButton()));
            QCOMPARE(roadFocus()->accessibleName(), QStringLiteral("Add ") + title);
            settled("add");
        }
        const int added = roadKeys;
        // The shortest road from here to a build: Tab or Shift+Tab to Review, Space, Return.
        const QList<QWidget*> chain = VisualFocusOrder::chain(&content);
        const qsizetype from = chain.indexOf(roadFocus());
        const qsizetype review = chain.indexOf(pane.reviewButton());
        QVERIFY(from >= 0 && review >= 0);
        const qsizetype toReview = std::min((review - from + chain.size()) % chain.size(), (from - review + chain.size()) % chain.size());
        qInfo("Keys to add the five songs and build them as they are: %d", added + int(toReview) + 2);

        // Tab goes on from the library into the running order, at its top.
        QVERIFY2(roadTabUntil([&](QWidget* w) { return roadRowOf(w) != nullptr; }, false, 20), qPrintable(roadDescribe(roadFocus())));
        QCOMPARE(roadRowTitle(roadFocus()), QStringLiteral("Broom Bap"));

        // Last Call's key, from its "Set key" menu: the keyboard stays in Last Call's row.
        QVERIFY2(roadTabUntil([&](QWidget* w) { return roadRowTitle(w) == QStringLiteral("Last Call") && w->objectName() == QStringLiteral("setKey"); }),
            qPrintable(roadDescribe(roadFocus())));
        QString picked;
        roadPickInSubmenu(QStringLiteral("C"), QStringLiteral("C major"), &picked);
        roadKey(Qt::Key_Space);
        QTRY_VERIFY(model.items()[3].song.key.has_value());
        QCOMPARE(picked, QStringLiteral("C major"));
        QVERIFY(roadReactivate(window));
        QTRY_COMPARE(roadRowTitle(roadFocus()), QStringLiteral("Last Call"));
        settled("key");
        const int keyed = roadKeys;

        // Night Drive opens the show: on into its row, then four times Alt+Up.
        QVERIFY2(roadTabUntil([&](QWidget* w) { return roadRowTitle(w) == QStringLiteral("Night Drive") && roadRowOf(w)->isLive() && w != roadRowOf(w); }),
            qPrintable(roadDescribe(roadFocus())));
        QWidget* onNightDrive = roadFocus();
        for (int i = 0; i < 4; ++i) {
            roadKey(Qt::Key_Up, Qt::AltModifier);
            QTRY_COMPARE(model.items()[size_t(3 - i)].song.title, QStringLiteral("Night Drive"));
            QCOMPARE(roadFocus(), onNightDrive);
        }
        QStringList order;
        for (const SetItem& item : model.items())
            order << item.song.title;
        QCOMPARE(order, (QStringList { QStringLiteral("Night Drive"), QStringLiteral("Broom Bap"), QStringLiteral("Fascination"),
                            QStringLiteral("Harbor Lights"), QStringLiteral("Last Call") }));
        settled("move");
        QCoreApplication::processEvents();
        ViewTests::saveScreenshot(window, QStringLiteral("keyboard-road-song-moved"));
        const int moved = roadKeys;

        // Review opens Set Up on its page picker; Return builds.
        QVERIFY2(roadTabTo(pane.reviewButton()), qPrintable(roadDescribe(roadFocus())));
        roadKey(Qt::Key_Space);
        auto* setUp = qobject_cast<SetupReviewView*>(app->windows().window(QStringLiteral("setupReview")));
        QVERIFY(setUp);
        QVERIFY(QTest::qWaitForWindowExposed(setUp));
        QVERIFY(roadReactivate(setUp->window()));
        QTRY_COMPARE(roadFocus(), static_cast<QWidget*>(setUp->picker()));
        QVERIFY(!roadFocus()->accessibleName().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(setUp->buildEnabled(), 20000);
        roadKey(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(model.merging(), 20000);
        QVERIFY(QTest::qWaitFor([&] { return !model.merging(); }, 120000));
        QVERIFY2(model.status().startsWith(QStringLiteral("\u2705 Created")), qPrintable(model.status()));
        QVERIFY(roadReactivate(window));
        QTRY_COMPARE(roadRowTitle(roadFocus()), QStringLiteral("Night Drive"));
        settled("build");
        qInfo("Keys for the five-song show: %d in all (%d to add the songs, %d to set a key, %d to move one, %d to build)", roadKeys,
            added, keyed - added, moved - keyed, roadKeys - moved);
    }
};

TRESSOM_VIEW_TEST(KeyboardRoadTests)

#include "KeyboardRoadTests.moc"
