// The shared group's tracks on the Returns page by category: the panel's header and sections,
// the track and category drops with their hover marks, the keyboard's moves and the
// new-category field. Screenshots go to build/screenshots.
#include "SetupFixture.h"
#include "ViewTestMain.h"
#include "ViewTestSupport.h"

#include "setup/RememberedDefaultsView.h"
#include "setup/ReturnsReviewView.h"
#include "setup/TrackDropTarget.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace setuptest;

namespace {

// One shared group: song tracks Drums, Perc, Bass, AG, EG, Keys and "Lead Vox [noshift]".
void sharedGroup(ZelkModel& m, const QStringList& names)
{
    // The one return in use: the song's only return row is routed to it by id, so it has to exist
    // before the rows are built.
    const auto a = finalReturn(QStringLiteral("A"));
    m.setFinalReturns({ a });
    m.setSongReturnRows({ songReturn(0, 0, QStringLiteral("A-Verb"), a.id) });
    std::vector<ZelkModel::SongTrackRow> rows;
    // Song 0 gets one row for each name, in the order given. An empty list leaves it with a return
    // and no tracks, which is how the empty panel is produced.
    for (const QString& n : names)
        rows.push_back(track(0, n, 0));
    m.setSongTrackRows(rows);
    // The order is stored explicitly, so a test can tell "nothing moved" by comparing with
    // builtInCategories() again.
    m.setFamilyOrderPref(ZelkModel::builtInCategories());
    m.setCollapseToOneGroup(true);
}

// Only the last name carries a tag. The page and the model are asked for it as plain "Lead Vox",
// so it covers the step from tagged to bare name.
const QStringList seven { QStringLiteral("Drums"), QStringLiteral("Perc"), QStringLiteral("Bass"), QStringLiteral("AG"), QStringLiteral("EG"),
    QStringLiteral("Keys"), QStringLiteral("Lead Vox [noshift]") };

// Walks the stored track order and filters it, so the result keeps that order and positions in it
// can be compared. A name that has a category but is not in the order is left out.
QStringList namesIn(ZelkModel& m, const QString& category)
{
    QStringList out;
    for (const QString& n : m.trackOrder())
        if (m.category(n) == category)
            out.append(n);
    return out;
}

// Sends only the enter or the leave half of a drag; a test that wants a drop sends that event
// itself. Delivery is synchronous, so the events can live on the stack, and with leave set the
// data is not read.
void dragOver(QWidget* target, QMimeData* data, bool leave = false)
{
    const QPoint at = target->rect().center();
    if (leave) {
        QDragLeaveEvent e;
        QApplication::sendEvent(target, &e);
        return;
    }
    QDragEnterEvent e(at, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &e);
}

} // namespace

// Each slot fills a Harness before it builds the page on that model, and no slot relies on what
// another left behind. Drags and keys are sent straight to the widgets, without a real pointer.
class ReturnsCategoriesTests : public QObject {
    Q_OBJECT
private slots:
    // Most of these checks read the widgets of a page that was never shown; the window is opened
    // only for the screenshot.
    void panelHeaderAndSections()
    {
        // One is the edge case of the wording: "1 track", while 0 and 7 take the plural.
        const std::vector<std::pair<QStringList, QString>> counts {
            { seven, QStringLiteral("\u00b7 7 tracks") },
            { { QStringLiteral("Bass") }, QStringLiteral("\u00b7 1 track") },
            { {}, QStringLiteral("\u00b7 0 tracks") },
        };
        for (const auto& [names, text] : counts) {
            Harness h;
            sharedGroup(h.m(), names);
            ReturnsReviewView page(h.m());
            QCOMPARE(page.tracksCountLabel()->text(), text);
            // With no tracks there is no way to add a category, and the accessor returns null
            // rather than a disabled button.
            QCOMPARE(bool(page.addCategoryButton()), !names.isEmpty());
            if (names.isEmpty()) {
                const auto labels = page.findChildren<QLabel*>();
                QVERIFY(std::any_of(labels.begin(), labels.end(), [](QLabel* l) { return l->text() == QStringLiteral("No tracks to route."); }));
            }
        }

        Harness h;
        sharedGroup(h.m(), seven);
        ReturnsReviewView page(h.m());
        // Every user category shows, empty ones at 0; Uncategorized last while Lead Vox is in it.
        QCOMPARE(page.categories(), ZelkModel::builtInCategories() + QStringList { ZelkModel::ungrouped() });
        QVERIFY(page.categoryHeaderTarget(ZelkModel::ungrouped()));
        // Uncategorized has a header to drop on but no handle, so it can't be picked up and moved
        // itself.
        QVERIFY(!page.categoryHeaderTarget(ZelkModel::ungrouped())->findChild<DragHandle*>());
        // The "grp:" prefix marks the payload as a category; what follows is the category's own
        // name, not the upper-case title on screen.
        QCOMPARE(page.categoryHeaderTarget(drums)->findChild<DragHandle*>()->payload(), QStringLiteral("grp:Drums / Perc"));
        QCOMPARE(page.categoryHeaderTarget(QStringLiteral("Synth / Aux"))->findChild<QLabel*>(QStringLiteral("categoryCount"))->text(),
            QStringLiteral("0"));
        // The title is display text only. The key behind this section is ungrouped(), which the
        // drop cases spell "Ungrouped".
        QCOMPARE(page.categoryHeaderTarget(ZelkModel::ungrouped())->findChild<QLabel*>(QStringLiteral("categoryTitle"))->text(),
            QStringLiteral("UNCATEGORIZED"));
        // A track handle carries the bare name.
        QCOMPARE(page.categoryTrackTarget(QStringLiteral("Lead Vox"))->findChild<DragHandle*>()->payload(), QStringLiteral("Lead Vox"));
        QCOMPARE(page.categoryTrackTarget(QStringLiteral("Lead Vox"))->findChild<DragHandle*>()->toolTip(), QStringLiteral("Drag to reorder"));
        page.resize(900, 900);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        ViewTests::saveScreenshot(&page, QStringLiteral("returns-shared-group-by-category"));

        // Lead Vox was the only track in Uncategorized. Once it has a group the section goes away,
        // unlike a user category, which stays with a count of 0.
        h.m().setTrackGroup(QStringLiteral("Lead Vox"), QStringLiteral("Vocals"));
        page.refreshNow();
        QVERIFY(!page.categories().contains(ZelkModel::ungrouped()));
    }

    // Table-driven: every case drops one text on one target of a fresh page, then looks at what
    // the model stored.
    void drops()
    {
        struct Case {
            const char* what;
            QString text;
            QString target; // "row:Name", "head:Category" or "end:Category"
            // Run after the drop. For moves that must be refused it compares with the unchanged
            // order.
            std::function<void(ZelkModel&)> check;
        };
        const std::vector<Case> cases {
            { "a tagged name on a row", QStringLiteral("Lead Vox [noshift]"), QStringLiteral("row:Keys"),
                [](ZelkModel& m) {
                    // The dropped text has the tag, yet the category is found under the bare name,
                    // so the drop strips the tag before storing.
                    QCOMPARE(m.category(QStringLiteral("Lead Vox")), keyboards);
                    const QStringList k = namesIn(m, keyboards);
                    // Directly above, not just somewhere before: with Lead Vox at 0, Keys has to
                    // be at 1.
                    QCOMPARE(k.indexOf(QStringLiteral("Lead Vox")) + 1, k.indexOf(QStringLiteral("Keys")));
                } },
            { "a category on a header", QStringLiteral("grp:Guitars"), QStringLiteral("head:") + drums,
                [](ZelkModel& m) { QCOMPARE(m.familyOrderPref().mid(0, 2), (QStringList { guitars, drums })); } },
            { "a category on an end strip", QStringLiteral("grp:Guitars"), QStringLiteral("end:") + drums,
                [](ZelkModel& m) { QCOMPARE(m.familyOrderPref().mid(0, 2), (QStringList { guitars, drums })); } },
            { "a category on a row", QStringLiteral("grp:Guitars"), QStringLiteral("row:Keys"),
                [](ZelkModel& m) { QCOMPARE(m.familyOrderPref(), ZelkModel::builtInCategories()); } },
            { "a category on its own header", QStringLiteral("grp:Guitars"), QStringLiteral("head:") + guitars,
                [](ZelkModel& m) { QCOMPARE(m.familyOrderPref(), ZelkModel::builtInCategories()); } },
            { "a category on Uncategorized", QStringLiteral("grp:Guitars"), QStringLiteral("head:Ungrouped"),
                [](ZelkModel& m) { QCOMPARE(m.familyOrderPref(), ZelkModel::builtInCategories()); } },
            { "a track on an end strip", QStringLiteral("Bass"), QStringLiteral("end:") + keyboards,
                [](ZelkModel& m) { QCOMPARE(namesIn(m, keyboards).last(), QStringLiteral("Bass")); } },
            { "a prefixed text is a name here", QStringLiteral("trk:Bass"), QStringLiteral("row:Keys"),
                [](ZelkModel& m) {
                    // Only "grp:" is special on this page. "trk:Bass" is stored whole as a track
                    // name of its own, and the real Bass stays in Guitars.
                    QCOMPARE(m.category(QStringLiteral("trk:Bass")), keyboards);
                    QCOMPARE(m.category(QStringLiteral("Bass")), guitars);
                } },
        };
        for (const Case& c : cases) {
            // A new model for each case, so one move can't shift the starting order of the next.
            Harness h;
            sharedGroup(h.m(), seven);
            // The order is filled with bare names before the page exists, because namesIn finds
            // only names that are in it.
            h.m().setTrackOrder(h.m().sortedByTrackOrder({ QStringLiteral("Drums"), QStringLiteral("Perc"), QStringLiteral("Bass"),
                QStringLiteral("AG"), QStringLiteral("EG"), QStringLiteral("Keys"), QStringLiteral("Lead Vox") }));
            ReturnsReviewView page(h.m());
            page.show();
            const QString kind = c.target.section(QLatin1Char(':'), 0, 0);
            // Takes everything after the first colon, so "head:Drums / Perc" splits into "head"
            // and "Drums / Perc".
            const QString value = c.target.section(QLatin1Char(':'), 1);
            // Any kind other than "row" or "head" falls through to the end strip.
            TrackDropTarget* target = kind == QStringLiteral("row") ? page.categoryTrackTarget(value)
                : kind == QStringLiteral("head")                   ? page.categoryHeaderTarget(value)
                                                                   : page.categoryEndStrip(value);
            QVERIFY2(target, c.what);
            // The events only point at the data, so this owner has to outlive both the enter and
            // the drop.
            std::unique_ptr<QMimeData> data(TrackDropTarget::itemProvider(c.text));
            dragOver(target, data.get());
            QDropEvent drop(target->rect().center(), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target, &drop);
            // Acceptance is expected even where nothing moves, such as a category on its own
            // header. It shows that the target took the event; the check below shows what came of
            // it.
            QVERIFY2(drop.isAccepted(), c.what);
            c.check(h.m());
        }
    }

    // The marks are read back through the page's optional fields, which hold the name of the
    // hovered row or category and are empty when nothing is hovered.
    void hoverMarksAndKeyboard()
    {
        Harness h;
        sharedGroup(h.m(), seven);
        ReturnsReviewView page(h.m());
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        std::unique_ptr<QMimeData> data(TrackDropTarget::itemProvider(QStringLiteral("Bass")));
        TrackDropTarget* keys = page.categoryTrackTarget(QStringLiteral("Keys"));
        TrackDropTarget* eg = page.categoryTrackTarget(QStringLiteral("EG"));
        dragOver(keys, data.get());
        QCOMPARE(page.dropTrackTarget(), std::optional<QString>(QStringLiteral("Keys")));
        // Leave before the next enter, the simple order. The reverse order is tried on setHover
        // directly further down.
        dragOver(keys, data.get(), true);
        dragOver(eg, data.get());
        QCOMPARE(page.dropTrackTarget(), std::optional<QString>(QStringLiteral("EG")));
        dragOver(eg, data.get(), true);
        QVERIFY(!page.dropTrackTarget());
        // A late "off" from the row the drag left never clears the next row's mark.
        std::optional<QString> field;
        // The field goes Keys, EG, still EG, then empty: "on" overwrites whatever is there, while
        // "off" clears only its own name.
        ReturnsReviewView::setHover(field, QStringLiteral("Keys"), true);
        ReturnsReviewView::setHover(field, QStringLiteral("EG"), true);
        ReturnsReviewView::setHover(field, QStringLiteral("Keys"), false);
        QCOMPARE(field, std::optional<QString>(QStringLiteral("EG")));
        ReturnsReviewView::setHover(field, QStringLiteral("EG"), false);
        QVERIFY(!field);
        // End strips report through a field of their own, keyed by category, so a strip's mark is
        // never mistaken for a row's.
        dragOver(page.categoryEndStrip(keyboards), data.get());
        QCOMPARE(page.dropCategoryEnd(), std::optional<QString>(keyboards));
        dragOver(page.categoryEndStrip(keyboards), data.get(), true);

        // The menu key on a track's handle offers the same moves.
        QMenu* menu = page.categoryTrackTarget(QStringLiteral("Bass"))->findChild<DragHandle*>()->makeMenu();
        // The action is looked up by its visible text, so a changed menu label shows up as a null
        // pointer here.
        QAction* toKeys = nullptr;
        for (QAction* a : menu->actions())
            if (a->text() == QStringLiteral("Move to Keyboards"))
                toKeys = a;
        QVERIFY(toKeys);
        // Triggering runs the move without opening the menu, which is why no popup has to be
        // handled and the menu is deleted by hand afterwards.
        toKeys->trigger();
        QCOMPARE(h.m().category(QStringLiteral("Bass")), keyboards);
        delete menu;
    }

    // The page shows Bass and Keys of the remembered Bass, Flute, Keys and Cello: a drop keeps
    // the names it does not show, in the track order, the member order and the Track Rules sheet.
    void aDropKeepsTheNamesThePageDoesNotShow()
    {
        Harness h;
        sharedGroup(h.m(), { QStringLiteral("Bass"), QStringLiteral("Keys") });
        h.m().setTrackOrder({ QStringLiteral("Bass"), QStringLiteral("Flute"), QStringLiteral("Keys"), QStringLiteral("Cello") });
        // Starts empty, so the member order compared below can only have been written by the drop.
        h.m().setMemberOrderPref({});
        ReturnsReviewView page(h.m());
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // Confirms the premise: Flute and Cello are in the stored order but not on the page.
        QCOMPARE(page.visibleTrackNames(), (QStringList { QStringLiteral("Bass"), QStringLiteral("Keys") }));

        TrackDropTarget* keys = page.categoryTrackTarget(QStringLiteral("Keys"));
        std::unique_ptr<QMimeData> data(TrackDropTarget::itemProvider(QStringLiteral("Bass")));
        dragOver(keys, data.get());
        QDropEvent drop(keys->rect().center(), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(keys, &drop);
        QVERIFY(drop.isAccepted());

        // Bass lands directly before Keys. Flute and Cello survive but swap places, so hidden
        // names are kept without holding their old positions.
        const QStringList after { QStringLiteral("Bass"), QStringLiteral("Keys"), QStringLiteral("Cello"), QStringLiteral("Flute") };
        QCOMPARE(h.m().category(QStringLiteral("Bass")), keyboards);
        QCOMPARE(h.m().trackOrder(), after);
        QCOMPARE(h.m().memberOrderPref(), after);
        // Built on the same model after the drop; a name lost from the lists would have no row
        // here.
        RememberedDefaultsView sheet(h.m());
        for (const QString& name : after)
            QVERIFY2(sheet.trackRow(name), qPrintable(name));
    }

    // "Move Before…" of a category from the keyboard stores exactly the lists the drop of the same
    // move stores, names the page does not show and a shown one the order lacks included.
    void theKeyboardMovesACategoryAsTheDropDoes()
    {
        // Both models must start identical. Organ is on the page but not in the stored order,
        // while Flute and Cello are the other way round.
        const auto prepare = [](Harness& h) {
            sharedGroup(h.m(), { QStringLiteral("Bass"), QStringLiteral("Keys"), QStringLiteral("Organ") });
            h.m().setTrackOrder({ QStringLiteral("Bass"), QStringLiteral("Flute"), QStringLiteral("Keys"), QStringLiteral("Cello") });
            h.m().setMemberOrderPref({});
        };
        Harness dropped;
        prepare(dropped);
        {
            // The page lives only in this block. The model outlasts it and is the reference for
            // the keyboard run.
            ReturnsReviewView page(dropped.m());
            page.show();
            QVERIFY(QTest::qWaitForWindowExposed(&page));
            TrackDropTarget* guitarsHeader = page.categoryHeaderTarget(guitars);
            std::unique_ptr<QMimeData> data(TrackDropTarget::itemProvider(QStringLiteral("grp:") + keyboards));
            dragOver(guitarsHeader, data.get());
            QDropEvent drop(guitarsHeader->rect().center(), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(guitarsHeader, &drop);
        }
        Harness keyed;
        prepare(keyed);
        {
            ReturnsReviewView page(keyed.m());
            page.show();
            // Keyboard focus needs an active window, so being exposed is not enough here as it was
            // for the drop.
            page.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&page));
            auto* handle = page.categoryHeaderTarget(keyboards)->findChild<DragHandle*>();
            QVERIFY(handle);
            handle->setFocus(Qt::TabFocusReason);
            // Set up before the menu key is sent, because the popup to choose from appears only as
            // a result of that event.
            ViewTests::chooseInPopup(QStringLiteral("Move Before ") + guitars);
            // What the platform sends for the menu key.
            QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, handle->rect().center(), handle->mapToGlobal(handle->rect().center()));
            QApplication::sendEvent(handle, &menuKey);
            // Polls with the event loop running, as the choice may take effect later, and stays
            // inside the block so that the page is still alive meanwhile.
            QTRY_COMPARE(keyed.m().familyOrderPref(), dropped.m().familyOrderPref());
        }
        // Two models that both ignored the move would also be equal, so the actual result is
        // pinned too: Keyboards now stands before Guitars.
        QCOMPARE(dropped.m().familyOrderPref().mid(0, 3), (QStringList { drums, keyboards, guitars }));
        QCOMPARE(keyed.m().trackOrder(), dropped.m().trackOrder());
        QCOMPARE(keyed.m().memberOrderPref(), dropped.m().memberOrderPref());
        // Reads the saved value behind the model, so the new order has to have been written out
        // and not just held in memory.
        QCOMPARE(keyed.defaults->stringListValue(QStringLiteral("trackOrder")), std::optional<QStringList>(dropped.m().trackOrder()));
        // Keys precedes Bass because its category moved ahead. Organ, absent at the start, has
        // been added to the order, before Keys.
        QCOMPARE(dropped.m().trackOrder(), (QStringList { QStringLiteral("Organ"), QStringLiteral("Keys"), QStringLiteral("Bass"),
                                               QStringLiteral("Cello"), QStringLiteral("Flute") }));
    }

    // The add button and the name field take turns: opening one removes the other, and each change
    // is waited for because the page rebuilds later.
    void newCategory()
    {
        Harness h;
        sharedGroup(h.m(), seven);
        ReturnsReviewView page(h.m());
        page.show();
        page.addCategoryButton()->click();
        QTRY_VERIFY(page.newCategoryField());
        QVERIFY(!page.newCategoryAddButton()->isEnabled());
        // The spaces are deliberate: the name is stored below as plain "Horns", so it is trimmed
        // on adding.
        QTest::keyClicks(page.newCategoryField(), QStringLiteral("  Horns "));
        QVERIFY(page.newCategoryAddButton()->isEnabled());
        // Return in the field does nothing by itself.
        QTest::keyClick(page.newCategoryField(), Qt::Key_Return);
        QVERIFY(!h.m().familyOrderPref().contains(QStringLiteral("Horns")));
        page.newCategoryAddButton()->click();
        // A new category goes to the end of the order, and the model has it as soon as the click
        // returns; only the page needs waiting for.
        QCOMPARE(h.m().familyOrderPref().last(), QStringLiteral("Horns"));
        QTRY_VERIFY(page.addCategoryButton());
        QVERIFY(page.categories().contains(QStringLiteral("Horns")));

        // Two names that add nothing: the key reserved for Uncategorized, and "Horns", which by
        // now exists.
        for (const QString& ignored : { QStringLiteral("Ungrouped"), QStringLiteral("Horns") }) {
            const QStringList before = h.m().familyOrderPref();
            page.addCategoryButton()->click();
            QTRY_VERIFY(page.newCategoryField());
            QTest::keyClicks(page.newCategoryField(), ignored);
            page.newCategoryAddButton()->click();
            // The field closes even when the name was ignored, which also lets the next round
            // click the button again.
            QTRY_VERIFY(page.addCategoryButton());
            QCOMPARE(h.m().familyOrderPref(), before);
        }
    }
};

// The .moc include that follows is needed because the Q_OBJECT class is defined in this source
// file and not in a header.
TRESSOM_VIEW_TEST(ReturnsCategoriesTests)
#include "ReturnsCategoriesTests.moc"
