#include "document/Compression.h"

#include <cerrno>
#include <system_error>
#include <algorithm>
#include <zlib.h>

namespace tressom {

namespace {

// The first buffer: a gzip stream states its length (mod 2^32) in its last four bytes, which
// spares the doublings (each a fresh, zeroed buffer and a copy) a guess needs. The statement is
// only trusted within deflate's largest ratio, 1032 to 1; one byte more lets the end be seen
// without growing.
size_t firstBufferSize(const char* data, size_t size, size_t limit)
{
    size_t guess = std::max<size_t>(size * 6, 1 << 16);
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    if (size >= 18 && bytes[0] == 0x1f && bytes[1] == 0x8b) {
        const size_t stated = size_t(bytes[size - 4]) | size_t(bytes[size - 3]) << 8 | size_t(bytes[size - 2]) << 16
            | size_t(bytes[size - 1]) << 24;
        if (stated > guess && stated / 1032 <= size)
            guess = stated + 1;
    }
    return std::min(guess, limit + 1);
}

} // namespace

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
    out.resize(firstBufferSize(data, size, limit));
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

GzipStream::GzipStream(Sink sink) : m_sink(std::move(sink)), m_stream(std::make_unique<z_stream>())
{
    if (deflateInit2(m_stream.get(), Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw CompressionError("zlib: cannot start compression");
    m_out.resize(size_t(1) << 16);
}

GzipStream::~GzipStream()
{
    deflateEnd(m_stream.get());
}

void GzipStream::write(const char* data, size_t size)
{
    // avail_in is 32 bits wide.
    while (size > 0) {
        const size_t piece = std::min<size_t>(size, 1u << 30);
        pump(data, piece, Z_NO_FLUSH);
        data += piece;
        size -= piece;
    }
}

void GzipStream::finish()
{
    pump(nullptr, 0, Z_FINISH);
}

void GzipStream::pump(const char* data, size_t size, int flush)
{
    z_stream& s = *m_stream;
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    s.avail_in = uInt(size);
    while (true) {
        s.next_out = reinterpret_cast<Bytef*>(m_out.data());
        s.avail_out = uInt(m_out.size());
        const int rc = deflate(&s, flush);
        if (rc == Z_STREAM_ERROR)
            throw CompressionError("zlib: compression failed");
        if (const size_t have = m_out.size() - s.avail_out)
            m_sink(m_out.data(), have);
        if (flush == Z_FINISH ? rc == Z_STREAM_END : s.avail_out != 0)
            return;
    }
}

QByteArray deflateGzip(const char* data, size_t size)
{
    QByteArray out;
    GzipStream gzip([&](const char* piece, size_t n) { out.append(piece, qsizetype(n)); });
    gzip.write(data, size);
    gzip.finish();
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
