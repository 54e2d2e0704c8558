// tressom_pdf_reader FILE.pdf: reads one chart PDF with the chart import and writes the answer as
// one frame on standard output (chart/PdfReaderProtocol.h). With --path-on-stdin it first waits
// for the path on standard input (until it closes): the application starts it ahead, while the
// user still chooses a file, so loading its libraries adds nothing to the import. The
// application starts it under the limits of chart/PdfReadLimits.h; running out of memory or
// processor time ends it with its own exit code, so the application can say which limit a PDF hit.
#include "chart/ChartPDFImport.h"
#include "chart/ChartParse.h"
#include "chart/PdfReaderProtocol.h"
#include "qtpdf/QtPdfTextSource.h"

#include <QFile>
#include <QPdfDocument>
#include <QString>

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
    if (std::strcmp(argv[1], PdfReaderProtocol::pathOnStdin) == 0) {
        // While the path is still to come: what every read sets up once (the PDF engine, the
        // chart patterns) is set up now.
        {
            QPdfDocument engine;
            ChartParser::parse(QStringLiteral("Title\nKey: G Tempo: 72\nVERSE 1\nG C\nAmazing grace\n"));
        }
        QByteArray name;
        char buffer[4096];
        ssize_t count = 0;
        while ((count = read(STDIN_FILENO, buffer, sizeof buffer)) > 0 && name.size() <= PdfReaderProtocol::maxPathBytes)
            name.append(buffer, count);
        // Closed without a path: the application no longer needs this reader.
        if (name.isEmpty() || name.size() > PdfReaderProtocol::maxPathBytes)
            return 2;
        path = QFile::decodeName(name);
    } else {
        path = QFile::decodeName(argv[1]);
    }
    PdfReaderProtocol::Answer answer;
    answer.chart = ChartPDFImport::parseFile(path, qtPdfTextOpener());
    const QByteArray frame = PdfReaderProtocol::frame(answer);
    if (std::fwrite(frame.constData(), 1, size_t(frame.size()), stdout) != size_t(frame.size()) || std::fflush(stdout) != 0)
        return 1;
    // The answer is out; tearing down the libraries' state would only cost time.
    _exit(0);
}
