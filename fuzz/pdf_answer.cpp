// The PDF helper's answer as the application reads it: the helper parsed a hostile file, so its
// standard output is as untrusted as the file. The bytes arrive in pieces; after each the window
// asks whether the whole frame is there, and then unframes what it holds. The frame's size, once
// its header has come, stays the same however much more comes; only exactly one frame is
// accepted; an accepted answer framed again reads back, and from then on keeps the same.
#include "FuzzSupport.h"

#include "chart/PdfReaderProtocol.h"

#include <string>

namespace {

void check(bool promise, const std::string& what)
{
    if (!promise)
        fuzzing::violated("pdf_answer", what);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = fuzzing::bytesOf(data, size);

    // Pieces of growing sizes, as a pipe hands them over.
    QByteArray held;
    std::optional<qsizetype> known;
    std::optional<PdfReaderProtocol::Answer> answer;
    bool answered = false;
    for (qsizetype at = 0, piece = 1; at < bytes.size() && !answered; at += piece, piece = piece * 3 + 1) {
        held += bytes.mid(at, piece);
        const std::optional<qsizetype> frameSize = PdfReaderProtocol::frameSize(held);
        if (known)
            check(frameSize == known, "a frame's size changes as more of it comes");
        if (!frameSize)
            continue;
        check(*frameSize > held.indexOf('\n'), "a frame ends inside its own header");
        known = frameSize;
        if (held.size() >= *frameSize) {
            answered = true;
            answer = PdfReaderProtocol::unframe(held);
        }
    }

    const std::optional<PdfReaderProtocol::Answer> whole = PdfReaderProtocol::unframe(bytes);
    if (whole)
        check(PdfReaderProtocol::frameSize(bytes) == bytes.size(), "more or less than one frame accepted");
    if (answered && held == bytes)
        check(answer == whole, "the same bytes read twice differ");
    if (!whole)
        return 0;
    const std::optional<PdfReaderProtocol::Answer> again = PdfReaderProtocol::unframe(PdfReaderProtocol::frame(*whole));
    check(again.has_value(), "an accepted answer framed again is refused");
    const std::optional<PdfReaderProtocol::Answer> third = PdfReaderProtocol::unframe(PdfReaderProtocol::frame(*again));
    check(third == again, "an answer changes each time it is framed");
    return 0;
}
