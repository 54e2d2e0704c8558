// The chart lyrics sheet on forged sets and PDFs: the lanes read off the GUI thread, the default
// choice, the import and its callbacks, sizes, the PDF following the caret and the keyboard.
#include "ViewTestMain.h"
#include "ViewTestSupport.h"

#include "support/ChartPdfFiles.h"
#include "support/LiveSetBuilder.h"
#include "ui/ResizableSheet.h"
#include "ui/chart/ChartEditing.h"
#include "ui/chart/ChartImportHeader.h"
#include "ui/chart/ChartImportPanesView.h"
#include "ui/chart/ChartLyricsSheet.h"
#include "ui/chart/OriginalPDFPane.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocumentFragment>
#include <QThreadPool>
#include <QToolButton>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using LoopLyrics = TemplateSongBuilder::LoopLyrics;
using Content = LoopLyrics::ChartContent;

namespace {

// Writes a set with one audio track and one MIDI track per name, each with a clip from 0 to 4, and
// returns the path for use as a lane source. "Drums" is a track that must not turn up among the
// lanes, which the exact lists below check.
QString writeSet(const QString& path, const std::vector<std::string>& lanes)
{
    testsupport::LiveSetBuilder set;
    set.audio("Drums");
    for (const auto& lane : lanes)
        set.midi(lane).withClip(testsupport::ClipSpec::spanning(0, 4, "line"));
    return set.write(path);
}

// Set A: "Lyrics" and "Chords"; set B: the same lyrics lane spelled otherwise and "Lead Vox";
// a third file that is no set.
struct Sets {
    // The files live as long as this directory object. Whatever uses the paths has to be declared
    // after the `Sets` object, so that it is destroyed before the files go.
    QTemporaryDir dir;
    QString a, b, broken;
    Sets()
    {
        a = writeSet(dir.filePath("A.als"), { "Lyrics +LYRICS", "Chords +LYRICS" });
        b = writeSet(dir.filePath("B.als"), { "LYRICS [EN] +LYRICS", "Lead Vox +LYRICS" });
        broken = dir.filePath("broken.als");
        QFile file(broken);
        if (file.open(QIODevice::WriteOnly))
            file.write("not a set");
    }
};

// A lane source whose reading blocks until released: the sheet's reading is then known to be
// under way.
struct HeldSource {
    // The path of a named pipe. Opening a pipe for reading blocks until somebody opens it for
    // writing, which is what holds the reading back.
    QString path;
    bool released = false;
    explicit HeldSource(const QTemporaryDir& dir)
        : path(dir.filePath("held.als"))
    {
        ::mkfifo(QFile::encodeName(path).constData(), 0600);
    }
    // Opening the write end lets the blocked reader go on, and closing it at once gives the reader
    // an end of file with no data. The open itself waits for a reader, so a sheet must have been
    // given this path before the call, or the test hangs here.
    void release()
    {
        // By a second call the reader may be gone, and opening the pipe again would then block for
        // good. The destructor always makes such a call after an explicit release.
        if (released)
            return;
        released = true;
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY);
        if (fd >= 0)
            ::close(fd);
        // Returns only when the global thread pool is idle, so the reading is over. Anything it
        // has queued for the GUI thread still needs a `processEvents()` from the test.
        QThreadPool::globalInstance()->waitForDone();
    }
    // Also frees the reader when a failed check leaves the test early; otherwise a pool thread
    // would stay blocked on the pipe.
    ~HeldSource() { release(); }
};

// A chart with every piece of song info set. All six chord tokens of the body are letter chords
// and the markers do not count, so its suggested lane is "Chords".
ParsedChart textChart()
{
    ParsedChart chart;
    chart.format = ChartFormat::standard;
    chart.title = "Amazing Grace";
    chart.artist = "John Newton";
    chart.key = "G";
    chart.bpm = 72;
    chart.timeSig = "3/4";
    chart.arrangement = { "Verse 1", "Chorus", "Verse 1" };
    chart.body = "{Verse 1}\n[G]Amazing [C]grace how [G]sweet the sound\n[D]That saved a [G]wretch like me\n"
                 "{Chorus}\n[>][G]How sweet [<]the sound";
    chart.warnings = { "The tempo line also named 74 bpm; 72 was kept.", "A chord above no word was set inline." };
    return chart;
}

// Records what the sheet reports. `order` holds the names of the callbacks in the order they ran,
// so one comparison shows both a missing call and a wrong sequence. The callbacks keep a pointer
// to this object, so it is declared before the sheet and outlives it.
struct Calls {
    QStringList order;
    std::optional<LoopLyrics> applied;
    std::optional<double> bpm;
    std::optional<QString> timeSig, key;
    ChartLyricsSheet::Apply apply()
    {
        return [this](const LoopLyrics& lyrics) {
            order << "apply";
            applied = lyrics;
        };
    }
    ChartLyricsSheet::SongInfo songInfo()
    {
        return [this](std::optional<double> b, std::optional<QString> t, std::optional<QString> k) {
            order << "songInfo";
            bpm = b;
            timeSig = t;
            key = k;
        };
    }
};

// Until the lanes are in and their new rows shown.
bool waitForLanes(ChartLyricsSheet& sheet)
{
    // Gives up after five seconds and returns false, so callers wrap the call in QVERIFY. The wait
    // runs the event loop, which the sheet needs to take in what was read on another thread.
    const bool read = QTest::qWaitFor([&sheet] { return !sheet.readingLanes(); }, 5000);
    QCoreApplication::processEvents();
    return read;
}

// The sheet's tool tips are rich text. This gives the words a user would see, with tags and
// escapes resolved.
QString plainOf(const QString& tip) { return QTextDocumentFragment::fromHtml(tip).toPlainText(); }

} // namespace

class ChartLyricsSheetTests : public QObject {
    Q_OBJECT
private slots:
    void lanesOfTheSetsFirstSpellingWins()
    {
        // Four sources are given: both sets, the file that is no set, and set A a second time. The
        // broken file must not spoil the others, and the repeated one must not add its lanes
        // again.
        Sets sets;
        Calls calls;
        ChartLyricsSheet sheet(textChart(), std::nullopt, std::nullopt, { sets.a, sets.b, sets.broken, sets.a }, true,
            calls.songInfo(), calls.apply());
        // Asked before any event has been handled, so the sheet must be in the reading state as
        // soon as it is built.
        QVERIFY(sheet.readingLanes());
        QCOMPARE(sheet.laneStatusLabel()->text(), "Reading the set's lyric lanes…");
        sheet.show();
        QVERIFY(waitForLanes(sheet));
        // Set B's "LYRICS [EN] +LYRICS" is missing because set A already supplied that lane under
        // its own spelling. Only "Lead Vox +LYRICS" is new.
        QCOMPARE(sheet.existing(), (QStringList { "Lyrics +LYRICS", "Chords +LYRICS", "Lead Vox +LYRICS" }));
        QCOMPARE(sheet.laneStatusLabel()->text(), "Check every lane this chart should fill:");
        // Letter chords win the suggestion.
        QCOMPARE(sheet.selectedTracks(), (QSet<QString> { "Chords +LYRICS" }));
        QVERIFY(sheet.existingLaneBox("Chords +LYRICS")->isChecked());
        QCOMPARE(plainOf(sheet.existingLaneBox("Lyrics +LYRICS")->toolTip()), "Lyrics only, chords are stripped.");
        QCOMPARE(plainOf(sheet.existingLaneBox("Chords +LYRICS")->toolTip()), "Chords kept inline with the words.");
        QCheckBox* lyrics = sheet.newLaneBox("Lyrics");
        QCOMPARE(lyrics->text(), "New “Lyrics” lane");
        // The row stays visible but disabled, since the set already has this lane, and the tool
        // tip tells the user where to check it instead.
        QVERIFY(!lyrics->isEnabled());
        QCOMPARE(plainOf(lyrics->toolTip()), "A “Lyrics” lane already exists. Check it above.");
        QVERIFY(sheet.newLaneBox("Numbers")->isEnabled());
        QCOMPARE(plainOf(sheet.newLaneBox("Numbers")->toolTip()),
            "Nashville number chords kept inline (e.g. [1], [4/1]). Made in the set as “Numbers +LYRICS”.");
        QVERIFY(sheet.importButton()->isEnabled());
        QVERIFY(!ViewTests::saveScreenshot(&sheet, "chart-lyrics-sheet-text").isEmpty());
    }

    void noSourcesCheckTheSuggestedNewLane()
    {
        Calls calls;
        ParsedChart chart = textChart();
        // Without chords the suggestion turns from "Chords" to "Lyrics". As there are no sources,
        // it is checked as a new lane. The sheet is never shown, so the default choice cannot
        // depend on that.
        chart.body = "{Verse}\nAmazing grace";
        ChartLyricsSheet sheet(chart, std::nullopt, std::nullopt, {}, false, {}, calls.apply());
        QVERIFY(waitForLanes(sheet));
        QCOMPARE(sheet.laneStatusLabel()->text(), "The set's songs have no lyric lanes yet. Create one below.");
        QCOMPARE(sheet.newLanes(), (QSet<QString> { "Lyrics" }));
        QVERIFY(sheet.newLaneBox("Lyrics")->isChecked());
        QVERIFY(!sheet.songInfoBox()); // no callback
    }

    void importCallsApplyThenSongInfoWithTheChartAsRead()
    {
        Sets sets;
        Calls calls;
        // The flag before the callbacks is false: there is no key to bind, so the label below
        // speaks of tempo and time only.
        ChartLyricsSheet sheet(textChart(), "/charts/Amazing.txt", std::nullopt, { sets.b }, false, calls.songInfo(),
            calls.apply());
        sheet.show();
        QVERIFY(waitForLanes(sheet));
        QVERIFY(sheet.songInfoBox());
        QCOMPARE(sheet.songInfoText()->text(), "Set the loop's tempo & time from the chart");
        QTest::mouseClick(sheet.songInfoText(), Qt::LeftButton); // the label checks the box too
        QVERIFY(sheet.songInfoBox()->isChecked());
        // Check new lanes in another order than the list's, and edit the text.
        sheet.newLaneBox("Numbers")->click();
        sheet.newLaneBox("Chords")->click();
        sheet.editor()->textView()->moveCursor(QTextCursor::End);
        // Looks like a tempo but is only typed text. It has to reach the imported chart, while the
        // tempo handed to the callback stays at the 72 that was parsed.
        QTest::keyClicks(sheet.editor()->textView(), " 80 bpm");
        sheet.importButton()->click();

        // The lyrics are applied first and the song info follows. Each callback runs exactly once.
        QCOMPARE(calls.order, (QStringList { "apply", "songInfo" }));
        QCOMPARE(calls.bpm, std::optional<double>(72));
        QCOMPARE(calls.timeSig, std::optional<QString>("3/4"));
        QCOMPARE(calls.key, std::optional<QString>("G")); // even without a key binding
        const LoopLyrics& result = *calls.applied;
        QStringList names;
        for (const auto& lane : result.chartLanes)
            names << lane.name;
        // Set B's lanes: the chords suggestion matched none, so the first one was checked.
        QCOMPARE(names, (QStringList { "LYRICS [EN] +LYRICS", "Chords", "Numbers" }));
        // The content of the first lane, a lyrics lane, although "Chords" and "Numbers" are filled
        // as well.
        QCOMPARE(result.chartContent, Content::lyrics);
        QCOMPARE(result.chart, std::optional<QString>(textChart().body + " 80 bpm"));
        QCOMPARE(result.title, "Amazing Grace");
        QCOMPARE(result.chartSource, std::optional<QString>("/charts/Amazing.txt"));
        QCOMPARE(sheet.result(), int(QDialog::Accepted));
        QVERIFY(!sheet.isVisible());
    }

    void cancelAndEscapeCallNothing_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Cancel") << false;
        QTest::newRow("Escape") << true;
    }
    void cancelAndEscapeCallNothing()
    {
        QFETCH(bool, escape);
        Calls calls;
        ChartLyricsSheet sheet(textChart(), std::nullopt, std::nullopt, {}, true, calls.songInfo(), calls.apply());
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QVERIFY(waitForLanes(sheet));
        // With the box checked an import would call `songInfo` too, so the empty list below shows
        // that neither callback ran.
        sheet.songInfoBox()->click();
        if (escape)
            QTest::keyClick(sheet.editor()->textView(), Qt::Key_Escape);
        else
            sheet.cancelButton()->click();
        QVERIFY(!sheet.isVisible());
        QCOMPARE(sheet.result(), int(QDialog::Rejected));
        QVERIFY(calls.order.isEmpty());
    }

    void aNewLaneImportedBeforeTheReadingEndsComesAlone()
    {
        Sets sets;
        // Declared after `sets`, because the pipe lies in that directory and has to be released
        // before the directory is removed.
        HeldSource held(sets.dir);
        Calls calls;
        ChartLyricsSheet sheet(textChart(), std::nullopt, std::nullopt, { held.path, sets.a }, false, {}, calls.apply());
        sheet.show();
        // Gives the event loop time to deliver lanes if there were any. As the first source is
        // held, the sheet must still be reading afterwards.
        QTest::qWait(50);
        QVERIFY(sheet.readingLanes());
        // The text is there, but the default choice waits for the lanes, so nothing is checked
        // yet. Checking "Numbers" is what enables the button.
        QVERIFY(!sheet.importButton()->isEnabled());
        sheet.newLaneBox("Numbers")->click();
        sheet.importButton()->click();
        QVERIFY(calls.applied);
        // One lane only: the default choice was never made, so no suggested lane slips in beside
        // the one the user checked.
        QCOMPARE(calls.applied->chartLanes.size(), size_t(1));
        QCOMPARE(calls.applied->chartLanes[0].name, "Numbers");
        QCOMPARE(calls.applied->chartLanes[0].content, Content::both);
        // The reading ends after the sheet closed: nothing changes.
        held.release();
        QCoreApplication::processEvents();
        // A closed sheet ignores the late result. It goes on reporting that it reads, and its
        // lists and choice stay as they were at the import.
        QVERIFY(sheet.readingLanes());
        QVERIFY(sheet.existing().isEmpty());
        QCOMPARE(sheet.newLanes(), (QSet<QString> { "Numbers" }));
    }

    void aSheetGoneBeforeTheReadingEndsIsLeftAlone()
    {
        Sets sets;
        HeldSource held(sets.dir);
        // Made with `new` so that it can be destroyed while the reading is still held. There is
        // nothing to compare afterwards; the test is that handling the late result does not touch
        // the deleted sheet.
        auto* sheet = new ChartLyricsSheet(textChart(), std::nullopt, std::nullopt, { held.path }, false, {}, {});
        sheet->show();
        delete sheet;
        held.release();
        QCoreApplication::processEvents();
    }

    void aReopenedEmptyChartWaitsForText()
    {
        Sets sets;
        Calls calls;
        std::vector<LoopLyrics::ChartLane> lanes { { "Lyrics", Content::lyrics }, { "Horns", Content::both } };
        // The stored text is empty, not missing, so the editor must start empty although the chart
        // has a body.
        const LoopLyrics editing(QString(""), "Old title", Content::lyrics, lanes, std::nullopt);
        ParsedChart chart = textChart();
        // Without a title of its own the chart takes the re-opened one, "Old title", in the import
        // below.
        chart.title.reset();
        ChartLyricsSheet sheet(chart, std::nullopt, editing, { sets.a }, false, {}, calls.apply());
        sheet.show();
        QVERIFY(waitForLanes(sheet));
        QCOMPARE(sheet.editor()->text(), "");
        QCOMPARE(sheet.selectedTracks(), (QSet<QString> { "Lyrics +LYRICS" }));
        QCOMPARE(sheet.newLanes(), (QSet<QString> { "Horns" }));
        QCOMPARE(plainOf(sheet.newLaneBox("Horns")->toolTip()), "Made in the set as “Horns +LYRICS”.");
        // Two lanes are checked, so it is the missing text alone that keeps the button disabled.
        // Three blanks do not change that, but the first word does.
        QVERIFY(!sheet.importButton()->isEnabled());
        QTest::keyClicks(sheet.editor()->textView(), "   ");
        QVERIFY(!sheet.importButton()->isEnabled());
        QTest::keyClicks(sheet.editor()->textView(), "Grace");
        QVERIFY(sheet.importButton()->isEnabled());
        sheet.importButton()->click();
        QCOMPARE(calls.applied->title, "Old title");
        QCOMPARE(calls.applied->chartLanes.size(), size_t(2));
        // "Horns" keeps the content of the earlier import. It comes second because the set's own
        // lanes go first.
        QCOMPARE(calls.applied->chartLanes[1].content, Content::both);
    }

    void laneNamesStayPlainText()
    {
        QTemporaryDir dir;
        // Names that would change their look if taken as markup or as a button text with a
        // shortcut. Qt reads a single "&" in a check box text as the mark of a shortcut key and
        // shows "&&" as one "&", hence the doubled sign expected below.
        const QString set = writeSet(dir.filePath("S.als"), { "<b>x</b> +LYRICS", "Drums & Keys +LYRICS" });
        std::vector<LoopLyrics::ChartLane> lanes { { "<i>y</i>", Content::both } };
        const LoopLyrics editing(QString("[G]a"), "T", Content::both, lanes, std::nullopt);
        ChartLyricsSheet sheet(textChart(), std::nullopt, editing, { set }, false, {}, {});
        QVERIFY(waitForLanes(sheet));
        QCOMPARE(sheet.existingLaneBox("<b>x</b> +LYRICS")->text(), "<b>x</b> +LYRICS");
        QCOMPARE(sheet.existingLaneBox("Drums & Keys +LYRICS")->text(), "Drums && Keys +LYRICS"); // no shortcut mark
        const QString tip = sheet.newLaneBox("<i>y</i>")->toolTip();
        // The tag must be escaped in the raw tip. The check after it shows that the name still
        // reads as it was typed.
        QVERIFY(!tip.contains("<i>y"));
        QCOMPARE(plainOf(tip), "Made in the set as “<i>y</i> +LYRICS”.");
    }

    void sizesFollowThePdf()
    {
        QTemporaryDir dir;
        // The suffix in capitals shows that a PDF is recognised whatever the case of its ending.
        const QString pdf = dir.filePath("My Song.PDF");
        QVERIFY(testsupport::writeTextPdf(pdf, { { "Amazing grace" } }));
        ChartLyricsSheet text(textChart(), std::nullopt, std::nullopt, {}, false, {}, {});
        text.show();
        QCOMPARE(text.minimumSize(), QSize(820, 560));
        QCOMPARE(text.idealSheetSize(), QSize(960, 720));
        auto* resizable = text.findChild<ResizableSheet*>();
        QVERIFY(resizable);
        QCOMPARE(resizable->autosave(), "chartLyrics");
        QCOMPARE(ResizableSheet::defaultsKey(resizable->autosave()), "resizableSheet.chartLyrics");
        QCOMPARE(resizable->minSize(), QSize(820, 560));

        ChartLyricsSheet sheet(textChart(), pdf, std::nullopt, {}, false, {}, {});
        sheet.show();
        // The PDF pane makes the minimum 300 wider, from 820 to 1120, and the ideal 280 wider,
        // from 960 to 1240. The heights stay the same.
        QCOMPARE(sheet.minimumSize(), QSize(1120, 560));
        QCOMPARE(sheet.idealSheetSize(), QSize(1240, 720));
        QVERIFY(sheet.header()->originalSwitch());
        sheet.header()->originalSwitch()->click();
        // Switching the original off removes the pane, and the minimum must shrink with it, so the
        // size follows what is shown and not merely the kind of file.
        QVERIFY(!sheet.panes()->pdfPane());
        QCOMPARE(sheet.minimumSize(), QSize(820, 560));
    }

    void thePdfFollowsTheCaret()
    {
        QTemporaryDir dir;
        const QString pdf = dir.filePath("Grace.pdf");
        // Three pages with the same words: the text of a line alone cannot tell its page, so the
        // pane has to take into account which of the repeated choruses the caret is in.
        const QStringList chorus { "{Chorus}", "How sweet the sound of grace" };
        QVERIFY(testsupport::writeTextPdf(pdf, { chorus, chorus, chorus }));
        ParsedChart chart = textChart();
        chart.format = ChartFormat::chartPro;
        chart.body = "{Chorus}\n[G]How sweet the [C]sound of grace\n{Chorus}\n[G]How sweet the [C]sound of grace\n"
                     "{Chorus}\n[G]How sweet the [C]sound of grace";
        ChartLyricsSheet sheet(chart, pdf, std::nullopt, {}, false, {}, {});
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        OriginalPDFPane* pane = sheet.panes()->pdfPane();
        QVERIFY(pane && pane->hasDocument());
        QTextCursor cursor(sheet.editor()->textView()->document());
        cursor.movePosition(QTextCursor::End);
        sheet.editor()->textView()->setTextCursor(cursor);
        // Lines and pages count from 0: the last of six lines is 5 and the third page is 2. The
        // comparisons retry because the pane may follow the caret with a delay.
        QTRY_COMPARE(sheet.caretLine(), 5);
        QTRY_COMPARE(pane->currentPage(), 2);
        // "{Chorus}" and its line break take 9 characters and "[G]" another 3, so 12 lies just
        // before "How" in the first chorus.
        cursor.setPosition(12);
        sheet.editor()->textView()->setTextCursor(cursor);
        QTRY_COMPARE(pane->currentPage(), 0);
        QVERIFY(!ViewTests::saveScreenshot(&sheet, "chart-lyrics-sheet-pdf").isEmpty());
    }

    void keyboard()
    {
        QTemporaryDir dir;
        const QString pdf = dir.filePath("Grace.pdf");
        QVERIFY(testsupport::writeTextPdf(pdf, { { "Amazing grace" } }));
        Sets sets;
        Calls calls;
        // Built with a PDF, lanes and song info, so that the optional controls are all there for
        // the Tab round.
        ChartLyricsSheet sheet(textChart(), pdf, std::nullopt, { sets.a }, true, calls.songInfo(), calls.apply());
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QVERIFY(waitForLanes(sheet));
        sheet.activateWindow();
        QWidget* text = sheet.editor()->textView();
        text->setFocus();
        QVERIFY(text->hasFocus());

        // Tab leaves the editor without typing, and goes round every control.
        const QString before = sheet.bodyText();
        QSet<QWidget*> reached;
        // Forty steps are more than one full round. Since the editor has the focus at the start,
        // it is found in `reached` only if Tab comes back to it.
        for (int i = 0; i < 40; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            reached.insert(QApplication::focusWidget());
        }
        QCOMPARE(sheet.bodyText(), before);
        // The new "Lyrics" and "Chords" boxes are left out: set A has both lanes, so these rows
        // are disabled and take no focus.
        QList<QWidget*> wanted { text, sheet.header()->originalSwitch(), sheet.header()->formatButton(),
            sheet.cancelButton(), sheet.importButton(), sheet.songInfoBox(), sheet.existingLaneBox("Lyrics +LYRICS"),
            sheet.existingLaneBox("Chords +LYRICS"), sheet.newLaneBox("Numbers") };
        for (QWidget* widget : wanted)
            QVERIFY2(reached.contains(widget), widget->metaObject()->className());

        // Return in the editor is a new line.
        text->setFocus();
        sheet.editor()->textView()->moveCursor(QTextCursor::End);
        QTest::keyClick(text, Qt::Key_Return);
        QCOMPARE(sheet.bodyText(), before + "\n");
        QVERIFY(sheet.isVisible());
        QVERIFY(calls.order.isEmpty());

        // Escape closes the help first, then the sheet.
        sheet.header()->formatButton()->click();
        QVERIFY(sheet.header()->popover()->isVisible());
        QTest::keyClick(sheet.header()->popover(), Qt::Key_Escape);
        // The popover takes the first Escape for itself, and the sheet must stay open. The check
        // retries since the header may learn of the closing a little later.
        QTRY_VERIFY(!sheet.header()->showFormatHelp());
        QVERIFY(sheet.isVisible());

        // Return elsewhere imports.
        sheet.existingLaneBox("Chords +LYRICS")->setFocus();
        QTest::keyClick(sheet.existingLaneBox("Chords +LYRICS"), Qt::Key_Return);
        // Only `apply` runs, because the song info box was reached with Tab but never checked.
        QCOMPARE(calls.order, (QStringList { "apply" }));
        QVERIFY(!sheet.isVisible());
    }
};

TRESSOM_VIEW_TEST(ChartLyricsSheetTests)

#include "ChartLyricsSheetTests.moc"
