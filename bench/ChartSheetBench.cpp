// The chart lyrics sheet on the offscreen platform: keystrokes in a 2,000-line chart (about
// 120 KB) with its PDF beside it, each timed from the key to the caret line, the highlight and
// the PDF pane's lookup; then the lane reading of 25 generated song sets of ~5 MB XML, with a
// heartbeat timer that records the longest stall of the GUI thread, against one plain read of
// every set.
//
// Usage: bench_chart_sheet [keystrokes] [sets] [folder]
#include "BenchArguments.h"
#include "SongGenerator.h"

#include "lanes/LyricClips.h"
#include "support/ChartPdfFiles.h"
#include "ui/chart/ChartEditing.h"
#include "ui/chart/ChartImportPanesView.h"
#include "ui/chart/ChartLyricsSheet.h"
#include "ui/chart/OriginalPDFPane.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdlib>

namespace {

// Verses of five lines are added until there are enough, then the surplus is cut: 2000 lines are
// exactly 400 verses, while 42 would be cut from 45. The verse number keeps many of the lines
// distinct.
QString chartBody(int lines)
{
    QStringList body;
    for (int i = 0; body.size() < lines; ++i) {
        body << QStringLiteral("{Verse %1}").arg(i + 1);
        body << QStringLiteral("[G]Amazing [C]grace how [G]sweet the sound, verse %1 line one").arg(i + 1);
        body << QStringLiteral("[D]That saved a [G]wretch like me, verse %1 line two").arg(i + 1);
        body << QStringLiteral("[G]I once was [C]lost but [G]now am found, and so the song goes on and on");
        body << QStringLiteral("[Em]Was blind but [D]now I [G]see, and so the song goes on and on again");
    }
    return body.mid(0, lines).join(QLatin1Char('\n'));
}

// Takes a copy, so the caller's samples keep their order. The index is p times the count, capped
// at the last one: of 200 values, 0.5 picks index 100, and 1.0 gives 200, capped to 199, the
// maximum. The list must not be empty, or size() - 1 wraps round.
double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

} // namespace

int main(int argc, char** argv)
{
    // The platform is chosen while QApplication is constructed, so this has to come first. A value
    // already set in the environment is kept.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The floor of 1 also covers text that is not a number, which reads as 0, so there is at least
    // one sample for percentile.
    const int keystrokes = countArgument(argc, argv, 1, 200);
    const int setCount = countArgument(argc, argv, 2, 25);
    QTemporaryDir temporary;
    const QString folder = folderArgument(argc, argv, 3, temporary);

    // ---- keystrokes
    ParsedChart chart;
    chart.format = ChartFormat::standard;
    chart.title = QStringLiteral("Amazing Grace");
    chart.body = chartBody(2000);
    std::vector<QStringList> pages;
    const QStringList lines = chart.body.split(QLatin1Char('\n'));
    // 36 chart lines go to a page: 2000 lines make 55 full pages and a last one of 20.
    for (int at = 0; at < lines.size(); at += 36) {
        QStringList page;
        for (const QString& line : lines.mid(at, 36))
            page << ChartImportPanes::pdfQuery(line).value_or(QString());
        pages.push_back(page);
    }
    const QString pdf = folder + QStringLiteral("/Grace.pdf");
    testsupport::writeTextPdf(pdf, pages);
    std::printf("chart: %d lines, %lld KB of text; PDF of %zu pages\n", int(lines.size()),
        qlonglong(chart.body.toUtf8().size() / 1024), pages.size());

    {
        ChartLyricsSheet sheet(chart, pdf, std::nullopt, {}, false, {}, {});
        sheet.show();
        QTest::qWaitForWindowExposed(&sheet);
        QCoreApplication::processEvents();
        QPlainTextEdit* text = sheet.editor()->textView();
        QTextCursor cursor(text->document());
        cursor.setPosition(int(chart.body.size() / 2));
        cursor.movePosition(QTextCursor::EndOfBlock);
        text->setTextCursor(cursor);
        // Handles what moving the caret set off, so that it is not charged to the first keystroke.
        QCoreApplication::processEvents();
        std::vector<double> times, edits;
        for (int i = 0; i < keystrokes; ++i) {
            QElapsedTimer timer;
            timer.start();
            // Letters, brackets (which pair up across lines) and new lines.
            const char key = "ab[c]d\n"[i % 7];
            if (key == '\n')
                QTest::keyClick(text, Qt::Key_Return);
            else
                QTest::keyClicks(text, QString(QLatin1Char(key)));
            // Read from the same running timer as the total below, so an edit's time is part of
            // its keystroke's time, not an addition to it.
            edits.push_back(double(timer.nsecsElapsed()) / 1e6);
            QCoreApplication::processEvents(); // the caret line and the PDF lookup it starts
            times.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        std::printf("keystroke: median %.2f ms, 95th %.2f ms, max %.2f ms over %d (target <= 16 ms)\n",
            percentile(times, 0.5), percentile(times, 0.95), percentile(times, 1.0), keystrokes);
        std::printf("  of which the edit and highlight: median %.2f ms, max %.2f ms\n", percentile(edits, 0.5),
            percentile(edits, 1.0));
        std::printf("PDF pane turned %d times\n", sheet.panes()->pdfPane() ? sheet.panes()->pdfPane()->jumpCount() : 0);
        sheet.reject();
    }

    // ---- lane reading
    QStringList sources;
    double megabytes = 0;
    for (int i = 0; i < setCount; ++i) {
        std::string xml = songXML(i);
        // The quotes are part of the match, so a name such as "Synth 10" is left alone. The search
        // resumes after the inserted text.
        for (const auto& [from, to] : { std::pair { std::string("\"Synth 1\""), std::string("\"Lyrics +LYRICS\"") },
                 std::pair { std::string("\"Synth 2\""), std::string("\"Chords +LYRICS\"") } })
            for (size_t at = xml.find(from); at != std::string::npos; at = xml.find(from, at + to.size()))
                xml.replace(at, from.size(), to);
        megabytes += double(xml.size()) / 1e6;
        const QString path = folder + QStringLiteral("/song%1.als").arg(i);
        writeGzip(path, xml);
        sources << path;
    }
    std::printf("lane sources: %d sets, %.1f MB of XML\n", setCount, megabytes);

    size_t lanes = 0;
    for (const QString& path : sources) // warms the file cache for both runs alike
        lanes += TemplateSongBuilder::readLyricClips(path).size();
    QElapsedTimer plain;
    plain.start();
    // The first pass only warms the cache; its count is dropped so that the lanes of the timed
    // pass are not counted twice.
    lanes = 0;
    for (const QString& path : sources)
        lanes += TemplateSongBuilder::readLyricClips(path).size();
    const double plainMs = double(plain.nsecsElapsed()) / 1e6;
    std::printf("one read of each set: %.0f ms (%zu lanes)\n", plainMs, lanes);

    {
        QElapsedTimer sinceTick;
        double longestStall = 0;
        QTimer heartbeat;
        heartbeat.setInterval(2);
        // The timer fires on the GUI thread, so a tick comes late whenever that thread is busy.
        // The gap includes the 2 ms interval itself: an idle loop shows about 2 ms, not 0.
        QObject::connect(&heartbeat, &QTimer::timeout, [&] {
            longestStall = std::max(longestStall, double(sinceTick.nsecsElapsed()) / 1e6);
            sinceTick.restart();
        });
        ParsedChart small = chart;
        small.body = chartBody(40); // the lanes are measured here, not the editor
        QElapsedTimer reading;
        // Started before the sheet is constructed, so the reported time also covers building the
        // window and its first paint.
        reading.start();
        ChartLyricsSheet sheet(small, std::nullopt, std::nullopt, sources, false, {}, {});
        sheet.show();
        QCoreApplication::processEvents(); // the first paint is the window's, not the reading's
        // Has to run before the heartbeat starts, because the first tick already reads it.
        sinceTick.start();
        heartbeat.start();
        longestStall = 0;
        // Waits by running the event loop, which lets the heartbeat tick meanwhile. After ten
        // minutes it gives up and returns false, printed as NOT DONE.
        const bool read = QTest::qWaitFor([&sheet] { return !sheet.readingLanes(); }, 600000);
        const double readMs = double(reading.nsecsElapsed()) / 1e6;
        heartbeat.stop();
        // The ratio is against the timed plain pass: 500 ms here after 400 ms there prints 1.25.
        // Targets are only printed; missing one does not change the exit code.
        std::printf("sheet's reading: %s in %.0f ms (%.2f x one read; target <= 1.5), %lld lanes; longest GUI "
                    "stall %.1f ms (target <= 20)\n",
            read ? "done" : "NOT DONE", readMs, readMs / plainMs, qlonglong(sheet.existing().size()), longestStall);
        sheet.reject();
    }
    return 0;
}
