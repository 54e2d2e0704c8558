// The tag filter menu and the song colour button.
#include "ViewTestMain.h"
#include "ViewTestSupport.h"

#include "ui/SongColorButton.h"
#include "ui/SymbolIcon.h"
#include "ui/TagFilterMenu.h"
#include "ui/TagStyle.h"
#include "ui/TextStyles.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

QSet<QString> set(std::initializer_list<const char*> names)
{
    QSet<QString> out;
    for (const char* name : names)
        out.insert(QString::fromUtf8(name));
    return out;
}

// Searches by iconText(), which Qt derives from an item's text with the shortcut marks taken out,
// so a text of "#r&&b" is found as "#r&b". Gives null when no item matches, which the tests use to
// check that an item is absent.
QAction* item(QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions())
        if (action->iconText() == text)
            return action;
    return nullptr;
}

} // namespace

// Drives the tag menu and the color button through their actions and through mouse clicks, and
// checks what they report to their owner. In the menu test the test itself plays the owner:
// filterChanged carries the filter the user wants, and the test hands it back through setFilter().
// The color button gets its color and its callback when it is made, and its picker has to be open
// before the cells can be looked up.
class TagMenuAndColorTests : public QObject {
    Q_OBJECT
private slots:
    // The list of icon names that were not found is shared by the whole program. Clearing it lets
    // the checks at the end of a test speak only of the icons used in that test.
    void init() { SymbolIcon::clearMissingNames(); }

    void labels_data()
    {
        QTest::addColumn<QStringList>("chosen");
        QTest::addColumn<QString>("label");
        QTest::newRow("none") << QStringList() << QStringLiteral("Tags");
        QTest::newRow("capitals first") << QStringList { "b", "A", "a" } << QStringLiteral("#A #a #b");
        QTest::newRow("one") << QStringList { "live" } << QStringLiteral("#live");
    }

    void labels()
    {
        QFETCH(QStringList, chosen);
        QFETCH(QString, label);
        // A QSet has no fixed order, so label() has to sort the tags itself for the text to be
        // predictable.
        QCOMPARE(TagFilterMenu::label(QSet<QString>(chosen.begin(), chosen.end())), label);
    }

    void noTagsNoMenu()
    {
        QWidget host;
        auto* row = new QHBoxLayout(&host);
        auto* menu = new TagFilterMenu::Widget;
        row->addWidget(menu);
        // A filter alone must not bring the menu up; only setTags() with at least one tag does.
        menu->setFilter(set({ "live" }));
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QVERIFY(!menu->isVisible());
        menu->setTags({ QStringLiteral("live") });
        QVERIFY(menu->isVisible());
        QCOMPARE(menu->toolTip(), QStringLiteral("Show only songs with these AbleSet tags"));
        menu->setTags({});
        QVERIFY(!menu->isVisible());
    }

    void choosingAndClearing()
    {
        TagFilterMenu::Widget menu;
        menu.setTags({ QStringLiteral("acoustic"), QStringLiteral("live") });
        QSet<QString> filter;
        connect(&menu, &TagFilterMenu::Widget::filterChanged, &menu, [&](const QSet<QString>& next) {
            filter = next;
            // This runs inside the menu's own signal, so the menu has to cope with a new filter
            // while it is still handling the click.
            menu.setFilter(next);
        });
        QVERIFY(!item(menu.tagMenu(), QStringLiteral("Clear tags")));
        QAction* live = item(menu.tagMenu(), QStringLiteral("#live"));
        QVERIFY(live && !live->isChecked());
        live->trigger();
        QCOMPARE(filter, set({ "live" }));
        QCOMPARE(menu.text(), QStringLiteral("#live"));

        // Two spellings of one tag: one checkmark, and one click removes both.
        menu.setFilter(set({ "Live", "LIVE", "acoustic" }));
        // Looked up again instead of reusing the earlier pointer, so the checks hold even if the
        // new filter replaced the menu's actions.
        live = item(menu.tagMenu(), QStringLiteral("#live"));
        QVERIFY(live->isChecked());
        QVERIFY(!live->icon().isNull());
        QVERIFY(item(menu.tagMenu(), QStringLiteral("Clear tags")));
        live->trigger();
        QCOMPARE(filter, set({ "acoustic" }));

        item(menu.tagMenu(), QStringLiteral("Clear tags"))->trigger();
        QVERIFY(filter.isEmpty());
        QCOMPARE(menu.text(), QStringLiteral("Tags"));
        QVERIFY(!item(menu.tagMenu(), QStringLiteral("Clear tags")));

        // "&" in a tag is no shortcut mark: the item and the button read as the tag does.
        menu.setTags({ QStringLiteral("r&b") });
        QAction* rnb = item(menu.tagMenu(), QStringLiteral("#r&b"));
        QVERIFY(rnb);
        rnb->trigger();
        QCOMPARE(filter, set({ "r&b" }));
        // Only the button text doubles the ampersand, because Qt would take a single one as a
        // shortcut mark; the filter above holds the tag as it is.
        QCOMPARE(menu.text(), QStringLiteral("#r&&b"));
        QVERIFY(SymbolIcon::missingNames().isEmpty());
    }

    void colorButtonWithoutAColor()
    {
        SongColorButton button(std::nullopt, {});
        QCOMPARE(button.toolTip(), QStringLiteral("Pick an AbleSet color for this song"));
        QCOMPARE(button.accessibleName(), QStringLiteral("No AbleSet color"));
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        QTest::mouseClick(&button, Qt::LeftButton);
        QVERIFY(button.picking());
        auto* none = button.picker()->findChild<QPushButton*>(QStringLiteral("noColor"));
        QVERIFY(none && !none->isEnabled());
        for (ColorCell* cell : button.picker()->findChildren<ColorCell*>())
            QVERIFY(!cell->showsCheckmark());
        button.picker()->close();
    }

    void colorButtonCells_data()
    {
        QTest::addColumn<QString>("color");
        QTest::addColumn<int>("checked"); // -1: none
        QTest::newRow("red") << QStringLiteral("red") << 0;
        QTest::newRow("gray, last") << QStringLiteral("gray") << 17;
        QTest::newRow("Red is not a colour name") << QStringLiteral("Red") << -1;
    }

    void colorButtonCells()
    {
        QFETCH(QString, color);
        QFETCH(int, checked);
        SongColorButton button(color, {});
        QCOMPARE(button.toolTip(), QStringLiteral("AbleSet color: ") + color + QStringLiteral(". Click to change it."));
        QCOMPARE(button.accessibleName(), QStringLiteral("AbleSet color, ") + color);
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        button.openPicker();
        const QList<ColorCell*> cells = button.picker()->findChildren<ColorCell*>();
        QCOMPARE(cells.size(), 18);
        for (int i = 0; i < cells.size(); ++i) {
            // Cells are compared by position, so the picker has to create them in the order of
            // colorOrder(). That puts "gray" at index 17, the last of 18.
            QCOMPARE(cells[i]->name(), TagStyle::colorOrder().at(i));
            QCOMPARE(cells[i]->showsCheckmark(), i == checked);
        }
        QCOMPARE(cells.first()->toolTip(), QStringLiteral("Red"));
        QVERIFY(button.picker()->findChild<QPushButton*>(QStringLiteral("noColor"))->isEnabled());
        // A name outside the list is drawn in the secondary text color. It still counts as a color
        // that is set, so the button that removes it stays enabled.
        if (checked == -1)
            QVERIFY(ViewTests::sameColor(TagStyle::swatchColor(color, button.palette()), TextStyles::secondary(button.palette())));
        if (color == QLatin1String("red"))
            ViewTests::saveScreenshot(button.picker(), QStringLiteral("song-color-grid"));
        button.picker()->close();
    }

    void thePickerClosesBeforeTheOwnerHears()
    {
        std::vector<std::pair<std::optional<QString>, bool>> heard; // pick, picker still open
        // The callback needs the very button it is passed to, so it goes through a pointer that is
        // filled in once the button exists. That is early enough, because the callback is first
        // needed when a color is picked.
        SongColorButton* self = nullptr;
        SongColorButton button(QStringLiteral("red"), [&](const std::optional<QString>& pick) {
            heard.push_back({ pick, self->picking() });
        });
        self = &button;
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        button.openPicker();
        // The first cell is red, which is already the button's color, so picking the same color
        // again has to be reported too.
        QTest::mouseClick(button.picker()->findChildren<ColorCell*>().first(), Qt::LeftButton);
        button.openPicker();
        QTest::mouseClick(button.picker()->findChild<QPushButton*>(QStringLiteral("noColor")), Qt::LeftButton);
        QCOMPARE(heard.size(), size_t(2));
        QCOMPARE(heard[0].first, std::optional<QString>(QStringLiteral("red")));
        // Picking no color arrives as an empty optional, not as an empty string.
        QCOMPARE(heard[1].first, std::optional<QString>());
        QVERIFY(!heard[0].second && !heard[1].second);
        QVERIFY(SymbolIcon::missingNames().isEmpty());
    }
};

TRESSOM_VIEW_TEST(TagMenuAndColorTests)

#include "TagMenuAndColorTests.moc"
