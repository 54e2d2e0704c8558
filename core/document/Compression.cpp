#include "document/Compression.h"

#include <cerrno>
#include <system_error>
#include <zlib.h>

namespace tressom {

std::string inflateAuto(const char* data, size_t size, size_t limit)
{
    std::string out;
    if (size == 0)
        return out;
    z_stream s {};
    if (inflateInit2(&s, 15 + 32) != Z_OK)
        throw CompressionError("zlib: cannot start decompression");
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    size_t remaining = size;
    out.resize(std::min<size_t>(std::max<size_t>(size * 6, 1 << 16), limit + 1));
    size_t produced = 0;
    int rc = Z_OK;
    while (true) {
        if (s.avail_in == 0 && remaining > 0) {
            uInt chunk = uInt(std::min<size_t>(remaining, 1u << 30));
            s.avail_in = chunk;
            remaining -= chunk;
        }
        if (produced == out.size()) {
            if (out.size() > limit) {
                inflateEnd(&s);
                throw CompressionError("zlib: decompressed data is too large");
            }
            out.resize(std::min(out.size() * 2, limit + 1));
        }
        size_t room = std::min<size_t>(out.size() - produced, 1u << 30);
        s.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
        s.avail_out = uInt(room);
        rc = inflate(&s, Z_NO_FLUSH);
        produced += room - s.avail_out;
        if (rc == Z_STREAM_END)
            break;
        if (rc == Z_BUF_ERROR && s.avail_in == 0 && remaining == 0) {
            inflateEnd(&s);
            throw CompressionError(std::string("zlib: unexpected end of compressed data (") + zError(rc) + ")");
        }
        if (rc != Z_OK && rc != Z_BUF_ERROR) {
            std::string message = s.msg ? s.msg : "corrupt compressed data";
            inflateEnd(&s);
            throw CompressionError("zlib: " + message);
        }
        if (produced > limit) {
            inflateEnd(&s);
            throw CompressionError("zlib: decompressed data is too large");
        }
    }
    inflateEnd(&s);
    if (produced > limit)
        throw CompressionError("zlib: decompressed data is too large");
    out.resize(produced);
    return out;
}

QByteArray deflateGzip(const char* data, size_t size)
{
    z_stream s {};
    if (deflateInit2(&s, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw CompressionError("zlib: cannot start compression");
    QByteArray out;
    out.resize(qsizetype(deflateBound(&s, uLong(size)) + 64));
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    s.avail_in = uInt(size);
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = uInt(out.size());
    int rc = deflate(&s, Z_FINISH);
    if (rc != Z_STREAM_END) {
        deflateEnd(&s);
        throw CompressionError("zlib: compression failed");
    }
    out.resize(qsizetype(s.total_out));
    deflateEnd(&s);
    return out;
}

std::string writeErrorText(const QFileDevice& file, int savedErrno)
{
    if (savedErrno != 0)
        return std::generic_category().message(savedErrno);
    if (file.error() != QFileDevice::NoError)
        return file.errorString().toStdString();
    // No reason anywhere: a short write with nothing to blame is a full disk.
    return std::generic_category().message(ENOSPC);
}

} // namespace tressom
