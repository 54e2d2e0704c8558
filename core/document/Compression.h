#pragma once
// zlib wrappers for Live files: inflate with gzip/zlib header detection, deflate to gzip.
#include <QByteArray>
#include <QFileDevice>
#include <stdexcept>
#include <string>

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

} // namespace tressom
