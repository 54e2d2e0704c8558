#pragma once
// zlib wrappers for Live files: inflate with gzip/zlib header detection (plain XML passes
// through), deflate to gzip.
#include "document/ReadReason.h"

#include <QByteArray>
#include <QFileDevice>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

typedef struct z_stream_s z_stream;

namespace tressom {

struct CompressionError : std::runtime_error {
    explicit CompressionError(const std::string& message, ReadReason::Kind reason = ReadReason::Kind::damaged)
        : std::runtime_error(message)
        , reason(reason)
    {
    }
    // What an inflate failure means for the file: unknownFormat, cutShort, damaged or tooLarge.
    ReadReason::Kind reason;
};

// Decompressed XML larger than this is refused, so a hostile file cannot exhaust memory.
constexpr size_t kMaxInflatedBytes = size_t(1) << 30;
// The largest file a set whose text fits that can be (a gzip header and stored deflate blocks add
// a little): a larger file is refused as too large before it is read.
constexpr int64_t kMaxSetFileBytes = int64_t(kMaxInflatedBytes) + int64_t(kMaxInflatedBytes >> 10);

// Where the text of a set saved as plain XML begins: after its UTF-8 byte-order mark, when it
// has one. Nothing when the data is no plain XML, that is when its first byte after the mark and
// white space is not '<'. A gzip or zlib stream never starts so.
std::optional<size_t> plainXmlStart(const char* data, size_t size);
// Whether the data starts as a gzip stream (its two magic bytes) or a zlib stream (a deflate
// header whose check bits hold). The other header bytes are zlib's to judge.
bool looksCompressed(const char* data, size_t size);

// The XML of a set: a gzip or zlib stream inflated, plain XML as it is (without its byte-order
// mark). Empty input gives empty output. Anything else, corrupt or cut-short data, and XML past
// `limit` (plain or inflated) throw, with the reason for the file. The length a gzip member
// states is taken at its word only within a ratio no set's text comes near; past it, memory
// grows with what really inflates, so a small file claiming a gigabyte is refused at once.
std::string inflateAuto(const char* data, size_t size, size_t limit = kMaxInflatedBytes);
// inflateAuto into `out`, whose memory is used again when it is large enough: fresh memory
// costs far more than inflating into it.
void inflateAutoInto(std::string& out, const char* data, size_t size, size_t limit = kMaxInflatedBytes);
// The text of a set saved as one whole gzip member, its stated length trusted as inflateAuto
// trusts it, inflated into `out` (its memory used again) without its CRC-32 checked: the CRC
// the member states, for the caller to check against the text. Nothing when the data is no
// such member or does not inflate to exactly its stated length; inflateAuto then tells why.
std::optional<uint32_t> inflateGzipUnchecked(std::string& out, const char* data, size_t size, size_t limit = kMaxInflatedBytes);
// The length of XML that a set saved as one whole gzip member states at its end, when the data
// may be such a member within `limit`; nothing otherwise.
std::optional<size_t> statedGzipLength(const char* data, size_t size, size_t limit = kMaxInflatedBytes);
// Inflates one whole gzip member of exactly `length` bytes (its stated length) into `out` at
// once, its CRC and length checked: whether it did. When not, inflateAuto reads the data and
// tells why.
bool inflateWholeGzip(const char* data, size_t size, char* out, size_t length);
// gzip header and trailer, default level.
QByteArray deflateGzip(const char* data, size_t size);

// Why a write to `file` failed. A write that comes back short leaves Qt with "Unknown error";
// the system's errno, taken right after the write, says what happened ("No space left on
// device").
std::string writeErrorText(const QFileDevice& file, int savedErrno);
// The same compression fed piece by piece, so that a large set is never held whole. Each
// compressed piece goes to the sink, which may throw to stop the stream; zlib failures throw
// CompressionError.
//
// With more than one thread the input is cut into blocks deflated side by side on the process's
// pool (ParallelWork), never on threads of the stream's own; each block is deflated alone, at about
// one stream's ratio on a set's text, and ends on a byte boundary, so the blocks join into one gzip
// member with one CRC-32. Only a few blocks are held at a time: as many being deflated as the
// stream has threads, and the one being filled. Input that fits one block is deflated on the
// calling thread, and so is every block of a stream made inside pool work; the bytes are the same
// wherever a block is deflated. The sink is only ever called on the calling thread.
class GzipStream {
public:
    using Sink = std::function<void(const char* data, size_t size)>;
    static constexpr size_t kBlockBytes = size_t(512) << 10;

    explicit GzipStream(Sink sink, unsigned threads = defaultThreads());
    ~GzipStream();
    GzipStream(const GzipStream&) = delete;
    GzipStream& operator=(const GzipStream&) = delete;

    void write(const char* data, size_t size);
    // Ends the stream with the gzip trailer; nothing may be written after it.
    void finish();

    // The threads a stream counts on unless told otherwise.
    static unsigned defaultThreads();

private:
    struct Block;
    struct Pending;

    void startStream();
    void pump(const char* data, size_t size, int flush);
    void submit(bool last);
    void emitFront();

    Sink m_sink;
    unsigned m_threads;
    std::unique_ptr<z_stream> m_stream;
    std::string m_out;

    // Block mode: the block being filled, the blocks under way in order, and the sums of what
    // has gone to the sink.
    std::string m_block;
    std::deque<std::unique_ptr<Pending>> m_pending;
    bool m_blocksStarted = false;
    unsigned long m_crc = 0;
    uint64_t m_total = 0;
    bool m_headerWritten = false;
};

} // namespace tressom
