#include "foundation/ZipStoreWriter.h"

#include "foundation/Crc32.h"
#include "foundation/Crc32Workers.h"
#include "foundation/Files.h"

#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace tressom::ZipArchive {

namespace {

constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kZip64EndSignature = 0x06064b50;
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr uint16_t kZip64ExtraId = 0x0001;
constexpr uint16_t kUtf8Names = 1 << 11;
constexpr uint16_t kUnixHost = 3 << 8;
constexpr uint16_t kVersionPlain = 20;
constexpr uint16_t kVersionZip64 = 45;
constexpr uint64_t kMax32 = 0xFFFFFFFF;
constexpr uint64_t kMax16 = 0xFFFF;
// The fixed time of every entry, 2000-01-01 00:00, in MS-DOS form.
constexpr uint16_t kDosTime = 0;
constexpr uint16_t kDosDate = ((2000 - 1980) << 9) | (1 << 5) | 1;
// Where a local header keeps the CRC, filled in once the data has gone by.
constexpr uint64_t kLocalCrcOffset = 14;
// Data is read straight into an output buffer and written from it: one copy in, one out.
constexpr size_t kBufferSize = size_t(1) << 20;
// Buffers written and waiting for their CRC, besides the one being filled.
constexpr size_t kBlocks = 4;

struct Bytes {
    std::string text;
    void u16(uint64_t v)
    {
        const char b[2] = { char(v), char(v >> 8) };
        text.append(b, 2);
    }
    void u32(uint64_t v)
    {
        u16(v & 0xFFFF);
        u16((v >> 16) & 0xFFFF);
    }
    void u64(uint64_t v)
    {
        u32(v & kMax32);
        u32(v >> 32);
    }
};

[[noreturn]] void fail(const QString& archiveName, const QString& why, Error::Problem problem = Error::Problem::failed)
{
    QString detail = why;
    if (detail.endsWith(QLatin1Char('.')))
        detail.chop(1);
    throw Error(QStringLiteral("Could not write “%1”: %2").arg(displayText(archiveName), why), problem, QString(), detail);
}

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        if (this != &other) {
            close();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    int get() const { return m_fd; }
    // Closes now, for the error a close may report; 0 or errno.
    int close()
    {
        const int fd = std::exchange(m_fd, -1);
        return fd >= 0 && ::close(fd) != 0 && errno != EINTR ? errno : 0;
    }

private:
    int m_fd;
};

// The archive file behind a ring of buffers; every failure throws with the system's reason.
// Files are read straight into the buffer being filled and written from it, and their CRC is
// taken from the buffers already written (on worker threads when it is zlib's, see Crc32Workers):
// a buffer is filled again only once its CRC is done, and a local header's CRC is filled in when
// it is known.
class Output {
public:
    Output(int fd, const QString& archiveName) : m_fd(fd), m_archiveName(archiveName)
    {
        for (Block& block : m_blocks) {
            block.data.reset(static_cast<char*>(std::aligned_alloc(4096, kBufferSize)));
            if (!block.data)
                fail(m_archiveName, QStringLiteral("out of memory."));
        }
    }

    uint64_t position() const { return m_flushed + m_used; }

    void append(const std::string& bytes)
    {
        size_t done = 0;
        while (done < bytes.size()) {
            size_t room = 0;
            char* at = space(room);
            const size_t n = std::min(room, bytes.size() - done);
            std::memcpy(at, bytes.data() + done, n);
            commit(n);
            done += n;
        }
    }

    // Free room at the end of the buffer, written out first when there is none.
    char* space(size_t& room)
    {
        if (m_used == kBufferSize)
            flush();
        room = kBufferSize - m_used;
        return current() + m_used;
    }
    void commit(size_t n) { m_used += n; }
    // Commits file data just read into space(): its CRC is queued.
    void commitData(size_t n)
    {
        m_blocks[m_current].crcEnd = m_crcs.add(current() + m_used, n);
        m_used += n;
    }

    Crc32Workers::Ticket crcTicket() const { return m_crcs.next(); }

    // The CRC of the data committed from `first` up to `end` goes to `crc` and into the local
    // header whose CRC field is at `at`, once taken.
    void crcLater(uint64_t at, Crc32Workers::Ticket first, Crc32Workers::Ticket end, uint32_t* crc)
    {
        m_pending.push_back(Pending { at, first, end, crc });
    }

    // Fills in the CRCs taken so far, in order; with `wait` all of them.
    void settle(bool wait)
    {
        while (!m_pending.empty()) {
            const Pending& p = m_pending.front();
            if (!wait && !m_crcs.doneBefore(p.end))
                break;
            *p.crc = m_crcs.take(p.first, p.end);
            patch32(p.at, *p.crc);
            m_pending.pop_front();
        }
    }

    void flush()
    {
        // Headers still in this buffer get their CRC now rather than by a write of their own.
        settle(false);
        const char* data = current();
        size_t left = m_used;
        while (left > 0) {
            const ssize_t n = ::write(m_fd, data, left);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                fail(m_archiveName, errnoText(errno) + QLatin1Char('.'));
            // A write that makes no progress is a full disk by another name.
            if (n == 0)
                fail(m_archiveName, errnoText(ENOSPC) + QLatin1Char('.'));
            data += n;
            left -= size_t(n);
        }
        m_flushed += m_used;
        m_used = 0;
        m_current = (m_current + 1) % kBlocks;
        m_crcs.waitBefore(m_blocks[m_current].crcEnd);
    }

private:
    struct Free {
        void operator()(char* p) const { std::free(p); }
    };
    struct Block {
        std::unique_ptr<char, Free> data;
        // The CRC pieces read from this block end below this.
        Crc32Workers::Ticket crcEnd = 0;
    };
    struct Pending {
        uint64_t at;
        Crc32Workers::Ticket first;
        Crc32Workers::Ticket end;
        uint32_t* crc;
    };

    char* current() { return m_blocks[m_current].data.get(); }

    // Overwrites four bytes written before, still in the buffer or already in the file.
    void patch32(uint64_t at, uint32_t value)
    {
        Bytes b;
        b.u32(value);
        if (at >= m_flushed) {
            std::memcpy(current() + (at - m_flushed), b.text.data(), 4);
            return;
        }
        if (::pwrite(m_fd, b.text.data(), 4, off_t(at)) != 4)
            fail(m_archiveName, errnoText(errno) + QLatin1Char('.'));
    }

    int m_fd;
    QString m_archiveName;
    std::array<Block, kBlocks> m_blocks;
    size_t m_current = 0;
    size_t m_used = 0;
    uint64_t m_flushed = 0;
    std::deque<Pending> m_pending;
    // Last, so its threads stop before the buffers they read are freed.
    Crc32Workers m_crcs;
};

struct Written {
    QByteArray name;
    bool folder = false;
    uint32_t crc = 0;
    uint64_t size = 0;
    uint64_t offset = 0;
};

std::string localHeader(const Written& w)
{
    const bool zip64 = w.size >= kMax32;
    Bytes b;
    b.u32(kLocalSignature);
    b.u16(zip64 ? kVersionZip64 : kVersionPlain);
    b.u16(kUtf8Names);
    b.u16(0); // stored
    b.u16(kDosTime);
    b.u16(kDosDate);
    b.u32(w.crc);
    b.u32(zip64 ? kMax32 : w.size);
    b.u32(zip64 ? kMax32 : w.size);
    b.u16(uint64_t(w.name.size()));
    b.u16(zip64 ? 20 : 0);
    b.text.append(w.name.constData(), size_t(w.name.size()));
    if (zip64) {
        b.u16(kZip64ExtraId);
        b.u16(16);
        b.u64(w.size);
        b.u64(w.size);
    }
    return std::move(b.text);
}

std::string centralHeader(const Written& w)
{
    const bool bigSize = w.size >= kMax32;
    const bool farOffset = w.offset >= kMax32;
    Bytes extra;
    if (bigSize || farOffset) {
        extra.u16(kZip64ExtraId);
        extra.u16((bigSize ? 16 : 0) + (farOffset ? 8 : 0));
        if (bigSize) {
            extra.u64(w.size);
            extra.u64(w.size);
        }
        if (farOffset)
            extra.u64(w.offset);
    }
    const uint16_t version = bigSize || farOffset ? kVersionZip64 : kVersionPlain;
    const uint32_t mode = w.folder ? 040755 : 0100644;
    Bytes b;
    b.u32(kCentralSignature);
    b.u16(kUnixHost | version);
    b.u16(version);
    b.u16(kUtf8Names);
    b.u16(0);
    b.u16(kDosTime);
    b.u16(kDosDate);
    b.u32(w.crc);
    b.u32(bigSize ? kMax32 : w.size);
    b.u32(bigSize ? kMax32 : w.size);
    b.u16(uint64_t(w.name.size()));
    b.u16(extra.text.size());
    b.u16(0); // comment
    b.u16(0); // disk
    b.u16(0); // internal attributes
    // The Unix mode above, the MS-DOS folder bit below.
    b.u32((uint64_t(mode) << 16) | (w.folder ? 0x10 : 0));
    b.u32(farOffset ? kMax32 : w.offset);
    b.text.append(w.name.constData(), size_t(w.name.size()));
    b.text += extra.text;
    return std::move(b.text);
}

std::string endRecords(uint64_t entries, uint64_t directoryAt, uint64_t directorySize)
{
    Bytes b;
    if (entries >= kMax16 || directoryAt >= kMax32 || directorySize >= kMax32) {
        const uint64_t zip64EndAt = directoryAt + directorySize;
        b.u32(kZip64EndSignature);
        b.u64(44); // the size of the rest of this record
        b.u16(kUnixHost | kVersionZip64);
        b.u16(kVersionZip64);
        b.u32(0);
        b.u32(0);
        b.u64(entries);
        b.u64(entries);
        b.u64(directorySize);
        b.u64(directoryAt);
        b.u32(kZip64LocatorSignature);
        b.u32(0);
        b.u64(zip64EndAt);
        b.u32(1);
    }
    b.u32(kEndSignature);
    b.u16(0);
    b.u16(0);
    b.u16(std::min(entries, kMax16));
    b.u16(std::min(entries, kMax16));
    b.u32(std::min(directorySize, kMax32));
    b.u32(std::min(directoryAt, kMax32));
    b.u16(0);
    return std::move(b.text);
}

// Streams one file into the archive; its CRC is queued on the way.
void copyFile(Output& out, const QString& archiveName, const QString& path, uint64_t size, int in)
{
    const auto unreadable = [&] {
        fail(archiveName, QStringLiteral("“%1” changed or could not be read while it was packed.").arg(displayText(path)));
    };
    uint64_t left = size;
    while (left > 0) {
        size_t room = 0;
        char* at = out.space(room);
        const ssize_t n = ::read(in, at, size_t(std::min<uint64_t>(room, left)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            unreadable();
        out.commitData(size_t(n));
        left -= uint64_t(n);
    }
}

void writeAll(Output& out, const QString& archiveName, const std::vector<Entry>& entries)
{
    // A deque: the CRCs of streamed files are filled in through pointers to its elements.
    std::deque<Written> written;
    for (const Entry& item : entries) {
        Written& w = written.emplace_back();
        w.name = encodeFileName(item.folder ? item.name + QLatin1Char('/') : item.name);
        if (uint64_t(w.name.size()) > kMax16)
            fail(archiveName, QStringLiteral("the name “%1” is too long.").arg(displayText(item.name)));
        w.folder = item.folder;
        w.offset = out.position();
        Descriptor in;
        if (!item.folder && item.file) {
            in = Descriptor(::open(encodeFileName(*item.file).constData(), O_RDONLY | O_CLOEXEC));
            struct stat st {};
            if (in.get() < 0 || ::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
                const int error = in.get() < 0 ? errno : EINVAL;
                fail(archiveName, QStringLiteral("“%1” could not be read (%2).").arg(displayText(*item.file), errnoText(error)));
            }
            ::posix_fadvise(in.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
            w.size = uint64_t(st.st_size);
        } else if (!item.folder) {
            w.size = uint64_t(item.data.size());
            w.crc = Crc32::of(item.data.constData(), size_t(item.data.size()));
        }
        // The CRC of a streamed file is known only after it; its place in the header is filled then.
        out.append(localHeader(w));
        if (in.get() >= 0) {
            const Crc32Workers::Ticket first = out.crcTicket();
            copyFile(out, archiveName, *item.file, w.size, in.get());
            out.crcLater(w.offset + kLocalCrcOffset, first, out.crcTicket(), &w.crc);
        } else if (!item.folder) {
            out.append(std::string(item.data.constData(), size_t(item.data.size())));
        }
    }
    out.settle(true);
    const uint64_t directoryAt = out.position();
    for (const Written& w : written)
        out.append(centralHeader(w));
    out.append(endRecords(written.size(), directoryAt, out.position() - directoryAt));
    out.flush();
}

} // namespace

void writeStored(const QString& archivePath, const std::vector<Entry>& entries)
{
    const QFileInfo info(archivePath);
    const QString archiveName = info.fileName();
    const QByteArray target = encodeFileName(info.absoluteFilePath());
    const QByteArray folder = encodeFileName(info.absolutePath());
    QByteArray temporary;
    Descriptor fd;
    for (int attempt = 0; attempt < 100 && fd.get() < 0; ++attempt) {
        temporary = folder + "/." + encodeFileName(archiveName).left(200) + ".tmp-"
            + QByteArray::number(QRandomGenerator::global()->generate(), 16);
        fd = Descriptor(::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (fd.get() < 0 && errno != EEXIST)
            fail(archiveName, errnoText(errno) + QLatin1Char('.'), Error::Problem::cannotCreate);
    }
    if (fd.get() < 0)
        fail(archiveName, errnoText(EEXIST) + QLatin1Char('.'), Error::Problem::cannotCreate);
    try {
        Output out(fd.get(), archiveName);
        writeAll(out, archiveName, entries);
        // Not synced: the archive is made anew from files that stay, as a plain copy would be,
        // and syncing a large one costs as much again as writing it.
        if (const int error = fd.close())
            fail(archiveName, errnoText(error) + QLatin1Char('.'));
        if (::rename(temporary.constData(), target.constData()) != 0)
            fail(archiveName, errnoText(errno) + QLatin1Char('.'));
    } catch (...) {
        fd.close();
        ::unlink(temporary.constData());
        throw;
    }
}

} // namespace tressom::ZipArchive
