// The family picker: a flat list of family paths as nested menus, in the order given.
#include "ViewTestMain.h"
#include "ViewTestSupport.h"

#include "cues/GuideFamilyMenu.h"

#include <QMenu>
#include <QSignalSpy>
#include <QTest>

namespace {

// The open menu as text: submenus as "name>[...]", items as their text, checked ones with "*".
QString describeChecked(QMenu* menu)
{
    // Submenus are described by the same function, so one string pins down nesting, order and
    // check marks together. A menu without actions gives an empty string.
    QStringList parts;
    for (QAction* a : menu->actions()) {
        if (a->menu())
            parts << a->iconText() + QStringLiteral(">[") + describeChecked(a->menu()) + QStringLiteral("]");
        else
            parts << a->iconText() + (a->isChecked() ? QStringLiteral("*") : QString());
    }
    return parts.join(QStringLiteral(", "));
}

QAction* findItem(QMenu* menu, const QString& id)
{
    // Searches depth first. An action with a submenu is only descended into and never returned
    // itself, so the id of a folder finds nothing.
    for (QAction* a : menu->actions()) {
        if (a->menu()) {
            if (QAction* found = findItem(a->menu(), id))
                return found;
        } else if (a->objectName() == id) {
            return a;
        }
    }
    return nullptr;
}

} // namespace

// Feeds lists of family paths to the picker and reads back its menu, its button label and the
// signal it sends. Two forms of a path matter throughout: the item's id, with empty parts removed,
// and the caller's own string, which is what gets selected and reported. Items are mostly
// triggered directly, and one test goes through real clicks on the popup.
class GuideFamilyMenuTests : public QObject {
    Q_OBJECT
private slots:
    void familiesBecomeNestedMenusInTheirOrder()
    {
        struct Case {
            QStringList families;
            QString selection;
            QString menu;
            QString label;
            bool enabled;
        };
        // Empty parts make no menu level, so "Stock//English" sits under Stock, but the label
        // keeps the gap between its two arrows. The label follows the selection even when no such
        // family exists, as with "Gone/Away". Matching is case-sensitive, so "stock/english"
        // checks nothing and "stock" gets a folder of its own. The button is disabled only for an
        // empty list: "" and "/" yield no items but leave it enabled.
        const std::vector<Case> cases {
            { { "Stock/English", "Stock/Spanish", "My Voice" }, "Stock/English", "Stock>[English*, Spanish], My Voice",
                "Stock \u25B8 English", true },
            // A family that is also a folder cannot be chosen itself.
            { { "Stock", "Stock/English" }, "Stock", "Stock>[English]", "Stock", true },
            { { "Choir", "Choir" }, "", "Choir", "\u2014", true },
            { { "Stock//English" }, "Stock//English", "Stock>[English*]", "Stock \u25B8  \u25B8 English", true },
            { { "", "/" }, "", "", "\u2014", true },
            { {}, "", "", "\u2014", false },
            { {}, "Gone/Away", "", "Gone \u25B8 Away", false },
            { { "Stock/English" }, "stock/english", "Stock>[English]", "stock \u25B8 english", true },
            { { "Stock/English", "stock/Spanish" }, "", "Stock>[English], stock>[Spanish]", "\u2014", true },
            { { "Zed", "Alpha/One", "Mid" }, "", "Zed, Alpha>[One], Mid", "\u2014", true },
        };
        for (const Case& c : cases) {
            // A fresh picker per case keeps a selection or menu from leaking into the next one.
            GuideFamilyMenu menu;
            menu.setFamilies(c.families);
            menu.setSelection(c.selection);
            QCOMPARE(describeChecked(menu.openMenu()), c.menu);
            QCOMPARE(ViewTests::drawnText(menu.text()), c.label);
            QCOMPARE(menu.isEnabled(), c.enabled);
        }
    }

    void ampersandsShowAndAreChosenAsTheyAre()
    {
        const QStringList families { "Rock & Roll", "A&&B", "&", "Folk/R&B" };
        GuideFamilyMenu menu;
        menu.setFamilies(families);
        QCOMPARE(describeChecked(menu.openMenu()), QString("Rock & Roll, A&&B, &, Folk>[R&B]"));
        QSignalSpy picked(&menu, &GuideFamilyMenu::selectionChanged);
        for (const QString& family : families) {
            // Items are looked up by id, where a double slash has become a single one. No family
            // in this list has one, so id and path agree here.
            QAction* item = findItem(menu.openMenu(), QString(family).replace("//", "/"));
            QVERIFY(item);
            item->trigger();
            // Taking the record out empties the spy again, so the next family cannot pass on an
            // old signal.
            QCOMPARE(picked.takeLast().front().toString(), family);
            QCOMPARE(ViewTests::drawnText(menu.text()), GuideFamilyMenu::familyLabel(family));
        }
        menu.show();
        ViewTests::saveScreenshot(&menu, "guide-family-menu-ampersand");

        // Chosen by a click on the button and one on the item.
        QVERIFY(QTest::qWaitForWindowExposed(&menu));
        // Only top-level families are clicked; "Folk/R&B" sits in a submenu.
        for (const QString& family : { QStringLiteral("Rock & Roll"), QStringLiteral("A&&B"), QStringLiteral("&") }) {
            bool found = false;
            // Armed before the click, because the popup appears only as a result of it. The flag
            // is read right after mouseClick, so the choice has to happen while that call is still
            // running.
            ViewTests::chooseShownInPopup(family, &found);
            QTest::mouseClick(&menu, Qt::LeftButton);
            QVERIFY2(found, qPrintable(family));
            QCOMPARE(menu.selection(), family);
            QCOMPARE(ViewTests::drawnText(menu.text()), family);
        }
    }

    void nodesKeepTheCallersPath()
    {
        const std::vector<FamNode> tree = GuideFamilyMenu::buildTree({ "Stock//English", "Choir", "Choir" });
        // Three paths give two roots, since the repeated "Choir" is merged into one node.
        QCOMPARE(tree.size(), size_t(2));
        QCOMPARE(tree[0].children.front().id, QString("Stock/English"));
        QCOMPARE(tree[0].children.front().path.value_or(""), QString("Stock//English"));
        // Stock is only a folder here, so it has no path and cannot be chosen.
        QVERIFY(!tree[0].path);
        QCOMPARE(tree[1].path.value_or(""), QString("Choir"));
    }

    void pickingSetsTheSelectionAndSaysSo()
    {
        GuideFamilyMenu menu;
        menu.setFamilies({ "Stock//English", "My Voice" });
        QSignalSpy picked(&menu, &GuideFamilyMenu::selectionChanged);
        QMenu* open = menu.openMenu();
        // Building or opening the menu must not count as a pick.
        QVERIFY(picked.isEmpty());
        findItem(open, "Stock/English")->trigger();
        QCOMPARE(picked.size(), 1);
        // The item was found by its cleaned id, but the signal returns the string the caller
        // passed in, so callers can compare it with their own list.
        QCOMPARE(picked.front().front().toString(), QString("Stock//English"));
        QCOMPARE(menu.selection(), QString("Stock//English"));
        QCOMPARE(ViewTests::drawnText(menu.text()), QString("Stock \u25B8  \u25B8 English"));
        menu.show();
        ViewTests::saveScreenshot(&menu, "guide-family-menu");
    }
};

TRESSOM_VIEW_TEST(GuideFamilyMenuTests)
#include "GuideFamilyMenuTests.moc"
