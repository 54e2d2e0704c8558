// The library pane on a scanned songs folder: count, search, rows, the too-new look, adding and
// dragging, and the key and tempo box with its key results.
#include "LibraryFixture.h"
#include "ViewTestMain.h"
#include "ViewTestSupport.h"

#include "CompatibilityBox.h"
#include "KeyResults.h"
#include "LibraryPane.h"
#include "LibraryRow.h"
#include "OffsetRow.h"
#include "SectionHeader.h"
#include "ui/HoverInfo.h"
#include "ui/SymbolIcon.h"
#include "ui/TagFilterMenu.h"
#include "ui/TextStyles.h"
#include "ui/VersionAccent.h"
#include "ui/VersionBadge.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QScrollArea>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>

using librarytest::Library;
using ViewTests::sameColor;

namespace {

// Title labels hold rich text, so comparing their raw text would compare markup. Loading it into a
// document and reading it back drops the tags and decodes the entities, which leaves what a user
// reads. The checks on strike-through and colour read the raw text instead.
QString plain(QLabel* label)
{
    QTextDocument document;
    document.setHtml(label->text());
    return document.toPlainText();
}

// Keeps the order of the rows, so a comparison with a literal list checks the sorting as well as
// the selection.
QStringList titles(const QList<LibraryRow*>& rows)
{
    QStringList out;
    for (LibraryRow* row : rows)
        out << row->row().song.title;
    return out;
}

// Joins the title and the offset chip, as in "Charlie +2", so one comparison covers which songs
// are in a column, their order and the offset shown for each.
QStringList titles(const QList<OffsetRow*>& rows)
{
    QStringList out;
    for (OffsetRow* row : rows)
        out << row->value().song.title + QLatin1Char(' ') + row->chip()->text();
    return out;
}

// Shows the pane at the size of the main window's left half.
struct Pane {
    LibraryPane pane;
    // The pane works on the caller's model. The tests declare the Library before this struct, so
    // the pane is destroyed first and the library outlives it.
    explicit Pane(ZelkModel& model)
        : pane(model)
    {
        // Sized before it is shown, so the first layout and the screenshots use these dimensions.
        pane.resize(560, 760);
        pane.show();
    }
};

} // namespace

// Drives a real library pane over a model and checks both ends: what the widgets show after the
// model changes, and what the model holds after clicks and typing. Each test builds its own
// library, and most scan six songs into it before creating the pane, then wait for the window to
// be exposed so that visibility checks mean something. Model changes are mostly checked without
// waiting, so the pane has to follow them at once; the retrying checks mark the places where it
// may take a moment.
class LibraryPaneTests : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before every test function and every data row. The list of missing icon
    // names is static, so without clearing it a name left by one test would fail the icon check at
    // the end of another.
    void init() { SymbolIcon::clearMissingNames(); }

    void beforeASongsFolderOnlyTheInvitation()
    {
        Library library;
        Pane view(*library.model);
        // Children of a window that is not shown report themselves invisible, so the negated
        // checks below would pass for the wrong reason without this wait.
        QVERIFY(QTest::qWaitForWindowExposed(&view.pane));
        QCOMPARE(view.pane.titleLabel()->text(), QStringLiteral("Library"));
        QVERIFY(!view.pane.countLabel()->isVisible());
        QVERIFY(view.pane.emptyLabel()->isVisible());
        QCOMPARE(view.pane.emptyLabel()->text(), QStringLiteral("Choose a SONGS folder above to begin."));
        QVERIFY(!view.pane.filterBlock()->isVisible());
        QVERIFY(!view.pane.compatibilityBox()->isVisible());
    }

    // Follows one list through three states: unfiltered, narrowed to two, and narrowed to nothing.
    void countSearchAndTheEmptyList()
    {
        Library library;
        QVERIFY(library.scanSix());
        Pane view(*library.model);
        QVERIFY(QTest::qWaitForWindowExposed(&view.pane));
        QCOMPARE(view.pane.countLabel()->text(), QStringLiteral("6 songs"));
        QCOMPARE(view.pane.rows().size(), 6);
        ViewTests::saveScreenshot(&view.pane, QStringLiteral("library-six-songs"));

        // Keys are sent one by one, and the model is read straight afterwards, so the field has to
        // pass its text on without a delay.
        QTest::keyClicks(view.pane.searchField(), QStringLiteral("harbor"));
        QCOMPARE(library.model->search(), QStringLiteral("harbor"));
        // The count changes form while a filter is active: matches first, then the total, here 2
        // of the 6 scanned songs.
        QCOMPARE(view.pane.countLabel()->text(), QStringLiteral("2 of 6"));
        // Neither title contains the typed word, so the search has to look at more than titles.
        QCOMPARE(titles(view.pane.rows()), (QStringList { QStringLiteral("Alpha"), QStringLiteral("Bravo") }));
        ViewTests::saveScreenshot(&view.pane, QStringLiteral("library-search"));

        // Without clearing, the next keys would be added to the old text and search for
        // "harborzzz".
        view.pane.searchField()->clear();
        QTest::keyClicks(view.pane.searchField(), QStringLiteral("zzz"));
        QVERIFY(view.pane.noMatchLabel()->isVisible());
        QCOMPARE(view.pane.noMatchLabel()->text(), QStringLiteral("No songs match your filters."));
        // The filters stay on screen when nothing matches, since they are the way back to a fuller
        // list. This differs from the state before a scan, where the block is hidden.
        QVERIFY(view.pane.filterBlock()->isVisible());
        QVERIFY(!view.pane.list()->isVisible());
        QVERIFY(SymbolIcon::missingNames().isEmpty());
    }

    // Goes through songs chosen for what they carry: Charlie has nearly everything, Bravo a
    // coloured mark, the tribute a warning, and Foxtrot lacks the optional parts.
    void rowsShowWhatTheSongsCarry()
    {
        Library library;
        QVERIFY(library.scanSix());
        Pane view(*library.model);
        QVERIFY(QTest::qWaitForWindowExposed(&view.pane));
        const QColor accent11 = VersionAccent::live11Accent();

        // Rows are looked up by the song's id, a URL, so the lookup does not depend on the title
        // shown or on the position in the list.
        LibraryRow* charlie = view.pane.rowFor(library.song(QStringLiteral("Charlie")).id);
        QVERIFY(charlie);
        // Two kinds of tags appear in different places: these stand in the title itself, while
        // "#slow" has a label of its own.
        QCOMPARE(plain(charlie->titleLabel()), QStringLiteral("Charlie #Live #acoustic"));
        QCOMPARE(charlie->tagsLabel()->text(), QStringLiteral("#slow"));
        // Asks whether the label would show if its row did, so the answer depends on the label's
        // own hidden state and not on that of the widgets around the row.
        QVERIFY(charlie->tagsLabel()->isVisibleTo(charlie));
        QCOMPARE(charlie->artistLabel()->text(), QStringLiteral("Ridge Choir"));
        QCOMPARE(charlie->keyPill()->text(), QStringLiteral("Emaj"));
        QCOMPARE(charlie->tempoPill()->text(), QStringLiteral("100"));
        QCOMPARE(charlie->meterPill()->text(), QStringLiteral("3/4"));
        QVERIFY(sameColor(charlie->meterPill()->color(), accent11));
        QVERIFY(charlie->guideGlyph()->isVisibleTo(charlie));
        QCOMPARE(charlie->guideGlyph()->content().title, QStringLiteral("Drum rack"));
        QCOMPARE(charlie->guideGlyph()->content().icon, QStringLiteral("square.grid.3x3.fill"));
        QCOMPARE(charlie->guideGlyph()->content().detail,
            QStringLiteral("Its guide lanes host a drum rack. It carries into the set and is filled from the guide family chosen in Settings."));
        QCOMPARE(charlie->badge()->text(), QStringLiteral("11"));

        LibraryRow* bravo = view.pane.rowFor(library.song(QStringLiteral("Bravo")).id);
        // The mark is a filled circle after the title. Its position is checked on the plain text
        // and its colour on the markup, because the plain text has lost the colour.
        QVERIFY(plain(bravo->titleLabel()).endsWith(QStringLiteral(" \u25CF")));
        QVERIFY(bravo->titleLabel()->text().contains(QStringLiteral("#ef4444"), Qt::CaseInsensitive));

        // The lookup uses the name with an underscore, while the label and its tooltip show a
        // slash. A comparison with the lookup name would therefore fail.
        LibraryRow* tribute = view.pane.rowFor(library.song(QStringLiteral("AC_DC Tribute")).id);
        QCOMPARE(plain(tribute->titleLabel()), QStringLiteral("AC/DC Tribute"));
        QCOMPARE(tribute->titleLabel()->toolTip(), QStringLiteral("AC/DC Tribute"));
        QVERIFY(tribute->warning()->isVisibleTo(tribute));
        // Just the opening of the tooltip is fixed here, so the advice after it can be reworded
        // without breaking the test.
        QVERIFY(tribute->warning()->toolTip().startsWith(QStringLiteral("2 project files (.als) share this folder")));
        // The counterpart: a song without that problem must not show the warning, or the check
        // above would also pass for a warning that is shown on every row.
        QVERIFY(!charlie->warning()->isVisibleTo(charlie));

        LibraryRow* foxtrot = view.pane.rowFor(library.song(QStringLiteral("Foxtrot")).id);
        // The list type is spelled out because the elements are pointers to different widget
        // classes, from which no common type can be deduced. A missing value has to hide its
        // widget and not leave an empty pill or label.
        for (QWidget* hidden : std::initializer_list<QWidget*> { foxtrot->keyPill(), foxtrot->tempoPill(), foxtrot->meterPill(),
                 foxtrot->tagsLabel(), foxtrot->artistLabel(), foxtrot->guideGlyph() })
            QVERIFY(!hidden->isVisibleTo(foxtrot));

        // The glyph's card, as the pointer would show it.
        charlie->guideGlyph()->hoverInfo()->hoverChanged(true);
        // The card may open after a short delay, so this check retries while events are processed.
        QTRY_VERIFY(HoverInfoPanel::shared().isShowing());
        ViewTests::saveScreenshot(HoverInfoPanel::shared().panel(), QStringLiteral("library-hover-card"));
        // The hover panel is shared by the whole process. Ending the hover here keeps the card
        // from staying up into later tests.
        charlie->guideGlyph()->hoverInfo()->hoverChanged(false);
        QVERIFY(SymbolIcon::missingNames().isEmpty());
    }

    void aTooNewSongIsShownButCannotBeAdded()
    {
        Library library;
        QVERIFY(library.scanSix());
        Pane view(*library.model);
        QVERIFY(QTest::qWaitForWindowExposed(&view.pane));
        // The id is kept so the same song can be looked up again after the version switch.
        const QUrl golfURL = library.song(QStringLiteral("Golf")).id;
        LibraryRow* golf = view.pane.rowFor(golfURL);
        QVERIFY(golf->row().tooNew);
        QVERIFY(golf->titleLabel()->text().startsWith(QStringLiteral("<s>")));
        // Dimming is one of several signs checked together: struck-through title, faded row,
        // explaining tooltip and disabled button with its own accessible name.
        QCOMPARE(golf->opacity(), 0.4);
        QCOMPARE(golf->toolTip(), QStringLiteral("Saved by Live 12. A Live 11 set can't take it; switch to Live 12 mode to use it."));
        QVERIFY(!golf->addButton()->isEnabled());
        QCOMPARE(golf->addButton()->accessibleName(), QStringLiteral("Can't add"));
        // A disabled button does not stop a double click on the row, so that path needs its own
        // refusal. The point lies near the left edge at mid height, not in the centre where a
        // click would land by default.
        QTest::mouseDClick(golf, Qt::LeftButton, {}, QPoint(30, golf->height() / 2));
        QVERIFY(library.model->items().empty());
        // Dragging is the third way in. A null payload means there is nothing to start a drag
        // with.
        QVERIFY(!LibraryRow::dragPayload(golf->row()));

        library.model->setLiveVersion(LiveVersion::live12);
        // The switch must update the existing widget and not replace it. The checks that follow
        // use the old pointer, which depends on this.
        QCOMPARE(view.pane.rowFor(golfURL), golf);
        QVERIFY(!golf->row().tooNew);
        QCOMPARE(golf->opacity(), 1.0);
        QVERIFY(golf->toolTip().isEmpty());
        QVERIFY(golf->addButton()->isEnabled());
        QVERIFY(!golf->titleLabel()->text().contains(QStringLiteral("<s>")));
    }

    // Checks that the ways of adding a song lead to the same result, and that one song may be
    // added more than once.
    void plusDoubleClickAndDragOfAPlainRow()
    {
        Library library;
        QVERIFY(library.scanSix());
        // Set before anything is added, because the new items are expected to carry this gap of
        // two bars as their transition.
        library.model->setDefaultGapBars(2);
        Pane view(*library.model);
        QVERIFY(QTest::qWaitForWindowExposed(&view.pane));
        const Song alphaSong = library.song(QStringLiteral("Alpha"));
        LibraryRow* alpha = view.pane.rowFor(alphaSong.id);
        QTest::mouseClick(alpha->addButton(), Qt::LeftButton);
        QCOMPARE(library.model->items().size(), size_t(1));
        QTest::mouseDClick(alpha, Qt::LeftButton, {}, QPoint(30, alpha->height() / 2));
        QCOMPARE(library.model->items().size(), size_t(2));
        // Both items, one from the button and one from the double click, must hold the same song
        // and the same transition.
        for (const SetItem& item : library.model->items()) {
            QCOMPARE(item.song.id, alphaSong.id);
            QCOMPARE(item.transition, SongTransition::gap(2));
        }
        // The caller owns the returned payload. No drag takes it over here, so the smart pointer
        // frees it.
        std::unique_ptr<QMimeData> payload(LibraryRow::dragPayload(alpha->row()));
        QVERIFY(payload);
        QCOMPARE(payload->text(), ZelkModel::urlText(alphaSong.id));
        // Closes the loop: the text that a drag carries is accepted by the model's drop handling
        // as it stands, so the two sides agree on the format.
        QVERIFY(library.model->insertDroppedSong(payload->text()));
    }

    // Each row names one field to change and says whether the two values still count as equal.
    // Colour and add action are left out of the comparison; the others take part in it.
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
    }

    // Copies a value, changes the one field chosen by the number and compares. A field added to
    // the struct needs a case here and a row in the table, or nothing will show whether equality
    // takes it into account.
    void rowEquality()
    {
        QFETCH(int, change);
        QFETCH(bool, equal);
        Song song(QUrl::fromLocalFile(QStringLiteral("/songs/A/A.als")), QStringLiteral("A"), QStringLiteral("A"));
        // The fields are filled by position: song, version tag, live version, guide kind, too-new
        // flag, add action. Reordering the struct would change what these values mean.
        const ZelkModel::LibraryRow a { song, ZelkModel::VersionTag { QStringLiteral("11"), { 0.36, 0.66, 0.92 } },
            LiveVersion::live11, std::nullopt, false, [] {} };
        ZelkModel::LibraryRow b = a;
        switch (change) {
        case 0: b.version->color = { 1, 0, 0 }; break;
        // Dropping the action leaves the values equal, so equality tells nothing about what adding
        // would do.
        case 1: b.onAdd = {}; break;
        case 2: b.version->text = QStringLiteral("12"); break;
        case 3: b.liveVersion = LiveVersion::live12; break;
        // The original holds no guide kind at all, while this one holds the value "none". The two
        // must count as different.
        case 4: b.guideKind = ZelkModel::GuideLaneKind::none; break;
        case 5: b.tooNew = true; break;
        case 6: b.song.title = QStringLiteral("B"); break;
        }
        QCOMPARE(a == b, equal);
    }

    void unchangedRowsAreKeptAcrossRefreshes()
    {
        Library library;
        QVERIFY(library.scanSix());
        Pane view(*library.model);
        QVERIFY(QTest::qWaitForWindowExposed(&view.pane));
        // These are widget pointers, so the comparison at the end asks for the very same widgets
        // in the same order, not merely for equal content.
        const QList<LibraryRow*> before = view.pane.rows();
        library.model->setSearch(QStringLiteral("ridge"));
        // Narrowing to two rows first makes the pane refresh twice, once with fewer songs and once
        // with all of them again.
        QCOMPARE(view.pane.rows().size(), 2);
        library.model->setSearch(QString());
        QCOMPARE(view.pane.rows(), before);
    }

    void aScanShowsItsProgressAndKeepsTheList()
    {
        Library library;
        QVERIFY(library.scanSix());
        Pane view(*library.model);
        QVERIFY(QTest::qWaitForWindowExposed(&view.pane));
        QVERIFY(!view.pane.scanIndicator()->isVisible());
        // The signal is sent by hand with 3 done of 10, so the test does not depend on the timing
        // of a real scan.
        emit library.model->scanProgress(3, 10, QStringLiteral("Alpha"));
        QVERIFY(view.pane.scanIndicator()->isVisible());
        QCOMPARE(view.pane.scanIndicator()->maximum(), 10);
        QCOMPARE(view.pane.scanIndicator()->value(), 3);
        // The earlier songs stay listed while progress is shown, so a rescan does not blank the
        // pane.
        QCOMPARE(view.pane.rows().size(), 6);
        // No scan runs behind that report: the indicator goes again.
        QTRY_VERIFY(!view.pane.scanIndicator()->isVisible());
    }

    // Walks the target key and tolerance through their edge cases. Offsets are song key minus
    // target key in semitones, with C as 0: Charlie in E is 4, so against D, which is 2, it shows
    // +2.
    void keyResultsAroundD()
    {
        Library library;
        QVERIFY(library.scanSix());
        Pane view(*library.model);
        QVERIFY(QTest::qWaitForWindowExposed(&view.pane));
        CompatibilityBox* box = view.pane.compatibilityBox();
        QTest::mouseClick(box->keyCheck(), Qt::LeftButton);
        QVERIFY(library.model->keyFilterOn());
        // Setting the index in code does not emit the signal for a user's choice, so the next line
        // emits it by hand. Index 2 is also pitch class 2, which is D.
        box->keyPicker()->setCurrentIndex(2);
        emit box->keyPicker()->activated(2);
        QCOMPARE(library.model->targetPC(), 2);
        // The tolerance has not been touched yet, so this is the starting value. It is just wide
        // enough for the songs at -2 and +2 checked below.
        QCOMPARE(library.model->keyTol(), 2);

        KeyResults* results = view.pane.keyResults();
        QVERIFY(results->isVisible());
        // The key results take the place of the plain list; the two are not shown together.
        QVERIFY(!view.pane.list()->isVisible());
        QCOMPARE(results->inKeyHeader()->text(), QStringLiteral("IN KEY \u00B7 D"));
        QCOMPARE(titles(results->exactRows()), QStringList { QStringLiteral("Bravo") });
        QCOMPARE(titles(results->lowerRows()), QStringList { QStringLiteral("Alpha -2") });
        QCOMPARE(titles(results->higherRows()), QStringList { QStringLiteral("Charlie +2") });
        QVERIFY(sameColor(results->higherHeader()->color(), VersionAccent::live11Accent()));
        // One exact, one lower and one higher match make three, so the count covers all the
        // groups.
        QCOMPARE(view.pane.countLabel()->text(), QStringLiteral("3 of 6"));
        QTRY_VERIFY(results->lowerRows().first()->isVisible());
        // Visibility alone would also pass for a row squeezed to almost no width, so the width is
        // checked too.
        QVERIFY(results->lowerRows().first()->width() > 100);
        QTRY_VERIFY(results->higherRows().first()->isVisible());
        ViewTests::saveScreenshot(&view.pane, QStringLiteral("library-key-results"));

        // Tolerance ends.
        while (library.model->keyTol() > 0)
            QTest::mouseClick(box->minusButton(), Qt::LeftButton);
        // The loop above stops at 0, the lower end, where the minus button has to switch itself
        // off.
        QVERIFY(!box->minusButton()->isEnabled());
        // At 12 semitones, a full octave, the upper end is reached: plus goes off and minus comes
        // back.
        library.model->setKeyTol(12);
        QVERIFY(!box->plusButton()->isEnabled());
        QVERIFY(box->minusButton()->isEnabled());

        // No scanned song is exactly in pitch class 3, so with a tolerance of 0 all groups are
        // empty and the message appears in their place.
        library.model->setTargetPC(3);
        library.model->setKeyTol(0);
        QVERIFY(results->emptyLabel()->isVisible());
        QCOMPARE(results->emptyLabel()->text(), QStringLiteral("No songs within \u00B10 semitones of EB."));

        // Only higher songs: LOWER still shows its header, empty.
        library.model->setTargetPC(0);
        // With C as the target and Charlie alone in the search, the offset is 4 - 0 = +4, which
        // the tolerance of 4 on the next line just lets in.
        library.model->setSearch(QStringLiteral("charlie"));
        library.model->setKeyTol(4);
        QVERIFY(results->columns()->isVisible());
        QVERIFY(results->lowerHeader()->isVisible());
        QVERIFY(results->lowerRows().isEmpty());
        QCOMPARE(titles(results->higherRows()), QStringList { QStringLiteral("Charlie +4") });
        // The search has to go, or Golf would be filtered out of the next step.
        library.model->setSearch(QString());

        // Golf sits three above Eb with no too-new look; the model refuses it.
        library.model->setTargetPC(3);
        library.model->setKeyTol(3);
        // Looked up by title because other songs can share the column. Charlie, for example, is
        // one above the target and within the tolerance of 3.
        OffsetRow* golf = nullptr;
        for (OffsetRow* row : results->higherRows())
            if (row->value().song.title == QLatin1String("Golf"))
                golf = row;
        // Stops here with a clear failure if Golf is not listed, before the pointer is used.
        QVERIFY(golf);
        QCOMPARE(golf->chip()->text(), QStringLiteral("+3"));
        QVERIFY(golf->isEnabled());
        QVERIFY(golf->addButton()->isEnabled());
        // The button is enabled in this view, so the refusal comes from the model: nothing is
        // added and the status line gives the reason.
        QTest::mouseClick(golf->addButton(), Qt::LeftButton);
        QVERIFY(library.model->items().empty());
        QCOMPARE(library.model->status(), QStringLiteral("\u26A0\uFE0F Golf is a Live 12 song. A Live 11 set can't take it."));
    }

    void tempoFilterFromTheFields()
    {
        Library library;
        QVERIFY(library.scanSix());
        Pane view(*library.model);
        QVERIFY(QTest::qWaitForWindowExposed(&view.pane));
        CompatibilityBox* box = view.pane.compatibilityBox();
        QTest::mouseClick(box->bpmCheck(), Qt::LeftButton);
        QVERIFY(library.model->bpmFilterOn());
        // Filling a field in code does not emit the end-of-editing signal, so it is emitted by
        // hand after each text. The target goes in first, then the tolerance.
        for (auto [field, text] : { std::pair { box->bpmField(), QStringLiteral("100") }, std::pair { box->bpmTolField(), QStringLiteral("0") } }) {
            field->setText(text);
            emit field->editingFinished();
        }
        QCOMPARE(library.model->targetBPM(), 100.0);
        QCOMPARE(library.model->bpmTol(), 0.0);
        // A tolerance of 0 asks for an exact tempo, and Charlie is the song at 100.
        QCOMPARE(titles(view.pane.rows()), QStringList { QStringLiteral("Charlie") });
        // Both filters now apply together. Pitch class 4 is E, Charlie's key, so it passes both
        // and moves to the exact group of the key results.
        library.model->setKeyFilterOn(true);
        library.model->setTargetPC(4);
        QCOMPARE(titles(view.pane.keyResults()->exactRows()), QStringList { QStringLiteral("Charlie") });
        library.model->setKeyFilterOn(false);

        // Any finite number goes in; the stepper keeps to 0…300.
        box->bpmField()->setText(QStringLiteral("350"));
        emit box->bpmField()->editingFinished();
        QCOMPARE(library.model->targetBPM(), 350.0);
        QVERIFY(!box->stepUp()->isEnabled());
        // From 350 a step down lands on 300 and not on 349, since the result is brought back into
        // the stepper's range.
        QTest::mouseClick(box->stepDown(), Qt::LeftButton);
        QCOMPARE(library.model->targetBPM(), 300.0);
        // The ends of the range, tested directly: 0 - 1 stays at 0, and 299.5 + 1 = 300.5 is cut
        // to 300.
        QCOMPARE(CompatibilityBox::stepped(0, -1), 0.0);
        QCOMPARE(CompatibilityBox::stepped(299.5, 1), 300.0);

        // The words for infinity and not-a-number are included because number parsers can accept
        // them, so a successful parse alone is not enough. Rejected text leaves the model's value
        // alone.
        for (const QString& junk : { QStringLiteral("inf"), QStringLiteral("nan"), QStringLiteral("abc"), QString() }) {
            box->bpmField()->setText(junk);
            emit box->bpmField()->editingFinished();
            QCOMPARE(library.model->targetBPM(), 300.0);
            // The field must also go back to the value in force, or it would show text that the
            // filter does not use.
            QCOMPARE(box->bpmField()->text(), QStringLiteral("300"));
            box->bpmTolField()->setText(junk);
            emit box->bpmTolField()->editingFinished();
            QCOMPARE(library.model->bpmTol(), 0.0);
        }
    }

    void namesAreShownAsWritten()
    {
        // No scan is needed: the model serves here just to turn a hand-made song into a row value.
        Library library;
        Song song(QUrl::fromLocalFile(QStringLiteral("/songs/x/x.als")), QStringLiteral("x"), QStringLiteral("<i>Hymn</i> & Psalm"),
            QStringLiteral("<b>Choir</b>"));
        song.cardTags = { QStringLiteral("<u>tag</u>") };
        const ZelkModel::LibraryRow value = library.model->libraryRow(song);
        // The row is built on its own, without a pane around it.
        LibraryRow row(value);
        // The title label is rich text, so the name has to be escaped. Unescaped, the italic tags
        // would be taken as markup and the result would read "Hymn & Psalm".
        QCOMPARE(plain(row.titleLabel()), QStringLiteral("<i>Hymn</i> & Psalm"));
        // The artist label takes the other route: plain text format, so the name can be passed in
        // unescaped and still appear with its angle brackets.
        QCOMPARE(row.artistLabel()->textFormat(), Qt::PlainText);
        QCOMPARE(row.artistLabel()->text(), QStringLiteral("<b>Choir</b>"));
        QCOMPARE(row.tagsLabel()->text(), QStringLiteral("#<u>tag</u>"));
    }
};

TRESSOM_VIEW_TEST(LibraryPaneTests)

#include "LibraryPaneTests.moc"
