// Chart PDFs read in the helper program under limits: good charts come back as the import in
// this process reads them, and hostile files end with an error that names the file and the
// limit they hit, within that limit.
#include "chart/ChartPDFImport.h"
#include "chart/PdfChartReader.h"
#include "qtpdf/QtPdfTextSource.h"
#include "support/ChartPdfForge.h"
#include "support/HostilePdfs.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <cerrno>
#include <functional>

#if defined(__SANITIZE_ADDRESS__)
#define READER_TESTS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define READER_TESTS_ASAN 1
#endif
#endif

namespace {

using Outcome = PdfChartReader::Outcome;

class PdfChartReaderTest : public ::testing::Test {
protected:
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir_.filePath(name);
        return testsupport::writeBytes(path, bytes);
    }
    QString write(ChartPdfForge& forge, const QString& name)
    {
        const QString path = dir_.filePath(name);
        forge.write(path);
        return path;
    }
    QTemporaryDir dir_;
};

// Whether a process of this id still exists (a zombie counts: it has not been reaped).
bool processExists(qint64 pid) { return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno != ESRCH); }

void spinEventsFor(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

TEST_F(PdfChartReaderTest, GoodChartsReadAsInThisProcess)
{
    ChartPdfForge chartPro;
    chartPro.addTextPage(pdfText("My Song", 50, 760, 16) + pdfText("Writer Name", 50, 742) + pdfText("Key: G Tempo: 72 Time: 4/4", 50, 724)
        + pdfText("VERSE 1", 50, 700) + pdfText("B", 50, 686) + pdfFlatPath(57, 686, 0.8) + pdfText("F", 98, 686)
        + pdfText("Amazing grace how sweet", 50, 672) + pdfText("CHORUS", 330, 700) + pdfText("Build with energy", 330, 686)
        + pdfText("G", 330, 672) + pdfText("How sweet the sound", 330, 658) + pdfText("Page 1/1", 50, 30, 8));
    ChartPdfForge songSelect;
    songSelect.addTextPage(pdfText("Amazing Grace", 72, 740, 16) + pdfText("[Key of G]", 72, 722) + pdfText("Verse 1", 72, 690)
        + pdfText("G          C", 72, 672) + pdfText("Amazing grace how sweet the sound", 72, 658) + pdfText("CCLI Song # 22025", 72, 40, 8));
    for (auto* forge : { &chartPro, &songSelect }) {
        const QString path = write(*forge, forge == &chartPro ? "Chart “Pro” é.pdf" : "songselect.pdf");
        SCOPED_TRACE(path.toStdString());
        const std::optional<ParsedChart> here = ChartPDFImport::parseFile(path, qtPdfTextOpener());
        ASSERT_TRUE(here);
        ASSERT_FALSE(here->body.isEmpty());
        const PdfChartReader::Result helper = PdfChartReader::read(path);
        EXPECT_EQ(helper.outcome, Outcome::chart) << helper.error.toStdString();
        EXPECT_TRUE(helper.error.isEmpty());
        ASSERT_TRUE(helper.chart);
        EXPECT_EQ(*helper.chart, *here);
    }
    // The Chart Pro layout went through the helper too: cues and the drawn flat.
    const auto cued = PdfChartReader::read(dir_.filePath("Chart “Pro” é.pdf"));
    ASSERT_TRUE(cued.chart);
    EXPECT_EQ(cued.chart->format, ChartFormat::chartPro);
    EXPECT_TRUE(cued.chart->body.contains("[Bb]Amazing")) << cued.chart->body.toStdString();
    EXPECT_EQ(cued.chart->sectionCues, (QList<ChartSectionCue> { { "Verse 1", "" }, { "Chorus", "Build with energy" } }));
}

// What the helper hands back for pages that are no chart is a chart with its warning, not an
// error: a scan (no text at all) and a manual (text, no chord), beside a printed two-column chart.
TEST_F(PdfChartReaderTest, ScansAndPagesThatAreNoChartComeBackWithTheirWarning)
{
    struct Case {
        const char* file;
        QString warning;
    };
    const std::vector<Case> cases {
        {"harbor-bell-scanned.ghostscript.pdf", "This PDF holds no text (a scanned page?): nothing was imported."},
        {"kettle-manual.chromium.pdf", "No chords were found: only lyrics were imported."},
        {"amazing-grace.latex.pdf", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = testsupport::fixturePath(QStringLiteral("chart/corpus/") + QString::fromLatin1(c.file));
        const std::optional<ParsedChart> here = ChartPDFImport::parseFile(path, qtPdfTextOpener());
        ASSERT_TRUE(here);
        const PdfChartReader::Result helper = PdfChartReader::read(path);
        EXPECT_EQ(helper.outcome, Outcome::chart) << helper.error.toStdString();
        ASSERT_TRUE(helper.chart);
        EXPECT_EQ(*helper.chart, *here);
        EXPECT_EQ(helper.chart->warnings, c.warning.isEmpty() ? QStringList() : QStringList {c.warning});
    }
}

TEST_F(PdfChartReaderTest, HostileFilesEndWithTheirLimit)
{
    PdfReadLimits shortCpu;
    shortCpu.cpuSeconds = 1;
    shortCpu.wallClockMs = 10'000;
    PdfReadLimits shortClock;
    shortClock.wallClockMs = 1'500;
    PdfReadLimits smallMemory;
    smallMemory.addressSpaceBytes = qint64(512) << 20;
    struct Case {
        const char* name;
        QByteArray bytes;
        PdfReadLimits limits;
        Outcome outcome;
        QString error;
    };
    static const char garbage[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR garbage \xff\xfe\0 %PDF-";
    const std::vector<Case> cases {
        { "cycle.pdf", testsupport::cyclicPageTreePdf(), shortCpu, Outcome::cpuTime,
            "This PDF took too long to read: “cycle.pdf” used up its 1 s of processor time." },
        { "cycle.pdf", testsupport::cyclicPageTreePdf(), shortClock, Outcome::wallClock,
            "This PDF took too long to read: “cycle.pdf” passed the 1.5 s time limit." },
#ifndef READER_TESTS_ASAN
        // 4 KB that inflate to twice the memory the helper may have.
        { "bomb.pdf", testsupport::flateBombPdf(1024), smallMemory, Outcome::memory,
            "This PDF needs more memory than a chart can: “bomb.pdf” passed the 512 MiB memory limit." },
#endif
        { "garbage.pdf", QByteArray(garbage, sizeof garbage - 1), PdfReadLimits {},
            Outcome::unopenable, "Couldn’t open “garbage.pdf” as a PDF." },
        { "empty.pdf", QByteArray(), PdfReadLimits {}, Outcome::unopenable, "Couldn’t open “empty.pdf” as a PDF." },
        { "cut.pdf", testsupport::cyclicPageTreePdf().left(120), PdfReadLimits {}, Outcome::unopenable,
            "Couldn’t open “cut.pdf” as a PDF." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error.toStdString());
        const QString path = write(c.name, c.bytes);
        QElapsedTimer timer;
        timer.start();
        const PdfChartReader::Result result = PdfChartReader::read(path, c.limits);
        // Never past the clock's limit, whichever limit ended it (a kill takes a moment).
        EXPECT_LT(timer.elapsed(), c.limits.wallClockMs + 2'000);
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.error, c.error);
        EXPECT_FALSE(result.chart);
    }
}

TEST_F(PdfChartReaderTest, ACrashOrAMissingOrSilentReaderNamesTheFile)
{
    const QString path = write("cycle.pdf", testsupport::cyclicPageTreePdf());
    // A crash: the helper ends on a signal while it reads.
    PdfChartReader reader;
    std::optional<PdfChartReader::Result> crashed;
    reader.start(path, [&](const PdfChartReader::Result& r) { crashed = r; });
    ASSERT_TRUE(reader.running());
    spinEventsFor(200);
    ASSERT_EQ(::kill(pid_t(reader.processId()), SIGSEGV), 0);
    for (int i = 0; i < 200 && !crashed; ++i)
        spinEventsFor(20);
    ASSERT_TRUE(crashed);
    EXPECT_EQ(crashed->outcome, Outcome::crashed);
    EXPECT_EQ(crashed->error, "Couldn’t read “cycle.pdf”: the PDF reader stopped unexpectedly.");
    EXPECT_FALSE(reader.running());

    const auto missing = PdfChartReader::read(path, {}, dir_.filePath("no-such-reader"));
    EXPECT_EQ(missing.outcome, Outcome::noReader);
    EXPECT_EQ(missing.error, "Couldn’t read “cycle.pdf”: the PDF reader (tressom_pdf_reader) could not be started.");

    // A program that exits at once without an answer.
    const QString silent = QStandardPaths::findExecutable("true");
    ASSERT_FALSE(silent.isEmpty());
    const auto nothing = PdfChartReader::read(path, {}, silent);
    EXPECT_EQ(nothing.outcome, Outcome::badOutput);
    EXPECT_EQ(nothing.error, "Couldn’t read “cycle.pdf”: the PDF reader gave no usable answer.");
}

TEST_F(PdfChartReaderTest, CancelKillsTheHelperAndReportsNothing)
{
    const QString path = write("cycle.pdf", testsupport::cyclicPageTreePdf());
    int reports = 0;
    auto reader = std::make_unique<PdfChartReader>();
    reader->start(path, [&](const PdfChartReader::Result&) { ++reports; });
    spinEventsFor(200);
    const qint64 pid = reader->processId();
    ASSERT_TRUE(processExists(pid));
    reader->cancel();
    EXPECT_FALSE(reader->running());
    EXPECT_FALSE(processExists(pid));
    // A new read on the same reader works; dropping the reader ends it the same way.
    reader->start(path, [&](const PdfChartReader::Result&) { ++reports; });
    spinEventsFor(100);
    const qint64 second = reader->processId();
    ASSERT_TRUE(processExists(second));
    reader.reset();
    EXPECT_FALSE(processExists(second));
    spinEventsFor(300);
    EXPECT_EQ(reports, 0);
}

TEST_F(PdfChartReaderTest, APreparedHelperReadsTheNextPdf)
{
    ChartPdfForge forge;
    forge.addTextPage(pdfText("VERSE 1", 50, 700) + pdfText("G", 50, 686) + pdfText("Amazing grace", 50, 672));
    const QString path = write(forge, "chart.pdf");
    PdfChartReader reader;
    reader.prepare();
    const qint64 waiting = reader.preparedProcessId();
    ASSERT_TRUE(processExists(waiting));
    reader.prepare(); // one waits at a time
    EXPECT_EQ(reader.preparedProcessId(), waiting);
    spinEventsFor(300);
    std::optional<PdfChartReader::Result> result;
    reader.start(path, [&](const PdfChartReader::Result& r) { result = r; });
    EXPECT_EQ(reader.processId(), waiting);
    EXPECT_EQ(reader.preparedProcessId(), 0);
    for (int i = 0; i < 250 && !result; ++i)
        spinEventsFor(20);
    ASSERT_TRUE(result);
    ASSERT_TRUE(result->chart) << result->error.toStdString();
    EXPECT_EQ(*result->chart, *ChartPDFImport::parseFile(path, qtPdfTextOpener()));
    // The answered helper ends (and is reaped) by itself soon after.
    for (int i = 0; i < 100 && processExists(waiting); ++i)
        spinEventsFor(20);
    EXPECT_FALSE(processExists(waiting));

    // A prepared helper that died while it waited is not used: the read starts a new one.
    reader.prepare();
    const qint64 dying = reader.preparedProcessId();
    ASSERT_EQ(::kill(pid_t(dying), SIGKILL), 0);
    spinEventsFor(200);
    result.reset();
    reader.start(path, [&](const PdfChartReader::Result& r) { result = r; });
    EXPECT_NE(reader.processId(), dying);
    for (int i = 0; i < 250 && !result; ++i)
        spinEventsFor(20);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->outcome, Outcome::chart);

    // Dropping the reader ends a helper still waiting.
    auto dropped = std::make_unique<PdfChartReader>();
    dropped->prepare();
    const qint64 idle = dropped->preparedProcessId();
    ASSERT_TRUE(processExists(idle));
    dropped.reset();
    EXPECT_FALSE(processExists(idle));
}

TEST_F(PdfChartReaderTest, TheWaitingThreadKeepsHandlingEvents)
{
    // While the helper reads, the thread that started it goes on: a timer of the event loop
    // fires many times before the read's time limit ends it.
    const QString path = write("cycle.pdf", testsupport::cyclicPageTreePdf());
    PdfReadLimits limits;
    limits.wallClockMs = 1'000;
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(10);
    const auto result = PdfChartReader::read(path, limits);
    EXPECT_EQ(result.outcome, Outcome::wallClock);
    EXPECT_GT(ticks, 30);
}

} // namespace
