// One click pad's line on plain maps: its label, menu checkmarks and what it writes.
#include "ViewTestMain.h"
#include "ViewTestSupport.h"

#include "settings/ClickPadControls.h"
#include "ui/Stepper.h"
#include "ui/TextStyles.h"

#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QToolButton>

namespace {

// Wood sits two folders down, as Vendor/Pack/Wood, while the names passed in stand at the root.
// The root's own name is empty, so it adds no level to the menu.
GuidePack::ClickNode tree(const QStringList& rootFamilies = { "Classic" })
{
    GuidePack::ClickNode wood { QStringLiteral("Pack"), { QStringLiteral("Wood") }, {} };
    GuidePack::ClickNode vendor { QStringLiteral("Vendor"), {}, { wood } };
    return GuidePack::ClickNode { QString(), rootFamilies, { vendor } };
}

// Plain maps in place of the stored settings. Several lines may share one Maps, which is how two
// pads are tested on the same entries.
struct Maps {
    ClickPadControls::Families families;
    ClickPadControls::Pitches pitches;
    ClickPadControls::Mutes mutes;
    int familyWrites = 0;
    int muteWrites = 0;
};

// Builds a pad's line whose bindings refer to the given maps, so these have to outlive the line.
std::unique_ptr<ClickPadControls> line(Maps& maps, const QString& pad, const GuidePack::ClickNode& node, bool withMutes = true)
{
    // Left without a value when withMutes is false; the line then has no mute button.
    std::optional<Binding<ClickPadControls::Mutes>> mutes;
    if (withMutes)
        mutes = Binding<ClickPadControls::Mutes> { [&maps] { return maps.mutes; },
            [&maps](const ClickPadControls::Mutes& m) {
                maps.mutes = m;
                ++maps.muteWrites;
            } };
    return std::make_unique<ClickPadControls>(pad, node,
        Binding<ClickPadControls::Families> { [&maps] { return maps.families; },
            [&maps](const ClickPadControls::Families& f) {
                maps.families = f;
                ++maps.familyWrites;
            } },
        Binding<ClickPadControls::Pitches> { [&maps] { return maps.pitches; }, [&maps](const ClickPadControls::Pitches& p) { maps.pitches = p; } },
        mutes, 92);
}

// Every checked item of the menu, by its path ("Vendor/Pack/Wood").
QStringList checked(QMenu* menu, const QString& prefix = {})
{
    // Goes down through the submenus and adds each folder's text to the prefix, so Wood comes back
    // as "Vendor/Pack/Wood". Separators have no submenu and are never checked, so they drop out.
    QStringList paths;
    for (QAction* action : menu->actions()) {
        if (action->menu())
            paths += checked(action->menu(), prefix + action->text() + QLatin1Char('/'));
        else if (action->isChecked())
            paths << prefix + action->text();
    }
    return paths;
}

} // namespace

class ClickPadControlsTests : public QObject {
    Q_OBJECT
private slots:
    // Each row gives a stored family and checks what the button shows, in which colour, and which
    // menu item carries the checkmark.
    void labelsAndCheckmarks()
    {
        struct Case {
            const char* name;
            std::optional<QString> entry;
            QString label;
            bool secondary;
            QStringList checks;
        };
        // Classic in any spelling counts as the default: it shows in the secondary colour and
        // checks the default item, not the Classic entry further down. A family the tree lacks
        // still shows by name, with nothing checked.
        const Case cases[] {
            { "no entry", std::nullopt, "Classic", true, { "Classic (default)" } },
            { "lower case classic", QString("classic"), "Classic", true, { "Classic (default)" } },
            { "upper case classic", QString("CLASSIC"), "Classic", true, { "Classic (default)" } },
            { "a family in a folder", QString("Wood"), "Wood", false, { "Vendor/Pack/Wood" } },
            { "an uninstalled family", QString("Glass"), "Glass", false, {} },
        };
        for (const Case& c : cases) {
            Maps maps;
            // The key is the pad's name in upper case, although the line itself is made for
            // "Accent".
            if (c.entry)
                maps.families["ACCENT"] = *c.entry;
            auto pad = line(maps, QStringLiteral("Accent"), tree());
            QCOMPARE(pad->familyButton()->text(), c.label);
            const QColor text = pad->familyButton()->palette().color(QPalette::ButtonText);
            QVERIFY2((text == TextStyles::secondary(pad->palette())) == c.secondary, c.name);
            QCOMPARE(checked(pad->familyMenu()), c.checks);
        }
        // Folders stand before the families of their level, and a divider follows the default item.
        Maps maps;
        auto pad = line(maps, QStringLiteral("Accent"), tree());
        const QList<QAction*> items = pad->familyMenu()->actions();
        // The four are the default item, the divider, the Vendor folder and the Classic family.
        // Wood isn't counted because it lies in a submenu.
        QCOMPARE(items.size(), 4);
        QCOMPARE(items.at(0)->text(), QStringLiteral("Classic (default)"));
        QVERIFY(items.at(1)->isSeparator());
        QCOMPARE(items.at(2)->text(), QStringLiteral("Vendor"));
        QCOMPARE(items.at(3)->text(), QStringLiteral("Classic"));
        // An empty tree leaves the default item alone.
        auto bare = line(maps, QStringLiteral("Accent"), GuidePack::ClickNode {});
        // Without families or folders there is no divider either.
        QCOMPARE(bare->familyMenu()->actions().size(), 1);
    }

    // Qt takes an ampersand in a button's or menu item's text as the mark of a shortcut key, so
    // names have to be escaped for display but stored as they are.
    void familyNamesWithAmpersandsShowAndAreChosenAsTheyAre()
    {
        // One name with a single ampersand, one with a pair that Qt would otherwise draw as one,
        // and one that is nothing else.
        const QStringList names { "Rock & Roll", "A&&B", "&" };
        for (const QString& name : names) {
            Maps maps;
            auto pad = line(maps, QStringLiteral("Accent"), tree(names));
            pad->show();
            QVERIFY(QTest::qWaitForWindowExposed(pad.get()));
            bool found = false;
            // Has to be set up before the click, as it acts on the menu which that click opens.
            ViewTests::chooseShownInPopup(name, &found);
            QTest::mouseClick(pad->familyButton(), Qt::LeftButton);
            QVERIFY2(found, qPrintable(name));
            QCOMPARE(maps.families.at("ACCENT"), name);
            // text() holds the escaped form, so the name is compared with what would be drawn.
            QCOMPARE(ViewTests::drawnText(pad->familyButton()->text()), name);
            // Exactly one checkmark shows that the stored name was matched to its own item and to
            // no other.
            QCOMPARE(checked(pad->familyMenu()).size(), 1);
        }
    }

    // The default is stored in the tree's own spelling when the tree has such a family, and by
    // removing the entry when it has none.
    void choosingTheDefault()
    {
        Maps spelled;
        spelled.families["ACCENT"] = "Wood";
        // With only "CLASSIC" at the root, that spelling replaces Wood, and not the "Classic" of
        // the menu's label.
        auto pad = line(spelled, QStringLiteral("Accent"), tree({ "CLASSIC" }));
        pad->familyMenu()->actions().at(0)->trigger();
        QCOMPARE(spelled.families.at("ACCENT"), QStringLiteral("CLASSIC"));

        Maps none;
        none.families["ACCENT"] = "Wood";
        auto bare = line(none, QStringLiteral("Accent"), tree({}));
        bare->pickDefault();
        // The entry is gone rather than empty, and the button falls back to "Classic".
        QVERIFY(!none.families.count("ACCENT"));
        QCOMPARE(bare->familyButton()->text(), QStringLiteral("Classic"));

        // Picking from a submenu stores the name as the tree spells it.
        Maps picked;
        auto fromMenu = line(picked, QStringLiteral("Accent"), tree());
        QMenu* menu = fromMenu->familyMenu();
        // Item 2 is Vendor, after the default item and the divider; inside it comes Pack, and
        // inside that Wood.
        menu->actions().at(2)->menu()->actions().at(0)->menu()->actions().at(0)->trigger();
        QCOMPARE(picked.families.at("ACCENT"), QStringLiteral("Wood"));
    }

    // One stepper goes through the steps in order, so each value builds on the last: 0, 3, -5, 0,
    // 24, 23, -24.
    void pitchSteps()
    {
        Maps maps;
        auto pad = line(maps, QStringLiteral("Accent"), tree());
        Stepper* stepper = pad->pitchStepper();
        QCOMPARE(stepper->label()->text(), QStringLiteral("0 st"));
        stepper->stepBy(3);
        QCOMPARE(stepper->label()->text(), QStringLiteral("+3 st"));
        QCOMPARE(maps.pitches.at("ACCENT"), 3);
        pad->setPitch(-5);
        QCOMPARE(stepper->label()->text(), QStringLiteral("-5 st"));
        stepper->stepBy(5);
        // -5 and 5 make 0, and a pitch of 0 is stored by removing the entry.
        QVERIFY(!maps.pitches.count("ACCENT"));
        // A step past the end stops at the limit: 0 + 100 becomes 24, and the plus button goes
        // off.
        stepper->stepBy(100);
        QCOMPARE(maps.pitches.at("ACCENT"), 24);
        QVERIFY(!stepper->plusButton()->isEnabled());
        stepper->setFocus();
        QTest::keyClick(stepper, Qt::Key_Down);
        QCOMPARE(maps.pitches.at("ACCENT"), 23);
        // 23 - 100 would be -77 and stops at -24, the lower limit.
        stepper->stepBy(-100);
        QCOMPARE(maps.pitches.at("ACCENT"), -24);
    }

    void mutes()
    {
        Maps maps;
        auto pad = line(maps, QStringLiteral("Accent"), tree());
        QCOMPARE(pad->muteButton()->toolTip(), QStringLiteral("Playing: click to mute this pad"));
        QTest::mouseClick(pad->muteButton(), Qt::LeftButton);
        QCOMPARE(maps.mutes.at("ACCENT"), true);
        QCOMPARE(pad->muteButton()->toolTip(), QStringLiteral("Muted: click to unmute this pad"));
        QTest::mouseClick(pad->muteButton(), Qt::LeftButton);
        // Unmuting stores false and keeps the entry, unlike a pitch of 0, which removes its own.
        QCOMPARE(maps.mutes.count("ACCENT"), size_t(1));
        QCOMPARE(maps.mutes.at("ACCENT"), false);

        Maps without;
        auto plain = line(without, QStringLiteral("Accent"), tree(), false);
        QVERIFY(!plain->muteButton());
        // Without a mutes binding there is nowhere to store a mute, so the call must do nothing
        // instead of reading an absent value.
        plain->toggleMute();
        QCOMPARE(without.muteWrites, 0);
        QVERIFY(!plain->isMuted());
    }

    // Two lines on the same maps, named "ACCENT" and "Accent", must read and write one entry
    // between them.
    void padsThatDifferInCaseShareOneEntry()
    {
        Maps maps;
        auto upper = line(maps, QStringLiteral("ACCENT"), tree());
        auto lower = line(maps, QStringLiteral("Accent"), tree());
        lower->pick(QStringLiteral("Wood"));
        upper->setPitch(2);
        QCOMPARE(maps.families.size(), size_t(1));
        QCOMPARE(maps.pitches.size(), size_t(1));
        // The family was written through the other line, so this one has to be refreshed before
        // its button shows it.
        upper->refresh();
        QCOMPARE(upper->familyButton()->text(), QStringLiteral("Wood"));
        // The lower line wasn't refreshed, so pitch() must read through the binding and not from a
        // copy of its own.
        QCOMPARE(lower->pitch(), 2);
    }
};

TRESSOM_VIEW_TEST(ClickPadControlsTests)
#include "ClickPadControlsTests.moc"
