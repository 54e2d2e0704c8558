// The PDF pane on forged two-page charts, the header, the meta and warnings boxes and the panes.
#include "ViewTestMain.h"
#include "ViewTestSupport.h"

#include "chart/ChartImporter.h"
#include "support/ChartPdfFiles.h"
#include "ui/chart/ChartEditing.h"
#include "ui/chart/ChartImportHeader.h"
#include "ui/chart/ChartImportPanesView.h"
#include "ui/chart/ChartMetaBox.h"
#include "ui/chart/ChartWarningsBox.h"
#include "ui/chart/OriginalPDFPane.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPdfPageNavigator>
#include <QPdfView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace {

// "Amazing grace how sweet" stands on both pages; each page has a line of its own.
QString twoPagePdf(const QTemporaryDir& dir, const QString& name = QStringLiteral("chart.pdf"))
{
    const QString path = dir.filePath(name);
    // The shared phrase gives one match per page, though its capitals differ between them.
    // "wretch" is found only on page 0 and "blind" only on page 1, so a page number tells which
    // match was taken.
    const bool written = testsupport::writeTextPdf(path,
        { { "{Verse 1}", "Amazing Grace how sweet the sound", "That saved a wretch like me" },
            { "{Verse 2}", "Amazing grace how sweet it is", "Was blind but now I see" } });
    // An empty path reports that writing failed. The file lives in the caller's temporary
    // directory, which must outlast every use of the path.
    return written ? path : QString();
}

} // namespace

// Most slots write a small PDF or fill a ParsedChart, build one widget from it and read the result
// back through its getters. The PDF pane is tested alone first, for the match it turns to and for
// when it searches at all. The last slot puts it beside the sidebar and the editor, where it comes
// and goes with the Original setting.
class ChartImportViewsTests : public QObject {
    Q_OBJECT
private slots:
    void paneTurnsToTheMatchOfTheLongestLeadingPhrase_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("occurrence");
        QTest::addColumn<int>("page");
        // The padding is trimmed and case is ignored. Occurrences count from 0 across the
        // document, so 1 is the match on the second page.
        QTest::newRow("four words padded, second match") << "  amazing grace how sweet  " << 1 << 1;
        QTest::newRow("four words, first match") << "amazing grace how sweet" << 0 << 0;
        // No page has all four words, so the last is dropped. "amazing grace how" is on both
        // pages, and occurrence 1 gives page 1.
        QTest::newRow("falls back to three words") << "amazing grace how bitter" << 1 << 1;
        // Words are dropped from the end until "blind" alone is left, which is found on the second
        // page only.
        QTest::newRow("falls back to one word") << "blind beyond every hope" << 0 << 1;
        // "wretch" has a single match, so occurrence 5 is cut down to 0.
        QTest::newRow("an occurrence past the matches takes the last") << "wretch" << 5 << 0;
        QTest::newRow("a negative occurrence reads as the first") << "amazing grace" << -3 << 0;
    }
    void paneTurnsToTheMatchOfTheLongestLeadingPhrase()
    {
        QFETCH(QString, query);
        QFETCH(int, occurrence);
        QFETCH(int, page);
        QTemporaryDir dir;
        const QString path = twoPagePdf(dir);
        QVERIFY(!path.isEmpty());
        OriginalPDFPane pane(path);
        QVERIFY(pane.hasDocument());
        // Start on the other page, so every row has to move.
        pane.view()->pageNavigator()->jump(page == 0 ? 1 : 0, QPointF());
        // The spy is made after the jump that sets the starting page, so it counts only what
        // update() does.
        QSignalSpy jumps(pane.view()->pageNavigator(), &QPdfPageNavigator::jumped);
        pane.update(query, occurrence);
        // Trying shorter phrases must not move the view on the way: one update gives one jump.
        QCOMPARE(jumps.size(), 1);
        QCOMPARE(pane.currentPage(), page);
    }

    void paneSearchesOnlyForANewQueryOrOccurrence()
    {
        QTemporaryDir dir;
        OriginalPDFPane pane(twoPagePdf(dir));
        pane.update(QStringLiteral("amazing grace how sweet"), 1);
        QCOMPARE(pane.jumpCount(), 1);
        pane.update(QStringLiteral("amazing grace how sweet"), 1);
        QCOMPARE(pane.jumpCount(), 1);
        // There are only two matches, so occurrence 2 lands on the same page as 1. It still counts
        // as a new request and jumps again.
        pane.update(QStringLiteral("amazing grace how sweet"), 2);
        QCOMPARE(pane.jumpCount(), 2);
        QCOMPARE(pane.currentPage(), 1);
        // Nothing to look for never moves it.
        pane.update(QString(), 0);
        pane.update(QStringLiteral("   "), 0);
        pane.update(std::nullopt, 0);
        // Here there are words to look for, but even the first one alone has no match, so the view
        // stays where it is.
        pane.update(QStringLiteral("zzz qqq"), 0);
        QCOMPARE(pane.jumpCount(), 2);
        QCOMPARE(pane.currentPage(), 1);
    }

    void unreadablePdfsGiveAnEmptyPane_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("not a PDF") << "garbage";
        QTest::newRow("locked") << "locked";
        QTest::newRow("missing") << "missing";
    }
    void unreadablePdfsGiveAnEmptyPane()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString path = dir.filePath("chart.pdf");
        if (kind == "garbage") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The file opens with a proper PDF header, so looking at the first bytes would not be
            // enough to turn it down.
            file.write("%PDF-1.4\nthis is no PDF at all\n%%EOF\n");
        } else if (kind == "locked") {
            // The document is well formed but written with a password that the pane is never
            // given.
            QVERIFY(testsupport::writeTextPdf(path, { { "Amazing grace" } }, "secret"));
        }
        // For the "missing" row neither branch has written anything, so the path names no file.
        OriginalPDFPane pane(path);
        QVERIFY(!pane.hasDocument());
        // Updating a pane without a document has to be harmless and must not count as a jump.
        pane.update(QStringLiteral("amazing grace"), 0);
        QCOMPARE(pane.jumpCount(), 0);
    }

    void headerNamesTheFormat_data()
    {
        QTest::addColumn<ChartFormat>("format");
        QTest::addColumn<QString>("label");
        QTest::newRow("songSelect") << ChartFormat::songSelect << "Detected: SongSelect chart";
        QTest::newRow("chartPro") << ChartFormat::chartPro << "Detected: MultiTracks Chart Pro";
        QTest::newRow("songMap") << ChartFormat::songMap << "Detected: song map";
        QTest::newRow("standard") << ChartFormat::standard << "Detected: standard chart";
        QTest::newRow("unknown") << ChartFormat::unknown << "Detected: unknown, best effort";
        QTest::newRow("chordPro") << ChartFormat::chordPro << "Detected: ChordPro chart";
        QTest::newRow("chordsOverLyrics") << ChartFormat::chordsOverLyrics << "Detected: chords over lyrics";
    }
    void headerNamesTheFormat()
    {
        QFETCH(ChartFormat, format);
        QFETCH(QString, label);
        ChartImportHeader header(format, false, true);
        QCOMPARE(header.badge()->text(), label);
    }

    void headerOffersTheOriginalOnlyForAPdf()
    {
        ChartImportHeader text(ChartFormat::standard, false, true);
        // The switch is not created at all for a text chart, rather than created and hidden.
        QVERIFY(!text.originalSwitch());
        ChartImportHeader pdf(ChartFormat::chartPro, true, true);
        QVERIFY(pdf.originalSwitch());
        QCOMPARE(pdf.originalSwitch()->text(), "Original");
        QCOMPARE(pdf.originalSwitch()->toolTip(), "Show the original chart PDF alongside: it follows the review cursor.");
        QSignalSpy changes(&pdf, &ChartImportHeader::showOriginalChanged);
        pdf.originalSwitch()->click();
        QCOMPARE(changes.size(), 1);
        // The switch starts on, from the third constructor argument, so the first click turns it
        // off and the signal carries the new state.
        QCOMPARE(changes.first().first().toBool(), false);
    }

    void formatHelpOpensAtItsWidthAndDismissingResetsTheFlag()
    {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* header = new ChartImportHeader(ChartFormat::standard, false, true, &window);
        layout->addWidget(header);
        window.resize(700, 60);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(header->formatButton()->text(), "Chart format");
        QVERIFY(!header->showFormatHelp());
        header->formatButton()->click();
        QVERIFY(header->showFormatHelp());
        // The pointer is tested first so that a popover that was never made fails the check
        // instead of crashing it.
        QVERIFY(header->popover() && header->popover()->isVisible());
        auto* help = header->popover()->findChild<ChartFormatHelp*>();
        QVERIFY(help);
        QCOMPARE(help->width(), 380);
        // saveScreenshot() gives back an empty string when nothing was saved.
        QVERIFY(!ViewTests::saveScreenshot(header->popover(), "chart-format-help").isEmpty());
        QTest::keyClick(header->popover(), Qt::Key_Escape);
        // Closing may take a few turns of the event loop, so the check is repeated until it holds
        // or times out.
        QTRY_VERIFY(!header->popover()->isVisible());
        // Escape closes the popover without going through the button, so the header has to notice
        // and reset its flag.
        QVERIFY(!header->showFormatHelp());
        // And it opens again.
        header->formatButton()->click();
        QVERIFY(header->popover()->isVisible());
        header->popover()->hide();
    }

    void metaBoxShowsWhatTheChartSays()
    {
        ParsedChart chart;
        // An artist that is present but empty shows the same dash as the time, which is never set
        // here.
        chart.artist = "";
        chart.key = "G";
        chart.bpm = 72.9;
        // The title is handed over separately and is not read from the chart.
        ChartMetaBox box(chart, QStringLiteral("Amazing Grace"));
        QCOMPARE(box.title(), "From the chart");
        const auto value = [&box](const char* label) { return box.row(label)->valueLabel()->text(); };
        QCOMPARE(value("Title"), "Amazing Grace");
        QCOMPARE(value("Artist"), "—");
        QCOMPARE(value("Key"), "G");
        QCOMPARE(value("Tempo"), "72 bpm");
        QCOMPARE(value("Time"), "—");
        // With no arrangement both the label and its divider are null, so nothing is left to take
        // up room.
        QVERIFY(!box.arrangementLabel());
        QVERIFY(!box.arrangementDivider());

        chart.arrangement = { "Verse 1", "Chorus", "<b>Bridge</b>" };
        ChartMetaBox arranged(chart, std::nullopt);
        QCOMPARE(arranged.row("Title")->valueLabel()->text(), "—");
        QVERIFY(arranged.arrangementDivider());
        // The names are joined with commas, and the tags in the last one must appear as typed,
        // which needs the plain text format.
        QCOMPARE(arranged.arrangementLabel()->text(), "Verse 1, Chorus, <b>Bridge</b>");
        QCOMPARE(arranged.arrangementLabel()->textFormat(), Qt::PlainText);
    }

    void tempoText_data()
    {
        QTest::addColumn<double>("bpm");
        QTest::addColumn<QString>("shown");
        // The fraction is cut off and not rounded, or 72.9 would show as 73.
        QTest::newRow("fraction dropped") << 72.9 << "72 bpm";
        QTest::newRow("whole") << 120.0 << "120 bpm";
        // Converting a double that is not finite, or too large for the integer type, is undefined
        // in C++. This row and the next two therefore have to be caught before the conversion.
        QTest::newRow("not a number") << std::nan("") << "—";
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << "—";
        QTest::newRow("beyond 64 bits") << 1e300 << "—";
    }
    void tempoText()
    {
        QFETCH(double, bpm);
        QFETCH(QString, shown);
        ParsedChart chart;
        chart.bpm = bpm;
        ChartMetaBox box(chart, std::nullopt);
        QCOMPARE(box.row("Tempo")->valueLabel()->text(), shown);
    }

    void warningsTakeNoRoomWhenThereAreNone()
    {
        QWidget column;
        auto* layout = new QVBoxLayout(&column);
        // Without margins or spacing, whatever height the column asks for comes from the box
        // alone.
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        auto* none = new ChartWarningsBox({}, &column);
        layout->addWidget(none);
        column.show();
        // Showing a parent also shows its children unless they were hidden explicitly, so the
        // empty box must have hidden itself.
        QVERIFY(!none->isVisible());
        QCOMPARE(layout->sizeHint().height(), 0);

        // Equal warnings are not merged, and each one gets its own label.
        ChartWarningsBox two({ "Tempo unreadable", "Tempo unreadable" });
        QCOMPARE(two.warningLabels().size(), 2);
        for (QLabel* label : two.warningLabels())
            QCOMPARE(label->text(), "Tempo unreadable");
    }

    void panesShowThePdfOnlyForAPdfWithOriginalOn()
    {
        QTemporaryDir dir;
        // The capital extension checks that a PDF is recognised whatever the case of its name.
        const QString pdf = twoPagePdf(dir, "X.PDF");
        QVERIFY(!pdf.isEmpty());
        {
            auto* sidebar = new QLabel("side");
            auto* editor = new QLabel("editor");
            // The original is asked for here, but the file is no PDF, so there are still only two
            // panes.
            ChartImportPanesView text(dir.filePath("chart.txt"), true, std::nullopt, sidebar, editor);
            QCOMPARE(text.count(), 2);
            QVERIFY(!text.pdfPane());
            QCOMPARE(text.sidebarPane()->minimumWidth(), 260);
            QCOMPARE(text.sidebarPane()->maximumWidth(), 360);
            QCOMPARE(text.editorPane()->minimumWidth(), 340);
        }
        auto* sidebar = new QLabel("side");
        auto* editor = new QLabel("editor");
        // The opposite case is a PDF with the original switched off. The target is kept until the
        // pane exists, and "was blind" stands on the second page.
        ChartImportPanesView panes(pdf, false, ChartImportPanes::PdfTarget { "was blind", 0 }, sidebar, editor);
        panes.resize(1240, 600);
        panes.show();
        QCOMPARE(panes.count(), 2);
        // The panes are remembered before the switch, so the checks below can tell whether they
        // were kept or rebuilt.
        QWidget* sidePane = panes.sidebarPane();
        QWidget* editorPane = panes.editorPane();
        panes.setShowOriginal(true);
        QCOMPARE(panes.count(), 3);
        QVERIFY(panes.pdfPane());
        QCOMPARE(panes.pdfPane()->minimumWidth(), 300);
        // The other two stay as they were, their views included.
        QCOMPARE(panes.widget(0), sidePane);
        QCOMPARE(panes.widget(1), editorPane);
        // The caller's views sit inside the panes as children, so they are deleted along with
        // them.
        QCOMPARE(sidebar->parentWidget(), sidePane);
        QCOMPARE(editor->parentWidget(), editorPane);
        // The new pane looks for the target it was given.
        QCOMPARE(panes.pdfPane()->currentPage(), 1);
        panes.setShowOriginal(false);
        QCOMPARE(panes.count(), 2);
        // The pointer must be null straight after the switch, without waiting for the event loop.
        QVERIFY(!panes.pdfPane());
    }
};

TRESSOM_VIEW_TEST(ChartImportViewsTests)

#include "ChartImportViewsTests.moc"
