#pragma once
// Every limit a chart PDF is read under, in one place. The application never parses a PDF
// itself: a helper program (tressom_pdf_reader) reads it under these limits, and a PDF that
// needs more is refused with an error naming the limit it hit.
#include <QtGlobal>

struct PdfReadLimits {
    // The helper's whole address space (RLIMIT_AS): its libraries and the reading together.
    // Builds with AddressSanitizer leave it unset: the sanitizer reserves terabytes up front.
    qint64 addressSpaceBytes = qint64(1) << 30;
    // The helper's processor time (RLIMIT_CPU), whole seconds; it still ends the helper if the
    // application is gone and no longer watches the clock.
    int cpuSeconds = 20;
    // From start to result; then the application kills the helper.
    int wallClockMs = 20'000;
    // The most the helper may write as its result; a chart is a few kilobytes.
    qint64 maxResultBytes = qint64(64) << 20;
};
