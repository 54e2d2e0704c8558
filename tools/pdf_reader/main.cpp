// tressom_pdf_reader FILE.pdf: reads one chart PDF with the chart import and writes the answer as
// one frame on standard output (chart/PdfReaderProtocol.h). With --path-on-stdin it first waits
// for the path on standard input (until it closes): the application starts it ahead, while the
// user still chooses a file, so loading its libraries adds nothing to the import. The
// application starts it under the limits of chart/PdfReadLimits.h; running out of memory or
// processor time ends it with its own exit code, so the application can say which limit a PDF hit.
#include "chart/ChartPDFImport.h"
#include "chart/PdfReaderProtocol.h"
#include "qtpdf/QtPdfTextSource.h"

#include <QDir>
#include <QFile>
#include <QPdfDocument>
#include <QString>
#include <QTemporaryFile>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cerrno>
#include <new>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define TRESSOM_PDF_READER_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) || __has_feature(thread_sanitizer)
#define TRESSOM_PDF_READER_SANITIZED 1
#endif
#endif

namespace {

[[noreturn]] void outOfMemory()
{
    static const char message[] = "tressom_pdf_reader: out of memory\n";
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, message, sizeof message - 1);
    _exit(PdfReaderProtocol::exitOutOfMemory);
}

void outOfProcessorTime(int)
{
    static const char message[] = "tressom_pdf_reader: out of processor time\n";
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, message, sizeof message - 1);
    _exit(PdfReaderProtocol::exitCpuTime);
}

// A one-page chart in Helvetica with a ToUnicode map: read once while the path is still to come,
// it sets up what every read sets up the first time (the PDF engines, their fonts, the chart
// patterns), so the real read finds it done.
QByteArray warmUpPdf()
{
    const QByteArray content = "BT /F1 12 Tf 72 700 Td (VERSE 1) Tj ET BT /F1 12 Tf 72 686 Td (G C) Tj ET "
                               "BT /F1 12 Tf 72 672 Td (Amazing grace) Tj ET";
    const QByteArray cmap = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap 1 begincodespacerange <00> <FF> "
                            "endcodespacerange 1 beginbfrange <20> <7E> <0020> endbfrange endcmap CMapName currentdict /CMap "
                            "defineresource pop end end";
    const QByteArray objects[] = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding /ToUnicode 6 0 R >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Length " + QByteArray::number(cmap.size()) + " >>\nstream\n" + cmap + "\nendstream",
    };
    QByteArray pdf = "%PDF-1.4\n";
    QByteArray xref = "xref\n0 7\n0000000000 65535 f \n";
    int number = 0;
    for (const QByteArray& object : objects) {
        xref += QByteArray::number(pdf.size()).rightJustified(10, '0') + " 00000 n \n";
        pdf += QByteArray::number(++number) + " 0 obj\n" + object + "\nendobj\n";
    }
    const qsizetype start = pdf.size();
    return pdf + xref + "trailer\n<< /Size 7 /Root 1 0 R >>\nstartxref\n" + QByteArray::number(start) + "\n%%EOF\n";
}

void warmUp()
{
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/tressom-pdf-reader-XXXXXX.pdf"));
    const QByteArray pdf = warmUpPdf();
    if (!file.open() || file.write(pdf) != pdf.size() || !file.flush())
        return;
    ChartPDFImport::parseFile(file.fileName(), qtPdfTextOpener());
}

} // namespace

#ifndef TRESSOM_PDF_READER_SANITIZED
// Every allocation of the process comes through here: a failed one under the address-space
// limit ends the reading as out of memory, instead of a crash somewhere in an engine or a
// quietly shortened text. The heap's calls, and the mappings PDFium's own allocator asks the
// system for (glibc's heap maps through its internal entry, not these). The sanitizers bring
// their own.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);

void* malloc(size_t size)
{
    void* p = __libc_malloc(size);
    if (!p && size)
        outOfMemory();
    return p;
}

void* calloc(size_t count, size_t size)
{
    void* p = __libc_calloc(count, size);
    if (!p && count && size)
        outOfMemory();
    return p;
}

void* realloc(void* pointer, size_t size)
{
    void* p = __libc_realloc(pointer, size);
    if (!p && size)
        outOfMemory();
    return p;
}

void* mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset)
{
    void* p = reinterpret_cast<void*>(syscall(SYS_mmap, address, length, protection, flags, fd, offset));
    if (p == MAP_FAILED && errno == ENOMEM)
        outOfMemory();
    return p;
}

void* mmap64(void* address, size_t length, int protection, int flags, int fd, off_t offset)
{
    return mmap(address, length, protection, flags, fd, offset);
}
}
#endif

int main(int argc, char** argv)
{
    std::set_new_handler(outOfMemory);
    struct sigaction action {};
    action.sa_handler = outOfProcessorTime;
    sigemptyset(&action.sa_mask);
    sigaction(SIGXCPU, &action, nullptr);

    if (argc != 2) {
        std::fprintf(stderr, "usage: tressom_pdf_reader FILE.pdf | --path-on-stdin\n");
        return 2;
    }
    QString path;
    // The PDF engine is set up with its first document and torn down with its last: one kept
    // until the end holds it from the warm-up to the reading.
    QPdfDocument engine;
    if (std::strcmp(argv[1], PdfReaderProtocol::pathOnStdin) == 0) {
        warmUp();
        QByteArray name;
        char buffer[4096];
        ssize_t count = 0;
        while ((count = read(STDIN_FILENO, buffer, sizeof buffer)) > 0 && name.size() <= PdfReaderProtocol::maxPathBytes)
            name.append(buffer, count);
        // Closed without a path: the application no longer needs this reader.
        if (name.isEmpty() || name.size() > PdfReaderProtocol::maxPathBytes)
            _exit(2);
        path = QFile::decodeName(name);
    } else {
        path = QFile::decodeName(argv[1]);
    }
    PdfReaderProtocol::Answer answer;
    answer.chart = ChartPDFImport::parseFile(path, qtPdfTextOpener());
    const QByteArray frame = PdfReaderProtocol::frame(answer);
    const bool written = std::fwrite(frame.constData(), 1, size_t(frame.size()), stdout) == size_t(frame.size()) && std::fflush(stdout) == 0;
    // Tearing down the libraries' state would only cost time.
    _exit(written ? 0 : 1);
}
