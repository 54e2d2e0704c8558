// What reading a chart PDF in the helper program adds to its import, for generated charts of 1
// and 10 pages: the median of 9 imports in this process, against the median of 9 through
// tressom_pdf_reader started cold (program start, reading, answer) and through a helper
// prepared ahead, as the window prepares one while the user chooses the file (path sent,
// reading, answer). "added" is the prepared helper's time over the import in this process.
// Usage: bench_pdf_reader
#include "chart/ChartPDFImport.h"
#include "chart/PdfChartReader.h"
#include "qtpdf/QtPdfTextSource.h"
#include "support/ChartPdfForge.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

QString writeChart(const QString& path, int pages)
{
    ChartPdfForge forge;
    for (int p = 0; p < pages; ++p) {
        std::string c = p == 0 ? pdfText("My Song", 50, 770, 16) + pdfText("Key: G Tempo: 72", 50, 752) : "";
        double y = 720;
        for (const char* heading : { "VERSE 1", "CHORUS", "BRIDGE" }) {
            c += pdfText(heading, 50, y) + pdfText("Build with energy", 320, y);
            y -= 16;
            for (int l = 0; l < 4; ++l) {
                c += pdfText("B", 50, y) + pdfFlatPath(57, y, 0.8) + pdfText("F", 98, y) + pdfText("Gsus4", 140, y);
                y -= 14;
                c += pdfText("Amazing grace how sweet the sound", 50, y);
                y -= 18;
            }
        }
        forge.addTextPage(c + pdfText("Page " + std::to_string(p + 1), 50, 30, 8));
    }
    forge.write(path);
    return path;
}

// With `measured`, run times itself and leaves its time there (the prepared helper's wait is
// not part of the import).
double medianMs(const std::function<bool()>& run, const double* measured = nullptr)
{
    run(); // warm-up: the file and the libraries in the page cache
    std::vector<double> times;
    for (int i = 0; i < 9; ++i) {
        QElapsedTimer timer;
        timer.start();
        if (!run())
            return -1;
        times.push_back(measured ? *measured : double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    std::printf("helper: %s\n", qPrintable(PdfChartReader::defaultProgram()));
    std::printf("%-6s %16s %12s %14s %11s\n", "pages", "in process (ms)", "cold (ms)", "prepared (ms)", "added (ms)");
    double lastPreparedMs = 0;
    for (int pages : { 1, 10 }) {
        const QString path = writeChart(dir.filePath(QStringLiteral("chart%1.pdf").arg(pages)), pages);
        std::optional<ParsedChart> here;
        const double inProcess = medianMs([&] {
            here = ChartPDFImport::parseFile(path, qtPdfTextOpener());
            return here.has_value();
        });
        PdfChartReader::Result helper;
        const double throughHelper = medianMs([&] {
            helper = PdfChartReader::read(path);
            return helper.chart.has_value();
        });
        PdfChartReader reader;
        PdfChartReader::Result prepared;
        const double throughPrepared = medianMs([&] {
            reader.prepare();
            // The user's moment in the file panel: the helper loads meanwhile.
            QElapsedTimer choosing;
            choosing.start();
            while (choosing.elapsed() < 1500)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            QEventLoop loop;
            bool done = false;
            QElapsedTimer timer;
            timer.start();
            reader.start(path, [&](const PdfChartReader::Result& r) {
                prepared = r;
                done = true;
                loop.quit();
            });
            if (!done)
                loop.exec();
            lastPreparedMs = double(timer.nsecsElapsed()) / 1e6;
            return prepared.chart.has_value();
        }, &lastPreparedMs);
        if (inProcess < 0 || throughHelper < 0 || throughPrepared < 0 || !(helper.chart == here) || !(prepared.chart == here)) {
            std::fprintf(stderr, "the %d-page chart did not read the same: %s%s\n", pages, qPrintable(helper.error), qPrintable(prepared.error));
            return 1;
        }
        std::printf("%-6d %16.1f %12.1f %14.1f %11.1f\n", pages, inProcess, throughHelper, throughPrepared, throughPrepared - inProcess);
    }
    return 0;
}
