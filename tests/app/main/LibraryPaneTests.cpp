// The library pane on a scanned songs folder: count, search, rows, the too-new look, adding and
// dragging, and the key and tempo box with its key results.
#include "LibraryFixture.h"
#include "ViewTestMain.h"
#include "ViewTestSupport.h"

#include "main/CompatibilityBox.h"
#include "main/KeyResults.h"
#include "main/LibraryPane.h"
#include "main/LibraryRow.h"
#include "main/OffsetRow.h"
#include "main/RowStack.h"
#include "main/SectionHeader.h"
#include "ui/HoverInfo.h"
#include "ui/Motion.h"
#include "ui/SymbolIcon.h"
#include "ui/TagFilterMenu.h"
#include "ui/TextStyles.h"
#include "ui/VersionAccent.h"
#include "ui/VersionBadge.h"

#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QScrollBar>
#include <QScrollArea>
#include <QTest>
#include <QTextDocument>
#include <QThread>
#include <QToolButton>
#include <QVariantAnimation>

using librarytest::SongsFolder;
using ViewTests::sameColor;

namespace {

// Reads a label as the eye does: the label's markup goes through a text document, which drops tags
// and resolves entities. Title labels hold markup, such as a strike-out or a coloured dot, so
// their raw text would not equal the title.
QString plain(QLabel* label)
{
    QTextDocument document;
    document.setHtml(label->text());
    return document.toPlainText();
}

QStringList titles(const QList<LibraryRow*>& rows)
{
    QStringList out;
    for (LibraryRow* row : rows)
        out << row->row().song.title;
    return out;
}

// Gives each row as its title, a space and the chip's text, so a test checks the song and its
// distance from the wanted key in one string: Alpha two semitones below reads "Alpha -2". The
// order is that of the rows, so a wrong sort shows too.
QStringList titles(const QList<OffsetRow*>& rows)
{
    QStringList out;
    for (OffsetRow* row : rows)
        out << row->value().song.title + QLatin1Char(' ') + row->chip()->text();
    return out;
}

// Shows the pane at the size of the main window's left half.
struct ShownLibraryPane {
    // Built on the caller's model, so a test declares the model's owner first and this view after
    // it. Locals go in reverse order, and the pane is then gone before its model.
    LibraryPane pane;
    explicit ShownLibraryPane(ZelkModel& model)
        : pane(model)
    {
        // The size decides how many rows fit on a screen, and with that how many the pane makes at
        // first. Tests that count made rows, or expect the last song's row to be missing, depend
        // on it.
        pane.resize(560, 760);
        pane.show();
    }
};

// A library too long for one screen, of rows of several heights: every third title takes two
// lines, artists, keys and tempi come and go, and some rows carry the shared-folder warning.
std::vector<Song> longLibrary(int count)
{
    // The remainders make neighbours differ. Song 0 has a long title, 6/8 and the shared-folder
    // count, but no artist, key or tempo; song 1 has a short title, "Artist 1", pitch 1 major, 71
    // bpm and 4/4. Even numbers have no artist, which later tests rely on when they give songs 2,
    // 4 and 140 one.
    std::vector<Song> songs;
    for (int i = 0; i < count; ++i) {
        // Padded to three digits so that names sort in number order, and so that a search for
        // "Song 00" finds exactly 000 to 009 in a library of up to a thousand songs.
        const QString number = QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0'));
        const QString title = i % 3 == 0 ? QStringLiteral("Song %1 with a title long enough to need a second line here").arg(number)
                                         : QStringLiteral("Song %1").arg(number);
        Song song(QUrl::fromLocalFile(QStringLiteral("/songs/%1/%1.als").arg(number)), title, title,
            i % 2 ? std::optional<QString>(QStringLiteral("Artist %1").arg(i)) : std::nullopt,
            i % 5 ? std::optional<MusicalKey>(MusicalKey(i % 12, MusicalKey::Mode::major)) : std::nullopt, std::nullopt,
            i % 4 ? std::optional<double>(70 + i) : std::nullopt, TimeSignature(i % 3 ? 4 : 6, i % 3 ? 4 : 8),
            i % 7 == 0 ? std::optional<int64_t>(2) : std::nullopt);
        // Songs 2, 8, 14 and so on get a name tag. None of these numbers divides by three, so the
        // tag falls on short titles and does not mix with the ones made to wrap.
        if (i % 6 == 2)
            song.nameTags = { QStringLiteral("live") };
        songs.push_back(std::move(song));
    }
    return songs;
}

// Puts the songs into the model and gives them back as its background work left them (with no
// card on disk, their card tags go).
std::vector<Song> loaded(ZelkModel& model, std::vector<Song> songs)
{
    model.setSongs(std::move(songs));
    (void)QTest::qWaitFor([&] { return model.workUnderWay() == 0; }, 10000);
    // A copy of the model's own list. Tests change a few songs in it and hand it back, so the
    // model sees just those changes and not the card tags its background work had already taken
    // away.
    return model.songs();
}

// The text labels of a row that shows, each at least as tall as its text needs.
void checkNothingClipped(LibraryRow* row)
{
    for (QLabel* label : { row->titleLabel(), row->artistLabel(), row->tagsLabel(), row->folderLabel() }) {
        // Visibility is asked relative to the row: a label counts when it would show if the row
        // did. A row that is itself hidden is then still checked in full.
        if (!label->isVisibleTo(row))
            continue;
        // A title may wrap, so its need is its height at the present width, but capped at two
        // lines because a longer title is cut there. With a line spacing of 18, a title that would
        // take 54 needs just 36. The other labels are single lines and need their size hint.
        const int needed = label == row->titleLabel()
            ? std::min(label->heightForWidth(label->width()), 2 * QFontMetrics(label->font()).lineSpacing())
            : label->sizeHint().height();
        QVERIFY2(label->height() >= needed, qPrintable(row->row().song.title));
        // Being tall enough does not help a label that hangs over the row's edge, so its
        // rectangle, in the row's coordinates, must lie inside the row. A failed check returns
        // from this helper alone: the test is marked failed, but its caller goes on.
        QVERIFY2(row->rect().contains(QRect(label->mapTo(row, QPoint(0, 0)), label->size())), qPrintable(row->row().song.title));
    }
}

} // namespace

// Tests that need a library make their own fixture and pane, so they can run in any order. What
// they share is process-wide: the missing icon names, the hover panel and the reduced-motion
// switch. A test that touches one of these puts it back or starts by clearing it.
class LibraryPaneTests : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test. The record of missing icon names is static, so without this a name
    // missed in one test would fail the check at the end of another.
    void init() { SymbolIcon::clearMissingNames(); }

    void beforeASongsFolderOnlyTheInvitation()
    {
        SongsFolder library;
        // No folder has been chosen and none is remembered in the fixture's fresh defaults, so the
        // model has nothing to scan and the pane has just its invitation to show.
        ShownLibraryPane view(*library.model);
        QVERIFY(QTest::qWaitForWindowExposed(&view.pane));
        QCOMPARE(view.pane.titleLabel()->text(), QStringLiteral("Library"));
        QVERIFY(!view.pane.countLabel()->isVisible());
        QVERIFY(view.pane.emptyLabel()->isVisible());
        QCOMPARE(view.pane.emptyLabel()->text(), QStringLiteral("Choose a SONGS folder above to begin."));
        QVERIFY(!view.pane.filterBlock()->isVisible());
        QVERIFY(!view.pane.compatibilityBox()->isVisible());
    }

    // A songs folder the library can't be read from is named with what is wrong with it, in the
    // pane and in the status line: one remembered that is gone since, one that is a file; and a
    // chosen one that can't be read leaves the library there is as it was.
    void aSongsFolderThatCantBeReadIsNamed()
    {
        SongsFolder library;
        QVERIFY(library.scanSix());
        const QString file = library.tmp.path() + QStringLiteral("/Songs.txt");
        QVERIFY(tressom::writeFileAtomically(file, QByteArray("not a folder")));
        // The queued panels answer the folder question from this list, so pushing the path before
        // the call stands for the user picking it. Here the pick is a plain file.
        library.panels->folders.push_back(file);
        library.model->chooseSongsFolder();
        QCOMPARE(library.model->status(), QStringLiteral("⚠️ The songs folder “") + file + QStringLiteral("” isn't a folder: choose it again."));
        // The refusal must come before anything is replaced: the folder and the six songs are
        // still those of the first scan, and no wait is needed to see it.
        QCOMPARE(library.model->songsFolder(), std::optional<QString>(library.root));
        QCOMPARE(library.model->songs().size(), size_t(6));

        for (const QString& kept : { library.tmp.path() + QStringLiteral("/Gone/Songs"), file }) {
            // Both passes use the same defaults file. The kept folder is written into it before
            // the model is built, which is what makes it a remembered folder and not a chosen one.
            tressom::UserDefaults defaults(library.tmp.path() + QStringLiteral("/kept/user-defaults.json"));
            defaults.setString(QStringLiteral("songsFolder"), kept);
            ZelkModel::Environment environment;
            environment.defaults = &defaults;
            environment.applicationSupport = library.tmp.path() + QStringLiteral("/kept-support");
            environment.panels = library.panels;
            // The model looks at the remembered folder while it is being constructed: the problem
            // and the status line are checked right after, with no call in between.
            ZelkModel model(environment);
            const QString why = kept == file ? QStringLiteral("isn't a folder") : QStringLiteral("is gone");
            const QString line = QStringLiteral("The songs folder “") + kept + QStringLiteral("” ") + why + QStringLiteral(": choose it again.");
            QCOMPARE(model.songsFolderProblem(), std::optional<QString>(line));
            QCOMPARE(model.status(), QStringLiteral("⚠️ ") + line);
            ShownLibraryPane view(model);
            QVERIFY(QTest::qWaitForWindowExposed(&view.pane));
            QVERIFY(view.pane.emptyLabel()->isVisible());
            QCOMPARE(view.pane.emptyLabel()->text(), line);
            if (kept != file)
                ViewTests::saveScreenshot(&view.pane, QStringLiteral("library-songs-folder-gone"));
            // Scan again once it is back: the line goes and the songs come.
            if (kept != file) {
                // The path now exists but holds nothing. That is enough to end the problem, and it
                // leaves the pane with a different message, the one for a folder without songs.
                QDir().mkpath(kept);
                model.rescanSongsFolder();
                // The problem goes as soon as the rescan is asked for, while the label is polled
                // for below because the scan's outcome arrives later through the event loop.
                QCOMPARE(model.songsFolderProblem(), std::nullopt);
                QTRY_COMPARE(view.pane.emptyLabel()->text(), QStringLiteral("No songs (.als) found in “") + kept + QStringLiteral("”."));
            }
        }
    }

    void countSearchAndTheEmptyList()
    {
        SongsFolder library;
        QVERIFY(library.scanSix());
        ShownLibraryPane view(*library.model);
        QVERIFY(QTest::qWaitForWindowExposed(&view.pane));
        QCOMPARE(view.pane.countLabel()->text(), QStringLiteral("6 songs"));
        // Six rows fit on one screen, so here the rows made are the whole library. In the
        // long-list tests the two numbers differ.
        QCOMPARE(view.pane.rows().size(), 6);
        ViewTests::saveScreenshot(&view.pane, QStringLiteral("library-six-songs"));

        // Typed key by key, so the search goes through the field's own signals to the model and
        // back to the rows. No title holds "harbor"; the two songs by Harbor Lane match, which
        // gives "2 of 6".
        QTest::keyClicks(view.pane.searchField(), QStringLiteral("harbor"));
        QCOMPARE(library.model->search(), QStringLiteral("harbor"));
        QCOMPARE(view.pane.countLabel()->text(), QStringLiteral("2 of 6"));
        QCOMPARE(titles(view.pane.rows()), (QStringList { QStringLiteral("Alpha"), QStringLiteral("Bravo") }));
        ViewTests::saveScreenshot(&view.pane, QStringLiteral("library-search"));

        view.pane.searchField()->clear();
        QTest::keyClicks(view.pane.searchField(), QStringLiteral("zzz"));
        QVERIFY(view.pane.noMatchLabel()->isVisible());
        QCOMPARE(view.pane.noMatchLabel()->text(), QStringLiteral("No songs match your filters."));
        // The filters stay on screen when nothing matches, since they are the way back to a list.
        // The message takes the place of the list alone.
        QVERIFY(view.pane.filterBlock()->isVisible());
        QVERIFY(!view.pane.list()->isVisible());
        QVERIFY(SymbolIcon::missingNames().isEmpty());
    }

    void rowsShowWhatTheSongsCarry()
    {
        SongsFolder library;
        QVERIFY(library.scanSix());
        ShownLibraryPane view(*library.model);
        QVERIFY(QTest::qWaitForWindowExposed(&view.pane));
        const QColor accent11 = VersionAccent::live11Accent();

        LibraryRow* charlie = view.pane.rowFor(library.song(QStringLiteral("Charlie")).id);
        QVERIFY(charlie);
        // The tags from the folder name follow the title with the spelling they have there, and
        // the row draws them in the title label itself.
        QCOMPARE(plain(charlie->titleLabel()), QStringLiteral("Charlie #Live #acoustic"));
        // The card carries "live" and "slow". The folder name already gave "#Live", and tags are
        // matched without regard to case, so the tag line adds just the one that is new.
        QCOMPARE(charlie->tagsLabel()->text(), QStringLiteral("#slow"));
        QVERIFY(charlie->tagsLabel()->isVisibleTo(charlie));
        QCOMPARE(charlie->artistLabel()->text(), QStringLiteral("Ridge Choir"));
        QCOMPARE(charlie->keyPill()->text(), QStringLiteral("Emaj"));
        QCOMPARE(charlie->tempoPill()->text(), QStringLiteral("100"));
        // A folder name can't hold a slash, so the meter is written there as 3:4 and turned into
        // 3/4 for the pill.
        QCOMPARE(charlie->meterPill()->text(), QStringLiteral("3/4"));
        QVERIFY(sameColor(charlie->meterPill()->color(), accent11));
        // The guide kind was put into the model by the fixture. The glyph's title, icon and detail
        // all follow from that one value, so a new kind needs its own three texts.
        QVERIFY(charlie->guideGlyph()->isVisibleTo(charlie));
        QCOMPARE(charlie->guideGlyph()->content().title, QStringLiteral("Drum rack"));
        QCOMPARE(charlie->guideGlyph()->content().icon, QStringLiteral("square.grid.3x3.fill"));
        QCOMPARE(charlie->guideGlyph()->content().detail,
            QStringLiteral("Its guide lanes host a drum rack. It carries into the set and is filled from the guide family chosen in Settings."));
        QCOMPARE(charlie->badge()->text(), QStringLiteral("11"));

        LibraryRow* bravo = view.pane.rowFor(library.song(QStringLiteral("Bravo")).id);
        // The set is named "Bravo [red].als", and the bracketed colour becomes a dot after the
        // title. Plain text shows the dot but not its colour, so the colour is looked for in the
        // markup.
        QVERIFY(plain(bravo->titleLabel()).endsWith(QStringLiteral(" \u25CF")));
        QVERIFY(bravo->titleLabel()->text().contains(QStringLiteral("#ef4444"), Qt::CaseInsensitive));

        LibraryRow* tribute = view.pane.rowFor(library.song(QStringLiteral("AC_DC Tribute")).id);
        // The song's title in the model keeps the underscore, and lookups by title use that form.
        // The slash appears in what the row shows and in its tooltip.
        QCOMPARE(plain(tribute->titleLabel()), QStringLiteral("AC/DC Tribute"));
        QCOMPARE(tribute->titleLabel()->toolTip(), QStringLiteral("AC/DC Tribute"));
        QVERIFY(tribute->warning()->isVisibleTo(tribute));
        QVERIFY(tribute->warning()->toolTip().startsWith(QStringLiteral("2 project files (.als) share this folder")));
        QVERIFY(!charlie->warning()->isVisibleTo(charlie));

        LibraryRow* foxtrot = view.pane.rowFor(library.song(QStringLiteral("Foxtrot")).id);
        // The folder is named just "Foxtrot", so nothing but the title is known. Each of these
        // widgets exists all the same and is hidden, which is why they can be asked without a null
        // check.
        for (QWidget* hidden : std::initializer_list<QWidget*> { foxtrot->keyPill(), foxtrot->tempoPill(), foxtrot->meterPill(),
                 foxtrot->tagsLabel(), foxtrot->artistLabel(), foxtrot->guideGlyph() })
            QVERIFY(!hidden->isVisibleTo(foxtrot));

        // The glyph's card, as the pointer would show it.
        charlie->guideGlyph()->hoverInfo()->hoverChanged(true);
        QTRY_VERIFY(HoverInfoPanel::shared().isShowing());
        ViewTests::saveScreenshot(HoverInfoPanel::shared().panel(), QStringLiteral("library-hover-card"));
        // The hover panel is shared by the whole process. Ending the hover here keeps this card
        // from standing open when a later test waits for its own.
        charlie->guideGlyph()->hoverInfo()->hoverChanged(false);
        QVERIFY(SymbolIcon::missingNames().isEmpty());
    }

    void aTooNewSongIsShownButCannotBeAdded()
    {
        SongsFolder library;
        QVERIFY(library.scanSix());
        ShownLibraryPane view(*library.model);
        QVERIFY(QTest::qWaitForWindowExposed(&view.pane));
        const QUrl golfURL = library.song(QStringLiteral("Golf")).id;
        LibraryRow* golf = view.pane.rowFor(golfURL);
        // The fixture tagged Golf with version 12 while the model is set to Live 11. The flag
        // comes from comparing those two, so either one changing can lift it.
        QVERIFY(golf->row().tooNew);
        QVERIFY(golf->titleLabel()->text().startsWith(QStringLiteral("<s>")));
        QCOMPARE(golf->opacity(), 0.4);
        QCOMPARE(golf->toolTip(), QStringLiteral("Saved by Live 12. A Live 11 set can't take it; switch to Live 12 mode to use it."));
        QVERIFY(!golf->addButton()->isEnabled());
        QCOMPARE(golf->addButton()->accessibleName(), QStringLiteral("Can't add Golf"));
        // A double click on the body of the row is the second way to add a song and does not pass
        // through the disabled button, so the row has to refuse it itself. The drag below is the
        // third way.
        QTest::mouseDClick(golf, Qt::LeftButton, {}, QPoint(30, golf->height() / 2));
        QVERIFY(library.model->items().empty());
        QVERIFY(!LibraryRow::dragPayload(golf->row()));

        library.model->setLiveVersion(LiveVersion::live12);
        // The same widget takes the new value in place. If the row were remade, the pointer held
        // here would no longer be the one in the list, and the checks after this would say nothing
        // about the pane.
        QCOMPARE(view.pane.rowFor(golfURL), golf);
        QVERIFY(!golf->row().tooNew);
        QCOMPARE(golf->opacity(), 1.0);
        QVERIFY(golf->toolTip().isEmpty());
        QVERIFY(golf->addButton()->isEnabled());
        QCOMPARE(golf->addButton()->accessibleName(), QStringLiteral("Add Golf"));
        QVERIFY(!golf->titleLabel()->text().contains(QStringLiteral("<s>")));
    }

    // An empty set: the row's red mark says why, and neither the add button, a double click, a
    // drag nor the keyboard adds it.
    void anUnreadableSongShowsWhyAndCannotBeAdded()
    {
        SongsFolder library;
        QVERIFY(library.scanSix());
        // An empty array is still a value for the last argument, so the file is written with no
        // bytes. Leaving the argument out would write a readable Live 11 set instead.
        QVERIFY(library.write(QStringLiteral("Hotel - Harbor Lane"), { QStringLiteral("Hotel.als") }, QByteArray()));
        library.model->rescanSongsFolder();
        // Waits for the seventh song and for the background work to end, because the failures read
        // next are found by that work and not by the song's arrival.
        QVERIFY(QTest::qWaitFor([&] { return library.model->workUnderWay() == 0 && library.model->songs().size() == 7; }, 20000));
        const QUrl hotelURL = library.song(QStringLiteral("Hotel")).id;
        QCOMPARE(library.model->headerFailures().keys(), QList<SongKey> { hotelURL });
        // Cleared so that the empty status at the end proves the attempts below were stopped at
        // the row. Had one of them reached the model and been refused there, its message would
        // stand here.
        library.model->setStatus(QString());

        ShownLibraryPane view(*library.model);
        // Keyboard focus exists in the active window alone, and the tab and key checks below go by
        // the application's focus widget.
        view.pane.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view.pane));
        LibraryRow* hotel = view.pane.rowFor(hotelURL);
        QVERIFY(hotel);
        QVERIFY(hotel->unreadableMark()->isVisibleTo(hotel));
        QCOMPARE(hotel->unreadableMark()->toolTip(), QStringLiteral("Can't be read: the file is empty."));
        QVERIFY(!hotel->addButton()->isEnabled());
        QCOMPARE(hotel->addButton()->accessibleName(), QStringLiteral("Can't add Hotel"));
        // Not dimmed or struck: that look is the too-new one.
        QCOMPARE(hotel->opacity(), 1.0);
        QVERIFY(!hotel->titleLabel()->text().contains(QStringLiteral("<s>")));
        // Compares the real height with the one worked out from the value without a widget. The
        // stack places rows by the second, so the red mark must not add height that the
        // calculation leaves out.
        QCOMPARE(hotel->height(), LibraryRow::heightFor(hotel->row(), hotel->width()));
        ViewTests::saveScreenshot(hotel, QStringLiteral("library-unreadable-row"));
        for (LibraryRow* row : view.pane.rows())
            if (row != hotel)
                QVERIFY(!row->unreadableMark()->isVisibleTo(row));

        QTest::mouseClick(hotel->addButton(), Qt::LeftButton);
        QTest::mouseDClick(hotel, Qt::LeftButton, {}, QPoint(30, hotel->height() / 2));
        QVERIFY(!LibraryRow::dragPayload(hotel->row()));
        QTest::keyClick(hotel->addButton(), Qt::Key_Space);
        // The tab order passes the row by, and a key on the row adds nothing.
        view.pane.rows().first()->addButton()->setFocus(Qt::TabFocusReason);
        // Seven rows give six tabs from the first button. As one row is passed by, the last tab
        // already leaves the rows, so the walk has gone by the place where Hotel's button would
        // have had its turn.
        for (int i = 1; i < view.pane.rows().size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QVERIFY(QApplication::focusWidget() != hotel->addButton());
        }
        QTest::keyClick(hotel, Qt::Key_Space);
        QTest::keyClick(hotel, Qt::Key_Return);
        QVERIFY(library.model->items().empty());
        QVERIFY(library.model->status().isEmpty());

        // The row of a set that reads adds as before.
        LibraryRow* alpha = view.pane.rowFor(library.song(QStringLiteral("Alpha")).id);
        QVERIFY(!alpha->unreadableMark()->isVisibleTo(alpha));
        // The counterpart to the refusals: the same kind of click on a readable song does add it,
        // so the empty order above was not down to clicks that reach nothing.
        QTest::mouseClick(alpha->addButton(), Qt::LeftButton);
        QCOMPARE(library.model->items().size(), size_t(1));
        QVERIFY(SymbolIcon::missingNames().isEmpty());
    }

    void theAddButtonFadesToTheNewAccent()
    {
        SongsFolder library;
        QVERIFY(library.scanSix());
        ShownLibraryPane view(*library.model);
        QVERIFY(QTest::qWaitForWindowExposed(&view.pane));
        LibraryRow* alpha = view.pane.rowFor(library.song(QStringLiteral("Alpha")).id);
        QVERIFY(sameColor(alpha->addButton()->property("iconColor").value<QColor>(), VersionAccent::live11Accent()));
        // Motion is let on just around the version change, because the fade is chosen at that
        // moment. Reducing it again straight away does not stop an animation already begun, as the
        // running state below shows.
        Motion::setReduceMotion(false);
        library.model->setLiveVersion(LiveVersion::live12);
        Motion::setReduceMotion(true);
        // Finds the fade by type among the row's children, so it picks the first one there. A
        // second animation of this type on the row could be found in its place.
        auto* fade = alpha->findChild<QVariantAnimation*>();
        QVERIFY(fade);
        QCOMPARE(fade->state(), QAbstractAnimation::Running);
        QCOMPARE(fade->duration(), 350);
        QCOMPARE(fade->easingCurve().type(), QEasingCurve::InOutQuad);
        QVERIFY(sameColor(fade->endValue().value<QColor>(), VersionAccent::live12Accent()));
        // The pill is not part of the fade: if it is shown it must have the new colour at once.
        // Alpha's folder name gives no meter, so the second half of the condition is the one that
        // covers it here.
        QVERIFY(sameColor(alpha->meterPill()->color(), VersionAccent::live12Accent()) || !alpha->meterPill()->isVisibleTo(alpha));
        QTRY_COMPARE(fade->state(), QAbstractAnimation::Stopped);
    }

    void plusDoubleClickAndDragOfAPlainRow()
    {
        SongsFolder library;
        QVERIFY(library.scanSix());
        // Set to two so that the transitions checked below can be told to come from this setting.
        library.model->setDefaultGapBars(2);
        ShownLibraryPane view(*library.model);
        QVERIFY(QTest::qWaitForWindowExposed(&view.pane));
        const Song alphaSong = library.song(QStringLiteral("Alpha"));
        LibraryRow* alpha = view.pane.rowFor(alphaSong.id);
        QTest::mouseClick(alpha->addButton(), Qt::LeftButton);
        QCOMPARE(library.model->items().size(), size_t(1));
        QTest::mouseDClick(alpha, Qt::LeftButton, {}, QPoint(30, alpha->height() / 2));
        // The same song goes in a second time as an item of its own; the order does not drop
        // duplicates.
        QCOMPARE(library.model->items().size(), size_t(2));
        for (const SetItem& item : library.model->items()) {
            QCOMPARE(item.song.id, alphaSong.id);
            QCOMPARE(item.transition, SongTransition::gap(2));
        }
        // The payload belongs to the caller. In a real drag the drag object takes it over; here
        // none is started, so the test has to free it.
        std::unique_ptr<QMimeData> payload(LibraryRow::dragPayload(alpha->row()));
        QVERIFY(payload);
        QCOMPARE(payload->text(), ZelkModel::urlText(alphaSong.id));
        // Closes the circle of a drag without a pointer: the text the row puts into the payload is
        // one that the model can turn back into a song.
        QVERIFY(library.model->insertDroppedSong(payload->text()));
    }

    void rowEquality_data()
    {
        QTest::addColumn<int>("change");
        QTest::addColumn<bool>("equal");
        QTest::newRow("version colour only") << 0 << true;
        QTest::newRow("add action only") << 1 << true;
        QTest::newRow("version text") << 2 << false;
        QTest::newRow("live version") << 3 << false;
        QTest::newRow("guide kind") << 4 << false;
        QTest::newRow("too new") << 5 << false;
        QTest::newRow("song") << 6 << false;
        QTest::newRow("folder") << 7 << false;
        QTest::newRow("unreadable") << 8 << false;
    }

    void rowEquality()
    {
        QFETCH(int, change);
        QFETCH(bool, equal);
        Song song(QUrl::fromLocalFile(QStringLiteral("/songs/A/A.als")), QStringLiteral("A"), QStringLiteral("A"));
        // The starting value has a version with a colour, no guide kind, no folder line, no read
        // failure and an add action. Each case below changes one of its parts and leaves the rest
        // alone.
        const ZelkModel::LibraryRow a { song, ZelkModel::VersionTag { QStringLiteral("11"), { 0.36, 0.66, 0.92 } },
            LiveVersion::live11, std::nullopt, false, [] {} };
        ZelkModel::LibraryRow b = a;
        switch (change) {
        // Colour and add action are left out of the comparison. A callable has no value to
        // compare, and counting it would make rebuilt rows look changed although they show the
        // same. Whatever the row draws from its value must count, or a row could be kept with
        // stale contents.
        case 0: b.version->color = { 1, 0, 0 }; break;
        case 1: b.onAdd = {}; break;
        case 2: b.version->text = QStringLiteral("12"); break;
        case 3: b.liveVersion = LiveVersion::live12; break;
        // The starting value has no guide kind at all, so this checks that an unset kind and a
        // kind known to be none are told apart.
        case 4: b.guideKind = ZelkModel::GuideLaneKind::none; break;
        case 5: b.tooNew = true; break;
        case 6: b.song.title = QStringLiteral("B"); break;
        case 7: b.folder = QStringLiteral("Imported/A"); break;
        case 8: b.unreadable = QStringLiteral("the file is empty"); break;
        }
        QCOMPARE(a == b, equal);
    }

    // Two songs titled the same each name their folder under the title; a title of its own is
    // shown as before.
    void rowsOfTheSameTitleNameTheirFolders()
    {
        SongsFolder library;
        const auto at = [&](const QString& relative, const QString& title) {
            return Song(QUrl::fromLocalFile(library.root + QLatin1Char('/') + relative), title, title, QStringLiteral("Harbor Lane"));
        };
        // Sets the folder without scanning it: the songs below exist as values alone, with no
        // files. The folder is needed because the line under a title is the path from it, so
        // Imported/Opener/Opener.als gives "Imported/Opener".
        library.model->setSongsFolder(library.root);
        library.model->setSongs(
            { at("Opener/Opener.als", "Opener"), at("Imported/Opener/Opener.als", "Opener"), at("Closer/Closer.als", "Closer") });
        ShownLibraryPane view(*library.model);
        QVERIFY(QTest::qWaitForWindowExposed(&view.pane));
        const QList<LibraryRow*> rows = view.pane.rows();
        QCOMPARE(rows.size(), 3);
        QStringList shown;
        for (LibraryRow* row : rows) {
            shown << row->row().song.title + QLatin1Char(':')
                    + (row->folderLine()->isVisibleTo(row) ? row->folderLabel()->text() : QStringLiteral("-"));
            QCOMPARE(row->height(), row->heightForWidth(row->width()));
            checkNothingClipped(row);
        }
        // Sorted because the test is about which row names which folder; the order in the list is
        // checked elsewhere.
        shown.sort();
        QCOMPARE(shown, (QStringList { "Closer:-", "Opener:Imported/Opener", "Opener:Opener" }));
        ViewTests::saveScreenshot(&view.pane, QStringLiteral("library-same-titles-name-their-folders"));
        // The folder line is a line of its own: those rows are taller.
        int plainHeight = 0;
        int folderHeight = 0;
        // The condition picks which of the two variables is written. The titles are short and the
        // artist is the same in all three rows, so the folder line is what can make the heights
        // differ.
        for (LibraryRow* row : rows)
            (row->folderLine()->isVisibleTo(row) ? folderHeight : plainHeight) = row->height();
        QVERIFY(folderHeight > plainHeight);
    }

    void unchangedRowsAreKeptAcrossRefreshes()
    {
        SongsFolder library;
        QVERIFY(library.scanSix());
        ShownLibraryPane view(*library.model);
        QVERIFY(QTest::qWaitForWindowExposed(&view.pane));
        const QList<LibraryRow*> before = view.pane.rows();
        // Leaves Charlie and Golf, the two songs by Ridge Choir. The other four rows are out of
        // the list for a moment, which is when they could be lost.
        library.model->setSearch(QStringLiteral("ridge"));
        QCOMPARE(view.pane.rows().size(), 2);
        library.model->setSearch(QString());
        // Compares pointers, not titles: the rows that were filtered out come back as the same
        // widgets, in the same order.
        QCOMPARE(view.pane.rows(), before);
    }

    void aScanShowsItsProgressAndKeepsTheList()
    {
        SongsFolder library;
        QVERIFY(library.scanSix());
        ShownLibraryPane view(*library.model);
        QVERIFY(QTest::qWaitForWindowExposed(&view.pane));
        QVERIFY(!view.pane.scanIndicator()->isVisible());
        // The signal is sent by the test itself, so the pane's answer can be checked at an exact
        // step, 3 of 10. A real scan of six songs would be over too soon to catch.
        emit library.model->scanProgress(3, 10, QStringLiteral("Alpha"));
        QVERIFY(view.pane.scanIndicator()->isVisible());
        QCOMPARE(view.pane.scanIndicator()->maximum(), 10);
        QCOMPARE(view.pane.scanIndicator()->value(), 3);
        QCOMPARE(view.pane.rows().size(), 6);
        // No scan runs behind that report: the indicator goes again.
        QTRY_VERIFY(!view.pane.scanIndicator()->isVisible());
    }

    void keyResultsAroundD()
    {
        SongsFolder library;
        QVERIFY(library.scanSix());
        ShownLibraryPane view(*library.model);
        QVERIFY(QTest::qWaitForWindowExposed(&view.pane));
        CompatibilityBox* box = view.pane.compatibilityBox();
        QTest::mouseClick(box->keyCheck(), Qt::LeftButton);
        QVERIFY(library.model->keyFilterOn());
        // Choosing an index from code does not emit the signal that a user's choice does, so it is
        // sent by hand on the next line. The index is also the pitch class: C is 0, D is 2.
        box->keyPicker()->setCurrentIndex(2);
        emit box->keyPicker()->activated(2);
        QCOMPARE(library.model->targetPC(), 2);
        QCOMPARE(library.model->keyTol(), 2);

        KeyResults* results = view.pane.keyResults();
        QVERIFY(results->isVisible());
        QVERIFY(!view.pane.list()->isVisible());
        QCOMPARE(results->inKeyHeader()->text(), QStringLiteral("IN KEY \u00B7 D"));
        // Bravo is in D minor and still counts as in key: the distance is taken between the
        // tonics, and major or minor plays no part.
        QCOMPARE(titles(results->exactRows()), QStringList { QStringLiteral("Bravo") });
        // Alpha in C is 0 against D's 2, so -2; Charlie in E is 4, so +2. Both sit just on the
        // tolerance of 2, which shows that the limit is included.
        QCOMPARE(titles(results->lowerRows()), QStringList { QStringLiteral("Alpha -2") });
        QCOMPARE(titles(results->higherRows()), QStringList { QStringLiteral("Charlie +2") });
        QVERIFY(sameColor(results->higherHeader()->color(), VersionAccent::live11Accent()));
        // Golf in G flat is 4 above and the Tribute in G is 5 above, both outside the tolerance,
        // and Foxtrot has no key to measure. That leaves three of the six.
        QCOMPARE(view.pane.countLabel()->text(), QStringLiteral("3 of 6"));
        QTRY_VERIFY(results->lowerRows().first()->isVisible());
        QVERIFY(results->lowerRows().first()->width() > 100);
        QTRY_VERIFY(results->higherRows().first()->isVisible());
        ViewTests::saveScreenshot(&view.pane, QStringLiteral("library-key-results"));

        // Tolerance ends.
        while (library.model->keyTol() > 0)
            QTest::mouseClick(box->minusButton(), Qt::LeftButton);
        QVERIFY(!box->minusButton()->isEnabled());
        // Twelve is the upper end. Set through the model and not by clicks, it also checks that
        // the buttons follow a change that did not come from them.
        library.model->setKeyTol(12);
        QVERIFY(!box->plusButton()->isEnabled());
        QVERIFY(box->minusButton()->isEnabled());

        // Pitch class 3 is E flat, which no song of the six has, and a tolerance of 0 lets no
        // neighbour in, so all three groups are empty and the message shows.
        library.model->setTargetPC(3);
        library.model->setKeyTol(0);
        QVERIFY(results->emptyLabel()->isVisible());
        QCOMPARE(results->emptyLabel()->text(), QStringLiteral("No songs within \u00B10 semitones of EB."));

        // Only higher songs: LOWER still shows its header, empty.
        library.model->setTargetPC(0);
        // Without the search Alpha would be an exact match for C. With it Charlie alone is left,
        // at 4 - 0 = 4, just within the tolerance set next.
        library.model->setSearch(QStringLiteral("charlie"));
        library.model->setKeyTol(4);
        QVERIFY(results->columns()->isVisible());
        QVERIFY(results->lowerHeader()->isVisible());
        QVERIFY(results->lowerRows().isEmpty());
        QCOMPARE(titles(results->higherRows()), QStringList { QStringLiteral("Charlie +4") });
        library.model->setSearch(QString());

        // Golf sits three above Eb with no too-new look; the model refuses it.
        library.model->setTargetPC(3);
        library.model->setKeyTol(3);
        OffsetRow* golf = nullptr;
        // The higher group holds Charlie at +1 as well, so Golf is looked up by title and not
        // taken by position.
        for (OffsetRow* row : results->higherRows())
            if (row->value().song.title == QLatin1String("Golf"))
                golf = row;
        QVERIFY(golf);
        QCOMPARE(golf->chip()->text(), QStringLiteral("+3"));
        QVERIFY(golf->isEnabled());
        QVERIFY(golf->addButton()->isEnabled());
        // The button is enabled here, so the click does reach the model. The song is kept out by
        // the model's own check, which these rows depend on, and the reason goes into the status.
        QTest::mouseClick(golf->addButton(), Qt::LeftButton);
        QVERIFY(library.model->items().empty());
        QCOMPARE(library.model->status(), QStringLiteral("\u26A0\uFE0F Golf is a Live 12 song. A Live 11 set can't take it."));
    }

    void tempoFilterFromTheFields()
    {
        SongsFolder library;
        QVERIFY(library.scanSix());
        ShownLibraryPane view(*library.model);
        QVERIFY(QTest::qWaitForWindowExposed(&view.pane));
        CompatibilityBox* box = view.pane.compatibilityBox();
        QTest::mouseClick(box->bpmCheck(), Qt::LeftButton);
        QVERIFY(library.model->bpmFilterOn());
        // Setting a field's text from code does not count as finished editing, so the signal is
        // sent after each one. The box reads the text at that signal and not while it is being
        // typed.
        for (auto [field, text] : { std::pair { box->bpmField(), QStringLiteral("100") }, std::pair { box->bpmTolField(), QStringLiteral("0") } }) {
            field->setText(text);
            emit field->editingFinished();
        }
        QCOMPARE(library.model->targetBPM(), 100.0);
        QCOMPARE(library.model->bpmTol(), 0.0);
        // A target of 100 with no tolerance leaves Charlie, the one song at 100 bpm. Songs without
        // a tempo, such as Foxtrot, drop out.
        QCOMPARE(titles(view.pane.rows()), QStringList { QStringLiteral("Charlie") });
        library.model->setKeyFilterOn(true);
        // Pitch class 4 is E, Charlie's key. Both filters are on now, and a song has to pass the
        // two of them.
        library.model->setTargetPC(4);
        QCOMPARE(titles(view.pane.keyResults()->exactRows()), QStringList { QStringLiteral("Charlie") });
        library.model->setKeyFilterOn(false);

        // Any finite number goes in; the stepper keeps to 0…300.
        box->bpmField()->setText(QStringLiteral("350"));
        emit box->bpmField()->editingFinished();
        QCOMPARE(library.model->targetBPM(), 350.0);
        QVERIFY(!box->stepUp()->isEnabled());
        // One step down from 350 would be 349, which is still above the range, so the result is
        // held to 300.
        QTest::mouseClick(box->stepDown(), Qt::LeftButton);
        QCOMPARE(library.model->targetBPM(), 300.0);
        QCOMPARE(CompatibilityBox::stepped(0, -1), 0.0);
        // 299.5 and one step is 300.5, held to 300. A value between whole numbers is therefore not
        // skipped or rounded first.
        QCOMPARE(CompatibilityBox::stepped(299.5, 1), 300.0);

        // "inf" and "nan" do parse as numbers in Qt, so a failed conversion is not enough to turn
        // them away: the value must also be finite. An empty field is treated like any other bad
        // text and keeps the last number.
        for (const QString& junk : { QStringLiteral("inf"), QStringLiteral("nan"), QStringLiteral("abc"), QString() }) {
            box->bpmField()->setText(junk);
            emit box->bpmField()->editingFinished();
            QCOMPARE(library.model->targetBPM(), 300.0);
            // The field is written back to the value in force, so the box does not go on showing
            // text that the filter is not using.
            QCOMPARE(box->bpmField()->text(), QStringLiteral("300"));
            box->bpmTolField()->setText(junk);
            emit box->bpmTolField()->editingFinished();
            QCOMPARE(library.model->bpmTol(), 0.0);
        }
    }

    void aTitleTakesAtMostTwoLines()
    {
        SongsFolder library;
        auto heightOf = [&](const QString& title) {
            Song song(QUrl::fromLocalFile(QStringLiteral("/songs/x/x.als")), QStringLiteral("x"), title);
            // The row has no parent and is never shown. Its height for a width follows from its
            // value and fonts, so no window has to be laid out first.
            LibraryRow row(library.model->libraryRow(song));
            return row.heightForWidth(440);
        };
        const int one = heightOf(QStringLiteral("Short"));
        const int two = heightOf(QStringLiteral("A rather long title that cannot fit on one line of the row"));
        // Twelve repeats would need more than two lines at this width. The height equals that of
        // the two-line title, so the rest is cut off and does not make the row grow.
        const int many = heightOf(QStringLiteral("A very long title ").repeated(12));
        // One word longer than the line wraps anywhere.
        const int word = heightOf(QStringLiteral("Supercalifragilistic").repeated(6));
        QVERIFY(two > one);
        QCOMPARE(many, two);
        QCOMPARE(word, two);
    }

    void namesAreShownAsWritten()
    {
        SongsFolder library;
        // The title label shows markup, so the title must be escaped on its way in. Without that
        // "<i>" would vanish into italics and "&" could swallow what follows it.
        Song song(QUrl::fromLocalFile(QStringLiteral("/songs/x/x.als")), QStringLiteral("x"), QStringLiteral("<i>Hymn</i> & Psalm"),
            QStringLiteral("<b>Choir</b>"));
        song.cardTags = { QStringLiteral("<u>tag</u>") };
        const ZelkModel::LibraryRow value = library.model->libraryRow(song);
        LibraryRow row(value);
        QCOMPARE(plain(row.titleLabel()), QStringLiteral("<i>Hymn</i> & Psalm"));
        // The artist label is set to plain text, so its string needs no escaping and is compared
        // as it stands. Left to guess the format, Qt would take these names for rich text.
        QCOMPARE(row.artistLabel()->textFormat(), Qt::PlainText);
        QCOMPARE(row.artistLabel()->text(), QStringLiteral("<b>Choir</b>"));
        QCOMPARE(row.tagsLabel()->text(), QStringLiteral("#<u>tag</u>"));
    }

    void aLongListMakesItsRowsAsTheyComeIntoView()
    {
        SongsFolder library;
        const std::vector<Song> songs = loaded(*library.model, longLibrary(150));
        ShownLibraryPane view(*library.model);
        QVERIFY(QTest::qWaitForWindowExposed(&view.pane));
        QCOMPARE(view.pane.countLabel()->text(), QStringLiteral("150 songs"));

        // Only the first screens are made, from the top, in order.
        QList<LibraryRow*> rows = view.pane.rows();
        QVERIFY(!rows.isEmpty());
        // A loose bound on purpose: the exact number depends on fonts and row heights. It only has
        // to be well under 150 to show that the rows are not all made at once.
        QVERIFY(rows.size() < 80);
        for (int i = 0; i < rows.size(); ++i)
            QCOMPARE(rows[i]->row().song.id, songs[size_t(i)].id);
        // The lookup gives null for a song whose row is not made yet. A caller that may meet a
        // song far down the list has to allow for that.
        QVERIFY(!view.pane.rowFor(songs.back().id));

        // Each row is as tall as worked out from its value, the rows tile the stack, and the
        // stack is as tall as all rows.
        RowStack* stack = view.pane.rowStack();
        const int width = stack->width();
        int total = 0;
        for (const Song& song : songs)
            total += LibraryRow::heightFor(library.model->libraryRow(song), width);
        // The minimum height gives the scroll area its range. It has to count the rows that have
        // no widget yet, or the bar would end at the last one made.
        QCOMPARE(stack->minimumHeight(), total);
        QCOMPARE(stack->heightForWidth(width), total);
        int y = 0;
        for (LibraryRow* row : rows) {
            // The running sum leaves no gap and no overlap: a row starts where the one above ends,
            // at the full width. The same holds for rows made later, which are placed from the
            // heights alone.
            QCOMPARE(row->geometry(), QRect(0, y, width, row->heightForWidth(width)));
            QCOMPARE(row->height(), LibraryRow::heightFor(row->row(), width));
            y += row->height();
        }

        // Scrolled to the end: the last rows are made, shown and in the view; rows far above
        // are hidden, not destroyed.
        LibraryRow* first = rows.first();
        QScrollBar* bar = view.pane.list()->verticalScrollBar();
        bar->setValue(bar->maximum());
        QVERIFY(bar->maximum() > 0);
        // Moving the bar makes the rows at once, inside the call, so the last row can be asked for
        // here without waiting for events.
        LibraryRow* last = view.pane.rowFor(songs.back().id);
        QVERIFY(last);
        QVERIFY(last->isVisible());
        const QRect inView(last->mapTo(view.pane.list()->viewport(), QPoint(0, 0)), last->size());
        QVERIFY(view.pane.list()->viewport()->rect().contains(inView));
        QCOMPARE(view.pane.rows().last(), last);
        // The lookup still finds the first row, although it is scrolled out and hidden. Made rows
        // are kept for reuse and not thrown away when they leave the view.
        QCOMPARE(view.pane.rowFor(songs.front().id), first);
        QVERIFY(!first->isVisible());
        QCOMPARE(last->y(), total - last->height());
        for (LibraryRow* row : view.pane.rows())
            checkNothingClipped(row);

        // A search brings the made rows back to the top; made rows are reused.
        bar->setValue(0);
        library.model->setSearch(QStringLiteral("Song 00"));
        QCOMPARE(view.pane.countLabel()->text(), QStringLiteral("10 of 150"));
        QCOMPARE(view.pane.rows().size(), 10);
        // The first song matches the search too, and its row is the very widget made at the start,
        // moved back to the top.
        QCOMPARE(view.pane.rows().first(), first);
        QCOMPARE(view.pane.rows().first()->y(), 0);
    }

    void rowsThatGrowOrShrinkMoveTheRowsBelowThem()
    {
        SongsFolder library;
        std::vector<Song> songs = loaded(*library.model, longLibrary(150));
        ShownLibraryPane view(*library.model);
        QVERIFY(QTest::qWaitForWindowExposed(&view.pane));
        RowStack* stack = view.pane.rowStack();
        QScrollArea* list = view.pane.list();
        // The rows made stand where the heights of all rows above them put them, and the stack
        // ends with the last.
        const auto checkTiled = [&] {
            const int width = stack->width();
            // Works out where each song's row must start from the heights of the songs above it,
            // made or not. The rows that exist are then looked up here by their song.
            QHash<QUrl, int> tops;
            int total = 0;
            for (const Song& song : library.model->songs()) {
                tops.insert(song.id, total);
                total += LibraryRow::heightFor(library.model->libraryRow(song), width);
            }
            QCOMPARE(stack->minimumHeight(), total);
            for (LibraryRow* row : view.pane.rows())
                QCOMPARE(row->geometry(), QRect(0, tops.value(row->row().song.id), width, row->heightForWidth(width)));
        };

        // A song on screen and one far below gain an artist's line, one on screen loses its own.
        QVERIFY(songs[1].artist && !songs[2].artist && !songs[140].artist);
        songs[1].artist.reset();
        songs[2].artist = QStringLiteral("Choir");
        songs[140].artist = QStringLiteral("Choir");
        library.model->setSongs(songs);
        // Layout requests are posted, not handled at once. Delivering just these settles the
        // geometry now and lets nothing else happen in between.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        checkTiled();
        // A failed check inside the lambda returns from the lambda alone, so the test has to ask
        // for itself whether to go on.
        if (QTest::currentTestFailed())
            return;

        // Paged down to the end by the keyboard: the rows there stand where they belong.
        QScrollBar* bar = list->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        // The page count is capped so that a bar which sticks before the end makes the next check
        // fail and does not hang the run.
        for (int page = 0; page < 200 && bar->value() < bar->maximum(); ++page)
            QTest::keyClick(list, Qt::Key_PageDown);
        QCOMPARE(bar->value(), bar->maximum());
        checkTiled();
        if (QTest::currentTestFailed())
            return;
        LibraryRow* last = view.pane.rowFor(library.model->songs().back().id);
        QVERIFY(last);
        // The bottom of a Qt rectangle is its last pixel row, top + height - 1, so one is added to
        // get the edge the stack ends on.
        QCOMPARE(last->geometry().bottom() + 1, stack->minimumHeight());
    }

    void songsChangedUnderASearchKeepOrChangeTheList()
    {
        SongsFolder library;
        std::vector<Song> songs = longLibrary(150);
        // Songs 2 and 4 have even numbers and so no artist of their own. Naming them "Choir" makes
        // them the only two the search will find.
        songs[2].artist = QStringLiteral("Choir");
        songs[4].artist = QStringLiteral("Choir");
        songs = loaded(*library.model, songs);
        ShownLibraryPane view(*library.model);
        QVERIFY(QTest::qWaitForWindowExposed(&view.pane));
        QTest::keyClicks(view.pane.searchField(), QStringLiteral("choir"));
        QCOMPARE(view.pane.countLabel()->text(), QStringLiteral("2 of 150"));
        const auto shownSongs = [&] {
            std::vector<QUrl> ids;
            for (LibraryRow* row : view.pane.rows())
                ids.push_back(row->row().song.id);
            return ids;
        };
        const QList<LibraryRow*> before = view.pane.rows();

        // A song that still matches keeps its row, with its new value.
        songs[2].bpm = 133;
        library.model->setSongs(songs);
        // The same widgets in the same order: a changed tempo alters the row's value but not who
        // matches, so the row is updated in place.
        QCOMPARE(view.pane.rows(), before);
        QCOMPARE(view.pane.rows().first()->row().song.bpm, std::optional<double>(133));
        QCOMPARE(view.pane.countLabel()->text(), QStringLiteral("2 of 150"));

        // One that no longer matches leaves the list; one that now matches joins it in its place.
        songs[4].artist = QStringLiteral("Band");
        library.model->setSongs(songs);
        QCOMPARE(shownSongs(), std::vector<QUrl>({ songs[2].id }));
        QCOMPARE(view.pane.countLabel()->text(), QStringLiteral("1 of 150"));
        songs[1].artist = QStringLiteral("Choir");
        library.model->setSongs(songs);
        // Song 1 joins above song 2. The place comes from the order of the library, not from the
        // time at which a song began to match.
        QCOMPARE(shownSongs(), std::vector<QUrl>({ songs[1].id, songs[2].id }));
        QCOMPARE(view.pane.countLabel()->text(), QStringLiteral("2 of 150"));
    }

    void rowHeightsFitWhatTheRowsShow()
    {
        SongsFolder library;
        QVERIFY(library.scanSix());
        std::vector<Song> songs = library.model->songs();
        for (Song& song : longLibrary(12))
            songs.push_back(std::move(song));
        // One long word without a space, which has no natural place to break. It checks that the
        // height is worked out with the same wrapping that the label uses to draw.
        const QString word = QStringLiteral("Supercalifragilisticexpialidocious").repeated(3);
        songs.emplace_back(QUrl::fromLocalFile(QStringLiteral("/songs/word/word.als")), word, word);
        songs = loaded(*library.model, songs);
        for (int width : { 560, 380, 900 }) {
            ShownLibraryPane view(*library.model);
            // Tall enough for all nineteen songs: six scanned, twelve made up and the long word.
            // The count of rows is checked below, so no song escapes the test by being off screen.
            view.pane.resize(width, 1400);
            QVERIFY(QTest::qWaitForWindowExposed(&view.pane));
            QCOMPARE(view.pane.rows().size(), int(songs.size()));
            for (LibraryRow* row : view.pane.rows()) {
                QCOMPARE(row->height(), row->heightForWidth(row->width()));
                checkNothingClipped(row);
            }
        }
        // A title too long for one line takes two, never more.
        LibraryRow* longTitle = nullptr;
        ShownLibraryPane view(*library.model);
        QVERIFY(QTest::qWaitForWindowExposed(&view.pane));
        for (LibraryRow* row : view.pane.rows())
            if (row->row().song.title.contains(QStringLiteral("second line")))
                longTitle = row;
        QVERIFY(longTitle);
        const int lineSpacing = QFontMetrics(longTitle->titleLabel()->font()).lineSpacing();
        // The lower bound at the usual width: the title really gets both lines. The helper used
        // above caps the need at two lines, so it could not show this for a title that fits on
        // one.
        QVERIFY(longTitle->titleLabel()->height() >= 2 * lineSpacing);
    }

    void aLargeLibraryArrivesInBatchesAndKeepsTheFocus()
    {
        SongsFolder library;
        const int count = 2500;
        // Four digits, so that the order by name is the order by number up to 9999. The checks on
        // order below compare positions and rest on that.
        const auto name = [](int i) { return QStringLiteral("Song %1").arg(i, 4, 10, QLatin1Char('0')); };
        for (int i = 0; i < count; ++i)
            QVERIFY(library.write(name(i), { name(i) + QStringLiteral(".als") }));
        ShownLibraryPane view(*library.model);
        view.pane.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view.pane));
        library.panels->folders.push_back(library.root);
        library.model->chooseSongsFolder();

        // The songs come a batch at a time; between two, the keyboard goes down the list.
        QDeadlineTimer deadline(20000);
        // Takes the pending events and looks again after a millisecond, so the loop ends soon
        // after the first batch. The deadline ends it if no song comes, and the check that follows
        // then fails.
        while (library.model->songs().empty() && !deadline.hasExpired()) {
            QCoreApplication::processEvents();
            QThread::msleep(1);
        }
        const size_t first = library.model->songs().size();
        QVERIFY(first > 0);
        // Fewer than all: the library is caught half loaded. Were everything delivered at once,
        // the steps below would test nothing about batches.
        QVERIFY(first < size_t(count));
        QCOMPARE(view.pane.countLabel()->text(), QStringLiteral("%1 songs").arg(first));
        view.pane.rows().first()->addButton()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        QCOMPARE(focus, view.pane.rows().at(1)->addButton());
        // Scrolled away, the focused row stays made and focused while the next batches come.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QScrollBar* bar = view.pane.list()->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        bar->setValue(bar->maximum());
        // The list of rows leaves out the focused row once it is scrolled away, though the widget
        // lives on. Hiding or destroying it would take the focus with it.
        QVERIFY(!view.pane.rows().contains(qobject_cast<LibraryRow*>(focus->parentWidget())));
        // No further batch has come in since the first: the steps above handle layout requests
        // alone. The batches to come therefore all arrive while the focused row is out of sight.
        QCOMPARE(library.model->songs().size(), first);

        // Every song is listed once, in order, each row as tall as its value; the focus stays.
        QVERIFY(QTest::qWaitFor([&] { return library.model->workUnderWay() == 0 && library.model->versionTags().size() == count; }, 60000));
        const std::vector<Song>& songs = library.model->songs();
        QCOMPARE(songs.size(), size_t(count));
        QCOMPARE(view.pane.countLabel()->text(), QStringLiteral("2500 songs"));
        QCOMPARE(QApplication::focusWidget(), focus);
        // The add button is a direct child of its row, so its parent is the row. The song it
        // stands for is still the second one, after all the batches that followed.
        auto* focused = qobject_cast<LibraryRow*>(focus->parentWidget());
        QVERIFY(focused);
        QCOMPARE(focused->row().song.id, songs[1].id);
        RowStack* stack = view.pane.rowStack();
        int total = 0;
        for (const Song& song : songs)
            total += LibraryRow::heightFor(library.model->libraryRow(song), stack->width());
        QCOMPARE(stack->minimumHeight(), total);
        bar->setValue(bar->maximum());
        // The made rows must be the tail of the library without a gap. With 10 rows made, the
        // first is compared with song 2490 and the last with song 2499.
        const QList<LibraryRow*> last = view.pane.rows();
        QVERIFY(last.size() > 1);
        for (int i = 0; i < last.size(); ++i)
            QCOMPARE(last[i]->row().song.id, songs[songs.size() - size_t(last.size()) + size_t(i)].id);
        QCOMPARE(QApplication::focusWidget(), focus);

        // The versions came in batches after the rows were made: each made row shows its own.
        bar->setValue(0);
        // This row was made with the first batch and sat unseen while the versions came, so it
        // shows that rows outside the view are updated as well.
        QCOMPARE(focused->badge()->text(), QStringLiteral("11"));
        for (LibraryRow* row : view.pane.rows())
            QCOMPARE(row->badge()->text(), QStringLiteral("11"));
    }

    void aCardReadAfterARescanChangesOnlyItsSongsRow()
    {
        SongsFolder library;
        QVERIFY(library.scanSix());
        ShownLibraryPane view(*library.model);
        view.pane.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view.pane));
        // Copied, because the rescan below puts a new list of songs into the model, and a
        // reference into the old one would not outlast it.
        const QUrl bravoId = library.song(QStringLiteral("Bravo")).id;
        LibraryRow* bravo = view.pane.rowFor(bravoId);
        LibraryRow* charlie = view.pane.rowFor(library.song(QStringLiteral("Charlie")).id);
        QVERIFY(bravo && charlie);
        QVERIFY(!bravo->tagsLabel()->isVisibleTo(bravo));
        bravo->addButton()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        // The focus is moved on to a neighbour, so it rests on a row whose own value will not
        // change. Losing it would mean that rows were remade without need.
        QVERIFY(focus && focus != bravo->addButton());

        // A card written for Bravo is read after the next scan: its row shows the card's tag, the
        // others keep theirs, the rows are the same widgets and the focus stays where it was.
        const QString bravoSet = tressom::localPath(bravoId);
        // Puts the set's time an hour back, so the card written next is clearly the newer of the
        // two, even on a file system with coarse times.
        tressom::setModificationTime(bravoSet, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
        TemplateSongBuilder::SongCard card;
        card.version = TemplateSongBuilder::SongCard::currentVersion;
        card.setTags({ QStringLiteral("encore") });
        QVERIFY(TemplateSongBuilder::writeCard(*card.encoded(), bravoSet));
        library.model->rescanSongsFolder();
        // Waits for the tag itself as well as for the end of the work: the card is read after the
        // scan, so the songs are there before the tag is.
        QVERIFY(QTest::qWaitFor([&] { return library.model->workUnderWay() == 0 && bravo->tagsLabel()->text() == QStringLiteral("#encore"); }, 10000));
        QVERIFY(bravo->tagsLabel()->isVisibleTo(bravo));
        QCOMPARE(view.pane.rowFor(bravoId), bravo);
        QCOMPARE(charlie->tagsLabel()->text(), QStringLiteral("#slow"));
        QCOMPARE(view.pane.countLabel()->text(), QStringLiteral("6 songs"));
        QCOMPARE(QApplication::focusWidget(), focus);
        // The new tag line makes the row taller. This checks that the row was given that room and
        // did not squeeze the line into its old height.
        checkNothingClipped(bravo);
    }

    void tabWalksDownTheListAsRowsAreMade()
    {
        SongsFolder library;
        const std::vector<Song> songs = loaded(*library.model, longLibrary(90));
        ShownLibraryPane view(*library.model);
        view.pane.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view.pane));
        // Rows of the middle are made before those between them and the top: the tab order
        // still follows the list.
        QScrollBar* bar = view.pane.list()->verticalScrollBar();
        bar->setValue(bar->maximum() / 2);
        bar->setValue(0);

        view.pane.rows().first()->addButton()->setFocus(Qt::TabFocusReason);
        // One tab for each song after the first, 89 in all. A row that is made late, skipped or
        // visited twice puts the comparison out of step at once, and the message names the step.
        for (size_t i = 1; i < songs.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* focus = QApplication::focusWidget();
            QVERIFY(focus);
            auto* row = qobject_cast<LibraryRow*>(focus->parentWidget());
            QVERIFY2(row, qPrintable(QStringLiteral("step %1").arg(i)));
            QCOMPARE(row->row().song.id, songs[i].id);
            QCOMPARE(focus, row->addButton());
            // The list follows the focus.
            const QRect inView(row->mapTo(view.pane.list()->viewport(), QPoint(0, 0)), row->size());
            // Touching the view is enough here, since the row may still be partly cut off at its
            // edge.
            QVERIFY(view.pane.list()->viewport()->rect().intersects(inView));
        }
        QVERIFY(bar->value() > 0);

        // Scrolled far away, the focused row stays made and focused: the list does not jump back.
        QWidget* focus = QApplication::focusWidget();
        bar->setValue(0);
        QCOMPARE(bar->value(), 0);
        QCOMPARE(QApplication::focusWidget(), focus);
    }

    void aRowMadeLateShowsItsHoverCard()
    {
        SongsFolder library;
        const std::vector<Song> songs = loaded(*library.model, longLibrary(120));
        ZelkModel::UrlKinds kinds;
        // The kind is in the model before the pane exists, and the song's row is made much later.
        // The glyph must then take it from the model when the row is made.
        kinds.insert(songs.back().id, ZelkModel::GuideLaneKind::drumRack);
        library.model->setGuideKinds(kinds);
        ShownLibraryPane view(*library.model);
        QVERIFY(QTest::qWaitForWindowExposed(&view.pane));
        QVERIFY(!view.pane.rowFor(songs.back().id));
        QScrollBar* bar = view.pane.list()->verticalScrollBar();
        bar->setValue(bar->maximum());
        LibraryRow* last = view.pane.rowFor(songs.back().id);
        QVERIFY(last);
        InfoGlyph* glyph = last->guideGlyph();
        QVERIFY(glyph->isVisible());
        // The pointer is first put in a corner, so that the next move really enters the glyph. If
        // it happened to be there already, no enter event would come.
        QTest::mouseMove(&view.pane, QPoint(5, 5));
        QTest::mouseMove(glyph, glyph->rect().center());
        QTRY_VERIFY(HoverInfoPanel::shared().isShowing());
        // The panel is shared, so that it shows is not enough: its owner must be this glyph and
        // not one left from another row.
        QCOMPARE(HoverInfoPanel::shared().owner(), std::optional<QUuid>(glyph->hoverInfo()->id()));
        QTest::mouseMove(&view.pane, QPoint(5, 5));
        QTRY_VERIFY(!HoverInfoPanel::shared().isShowing());
    }

    void sameKeyRowsAreMadeAsTheyComeIntoView()
    {
        SongsFolder library;
        std::vector<Song> songs = longLibrary(150);
        // All in C.
        for (Song& song : songs)
            song.key = MusicalKey(0, MusicalKey::Mode::major);
        songs = loaded(*library.model, songs);
        ShownLibraryPane view(*library.model);
        QVERIFY(QTest::qWaitForWindowExposed(&view.pane));
        // The key is set before the filter is switched on, so the results are first built for C
        // and not for whatever target was there.
        library.model->setTargetPC(0);
        library.model->setKeyFilterOn(true);
        KeyResults* results = view.pane.keyResults();
        QList<LibraryRow*> exact = results->exactRows();
        QVERIFY(!exact.isEmpty());
        QVERIFY(exact.size() < 80);
        QCOMPARE(exact.first()->row().song.id, songs.front().id);
        QCOMPARE(exact.first()->x(), 0);
        QScrollBar* bar = results->findChild<QScrollArea*>()->verticalScrollBar();
        bar->setValue(bar->maximum());
        // Asked for again after scrolling: the list taken before holds the rows of the first
        // screen.
        exact = results->exactRows();
        QCOMPARE(exact.last()->row().song.id, songs.back().id);
        QVERIFY(exact.last()->isVisible());
        for (LibraryRow* row : exact) {
            // The last argument is 0 here, unlike in the library list, where it is left at its
            // default. The height must be worked out with the same value the row is laid out with,
            // or the rows would overlap or leave gaps.
            QCOMPARE(row->height(), LibraryRow::heightFor(row->row(), row->width(), 0));
            checkNothingClipped(row);
        }
    }
};

TRESSOM_VIEW_TEST(LibraryPaneTests)

#include "LibraryPaneTests.moc"
