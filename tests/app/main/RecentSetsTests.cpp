// The "Recent" menu: what it lists under each time window, its rows, the "Show:" submenu, the
// custom cut-off sheet, and what its items call.
#include "app/support/RunningOrderFixture.h"
#include "ViewTestMain.h"
#include "ViewTestSupport.h"

#include "foundation/UserDefaults.h"

#include <QCalendarWidget>
#include <QToolButton>
#include <QMenu>
#include <QPushButton>

using rotest::Pane;

namespace {

// Noon UTC on 15 March 2026 is "now" for the pane under test. The time windows count back from it:
// the past week reaches to 8 March, so a set saved on 14 March is inside it and one saved on 10
// January is outside even the past month.
const QDateTime fixedNow(QDate(2026, 3, 15), QTime(12, 0), Qt::UTC);

Draft draft(const QString& name, int entries, std::optional<QDateTime> saved)
{
    Draft d;
    d.id = QUuid::createUuid();
    d.setName = name;
    for (int i = 0; i < entries; ++i)
        d.entries.push_back({ QStringLiteral("file:///songs/%1.als").arg(i) });
    d.savedAt = saved;
    return d;
}

// A pane holding three recents in a fixed order: one saved yesterday, one about two months old,
// and one with neither name nor date. The tests depend on that order and on those ages. Each
// helper rebuilds the menu first, so it reflects whatever the test has just changed in the model
// or its defaults.
struct Recents : Pane {
    Recents(bool created = true)
    {
        model().setRecents({ draft(QStringLiteral("Spring Tour"), 3, QDateTime(QDate(2026, 3, 14), QTime(20, 0), Qt::UTC)),
            draft(QStringLiteral("Winter"), 5, QDateTime(QDate(2026, 1, 10), QTime(20, 0), Qt::UTC)), draft(QString(), 1, std::nullopt) });
        // With false here the menu has no "Show:" submenu.
        model().setHasCreatedSet(created);
        // Pins the clock, so the window tests give the same result on whatever day they run.
        pane().setClock([] { return fixedNow; });
    }
    // Returns the texts of the plain rows, leaving out separators and the submenu entry.
    QStringList shown()
    {
        pane().buildRecentsMenu();
        QStringList out;
        for (QAction* action : pane().recentsMenu()->actions())
            if (!action->isSeparator() && !action->menu())
                out << action->text();
        // Drops "Open a Set…" and "Import a Transfer…", which head the menu, so what is left is
        // the recents or the single "None" or "No recent sets" row.
        return out.mid(2);
    }
    // The submenu is found as the first action that carries a menu, whatever its title, because
    // the title changes with the window. Null means the menu has no submenu.
    QMenu* showMenu()
    {
        pane().buildRecentsMenu();
        for (QAction* action : pane().recentsMenu()->actions())
            if (action->menu())
                return action->menu();
        return nullptr;
    }
    QAction* action(const QString& text)
    {
        pane().buildRecentsMenu();
        for (QAction* a : pane().recentsMenu()->actions())
            if (a->text() == text)
                return a;
        return nullptr;
    }
};

} // namespace

// Checks the "Recent" menu by building it from a known model and reading its actions, then by
// triggering them and reading what changed in the model, its defaults and the recorded file
// requests. Each test makes its own Recents, so no test depends on what another stored. Qt Test
// runs the private slots as the test functions.
class RecentSetsTests : public QObject {
    Q_OBJECT
private slots:
    void windowsListAndTitle()
    {
        // The date part comes from the pane's own abbreviatedDate, so these strings pin the layout
        // of a row and not the date format.
        const QString spring = QStringLiteral("Spring Tour, 3 songs \u00B7 ") + RunningOrderPane::abbreviatedDate(QDateTime(QDate(2026, 3, 14), QTime(20, 0), Qt::UTC));
        const QString winter = QStringLiteral("Winter, 5 songs \u00B7 ") + RunningOrderPane::abbreviatedDate(QDateTime(QDate(2026, 1, 10), QTime(20, 0), Qt::UTC));
        // An empty name shows as "Untitled", a missing date drops the dot and the date, and a
        // single entry takes the singular "song".
        const QString untitled = QStringLiteral("Untitled, 1 song");
        // Midnight at the start of the fixed day is later than both saved dates, so a custom
        // window from here lists nothing.
        const QDateTime cutoff(QDate(2026, 3, 15), QTime(0, 0), Qt::UTC);
        const QString since = QStringLiteral("Since ") + RunningOrderPane::abbreviatedDate(cutoff);
        struct Case {
            std::optional<QString> window;
            double cut;
            QStringList listed;
            QString title;
        };
        // An unknown window name and a custom window with no stored cut-off both list everything.
        // The undated draft appears only in those unbounded cases, since it has no date to compare
        // with a cut-off. When nothing qualifies, one "None in since …" row stands in for the
        // list.
        const Case cases[] = {
            { std::nullopt, 0, { spring, winter, untitled }, QStringLiteral("Show: All time") },
            { QStringLiteral("gibberish"), 0, { spring, winter, untitled }, QStringLiteral("Show: All time") },
            { QStringLiteral("week"), 0, { spring }, QStringLiteral("Show: Past week") },
            { QStringLiteral("month"), 0, { spring }, QStringLiteral("Show: Past month") },
            { QStringLiteral("year"), 0, { spring, winter }, QStringLiteral("Show: Past year") },
            { QStringLiteral("custom"), 0, { spring, winter, untitled }, QStringLiteral("Show: Custom\u2026") },
            { QStringLiteral("custom"), Draft::referenceSeconds(cutoff), { QStringLiteral("None in ") + since.toLower() }, QStringLiteral("Show: ") + since },
        };
        for (const Case& c : cases) {
            Recents r;
            if (c.window)
                r.model().defaults().setString(QStringLiteral("recentsWindow"), *c.window);
            // A cut of 0 in the table means that no cut-off is stored at all.
            if (c.cut > 0)
                r.model().defaults().setDouble(QStringLiteral("recentsCustomCutoff"), c.cut);
            QCOMPARE(r.shown(), c.listed);
            QMenu* show = r.showMenu();
            QVERIFY(show);
            QCOMPARE(show->title(), c.title);
            for (QAction* choice : show->actions()) {
                if (choice->isSeparator())
                    continue;
                // Marks follow the stored value, not the title. With "gibberish" stored the title
                // reads "Show: All time", yet no choice is expected to be marked; "All time" is
                // marked only when nothing is stored.
                const bool expected = (choice->text() == QStringLiteral("Custom date\u2026") && c.window == QStringLiteral("custom"))
                    || (choice->text() == QStringLiteral("Past week") && c.window == QStringLiteral("week"))
                    || (choice->text() == QStringLiteral("Past month") && c.window == QStringLiteral("month"))
                    || (choice->text() == QStringLiteral("Past year") && c.window == QStringLiteral("year"))
                    || (choice->text() == QStringLiteral("All time") && !c.window);
                QCOMPARE(choice->property("marked").toBool(), expected);
            }
        }
    }

    // With no recents the row reads "No recent sets" under a week window too, so the "None in …"
    // wording is kept for recents that exist but fall outside the window.
    void noRecentsAndNoSubmenuBeforeTheFirstSet()
    {
        Recents r(false);
        QVERIFY(!r.showMenu());
        r.model().setRecents({});
        QCOMPARE(r.shown(), QStringList { QStringLiteral("No recent sets") });
        r.model().defaults().setString(QStringLiteral("recentsWindow"), QStringLiteral("week"));
        QCOMPARE(r.shown(), QStringList { QStringLiteral("No recent sets") });
    }

    void choosingAWindowKeepsTheCustomCutoff()
    {
        Recents r;
        r.model().defaults().setDouble(QStringLiteral("recentsCustomCutoff"), 123456);
        QMenu* show = r.showMenu();
        // The first choice is "Past week". Triggering it must write the window alone; the cut-off
        // of 123456 stays, so returning to the custom window later finds it again.
        show->actions()[0]->trigger();
        QCOMPARE(r.model().defaults().stringValue(QStringLiteral("recentsWindow")), std::optional<QString>(QStringLiteral("week")));
        QCOMPARE(r.model().defaults().doubleValue(QStringLiteral("recentsCustomCutoff")), std::optional<double>(123456));
    }

    void customDateSheet()
    {
        Recents r;
        QVERIFY(r.show());
        r.model().defaults().setString(QStringLiteral("recentsWindow"), QStringLiteral("week"));
        r.pane().openCustomCutoff();
        CutoffSheet* sheet = r.pane().cutoffSheet();
        QVERIFY(sheet);
        // The sheet opens at the start of the window in force: a week back from the fixed time is
        // 8 March, 12:00 UTC.
        QCOMPARE(r.pane().customDate().toUTC(), fixedNow.addDays(-7));
        // The calendar works in local days, so the expected dates are converted first; in some
        // time zones the local day differs from the UTC one. Its last selectable day is today.
        QCOMPARE(sheet->calendar()->selectedDate(), fixedNow.toLocalTime().addDays(-7).date());
        QCOMPARE(sheet->calendar()->maximumDate(), fixedNow.toLocalTime().date());
        ViewTests::saveScreenshot(sheet, QStringLiteral("runningorder-cutoff-sheet"));
        // Cancel must leave the window as it was and store no cut-off.
        sheet->cancelButton()->click();
        QCOMPARE(r.model().defaults().stringValue(QStringLiteral("recentsWindow")), std::optional<QString>(QStringLiteral("week")));
        QVERIFY(!r.model().defaults().contains(QStringLiteral("recentsCustomCutoff")));

        r.pane().openCustomCutoff();
        // Read before Apply is clicked, to have the sheet's own starting date to compare with what
        // gets stored.
        const QDateTime opened = r.pane().customDate();
        r.pane().cutoffSheet()->applyButton()->click();
        QCOMPARE(r.model().defaults().stringValue(QStringLiteral("recentsWindow")), std::optional<QString>(QStringLiteral("custom")));
        const double stored = *r.model().defaults().doubleValue(QStringLiteral("recentsCustomCutoff"));
        // The cut-off is stored as Unix seconds less 978307200, with milliseconds as the fraction.
        // For 8 March 2026, 12:00 UTC, that is 1772971200 - 978307200 = 794664000.
        QCOMPARE(stored, double(opened.toSecsSinceEpoch()) + double(opened.time().msec()) / 1000 - 978307200.0);
        QCOMPARE(r.pane().recentsWindowLabel(), QStringLiteral("Since ") + RunningOrderPane::abbreviatedDate(opened));

        // Under "all" the sheet starts at the current time.
        r.model().defaults().setString(QStringLiteral("recentsWindow"), QStringLiteral("all"));
        r.pane().openCustomCutoff();
        QCOMPARE(r.pane().customDate(), fixedNow);
        r.pane().cancelCutoff();
    }

    void itemsCallTheModel()
    {
        Recents r;
        // The draft's songs are in the library, so opening it fills the running order.
        std::vector<Song> library;
        // These URLs are the ones draft() gives its entries, so the three entries of "Spring Tour"
        // resolve to Song 0, Song 1 and Song 2.
        for (int i = 0; i < 3; ++i)
            library.emplace_back(QUrl(QStringLiteral("file:///songs/%1.als").arg(i)), QString::number(i), QStringLiteral("Song %1").arg(i));
        r.model().setSongs(library);
        r.action(QStringLiteral("Open a Set\u2026"))->trigger();
        r.action(QStringLiteral("Import a Transfer\u2026"))->trigger();
        r.pane().buildRecentsMenu();
        // Index 3 is "Spring Tour": the two fixed items and one entry that is not a plain row come
        // before it.
        r.pane().recentsMenu()->actions()[3]->trigger();
        // The model asked the panels for a set, then for a zip (both cancelled), then opened the draft.
        QStringList calls;
        // Turns each recorded file request into a short name. A request that fits neither pattern
        // is added under its own prompt, so an unexpected one makes the final comparison fail.
        for (const ZelkModelEnvironment::Panels::Request& request : r.shell.panels->fileRequests) {
            if (request.prompt == QStringLiteral("Open Set") && request.types == QStringList { QStringLiteral("als") } && request.foldersToo)
                calls << QStringLiteral("openSet");
            else if (request.prompt == QStringLiteral("Import") && request.types == QStringList { QStringLiteral("zip") })
                calls << QStringLiteral("importTransfer");
            else
                calls << request.prompt;
        }
        QCOMPARE(r.titles(), (std::vector<QString> { QStringLiteral("Song 0"), QStringLiteral("Song 1"), QStringLiteral("Song 2") }));
        QCOMPARE(r.model().status(), QStringLiteral("\U0001F4C2 Opened \u201CSpring Tour\u201D (3 songs)"));
        // Opening a draft asks for no file, so it leaves no request behind. The model's set name
        // stands as the evidence, added after the two requests.
        calls << QStringLiteral("openDraft ") + r.model().setName();
        QCOMPARE(calls, (QStringList { QStringLiteral("openSet"), QStringLiteral("importTransfer"), QStringLiteral("openDraft Spring Tour") }));
        QCOMPARE(r.action(QStringLiteral("Open a Set\u2026"))->toolTip(), QStringLiteral("Open a set Tressom built, even on a computer that didn't build it"));
        QCOMPARE(r.pane().recentButton()->width(), 120);
    }
};

TRESSOM_VIEW_TEST(RecentSetsTests)

#include "RecentSetsTests.moc"
