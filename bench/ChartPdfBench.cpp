// Times the PDF chart import on generated Chart Pro charts of 10, 20 and 40 pages: two columns
// per page, each with headings, chord lines whose flats are drawn as paths, lyrics and notes.
// Each size is imported once to warm up, then the median of 5 imports on one thread is printed
// with the time per page; peak RSS is printed at the end.
// Usage: bench_chart_pdf [--show]   --show prints the start of the 10-page chart's body and its
//                                   warnings first, to see what was timed
//        bench_chart_pdf --corpus <dir>   times every PDF of the chart corpus instead, and its
//                                   first page printed ten times over: medians of 9 warm
//                                   imports on one thread, wall and processor time
#include "chart/ChartPDFImport.h"
#include "qtpdf/QtPdfTextSource.h"
#include "support/ChartPdfForge.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <time.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string column(double x, int page)
{
    static const char* const headings[] = {"VERSE 1", "CHORUS", "VERSE 2", "BRIDGE", "TAG"};
    std::string c;
    double y = 720;
    for (int s = 0; s < 3; ++s) {
        c += pdfText(headings[(page + s) % 5], x, y);
        y -= 16;
        c += pdfText("Build with energy", x, y);
        y -= 16;
        for (int l = 0; l < 3; ++l) {
            c += pdfText("B", x, y) + pdfFlatPath(x + 7, y, 0.8) + pdfText("F", x + 48, y) + pdfText("E", x + 84, y)
                + pdfFlatPath(x + 91, y, 0.8) + pdfText("sus4", x + 98, y);
            y -= 14;
            c += pdfText("Amazing grace how sweet the", x, y);
            y -= 18;
        }
    }
    return c;
}

QString writeChart(const QString& path, int pages)
{
    ChartPdfForge forge;
    for (int p = 0; p < pages; ++p) {
        std::string content = p == 0 ? pdfText("My Song", 50, 770, 16) + pdfText("Key: G Tempo: 72", 50, 752) : "";
        content += column(50, p) + column(320, p) + pdfText("Page " + std::to_string(p + 1) + "/" + std::to_string(pages), 50, 30, 8);
        forge.addTextPage(content);
    }
    forge.write(path);
    return path;
}

double medianMs(const QString& path, int& bodyLines)
{
    const auto opener = qtPdfTextOpener();
    ChartPDFImport::parseFile(path, opener); // warm-up
    std::vector<double> times;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer timer;
        timer.start();
        const auto chart = ChartPDFImport::parseFile(path, opener);
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        bodyLines = chart ? int(chart->body.count(QLatin1Char('\n'))) + 1 : 0;
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

double processCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

struct Timing {
    double wallMs = 0, cpuMs = 0;
};

// Medians of 9 warm imports, wall and processor time apart.
Timing timeImports(const QString& path, const PdfTextOpener& opener)
{
    ChartPDFImport::parseFile(path, opener); // warm-up
    std::vector<double> walls, cpus;
    for (int i = 0; i < 9; ++i) {
        QElapsedTimer timer;
        const double cpu = processCpuMs();
        timer.start();
        ChartPDFImport::parseFile(path, opener);
        walls.push_back(double(timer.nsecsElapsed()) / 1e6);
        cpus.push_back(processCpuMs() - cpu);
    }
    std::sort(walls.begin(), walls.end());
    std::sort(cpus.begin(), cpus.end());
    return {walls[walls.size() / 2], cpus[cpus.size() / 2]};
}

// The file's first page ten times over, as one PDF.
bool writeTenPages(const QString& from, const QString& to)
{
    try {
        QPDF source;
        source.setSuppressWarnings(true);
        source.processFile(from.toLocal8Bit().constData());
        QPDF out;
        out.emptyPDF();
        QPDFPageDocumentHelper pages(out);
        const auto first = QPDFPageDocumentHelper(source).getAllPages().at(0);
        for (int i = 0; i < 10; ++i)
            pages.addPage(QPDFPageObjectHelper(out.copyForeignObject(first.getObjectHandle())), false);
        QPDFWriter writer(out, to.toLocal8Bit().constData());
        writer.write();
        return true;
    } catch (...) {
        return false;
    }
}

int corpusMode(const QString& folder)
{
    const auto opener = qtPdfTextOpener();
    const QStringList files = QDir(folder).entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name);
    QTemporaryDir dir;
    if (files.isEmpty() || !dir.isValid())
        return 1;
    std::printf("%-40s %5s %10s %10s %14s %14s\n", "corpus PDF", "pages", "wall (ms)", "cpu (ms)", "10 pp wall", "10 pp cpu");
    Timing worstTen;
    for (const QString& name : files) {
        const QString path = QDir(folder).filePath(name);
        auto source = opener(path);
        const int pages = source ? std::max(1, source->pageCount()) : 1;
        const Timing file = timeImports(path, opener);
        const QString ten = dir.filePath(QStringLiteral("ten.pdf"));
        Timing tenPages{-1, -1};
        if (writeTenPages(path, ten))
            tenPages = timeImports(ten, opener);
        worstTen.wallMs = std::max(worstTen.wallMs, tenPages.wallMs);
        worstTen.cpuMs = std::max(worstTen.cpuMs, tenPages.cpuMs);
        std::printf("%-40s %5d %10.1f %10.1f %14.1f %14.1f\n", name.toUtf8().constData(), pages, file.wallMs, file.cpuMs,
            tenPages.wallMs, tenPages.cpuMs);
    }
    std::printf("slowest 10-page import: %.1f ms wall, %.1f ms cpu\n", worstTen.wallMs, worstTen.cpuMs);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 2 && std::string(argv[1]) == "--corpus")
        return corpusMode(QString::fromLocal8Bit(argv[2]));
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    if (argc > 1 && std::string(argv[1]) == "--show") {
        const auto chart = ChartPDFImport::parseFile(writeChart(dir.filePath("show.pdf"), 10), qtPdfTextOpener());
        if (!chart)
            return 1;
        std::printf("%s\n%s\n\n", chart->body.section(QLatin1Char('\n'), 0, 11).toUtf8().constData(),
            chart->warnings.join(QLatin1Char('\n')).toUtf8().constData());
    }
    std::printf("%-6s %12s %14s %11s\n", "pages", "import (ms)", "per page (ms)", "body lines");
    for (int pages : {10, 20, 40}) {
        const QString path = writeChart(dir.filePath(QStringLiteral("chart%1.pdf").arg(pages)), pages);
        int lines = 0;
        const double ms = medianMs(path, lines);
        std::printf("%-6d %12.1f %14.2f %11d\n", pages, ms, ms / pages, lines);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak RSS: %.1f MiB\n", double(usage.ru_maxrss) / 1024.0);
    return 0;
}
