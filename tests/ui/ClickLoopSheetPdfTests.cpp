// The click-loop sheet while its helper program reads a chart PDF: the window answers mouse and
// keyboard, shows that it reads, and Cancel (by mouse, Space or Escape) kills the helper with
// nothing imported; a PDF the helper refuses is never shown beside a chart.
#include "ViewTestMain.h"
#include "ViewTestSupport.h"

#include "support/HostilePdfs.h"
#include "support/TestSupport.h"
#include "ui/arrangement/ClickLoopSheet.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>

namespace {

// A process of this id still exists (a zombie counts: nothing has reaped it).
bool processExists(qint64 pid) { return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno != ESRCH); }

// The PDF helpers this test program has started that still exist.
int helpersRunning()
{
    int count = 0;
    const QString me = QString::number(QCoreApplication::applicationPid());
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile status(QStringLiteral("/proc/") + pid + QStringLiteral("/status"));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(status.readAll());
        // The kernel keeps 15 characters of a program's name.
        if (text.contains(QStringLiteral("\nPPid:\t") + me + QLatin1Char('\n')) && text.startsWith(QStringLiteral("Name:\ttressom_pdf_rea")))
            ++count;
    }
    return count;
}

struct Shown {
    int count = 0;
    std::optional<ClickLoopSheet::ChartJob> job;
};

ClickLoopSheet::Inputs inputsReading(const QString& path, Shown& shown)
{
    ClickLoopSheet::Inputs inputs;
    inputs.charts.pickFile = [path]() -> std::optional<QString> { return path; };
    inputs.charts.presentChartSheet = [&shown](QWidget*, const ClickLoopSheet::ChartJob& job, const QList<QString>&, bool, auto, auto,
                                          std::function<void()> closed) {
        ++shown.count;
        shown.job = job;
        closed();
    };
    return inputs;
}

// "Import a Chart…" chosen from the lyrics menu with the arrow key, as a keyboard user does.
void importByKeyboard(ClickLoopSheet& sheet)
{
    QComboBox* menu = sheet.lyricsMenu();
    QCOMPARE(menu->itemData(menu->currentIndex() + 1).toString(), ClickLoopSheet::importValue());
    QTest::keyClick(menu, Qt::Key_Down);
}

} // namespace

class ClickLoopSheetPdfTests : public QObject {
    Q_OBJECT

private slots:
    void theWindowAnswersWhileAPdfIsReadAndCancelStopsIt()
    {
        QTemporaryDir dir;
        const QString slow = dir.filePath("slow.pdf");
        testsupport::writeBytes(slow, testsupport::cyclicPageTreePdf());
        Shown shown;
        ClickLoopSheet sheet(inputsReading(slow, shown));
        sheet.show();
        sheet.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&sheet));

        importByKeyboard(sheet);
        QVERIFY(sheet.readingChart());
        QVERIFY(sheet.readingLabel()->isVisible());
        QVERIFY(sheet.cancelReadingButton()->isVisible());
        const qint64 helper = sheet.pdfReaderProcessId();
        QVERIFY(processExists(helper));
        ViewTests::saveScreenshot(&sheet, QStringLiteral("arrangement-click-loop-reading-pdf"));

        // The window answers at once while the helper spins: a click and typing land.
        QTest::mouseClick(sheet.countInButton(2), Qt::LeftButton);
        QVERIFY(sheet.fields().countIn);
        QCOMPARE(sheet.fields().countInBars, int64_t(2));
        QTest::mouseClick(sheet.tempoField(), Qt::LeftButton);
        QTest::keyClicks(sheet.tempoField(), QStringLiteral("96"));
        QCOMPARE(sheet.fields().bpm, QStringLiteral("96"));
        QTest::qWait(300);
        QVERIFY(sheet.readingChart());

        // Cancel by mouse: the helper is gone, nothing imported, no error.
        QTest::mouseClick(sheet.cancelReadingButton(), Qt::LeftButton);
        QVERIFY(!sheet.readingChart());
        QVERIFY(!processExists(helper));
        QVERIFY(!sheet.cancelReadingButton()->isVisible());
        QVERIFY(!sheet.readingLabel()->isVisible());
        QVERIFY(!sheet.chartError());

        // By keyboard: Tab reaches Cancel and Space presses it.
        importByKeyboard(sheet);
        QVERIFY(sheet.readingChart());
        const qint64 second = sheet.pdfReaderProcessId();
        for (int i = 0; i < 20 && QApplication::focusWidget() != sheet.cancelReadingButton(); ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), sheet.cancelReadingButton());
        QTest::keyClick(sheet.cancelReadingButton(), Qt::Key_Space);
        QVERIFY(!sheet.readingChart());
        QVERIFY(!processExists(second));

        // Escape cancels the read and keeps the sheet open; the next Escape closes it.
        importByKeyboard(sheet);
        const qint64 third = sheet.pdfReaderProcessId();
        QVERIFY(processExists(third));
        QTest::keyClick(&sheet, Qt::Key_Escape);
        QVERIFY(!sheet.readingChart());
        QVERIFY(!processExists(third));
        QVERIFY(sheet.isVisible());
        QTest::qWait(200);
        QCOMPARE(shown.count, 0);
        QVERIFY(!sheet.chartError());

        // Closing the sheet while it reads stops the read too.
        importByKeyboard(sheet);
        const qint64 fourth = sheet.pdfReaderProcessId();
        QVERIFY(processExists(fourth));
        QTest::mouseClick(sheet.cancelButton(), Qt::LeftButton);
        QVERIFY(!sheet.isVisible());
        QVERIFY(!processExists(fourth));
        QCOMPARE(shown.count, 0);
        // Nor does a helper waiting for the next file outlive the sheet.
        QCOMPARE(helpersRunning(), 0);
    }

    void aPdfPastItsTimeLimitShowsWhy()
    {
        QTemporaryDir dir;
        const QString slow = dir.filePath("slow.pdf");
        testsupport::writeBytes(slow, testsupport::cyclicPageTreePdf());
        Shown shown;
        ClickLoopSheet::Inputs inputs = inputsReading(slow, shown);
        inputs.charts.pdfLimits.wallClockMs = 1'000;
        ClickLoopSheet sheet(inputs);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        importByKeyboard(sheet);
        QVERIFY(sheet.readingChart());
        QTRY_VERIFY_WITH_TIMEOUT(!sheet.readingChart(), 5000);
        const QString error = QStringLiteral("This PDF took too long to read: “slow.pdf” passed the 1 s time limit.");
        QCOMPARE(sheet.chartError().value_or(QString()), error);
        QVERIFY(sheet.chartErrorLabel()->isVisible());
        QCOMPARE(sheet.chartErrorLabel()->text(), error);
        QCOMPARE(shown.count, 0);
        ViewTests::saveScreenshot(&sheet, QStringLiteral("arrangement-click-loop-pdf-too-long"));
    }

    void aRefusedPdfIsNotShownBesideItsChart()
    {
        // A chart imported from a PDF that now spins: "Edit Chart…" opens the chart's own text
        // without the PDF beside it, and says why.
        QTemporaryDir dir;
        const QString slow = dir.filePath("slow.pdf");
        testsupport::writeBytes(slow, testsupport::cyclicPageTreePdf());
        Shown shown;
        ClickLoopSheet::Inputs inputs = inputsReading(slow, shown);
        inputs.charts.pdfLimits.wallClockMs = 800;
        inputs.fields.lyrics = TemplateSongBuilder::LoopLyrics(QStringLiteral("{Verse 1}\n[G]Hello there"), QStringLiteral("Hello"),
            TemplateSongBuilder::LoopLyrics::ChartContent::lyrics, {}, slow);
        ClickLoopSheet sheet(inputs);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QPushButton* edit = nullptr;
        for (QPushButton* button : sheet.findChildren<QPushButton*>())
            if (button->text() == QStringLiteral("Edit Chart…"))
                edit = button;
        QVERIFY(edit && edit->isVisible());
        // The sheet of a chart from a PDF starts its helper at once; it is named as itself only
        // once it has replaced the forked copy of this program.
        QTRY_COMPARE_WITH_TIMEOUT(helpersRunning(), 1, 5000);
        QTest::mouseClick(edit, Qt::LeftButton);
        QVERIFY(sheet.readingChart());
        QTRY_COMPARE_WITH_TIMEOUT(shown.count, 1, 5000);
        QVERIFY(!shown.job->url);
        QCOMPARE(shown.job->chart.body, QStringLiteral("{Verse 1}\n[G]Hello there"));
        QVERIFY(sheet.chartError().value_or(QString()).startsWith(QStringLiteral("This PDF took too long to read: “slow.pdf”")));
    }
};

TRESSOM_VIEW_TEST(ClickLoopSheetPdfTests)
#include "ClickLoopSheetPdfTests.moc"
