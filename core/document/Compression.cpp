#include "document/Compression.h"

#include "document/DeflateBlocks.h"

#include "foundation/FreeMemory.h"
#include "foundation/ParallelWork.h"

#include <cerrno>
#include <cstdint>
#include <system_error>
#include <algorithm>
#include <libdeflate.h>
#include <memory>
#include <mutex>
#include <pugixml.hpp>
#include <string_view>
#include <vector>
#include <zlib.h>

namespace tressom {

namespace {

// A gzip member states its length in its last four bytes, but only the inflate tells whether
// the text is there: a 1 MB file may claim a gigabyte. Memory is taken at once for a stated
// length only up to this many times the compressed size, well past what a set's text deflates
// to (5 to 15 times); a longer claim gets memory as its text really inflates.
constexpr size_t kTrustedRatio = 64;

// The stated length of a whole gzip member, when it is within `limit` and the trusted ratio.
std::optional<size_t> trustedGzipLength(const char* data, size_t size, size_t limit)
{
    const std::optional<size_t> stated = statedGzipLength(data, size, limit);
    if (!stated || *stated / kTrustedRatio > size)
        return std::nullopt;
    return stated;
}

// The first buffer: a trusted stated length spares the doublings (each a fresh, zeroed buffer
// and a copy) a guess needs; one byte more lets the end be seen without growing.
size_t firstBufferSize(const char* data, size_t size, size_t limit)
{
    size_t guess = std::max<size_t>(size * 6, 1 << 16);
    if (const std::optional<size_t> stated = trustedGzipLength(data, size, SIZE_MAX); stated && *stated > guess)
        guess = *stated + 1;
    return std::min(guess, limit + 1);
}

// Whether text a stream stopped giving is a clean start of XML: it holds no byte XML never
// holds, and its first fault lies in its last tag, where it was cut, not before. Parses the text
// in place (it is given up).
bool startsCleanly(char* text, size_t size)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    for (size_t i = 0; i < size; ++i)
        if (bytes[i] < 0x20 && bytes[i] != '\t' && bytes[i] != '\n' && bytes[i] != '\r')
            return false;
    const size_t lastTag = std::string_view(text, size).rfind('<');
    if (lastTag == std::string_view::npos)
        return true;
    pugi::xml_document document;
    const pugi::xml_parse_result result = document.load_buffer_inplace(text, size, pugi::parse_minimal, pugi::encoding_utf8);
    return result || size_t(result.offset) >= lastTag;
}

CompressionError tooLarge()
{
    return CompressionError("zlib: decompressed data is too large", ReadReason::Kind::tooLarge);
}

} // namespace

std::optional<size_t> plainXmlStart(const char* data, size_t size)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    const size_t start = size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF ? 3 : 0;
    for (size_t i = start; i < size; ++i) {
        const unsigned char c = bytes[i];
        if (c == '<')
            return start;
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            return std::nullopt;
    }
    return std::nullopt;
}

bool looksCompressed(const char* data, size_t size)
{
    if (size < 2)
        return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    if (bytes[0] == 0x1f && bytes[1] == 0x8b)
        return true;
    // zlib: deflate with a window of at most 32 KB, and the two bytes a multiple of 31.
    return (bytes[0] & 0x0f) == 8 && (bytes[0] >> 4) <= 7 && ((unsigned(bytes[0]) << 8) | bytes[1]) % 31 == 0;
}

std::string inflateAuto(const char* data, size_t size, size_t limit)
{
    std::string out;
    if (size == 0)
        return out;
    if (const std::optional<size_t> start = plainXmlStart(data, size)) {
        if (size - *start > limit)
            throw tooLarge();
        out.assign(data + *start, size - *start);
        return out;
    }
    if (!looksCompressed(data, size))
        throw CompressionError("neither gzip, zlib nor XML data", ReadReason::Kind::unknownFormat);
    // A set file as Live writes it inflates at once, at about twice zlib's speed; other streams
    // (zlib data, a member with more after it, a damaged or cut one) go zlib's way, which also
    // tells why one fails. Both give the same text.
    if (const std::optional<size_t> stated = trustedGzipLength(data, size, limit)) {
        std::string whole;
        whole.reserve(*stated);
        adviseLargePages(whole.data(), whole.capacity());
        whole.resize(*stated);
        if (inflateWholeGzip(data, size, whole.data(), whole.size()))
            return whole;
    }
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
                throw tooLarge();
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
            // A stream that stops early is cut short when what it gave is a clean start of XML;
            // damaged data decodes into text that goes wrong before its end, and may run on past
            // where the file ends.
            throw CompressionError(std::string("zlib: unexpected end of compressed data (") + zError(rc) + ")",
                                   startsCleanly(out.data(), produced) ? ReadReason::Kind::cutShort : ReadReason::Kind::damaged);
        }
        if (rc != Z_OK && rc != Z_BUF_ERROR) {
            std::string message = s.msg ? s.msg : "corrupt compressed data";
            inflateEnd(&s);
            throw CompressionError("zlib: " + message);
        }
        if (produced > limit) {
            inflateEnd(&s);
            throw tooLarge();
        }
    }
    inflateEnd(&s);
    if (produced > limit)
        throw tooLarge();
    out.resize(produced);
    return out;
}

namespace {

// `out` sized to `length`, with room for somewhat larger texts to come, each of which would
// otherwise move it.
void sizeReused(std::string& out, size_t length)
{
    if (out.capacity() < length) {
        out.clear();
        out.reserve(length + length / 4);
        adviseLargePages(out.data(), out.capacity());
    }
    out.resize(length);
}

// The length of a gzip member's header (with its optional fields); nothing when it is no gzip
// header deflate data follows.
std::optional<size_t> gzipHeaderLength(const unsigned char* bytes, size_t size)
{
    enum : unsigned char { hcrc = 2, extra = 4, name = 8, comment = 16, reserved = 0xe0 };
    if (size < 18 || bytes[0] != 0x1f || bytes[1] != 0x8b || bytes[2] != 8 || (bytes[3] & reserved))
        return std::nullopt;
    const unsigned char flags = bytes[3];
    size_t at = 10;
    if (flags & extra) {
        if (size - at < 2)
            return std::nullopt;
        at += 2 + (size_t(bytes[at]) | size_t(bytes[at + 1]) << 8);
    }
    for (const unsigned char text : { name, comment })
        if (flags & text) {
            while (at < size && bytes[at] != 0)
                ++at;
            ++at;
        }
    if (flags & hcrc)
        at += 2;
    if (at + 8 > size)
        return std::nullopt;
    return at;
}

} // namespace

void inflateAutoInto(std::string& out, const char* data, size_t size, size_t limit)
{
    if (const std::optional<size_t> stated = trustedGzipLength(data, size, limit)) {
        sizeReused(out, *stated);
        if (inflateWholeGzip(data, size, out.data(), out.size()))
            return;
    }
    out = inflateAuto(data, size, limit);
}

std::optional<uint32_t> inflateGzipUnchecked(std::string& out, const char* data, size_t size, size_t limit)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    const std::optional<size_t> stated = trustedGzipLength(data, size, limit);
    const std::optional<size_t> header = gzipHeaderLength(bytes, size);
    if (!stated || !header)
        return std::nullopt;
    sizeReused(out, *stated);
    const std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> decompressor(
        libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
    const size_t body = size - *header - 8;
    size_t read = 0;
    size_t produced = 0;
    if (!decompressor
        || libdeflate_deflate_decompress_ex(decompressor.get(), data + *header, body, out.data(), out.size(), &read, &produced) != LIBDEFLATE_SUCCESS
        || read != body || produced != out.size())
        return std::nullopt;
    const unsigned char* trailer = bytes + size - 8;
    return uint32_t(trailer[0]) | uint32_t(trailer[1]) << 8 | uint32_t(trailer[2]) << 16 | uint32_t(trailer[3]) << 24;
}

std::optional<size_t> statedGzipLength(const char* data, size_t size, size_t limit)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    if (size < 18 || bytes[0] != 0x1f || bytes[1] != 0x8b)
        return std::nullopt;
    const size_t stated = size_t(bytes[size - 4]) | size_t(bytes[size - 3]) << 8 | size_t(bytes[size - 2]) << 16
        | size_t(bytes[size - 1]) << 24;
    // Beyond deflate's largest ratio the statement is false.
    if (stated > limit || stated / 1032 > size)
        return std::nullopt;
    return stated;
}

bool inflateWholeGzip(const char* data, size_t size, char* out, size_t length)
{
    const std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> decompressor(
        libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
    size_t read = 0;
    size_t produced = 0;
    return decompressor
        && libdeflate_gzip_decompress_ex(decompressor.get(), data, size, out, length, &read, &produced) == LIBDEFLATE_SUCCESS
        && read == size && produced == length;
}

// Block mode ----------------------------------------------------------------------------------

namespace {

// What zlib writes as a gzip header at the default level on this system: no name, no time.
constexpr unsigned char kGzipHeader[10] = { 0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 0, 3 };

void putLittleEndian32(unsigned char* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<unsigned char>(value >> (8 * i));
}

} // namespace

struct GzipStream::Block {
    std::string input;
    size_t size = 0;
    bool last = false;
    // Filled in by the task that deflates it.
    std::string output;
    unsigned long crc = 0;
};

// A block handed to the pool, and the task deflating it; the task holds the block too, so one
// dropped with the stream ends on its own.
struct GzipStream::Pending {
    std::shared_ptr<Block> block;
    PoolTask task;
};

namespace {

// libdeflate at zlib's default level: twice zlib's speed, at its ratio on a set's text.
constexpr int kBlockLevel = 6;

// A block's deflate with a compressor of its own, and the memory it packs into.
class BlockDeflater {
public:
    BlockDeflater() : m_compressor(libdeflate_alloc_compressor(kBlockLevel)) {}
    ~BlockDeflater() { libdeflate_free_compressor(m_compressor); }
    BlockDeflater(const BlockDeflater&) = delete;
    BlockDeflater& operator=(const BlockDeflater&) = delete;

    // Raw deflate of one block. A block that is not the last is reopened where it ends, as a
    // sync flush leaves it, so the next block's bits start on a byte of their own and the stream
    // goes on.
    void deflate(std::string& input, bool last, std::string& output, unsigned long& crc)
    {
        crc = libdeflate_crc32(0, input.data(), input.size());
        size_t length = 0;
        if (m_compressor) {
            // Into memory this deflater keeps: a block's bound is about its input's size, and what
            // it packs to a small part of that. Not zeroed, only the part written takes memory.
            const size_t bound = libdeflate_deflate_compress_bound(m_compressor, input.size());
            if (m_scratchSize < bound) {
                m_scratch.reset(new char[bound]);
                m_scratchSize = bound;
            }
            length = libdeflate_deflate_compress(m_compressor, input.data(), input.size(), m_scratch.get(), bound);
        }
        // Room for what a reopening adds.
        output.reserve(length + 8);
        output.assign(length ? m_scratch.get() : "", length);
        if (length == 0 || (!last && !reopenDeflateStream(output)))
            deflateWithZlib(input, last, output);
        std::string().swap(input);
    }

private:
    // The same block through zlib, should libdeflate fail us.
    static void deflateWithZlib(std::string& input, bool last, std::string& output)
    {
        z_stream s {};
        if (deflateInit2(&s, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw CompressionError("zlib: cannot start compression");
        output.resize(deflateBound(&s, uLong(input.size())) + 64);
        s.next_in = reinterpret_cast<Bytef*>(input.data());
        s.avail_in = uInt(input.size());
        s.next_out = reinterpret_cast<Bytef*>(output.data());
        s.avail_out = uInt(output.size());
        const int rc = ::deflate(&s, last ? Z_FINISH : Z_SYNC_FLUSH);
        const bool done = last ? rc == Z_STREAM_END : rc == Z_OK && s.avail_in == 0 && s.avail_out != 0;
        output.resize(output.size() - s.avail_out);
        deflateEnd(&s);
        if (!done)
            throw CompressionError("zlib: compression failed");
    }

    libdeflate_compressor* m_compressor;
    std::unique_ptr<char[]> m_scratch;
    size_t m_scratchSize = 0;
};

// The compressors of the open streams, each taken by a block while it is deflated: about a MB
// each and written on every block, one kept by every pool thread stayed resident between saves.
// They go once no stream is open and none is in use.
class Deflaters {
public:
    static Deflaters& instance()
    {
        // Never destroyed: a block may end as the process does.
        static Deflaters* const deflaters = new Deflaters;
        return *deflaters;
    }

    void streamOpens()
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        ++m_streams;
    }

    void streamCloses()
    {
        std::vector<std::unique_ptr<BlockDeflater>> dropped;
        const std::lock_guard<std::mutex> guard(m_lock);
        if (--m_streams == 0)
            dropped.swap(m_idle);
    }

    std::unique_ptr<BlockDeflater> take()
    {
        {
            const std::lock_guard<std::mutex> guard(m_lock);
            if (!m_idle.empty()) {
                std::unique_ptr<BlockDeflater> deflater = std::move(m_idle.back());
                m_idle.pop_back();
                return deflater;
            }
        }
        return std::make_unique<BlockDeflater>();
    }

    // A block under way when its stream closed drops its compressor.
    void give(std::unique_ptr<BlockDeflater> deflater)
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        if (m_streams > 0)
            m_idle.push_back(std::move(deflater));
    }

private:
    std::mutex m_lock;
    size_t m_streams = 0;
    std::vector<std::unique_ptr<BlockDeflater>> m_idle;
};

} // namespace

GzipStream::GzipStream(Sink sink, unsigned threads) : m_sink(std::move(sink)), m_threads(threads)
{
    // Deflated in blocks, the text needs zlib's stream only when it is too short for a block.
    if (m_threads <= 1)
        startStream();
    Deflaters::instance().streamOpens();
}

void GzipStream::startStream()
{
    auto stream = std::make_unique<z_stream>();
    if (deflateInit2(stream.get(), Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw CompressionError("zlib: cannot start compression");
    m_stream = std::move(stream);
    m_out.resize(size_t(1) << 16);
}

GzipStream::~GzipStream()
{
    // Blocks no pool thread has taken never start; those under way end on their own.
    m_pending.clear();
    if (m_stream)
        deflateEnd(m_stream.get());
    Deflaters::instance().streamCloses();
}

unsigned GzipStream::defaultThreads()
{
    // A large set's tracks are written on threads as well, so the deflate is what a save waits
    // for: it counts on up to one thread per core.
    return unsigned(std::clamp<size_t>(tressom::usableCores(), 1, 8));
}

void GzipStream::write(const char* data, size_t size)
{
    if (m_threads <= 1) {
        // avail_in is 32 bits wide.
        while (size > 0) {
            const size_t piece = std::min<size_t>(size, 1u << 30);
            pump(data, piece, Z_NO_FLUSH);
            data += piece;
            size -= piece;
        }
        return;
    }
    while (size > 0) {
        // A full block goes only once more input comes, so input of one block stays on this
        // thread.
        if (m_block.size() == kBlockBytes)
            submit(false);
        if (m_block.capacity() < kBlockBytes)
            m_block.reserve(kBlockBytes);
        const size_t take = std::min(size, kBlockBytes - m_block.size());
        m_block.append(data, take);
        data += take;
        size -= take;
    }
}

void GzipStream::finish()
{
    if (m_threads <= 1 || !m_blocksStarted) {
        pump(m_block.data(), m_block.size(), Z_FINISH);
        std::string().swap(m_block);
        return;
    }
    submit(true);
    while (!m_pending.empty())
        emitFront();
    unsigned char trailer[8];
    putLittleEndian32(trailer, uint32_t(m_crc));
    putLittleEndian32(trailer + 4, uint32_t(m_total));
    m_sink(reinterpret_cast<const char*>(trailer), sizeof trailer);
}

void GzipStream::submit(bool last)
{
    auto block = std::make_shared<Block>();
    block->last = last;
    block->size = m_block.size();
    block->input = std::move(m_block);
    m_block = std::string();

    // Bounded memory: the oldest block goes to the sink before another is taken on, so that as
    // many blocks are deflated at once as the stream has threads, each with its compressor, while
    // this thread fills the next; more would each hold their input and compressor (2 MB or so).
    while (m_pending.size() >= size_t(m_threads))
        emitFront();
    m_blocksStarted = true;
    PoolTask task([block] {
        Block& b = *block;
        Deflaters& deflaters = Deflaters::instance();
        std::unique_ptr<BlockDeflater> deflater = deflaters.take();
        deflater->deflate(b.input, b.last, b.output, b.crc);
        deflaters.give(std::move(deflater));
    });
    m_pending.push_back(std::make_unique<Pending>(Pending { std::move(block), std::move(task) }));
    // What is ready already goes out, so the file grows while the pool goes on.
    while (!m_pending.empty() && m_pending.front()->task.done())
        emitFront();
}

void GzipStream::emitFront()
{
    const std::unique_ptr<Pending> front = std::move(m_pending.front());
    m_pending.pop_front();
    front->task.wait();
    const Block& block = *front->block;
    if (!m_headerWritten) {
        m_sink(reinterpret_cast<const char*>(kGzipHeader), sizeof kGzipHeader);
        m_headerWritten = true;
    }
    m_sink(block.output.data(), block.output.size());
    m_crc = crc32_combine(m_crc, block.crc, z_off_t(block.size));
    m_total += block.size;
}

void GzipStream::pump(const char* data, size_t size, int flush)
{
    if (!m_stream)
        startStream();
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
