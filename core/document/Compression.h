#pragma once
// zlib wrappers for Live files: inflate with gzip/zlib header detection, deflate to gzip.
#include <QByteArray>
#include <QFileDevice>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

typedef struct z_stream_s z_stream;

namespace tressom {

struct CompressionError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Decompressed XML larger than this is refused, so a hostile file cannot exhaust memory.
constexpr size_t kMaxInflatedBytes = size_t(1) << 30;

// Empty input gives empty output; data with neither header, corrupt or truncated data throws.
std::string inflateAuto(const char* data, size_t size, size_t limit = kMaxInflatedBytes);
// gzip header and trailer, default level.
QByteArray deflateGzip(const char* data, size_t size);

// Why a write to `file` failed. A write that comes back short leaves Qt with "Unknown error";
// the system's errno, taken right after the write, says what happened ("No space left on
// device").
std::string writeErrorText(const QFileDevice& file, int savedErrno);
// The same compression fed piece by piece, so that a large set is never held whole. Each
// compressed piece goes to the sink, which may throw to stop the stream; zlib failures throw
// CompressionError.
class GzipStream {
public:
    using Sink = std::function<void(const char* data, size_t size)>;
    explicit GzipStream(Sink sink);
    ~GzipStream();
    GzipStream(const GzipStream&) = delete;
    GzipStream& operator=(const GzipStream&) = delete;

    void write(const char* data, size_t size);
    // Ends the stream with the gzip trailer; nothing may be written after it.
    void finish();

private:
    void pump(const char* data, size_t size, int flush);

    Sink m_sink;
    std::unique_ptr<z_stream> m_stream;
    std::string m_out;
};

} // namespace tressom
