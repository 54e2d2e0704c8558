#pragma once
// zlib wrappers for Live files: inflate with gzip/zlib header detection, deflate to gzip.
#include <QByteArray>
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

} // namespace tressom
