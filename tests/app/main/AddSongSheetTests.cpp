// The add-song sheet: its list, one song, all songs, a click loop, what it counts, its empty
// states and status footer, and how the main window opens and closes it.
#include "LibraryFixture.h"
#include "app/support/ShellFixture.h"
#include "ViewTestMain.h"
#include "ViewTestSupport.h"

#include "runningorder/AddSongButton.h"
#include "main/AddSongSheet.h"
#include "main/ContentView.h"
#include "main/LibraryPane.h"
#include "main/SearchBox.h"
#include "ui/SymbolIcon.h"
#include "ui/TagFilterMenu.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>

using librarytest::SongsFolder;

namespace {

// Keeps the rows in list order, so comparing its result checks the sheet's sorting as well as its
// contents.
QStringList titles(const QList<AddSongRow*>& rows)
{
    QStringList out;
    for (AddSongRow* row : rows)
        out << row->state().song.title;
    return out;
}

// Gives the first row with exactly this title, or null when the sheet shows none, as when a search
// hides the song.
AddSongRow* rowFor(AddSongSheet& sheet, const QString& title)
{
    for (AddSongRow* row : sheet.songRows())
        if (row->state().song.title == title)
            return row;
    return nullptr;
}

} // namespace

class AddSongSheetTests : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this before each test function. The record of missing icon names is static, so
    // without the reset one test's misses would fail another's final check.
    void init() { SymbolIcon::clearMissingNames(); }

    // Follows one sheet through a growing running order. The footer counts additions, not distinct
    // songs: five from "Add all", a loop makes six, and Alpha a second time makes seven.
    void addAllThenALoopThenOneAgain()
    {
        SongsFolder library;
        QVERIFY(library.scanSix());
        AddSongSheet sheet(*library.model);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QCOMPARE(sheet.size(), QSize(520, 600));
        QCOMPARE(sheet.songRows().size(), 6);
        QVERIFY(!sheet.addedLabel()->isVisible());

        AddSongRow* golf = rowFor(sheet, QStringLiteral("Golf"));
        // A song too new for the set stays in the list, but dimmed, disabled and with the reason
        // in place of its usual details.
        QCOMPARE(golf->opacity(), 0.5);
        QCOMPARE(golf->infoLabel()->text(), QStringLiteral("A Live 12 song: a Live 11 set can't take it"));
        QVERIFY(!golf->isEnabled());
        QTest::mouseClick(golf, Qt::LeftButton);
        // The click on the disabled row must add nothing. The order and the "5 added" checked
        // below also rely on starting from an empty set.
        QVERIFY(library.model->items().empty());
        QCOMPARE(rowFor(sheet, QStringLiteral("Charlie"))->infoLabel()->text(),
            QStringLiteral("Ridge Choir \u00B7 100 BPM \u00B7 Emaj \u00B7 3/4"));
        QCOMPARE(rowFor(sheet, QStringLiteral("Charlie"))->tagsLabel()->text(), QStringLiteral("#slow"));

        // Six rows are shown and Golf cannot be added, so the button offers 6 - 1 = 5.
        QCOMPARE(sheet.addAllButton()->text(), QStringLiteral("Add all 5"));
        QVERIFY(sheet.addAllButton()->isEnabled());
        QCOMPARE(sheet.addAllButton()->toolTip(), AddSongSheet::addAllHelp());
        ViewTests::saveScreenshot(&sheet, QStringLiteral("add-song-sheet"));

        QTest::mouseClick(sheet.addAllButton(), Qt::LeftButton);
        QStringList order;
        // The titles are read back from the model, not from the rows, to show that "Add all" keeps
        // the sheet's alphabetical order and leaves Golf out.
        for (const SetItem& item : library.model->items())
            order << item.song.title;
        QCOMPARE(order, (QStringList { QStringLiteral("AC_DC Tribute"), QStringLiteral("Alpha"), QStringLiteral("Bravo"),
                            QStringLiteral("Charlie"), QStringLiteral("Foxtrot") }));
        QCOMPARE(sheet.addedLabel()->text(), QStringLiteral("5 added"));
        // With the five usable songs in the set nothing is left to add, so the number goes from
        // the text and the button is disabled.
        QCOMPARE(sheet.addAllButton()->text(), QStringLiteral("Add all"));
        QVERIFY(!sheet.addAllButton()->isEnabled());
        QCOMPARE(rowFor(sheet, QStringLiteral("Alpha"))->inSetLabel()->text(), QStringLiteral("in the set"));
        ViewTests::saveScreenshot(&sheet, QStringLiteral("add-song-sheet-added"));

        // The loop takes the tempo of the last song item (Foxtrot has none).
        QTest::mouseClick(sheet.clickLoopRow(), Qt::LeftButton);
        QCOMPARE(library.model->items().size(), size_t(6));
        QVERIFY(library.model->items().back().isClickLoop());
        // Zero stands for "no tempo" here. The loop does not search further back for an earlier
        // song that has one.
        QCOMPARE(library.model->items().back().clickLoop->clickLoopBPM, 0.0);
        QCOMPARE(sheet.addedLabel()->text(), QStringLiteral("6 added"));

        // A row still adds its song when it is already in the set, although "Add all" skips such
        // songs. The label then shows how often it occurs.
        QTest::mouseClick(rowFor(sheet, QStringLiteral("Alpha")), Qt::LeftButton);
        QCOMPARE(rowFor(sheet, QStringLiteral("Alpha"))->inSetLabel()->text(), QStringLiteral("in the set \u00D72"));
        QCOMPARE(sheet.added().size(), 7);
        // After Alpha at 120 a new loop holds 120.
        sheet.addClickLoop();
        QCOMPARE(library.model->items().back().clickLoop->clickLoopBPM, 120.0);
        // Checked at the end, when the sheet has been shown and has changed state, so icons
        // created along the way are covered too.
        QVERIFY(SymbolIcon::missingNames().isEmpty());
    }

    // The sheet is never shown, as addClickLoop() works straight on the model. The second loop
    // follows another loop rather than a song, so it has no tempo to take either.
    void aLoopWithoutSongsHasNoTempo()
    {
        SongsFolder library;
        AddSongSheet sheet(*library.model);
        sheet.addClickLoop();
        sheet.addClickLoop();
        QCOMPARE(library.model->items().size(), size_t(2));
        for (const SetItem& item : library.model->items())
            QCOMPARE(item.clickLoop->clickLoopBPM, 0.0);
        // added() gets one entry per addition and keeps duplicates, which is why two equal titles
        // are expected.
        QCOMPARE(sheet.added(), (QStringList { QStringLiteral("Click loop"), QStringLiteral("Click loop") }));
    }

    // Three filters meet here: the pane's search, which the sheet ignores, the sheet's own search,
    // and the tag filter held by the model.
    void searchAndEmptyStates()
    {
        SongsFolder library;
        QVERIFY(library.scanSix());
        library.model->setSearch(QStringLiteral("harbor")); // the pane's search does not narrow the sheet
        AddSongSheet sheet(*library.model);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QCOMPARE(sheet.songRows().size(), 6);
        QLineEdit* field = sheet.searchBox()->field();

        // Blanks are trimmed before matching, so two spaces hide nothing. The clear button still
        // appears, because the field itself is not empty.
        QTest::keyClicks(field, QStringLiteral("  "));
        QCOMPARE(sheet.songRows().size(), 6);
        QVERIFY(sheet.searchBox()->clearButton()->isVisible());

        // Takes the two blanks out first, so that the field holds exactly the text quoted in the
        // message below.
        field->clear();
        QTest::keyClicks(field, QStringLiteral("zzz"));
        QVERIFY(sheet.songRows().isEmpty());
        QVERIFY(sheet.emptyLabel()->isVisible());
        QCOMPARE(sheet.emptyLabel()->text(), QStringLiteral("No song matches \u201Czzz\u201D."));
        QTest::mouseClick(sheet.searchBox()->clearButton(), Qt::LeftButton);
        QVERIFY(field->text().isEmpty());
        QCOMPARE(sheet.songRows().size(), 6);

        // The tag filter is the model's own, shared with the pane.
        library.model->setTagFilter({ QStringLiteral("LIVE") });
        // Setting the filter on the model changes the rows of the open sheet directly; nothing in
        // the sheet is touched.
        QCOMPARE(titles(sheet.songRows()), (QStringList { QStringLiteral("Alpha"), QStringLiteral("Charlie") }));
        QCOMPARE(sheet.searchBox()->tags()->text(), QStringLiteral("#LIVE"));
        // The tag filter is lifted again, so the status check below runs on an unfiltered sheet.
        library.model->setTagFilter({});

        // The footer follows the model: a status set while the sheet is open shows up in it word
        // for word. The hidden footer is covered by anEmptyLibrary().
        library.model->setStatus(QStringLiteral("\u26A0\uFE0F Golf is a Live 12 song. A Live 11 set can't take it."));
        QVERIFY(sheet.statusLabel()->isVisible());
        QCOMPARE(sheet.statusLabel()->text(), library.model->status());
    }

    // Nothing is scanned here. The click loop stays on offer, since it needs no song, and the
    // empty text points to scanning instead of reporting a failed search.
    void anEmptyLibrary()
    {
        SongsFolder library;
        AddSongSheet sheet(*library.model);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QVERIFY(sheet.clickLoopRow()->isVisible());
        QCOMPARE(sheet.emptyLabel()->text(), QStringLiteral("No songs scanned yet. Choose your SONGS folder and Scan."));
        QCOMPARE(sheet.addAllButton()->text(), QStringLiteral("Add all"));
        QVERIFY(!sheet.addAllButton()->isEnabled());
        QVERIFY(!sheet.statusLabel()->isVisible());
    }

    // The rows run against two songs, One with the tag "rock" and Two with no tag. Each gives the
    // search text, the chosen tags and the titles that should remain.
    void shownSongs_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("tags");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("everything") << QString() << QStringList() << QStringList { "One", "Two" };
        QTest::newRow("blanks and tabs") << QStringLiteral(" \t ") << QStringList() << QStringList { "One", "Two" };
        // The blanks and the tab are cut off and case is ignored, so "  TWO\t" finds Two.
        QTest::newRow("trimmed, any case") << QStringLiteral("  TWO\t") << QStringList() << QStringList { "Two" };
        // The song's tag is written "rock", so this row also shows that tags match in any case.
        QTest::newRow("tag") << QString() << QStringList { "Rock" } << QStringList { "One" };
        // A song must pass both filters. The tag leaves One and the search leaves Two, so together
        // they leave nothing.
        QTest::newRow("tag and search") << QStringLiteral("two") << QStringList { "rock" } << QStringList();
    }

    // shownSongs() is static and takes all it needs as arguments, so the filter is tested without
    // a sheet, a model or a scan.
    void shownSongs()
    {
        QFETCH(QString, search);
        QFETCH(QStringList, tags);
        QFETCH(QStringList, expected);
        // The songs exist in memory only; the test writes no file at these paths.
        Song one(QUrl::fromLocalFile(QStringLiteral("/s/One.als")), QStringLiteral("One"), QStringLiteral("One"));
        one.nameTags = { QStringLiteral("rock") };
        Song two(QUrl::fromLocalFile(QStringLiteral("/s/Two.als")), QStringLiteral("Two"), QStringLiteral("Two"));
        QStringList got;
        for (const Song& song : AddSongSheet::shownSongs({ one, two }, QSet<QString>(tags.begin(), tags.end()), search))
            got << song.title;
        QCOMPARE(got, expected);
    }

    // The button here is created by the test and is not part of the main window. Only the model's
    // addingSong flag joins the two, so the sheet's opening shows that the window follows the
    // flag.
    void addSongButtonRaisesTheFlagAndTheWindowOpensTheSheet()
    {
        shelltest::Shell shell;
        TressomApp& app = shell.start();
        QVERIFY(QTest::qWaitForWindowExposed(app.mainWindow()));
        ZelkModel& model = app.model();
        AddSongButton button(model);
        QCOMPARE(button.toolTip(), AddSongButton::helpText());
        QCOMPARE(button.text(), QStringLiteral("Add song"));
        button.show();
        QTest::mouseClick(&button, Qt::LeftButton);
        QVERIFY(model.addingSong());
        AddSongSheet* sheet = app.contentView()->addSongSheet();
        QVERIFY(sheet);
        QTRY_VERIFY(sheet->isVisible());
        QCOMPARE(sheet->size(), QSize(520, 600));
        QVERIFY(sheet->isModal() || sheet->windowModality() == Qt::WindowModal);
        // Focus arrives through the event loop after the window is shown, hence a check that
        // retries.
        QTRY_VERIFY(sheet->searchBox()->field()->hasFocus());
        // Also when it is already up; the button never lowers it.
        button.open();
        QVERIFY(model.addingSong());
        // The same pointer as before means that raising a flag already up neither replaces the
        // sheet nor opens a second one.
        QCOMPARE(app.contentView()->addSongSheet(), sheet);

        // Leaves a search text and an addition behind, so the reopened sheet can be seen to start
        // without them.
        sheet->searchBox()->field()->setText(QStringLiteral("abc"));
        sheet->addClickLoop();
        QTest::mouseClick(sheet->doneButton(), Qt::LeftButton);
        QVERIFY(!model.addingSong());
        // "Done" lowers the flag at once, but the sheet may take a turn of the event loop to go,
        // so this waits where the flag check does not.
        QTRY_VERIFY(!app.contentView()->addSongSheet());

        // This time the flag is raised without the button. The sheet must exist as soon as the
        // setter returns, since the next line reads it without waiting.
        model.setAddingSong(true);
        AddSongSheet* again = app.contentView()->addSongSheet();
        QVERIFY(again);
        QVERIFY(again->searchBox()->field()->text().isEmpty());
        // The count belongs to one opening of the sheet: the loop added before "Done" is no longer
        // in it.
        QVERIFY(again->added().isEmpty());
        model.setAddingSong(false);
        QTRY_VERIFY(!app.contentView()->addSongSheet());
    }

    void theMainWindowShowsTheLibraryOnTheLeft()
    {
        shelltest::Shell shell;
        TressomApp& app = shell.start();
        QVERIFY(QTest::qWaitForWindowExposed(app.mainWindow()));
        const QString root = shell.makeFolder(QStringLiteral("Harbor Songs"));
        // The folder names carry title, artist, key, tempo and, in two of them, the time
        // signature. That is written with a colon because a slash would split the path.
        for (const QString& name : { QStringLiteral("Morning Light - Harbor Lane - G - 72bpm 4:4 #live"),
                 QStringLiteral("Way Back - Harbor Lane - Bb - 68bpm"), QStringLiteral("Goodness - Ridge Choir - Ab - 68bpm 6:8") }) {
            QDir().mkpath(root + QLatin1Char('/') + name);
            // The file takes the part before the first " - ", so "Way Back - Harbor Lane - Bb -
            // 68bpm" holds "Way Back.als". It is created empty, and the song still counts in the
            // scan.
            QFile(root + QLatin1Char('/') + name + QLatin1Char('/') + name.section(QStringLiteral(" - "), 0, 0) + QStringLiteral(".als"))
                .open(QIODevice::WriteOnly);
        }
        // The fake panel answers from this queue, so the folder has to be in it before
        // chooseSongsFolder() asks.
        shell.panels->folders.push_back(root);
        app.model().chooseSongsFolder();
        // Choosing the folder is enough to start a scan. It finishes later, so the test waits up
        // to ten seconds for the three songs.
        QTRY_VERIFY_WITH_TIMEOUT(app.model().songs().size() == 3, 10000);
        auto* pane = qobject_cast<LibraryPane*>(app.contentView()->libraryPane());
        QVERIFY(pane);
        QCOMPARE(pane->countLabel()->text(), QStringLiteral("3 songs"));
        app.mainWindow()->resize(1040, 640);
        // The content gets its new width some time after the resize call; waiting for it keeps the
        // picture from showing the old layout.
        QTRY_COMPARE(app.contentView()->width(), 1040);
        ViewTests::saveScreenshot(app.mainWindow(), QStringLiteral("main-window-library"));
        QVERIFY(SymbolIcon::missingNames().isEmpty());
    }

    // The expected height is the visible height less both insets, the rows' zone and a further 2,
    // and never below zero.
    void appendRowProbe_data()
    {
        QTest::addColumn<double>("visible");
        QTest::addColumn<double>("top");
        QTest::addColumn<double>("bottom");
        QTest::addColumn<double>("zone");
        QTest::addColumn<double>("expected");
        // 600 - 0 - 0 - 120 - 2 = 478.
        QTest::newRow("two short rows in a tall list") << 600.0 << 0.0 << 0.0 << 120.0 << 478.0;
        // 600 - 10 - 20 - 120 - 2 = 448.
        QTest::newRow("insets count") << 600.0 << 10.0 << 20.0 << 120.0 << 448.0;
        // 600 - 900 - 2 would be -302, which is held at 0.
        QTest::newRow("rows fill the view") << 600.0 << 0.0 << 0.0 << 900.0 << 0.0;
        // The boundary: 600 - 598 - 2 is exactly 0, without any clamping.
        QTest::newRow("exactly full") << 600.0 << 0.0 << 0.0 << 598.0 << 0.0;
    }

    void appendRowProbe()
    {
        QFETCH(double, visible);
        QFETCH(double, top);
        QFETCH(double, bottom);
        QFETCH(double, zone);
        QFETCH(double, expected);
        QCOMPARE(AppendRowProbe::remainingHeight(visible, top, bottom, zone), expected);
    }
};

TRESSOM_VIEW_TEST(AddSongSheetTests)

#include "AddSongSheetTests.moc"
