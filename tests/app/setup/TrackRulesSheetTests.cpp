// The Track Rules sheet on the screen: categories and their names, adding and removing names,
// drops of track and category payloads, remembered colours and their popover, and the lists of
// names kept separate and never transposed. Screenshots go to build/screenshots.
#include "SetupFixture.h"
#include "ViewTestMain.h"
#include "ViewTestSupport.h"

#include "setup/RememberedDefaultsView.h"
#include "setup/ReturnsReviewView.h"
#include "setup/TrackDropTarget.h"
#include "merger/SongReaders.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace setuptest;

namespace {

// The key for names with no category. The sheet titles that block "UNCATEGORIZED", so lookups pass
// this key and only the title check uses the screen text.
const QString ungrouped = QStringLiteral("Ungrouped");

// Where a test calls this, it does so before building the sheet, so the sheet reads the seeded
// orders when it is constructed. An empty families list stands for a user with no categories.
void seed(ZelkModel& m, const QStringList& families, const QStringList& order)
{
    m.setFamilyOrderPref(families);
    m.setTrackOrder(order);
}

// isVisibleTo(w) asks whether a label would show whenever w shows, so labels hidden inside w are
// skipped without w itself having to be on screen.
QStringList visibleLabelsIn(QWidget* w)
{
    QStringList out;
    for (QLabel* l : w->findChildren<QLabel*>())
        if (l->isVisibleTo(w))
            out.append(l->text());
    return out;
}

// A name with no built-in colour and one with, found from the merger's table itself.
QString nameWithBuiltInColor()
{
    // Tests whether an index is present, not its value, so a built-in colour of index 0 would
    // still count.
    for (const QString& n : { QStringLiteral("Bass"), QStringLiteral("Drums"), QStringLiteral("Keys"), QStringLiteral("Piano") })
        if (ALSMerger::defaultColorIndex(n))
            return n;
    // An empty result means none of the candidates has a colour. The caller must check for it
    // before dereferencing the looked-up index.
    return {};
}

} // namespace

// Each slot that needs a model builds its own Harness and sheet, so no stored preference passes
// from one test to the next. Q_OBJECT in a .cpp file needs the .moc include at the end, or the
// slots are not found.
class TrackRulesSheetTests : public QObject {
    Q_OBJECT
private slots:
    void displayNames()
    {
        // Between them the cases show that outer spaces go, inner runs shrink to one space and
        // each word gets a capital. " eG" becoming "EG" also shows that later capitals are left
        // alone, and an empty name stays empty.
        const std::vector<std::pair<QString, QString>> cases {
            { QStringLiteral("bass gtr"), QStringLiteral("Bass Gtr") },
            { QStringLiteral("lead  vox"), QStringLiteral("Lead Vox") },
            { QStringLiteral(" eG"), QStringLiteral("EG") },
            { QString(), QString() },
        };
        for (const auto& [in, out] : cases)
            QCOMPARE(RememberedDefaultsView::displayName(in), out);
    }

    void frameAndCategories()
    {
        Harness h;
        seed(h.m(), {}, { QStringLiteral("Bass"), QStringLiteral("Zorblax"), QStringLiteral("Keys") });
        RememberedDefaultsView sheet(h.m());
        QCOMPARE(sheet.size(), QSize(720, 660));
        // Equal minimum and maximum sizes mean the user can't resize the sheet.
        QCOMPARE(sheet.minimumSize(), sheet.maximumSize());
        // With no categories of the user's only Uncategorized shows, holding the ungrouped names.
        QCOMPARE(sheet.listedCategories(), QStringList { ungrouped });
        QVERIFY(sheet.categoryHeader(ungrouped));
        QCOMPARE(sheet.categoryTitleLabel(ungrouped)->text(), QStringLiteral("UNCATEGORIZED"));
        // Without a handle Uncategorized can't be dragged, so it has no place of its own in the
        // family order.
        QVERIFY(!sheet.categoryHandle(ungrouped));
        // All three names are in the track order, but Bass and Keys don't count as ungrouped, so
        // only Zorblax gets a row.
        QVERIFY(sheet.trackRow(QStringLiteral("Zorblax")));
        QVERIFY(!sheet.trackRow(QStringLiteral("Bass")));
        QVERIFY(!sheet.trackRow(QStringLiteral("Keys")));

        // Done and Return close it.
        sheet.open();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        sheet.doneButton()->click();
        QVERIFY(!sheet.isVisible());
        sheet.open();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        // The key goes to the sheet itself, not to the Done button, so this covers Return wherever
        // the sheet handles it.
        QTest::keyClick(&sheet, Qt::Key_Return);
        QVERIFY(!sheet.isVisible());
    }

    void addingNames()
    {
        Harness h;
        seed(h.m(), { drums, guitars, keyboards }, { QStringLiteral("Drums"), QStringLiteral("Bass"), QStringLiteral("Keys") });
        RememberedDefaultsView sheet(h.m());
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));

        // A padded name under Guitars is assigned and appended, trimmed.
        sheet.addTrackButton(guitars)->click();
        // Gives any rebuild queued by the click a turn of the event loop before the field is
        // looked up.
        QCoreApplication::processEvents();
        QVERIFY(sheet.addField());
        QVERIFY(!sheet.addConfirmButton()->isEnabled());
        QTest::keyClicks(sheet.addField(), QStringLiteral(" Horns Trio "));
        QVERIFY(sheet.addConfirmButton()->isEnabled());
        // Return in the field adds, and the sheet stays open.
        QTest::keyClick(sheet.addField(), Qt::Key_Return);
        QVERIFY(sheet.isVisible());
        QCOMPARE(h.m().trackOrder().last(), QStringLiteral("Horns Trio"));
        QCOMPARE(h.m().category(QStringLiteral("Horns Trio")), guitars);
        QVERIFY(!sheet.addingTo());
        // Forces the rebuild now. Model changes reach the rows through a later refresh, so looking
        // up a row straight after a change could find the old layout.
        sheet.refreshNow();
        QVERIFY(sheet.tracksInCategory(guitars).contains(QStringLiteral("Horns Trio")));
        QVERIFY(sheet.trackRow(QStringLiteral("Horns Trio")));

        // A listed name only changes category.
        const qsizetype before = h.m().trackOrder().size();
        // openAddField, setNewName and commitNewTrack go in this order: the commit takes its
        // category from the first and its text from the second. They follow the same path as the
        // button and field without key events.
        sheet.openAddField(keyboards);
        sheet.setNewName(QStringLiteral("Bass"));
        sheet.commitNewTrack();
        QCOMPARE(h.m().trackOrder().size(), before);
        QCOMPARE(h.m().category(QStringLiteral("Bass")), keyboards);

        // Under Uncategorized a name with a built-in category lists under that one.
        sheet.openAddField(ungrouped);
        sheet.setNewName(QStringLiteral("Piano"));
        sheet.commitNewTrack();
        // Adding under Uncategorized stores no assignment, so the category falls back to the
        // built-in one. That is why Piano turns up under Keyboards and not where it was typed.
        QVERIFY(!h.m().trackGroupAssign().contains(QStringLiteral("Piano")));
        QVERIFY(sheet.tracksInCategory(keyboards).contains(QStringLiteral("Piano")));
        QVERIFY(!sheet.tracksInCategory(ungrouped).contains(QStringLiteral("Piano")));

        // A blank keeps the field open and adds nothing; Cancel closes it.
        sheet.openAddField(drums);
        sheet.setNewName(QStringLiteral(" \t "));
        const QStringList order = h.m().trackOrder();
        sheet.commitNewTrack();
        QCOMPARE(sheet.addingTo(), std::optional<QString>(drums));
        QCOMPARE(h.m().trackOrder(), order);
        // Cancelling resets both halves of the pending add, the target category and the typed
        // text, so the next field starts empty.
        sheet.cancelAdding();
        QVERIFY(!sheet.addingTo());
        QVERIFY(sheet.newName().isEmpty());
    }

    // Removing a name takes it off the list only. Zorblax is seeded twice to show that every
    // occurrence goes, while its category and colour stay stored and would apply again if the name
    // came back.
    void removeFromListKeepsRules()
    {
        Harness h;
        seed(h.m(), { drums, guitars }, { QStringLiteral("Zorblax"), QStringLiteral("Bass"), QStringLiteral("Zorblax") });
        h.m().setTrackGroup(QStringLiteral("Zorblax"), guitars);
        h.m().setNameColorDefault(QStringLiteral("Zorblax"), 12);
        RememberedDefaultsView sheet(h.m());
        sheet.removeFromList(QStringLiteral("Zorblax"));
        QCOMPARE(h.m().trackOrder(), QStringList { QStringLiteral("Bass") });
        // Checks the saved preference as well as the model's own copy, since the removal has to
        // outlast the session.
        QCOMPARE(h.defaults->stringListValue(QStringLiteral("trackOrder")), std::optional<QStringList>(QStringList { QStringLiteral("Bass") }));
        QCOMPARE(h.m().category(QStringLiteral("Zorblax")), guitars);
        QCOMPARE(h.m().nameColorDefault().value(QStringLiteral("Zorblax")), 12);
    }

    void drops()
    {
        // One drop and the state expected after it. An empty movedName means that no track should
        // move, so the category and position checks are skipped.
        struct Case {
            const char* what;
            QString text;
            QString target; // a row's name, or a category with "#" in front for its header
            QStringList expectedFamilies;
            QString movedName;
            QString movedCategory;
            QString listedAbove; // the name listed right after the moved one, if any
            bool listedLast = false;
        };
        const QStringList families { drums, guitars, keyboards };
        // With the order Drums / Perc, Guitars, Keyboards, dropping Keyboards on the Drums / Perc
        // header puts it in front: Keyboards, Drums / Perc, Guitars. Dropping Drums / Perc on
        // Uncategorized sends it to the end instead. Text without a "trk:" or "grp:" prefix is
        // ignored, so the last case expects Drums to stay where it was.
        const std::vector<Case> cases {
            { "a track on its own row", QStringLiteral("trk:Keys"), QStringLiteral("Keys"), families, {}, {}, {} },
            { "a track on another category's row", QStringLiteral("trk:Drums"), QStringLiteral("Keys"), families, QStringLiteral("Drums"),
                keyboards, QStringLiteral("Keys") },
            { "a track on a header", QStringLiteral("trk:Drums"), QStringLiteral("#") + guitars, families, QStringLiteral("Drums"), guitars,
                {}, true },
            { "a category on a header", QStringLiteral("grp:Keyboards"), QStringLiteral("#") + drums, { keyboards, drums, guitars }, {}, {}, {} },
            { "a category on Uncategorized", QStringLiteral("grp:Drums / Perc"), QStringLiteral("#") + ungrouped, { guitars, keyboards, drums },
                {}, {}, {} },
            { "a category on itself", QStringLiteral("grp:Guitars"), QStringLiteral("#") + guitars, families, {}, {}, {} },
            { "an unknown category", QStringLiteral("grp:Horns"), QStringLiteral("#") + drums, families, {}, {}, {} },
            { "a category on a row", QStringLiteral("grp:Guitars"), QStringLiteral("Keys"), families, {}, {}, {} },
            { "foreign text on a header", QStringLiteral("Drums"), QStringLiteral("#") + keyboards, families, QStringLiteral("Drums"), drums, {} },
        };
        for (const Case& c : cases) {
            // A fresh harness for each case, because a drop rewrites the orders and assignments
            // that the next case takes as its starting point.
            Harness h;
            seed(h.m(), families, { QStringLiteral("Drums"), QStringLiteral("Perc"), QStringLiteral("Bass"), QStringLiteral("EG"),
                                      QStringLiteral("Keys"), QStringLiteral("Piano") });
            RememberedDefaultsView sheet(h.m());
            const QStringList orderBefore = h.m().trackOrder();
            // "#" selects a header and mid(1) strips it to leave the category key; anything else
            // is looked up as a row.
            TrackDropTarget* target = c.target.startsWith(QLatin1Char('#')) ? sheet.categoryHeader(c.target.mid(1)) : sheet.trackRow(c.target);
            QVERIFY2(target, c.what);
            // Hands the text straight to the target without Qt drag events;
            // realDropEventsAndPayloads covers the event path.
            target->drop(c.text);
            QCOMPARE(h.m().familyOrderPref(), c.expectedFamilies);
            // A track move may reorder the list, so the order is only compared for category drops
            // and for cases where nothing moves.
            if (c.text.startsWith(QStringLiteral("grp:")) || c.movedName.isEmpty())
                QVERIFY2(h.m().trackOrder() == orderBefore, c.what); // the sheet's category move leaves the order alone
            if (!c.movedName.isEmpty()) {
                QVERIFY2(h.m().category(c.movedName) == c.movedCategory, c.what);
                const QStringList listed = sheet.tracksInCategory(c.movedCategory);
                // Positions are taken within the category's own listing, not the whole track
                // order. Drums dropped on the Keys row must come directly before Keys there, while
                // a drop on a header puts it last.
                const qsizetype at = listed.indexOf(c.movedName);
                QVERIFY2(at >= 0, c.what);
                if (c.listedLast)
                    QVERIFY2(at == listed.size() - 1, c.what);
                if (!c.listedAbove.isEmpty())
                    QVERIFY2(at + 1 < listed.size() && listed.at(at + 1) == c.listedAbove, c.what);
            }
        }

        // An unlisted name is assigned but nothing new is listed.
        Harness h;
        seed(h.m(), families, { QStringLiteral("Keys") });
        RememberedDefaultsView sheet(h.m());
        sheet.categoryHeader(keyboards)->drop(QStringLiteral("trk:Zorblax"));
        // The drop records a category even for a name that isn't listed, but the track order must
        // not grow because of it.
        QCOMPARE(h.m().category(QStringLiteral("Zorblax")), keyboards);
        QCOMPARE(h.m().trackOrder(), QStringList { QStringLiteral("Keys") });
    }

    void realDropEventsAndPayloads()
    {
        Harness h;
        seed(h.m(), { drums, keyboards }, { QStringLiteral("Drums"), QStringLiteral("Keys"), QStringLiteral("Kick [noshift]") });
        // The rule is stored under "Kick" while the list holds "Kick [noshift]". The payload keeps
        // the full listed spelling, and the category is still found under the tag-free name.
        h.m().setTrackGroup(QStringLiteral("Kick"), drums);
        RememberedDefaultsView sheet(h.m());
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QCOMPARE(sheet.trackHandle(QStringLiteral("Kick [noshift]"))->payload(), QStringLiteral("trk:Kick [noshift]"));
        QCOMPARE(sheet.categoryHandle(drums)->payload(), QStringLiteral("grp:Drums / Perc"));
        // The test owns the mime data. The drag events below only borrow the pointer, so it has to
        // outlive both of them.
        std::unique_ptr<QMimeData> item(TrackDropTarget::itemProvider(QStringLiteral("Kick [noshift]"), QStringLiteral("trk:")));
        QCOMPARE(item->text(), QStringLiteral("trk:Kick [noshift]"));

        // A synthetic drag over a header marks it; the drop moves the name; the mark goes.
        TrackDropTarget* header = sheet.categoryHeader(keyboards);
        const QPoint at = header->rect().center();
        QDragEnterEvent enter(at, Qt::MoveAction, item.get(), Qt::LeftButton, Qt::NoModifier);
        // sendEvent delivers synchronously, so the accepted flag and the drop mark can be checked
        // on the next lines. An enter event left unaccepted would mean no drop in a real drag.
        QApplication::sendEvent(header, &enter);
        QVERIFY(enter.isAccepted());
        QCOMPARE(sheet.dropCategory(), std::optional<QString>(keyboards));
        QVERIFY(header->over());
        QDropEvent drop(at, Qt::MoveAction, item.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(header, &drop);
        QVERIFY(!sheet.dropCategory());
        QCOMPARE(h.m().category(QStringLiteral("Kick")), keyboards);
        // The row goes on the next turn, not inside its own drop.
        QTRY_VERIFY(sheet.tracksInCategory(keyboards).contains(QStringLiteral("Kick [noshift]")));

        // The handle's context menu offers the same moves.
        sheet.refreshNow();
        // The menu is built but never shown, so nothing waits for user input. The action is found
        // by its text and triggered directly, and the caller deletes the menu.
        QMenu* menu = sheet.trackHandle(QStringLiteral("Drums"))->makeMenu();
        QAction* move = nullptr;
        for (QAction* a : menu->actions())
            if (a->text() == QStringLiteral("Move to Keyboards"))
                move = a;
        QVERIFY(move);
        move->trigger();
        QCOMPARE(h.m().category(QStringLiteral("Drums")), keyboards);
        delete menu;
    }

    void collapseAndEmptyCategories()
    {
        Harness h;
        seed(h.m(), { drums, guitars }, { QStringLiteral("Drums"), QStringLiteral("Perc") });
        RememberedDefaultsView sheet(h.m());
        QCOMPARE(sheet.categoryCountLabel(drums)->text(), QStringLiteral("2"));
        sheet.collapseButton(drums)->click();
        sheet.refreshNow();
        QVERIFY(sheet.collapsed().contains(drums));
        // The count still reads 2 with the rows gone, so it must come from the category's names
        // and not from the rows on show.
        QCOMPARE(sheet.categoryCountLabel(drums)->text(), QStringLiteral("2"));
        QVERIFY(!sheet.trackRow(QStringLiteral("Drums")));
        QVERIFY(!sheet.addTrackButton(drums));
        // An empty category says so and still offers "Add track".
        QCOMPARE(sheet.emptyText(guitars)->text(), QStringLiteral("Nothing here yet."));
        QVERIFY(sheet.addTrackButton(guitars));
        sheet.toggleCollapsed(drums);
        sheet.refreshNow();
        QVERIFY(sheet.trackRow(QStringLiteral("Drums")));
    }

    void colours()
    {
        const QString builtIn = nameWithBuiltInColor();
        QVERIFY(!builtIn.isEmpty());
        const int64_t builtInIndex = *ALSMerger::defaultColorIndex(builtIn);
        // Always differs from the built-in index and stays below 70: an index of 65 gives 72 % 70
        // = 2.
        const int64_t other = (builtInIndex + 7) % 70;
        Harness h;
        seed(h.m(), ZelkModel::builtInCategories(),
            { builtIn, QStringLiteral("Zorblax"), QStringLiteral("Lead  Vox"), QStringLiteral("Qux"), QStringLiteral("qux") });
        RememberedDefaultsView sheet(h.m());

        // rowColor is the index drawn on the row, and revert says whether the row offers to drop
        // the remembered colour. Revert is expected only when a remembered colour exists and
        // differs from the built-in one.
        struct Case {
            const char* what;
            QString name;
            std::optional<int64_t> remembered;
            int64_t rowColor;
            bool revert;
        };
        // Zorblax appears twice with 0 drawn both times. Only the stored 0 offers a revert, so a
        // remembered index 0 must be told apart from having no colour.
        const std::vector<Case> cases {
            { "built-in only", builtIn, std::nullopt, builtInIndex, false },
            { "remembered equals built-in", builtIn, builtInIndex, builtInIndex, false },
            { "remembered differs", builtIn, other, other, true },
            { "no colour at all", QStringLiteral("Zorblax"), std::nullopt, 0, false },
            { "remembered, no built-in", QStringLiteral("Zorblax"), 0, 0, true },
            // Stored under the tag-free form, found under it for the listed spelling.
            { "double spaces", QStringLiteral("Lead  Vox"), 33, 33, true },
        };
        for (const Case& c : cases) {
            // The cases share one model, so each first sets or clears its own name. The last one
            // leaves "Lead  Vox" at 33, which the revert click after the loop depends on.
            if (c.remembered)
                h.m().setNameColorDefault(c.name, *c.remembered);
            else
                h.m().clearNameColorDefault(c.name);
            // These two answers come from the model at once, before any rebuild. The revert button
            // is a widget, so it is checked only after refreshNow.
            QVERIFY2(sheet.rowColor(c.name) == c.rowColor, c.what);
            QVERIFY2(sheet.showsRevert(c.name) == c.revert, c.what);
            sheet.refreshNow();
            QVERIFY2(bool(sheet.revertButton(c.name)) == c.revert, c.what);
        }
        // The revert button clears the colour.
        sheet.revertButton(QStringLiteral("Lead  Vox"))->click();
        QVERIFY(!h.m().nameColorDefault().contains(QStringLiteral("Lead Vox")));
        QCOMPARE(sheet.rowColor(QStringLiteral("Lead  Vox")), 0);

        // Who else uses a colour: a name drawn at 0 without a colour uses none; case variants count as two.
        h.m().clearNameColorDefault(QStringLiteral("Zorblax"));
        h.m().setNameColorDefault(QStringLiteral("Qux"), 5);
        h.m().setNameColorDefault(QStringLiteral("qux"), 5);
        // The name passed in is left out of the result, because the question is who else uses the
        // colour. Asking for Qux below therefore returns only qux.
        QCOMPARE(sheet.tracksByColor(builtIn).value(0), QStringList {});
        QCOMPARE(sheet.tracksByColor(builtIn).value(5), (QStringList { QStringLiteral("Qux"), QStringLiteral("qux") }));
        QCOMPARE(sheet.tracksByColor(QStringLiteral("Qux")).value(5), QStringList { QStringLiteral("qux") });
    }

    void colourPopover()
    {
        Harness h;
        seed(h.m(), ZelkModel::builtInCategories(),
            { QStringLiteral("bass gtr"), QStringLiteral("Zorblax"), QStringLiteral("Wibble"), QStringLiteral("Bass [noshift]") });
        // Two names share colour 9, so the popover opened for one of them has exactly one other
        // user to report.
        h.m().setNameColorDefault(QStringLiteral("bass gtr"), 9);
        h.m().setNameColorDefault(QStringLiteral("Wibble"), 9);
        RememberedDefaultsView sheet(h.m());
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        sheet.swatch(QStringLiteral("bass gtr"))->click();
        QCOMPARE(sheet.colorPickerFor(), std::optional<QString>(QStringLiteral("bass gtr")));
        PagePopover* popover = sheet.popover();
        QVERIFY(popover && popover->isVisible());
        QVERIFY(visibleLabelsIn(popover).contains(QStringLiteral("Color, Bass Gtr")));
        // The cells are found by object name, where the number is the colour index that a click
        // stores.
        auto* cell9 = popover->findChild<QAbstractButton*>(QStringLiteral("paletteCell9"));
        auto* cell0 = popover->findChild<QAbstractButton*>(QStringLiteral("paletteCell0"));
        QVERIFY(cell9 && cell0);
        // The tooltip names the other users only; bass gtr has colour 9 too but is not listed
        // against itself.
        QCOMPARE(cell9->toolTip(), QStringLiteral("Wibble"));
        // Zorblax is drawn at 0 but has no colour: cell 0 is free.
        QCOMPARE(cell0->toolTip(), QStringLiteral("Not used by any other track"));
        QCOMPARE(popover->findChild<QLabel*>(QStringLiteral("alsoThisColor"))->text(), QStringLiteral("Wibble"));
        ViewTests::saveScreenshot(popover, QStringLiteral("track-rules-colour-popover"));
        // Picking the outlined cell stores it again and closes.
        cell9->click();
        QVERIFY(!sheet.colorPickerFor());
        // The picker's target clears at once, but the popover may go on a later turn of the event
        // loop, so this check polls.
        QTRY_VERIFY(!sheet.popover());
        // Picking the current colour again must not act as a toggle that clears it.
        QCOMPARE(h.m().nameColorDefault().value(QStringLiteral("bass gtr")), 9);

        // A pick for a tagged name shows on its row: the model keeps it under the tag-free form.
        sheet.refreshNow();
        sheet.swatch(QStringLiteral("Bass [noshift]"))->click();
        sheet.popover()->findChild<QAbstractButton*>(QStringLiteral("paletteCell20"))->click();
        QCOMPARE(h.m().nameColorDefault().value(QStringLiteral("Bass")), 20);
        QCOMPARE(sheet.rowColor(QStringLiteral("Bass [noshift]")), 20);
    }

    void nameLists()
    {
        Harness h;
        RememberedDefaultsView sheet(h.m());
        QCOMPARE(sheet.keptSeparateGroup()->text(), QStringLiteral("Kept separate \u00b7 0"));
        QCOMPARE(sheet.neverTransposedGroup()->text(), QStringLiteral("Never transposed \u00b7 0"));
        // With nothing in the table there is nothing to clear, so the button isn't there at all.
        QVERIFY(!sheet.clearNeverTransposedButton());

        // Names kept separate are case-sensitive: pad and Pad are two entries, and Pad sorts
        // first.
        h.m().setKeepSeparate(QStringLiteral("pad"), true);
        h.m().setKeepSeparate(QStringLiteral("Pad"), true);
        h.m().setNoShift(QStringLiteral("Click"), true);
        // The tag is stripped on storing, so the list below shows plain "Guide".
        h.m().setNoShift(QStringLiteral("Guide [noshift]"), true);
        // A stored false is an entry that must not be listed, which is why the count below is 2
        // and not 3.
        h.m().setNoShift(QStringLiteral("Bass"), false);
        std::vector<ZelkModel::SongTrackRow> rows { track(0, QStringLiteral("Click")) };
        // A prepared song row carries its own mark, apart from the table by name. It is set here
        // to show later that Clear leaves it alone.
        rows[0].noShift = true;
        h.m().setSongTrackRows(rows);
        sheet.refreshNow();
        QCOMPARE(sheet.keptSeparateNames(), (QStringList { QStringLiteral("Pad"), QStringLiteral("pad") }));
        QCOMPARE(sheet.keptSeparateGroup()->text(), QStringLiteral("Kept separate \u00b7 2"));
        QCOMPARE(sheet.neverTransposedNames(), (QStringList { QStringLiteral("Click"), QStringLiteral("Guide") }));
        QCOMPARE(sheet.neverTransposedGroup()->text(), QStringLiteral("Never transposed \u00b7 2"));

        // The groups start closed, and the trash buttons only become visible once their group is
        // opened.
        sheet.keptSeparateGroup()->click();
        sheet.neverTransposedGroup()->click();
        QVERIFY(sheet.keptSeparateTrash(QStringLiteral("pad"))->isVisibleTo(&sheet));
        ViewTests::saveScreenshot(&sheet, QStringLiteral("track-rules-sheet-names"));
        sheet.keptSeparateTrash(QStringLiteral("pad"))->click();
        QCOMPARE(h.m().keepSeparate(), QSet<QString> { QStringLiteral("Pad") });
        sheet.neverTransposedTrash(QStringLiteral("Guide"))->click();
        // The fallback is true, so getting false proves that the trash button stored an explicit
        // false for Guide and didn't just remove the entry.
        QCOMPARE(h.m().noShiftByName().value(QStringLiteral("Guide"), true), false);
        sheet.refreshNow();
        // The groups stay open across the rebuild.
        QVERIFY(sheet.neverTransposedGroup()->isChecked());
        QCOMPARE(sheet.neverTransposedGroup()->text(), QStringLiteral("Never transposed \u00b7 1"));

        // Clear empties the table and removes its key; the prepared rows keep their marks.
        QVERIFY(h.defaults->contains(QStringLiteral("noShiftByName")));
        sheet.clearNeverTransposedButton()->click();
        // Unlike the trash button, Clear drops the entries themselves, including those stored as
        // false.
        QVERIFY(h.m().noShiftByName().isEmpty());
        QVERIFY(!h.defaults->contains(QStringLiteral("noShiftByName")));
        QVERIFY(h.m().songTrackRows().at(0).noShift);
        sheet.refreshNow();
        QCOMPARE(sheet.neverTransposedGroup()->text(), QStringLiteral("Never transposed \u00b7 0"));
    }

    void screenshotAndPageOpensIt()
    {
        Harness h;
        seed(h.m(), { drums, guitars, keyboards, QStringLiteral("Vocals") },
            { QStringLiteral("Drums"), QStringLiteral("Perc"), QStringLiteral("Bass"), QStringLiteral("AG"), QStringLiteral("EG"),
                QStringLiteral("Keys"), QStringLiteral("Lead Vox [noshift]") });
        // Gives one row a remembered colour so that the screenshot shows more than the defaults.
        h.m().setNameColorDefault(QStringLiteral("Bass"), 40);
        RememberedDefaultsView sheet(h.m());
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        ViewTests::saveScreenshot(&sheet, QStringLiteral("track-rules-sheet"));

        ReturnsReviewView page(h.m());
        page.show();
        page.trackRulesButton()->click();
        // Polls because the sheet may appear after the click returns. The cast also fails on null,
        // so it checks both that a sheet exists and that it is of the right type.
        QTRY_VERIFY(qobject_cast<RememberedDefaultsView*>(page.trackRulesSheet()));
        // Window modality blocks the page that opened the sheet but leaves the application's
        // unrelated windows usable.
        QCOMPARE(page.trackRulesSheet()->windowModality(), Qt::WindowModal);
        page.trackRulesSheet()->close();
    }
};

TRESSOM_VIEW_TEST(TrackRulesSheetTests)
#include "TrackRulesSheetTests.moc"
