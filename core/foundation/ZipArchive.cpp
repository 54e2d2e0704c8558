#include "foundation/ZipArchive.h"

#include "foundation/Crc32.h"
#include "foundation/Crc32Workers.h"
#include "foundation/Files.h"
#include "foundation/Text.h"
#include "foundation/ZipStoreWriter.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <array>
#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fnmatch.h>
#include <unistd.h>
#include <set>
#include <sys/stat.h>
#include <limits>
#include <locale.h>
#include <memory>

namespace tressom::ZipArchive {

namespace {

// 2000-01-01 00:00:00 UTC: any fixed time after 1980 that DOS dates can hold.
constexpr time_t kFixedTime = 946684800;
// Reads for the header pass, which seeks from header to header.
constexpr size_t kBlockSize = 1 << 16;
// Reads while unpacking: stored data arrives in blocks of this size, written out as they come.
constexpr size_t kExtractBlockSize = 1 << 20;
// Files are streamed into an archive in blocks of this size.
constexpr size_t kWriteBlockSize = 1 << 20;

struct ReadDeleter {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteDeleter {
    void operator()(archive* a) const { archive_write_free(a); }
};
using Reader = std::unique_ptr<archive, ReadDeleter>;
using Writer = std::unique_ptr<archive, WriteDeleter>;

struct EntryDeleter {
    void operator()(archive_entry* e) const { archive_entry_free(e); }
};

// libarchive turns names into the current locale's encoding; under the plain "C" locale every
// non-ASCII name would fail. Names are UTF-8 throughout, so this thread works in a UTF-8 locale
// while an archive is open (thread-local: other threads keep theirs).
class Utf8Names {
public:
    Utf8Names() : m_utf8(newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0)))
    {
        if (m_utf8)
            m_previous = uselocale(m_utf8);
    }
    ~Utf8Names()
    {
        if (m_utf8) {
            uselocale(m_previous);
            freelocale(m_utf8);
        }
    }
    Utf8Names(const Utf8Names&) = delete;
    Utf8Names& operator=(const Utf8Names&) = delete;

private:
    locale_t m_utf8;
    locale_t m_previous = locale_t(0);
};

QString quoted(const QString& text) { return QStringLiteral("“") + displayText(text) + QStringLiteral("”"); }

QString libraryError(archive* a)
{
    const char* text = archive_error_string(a);
    return text ? QString::fromUtf8(text) : QStringLiteral("unknown error");
}

// Code page 437's upper half, the zip format's default for names not marked as UTF-8 (what
// Windows' own zipper writes).
constexpr std::array<char16_t, 128> kCp437High {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

QString cp437Text(const QByteArray& bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = uint8_t(c);
        text.append(QChar(byte < 0x80 ? char16_t(byte) : kCp437High[byte - 0x80]));
    }
    return text;
}

// The name as its bytes and the zip's UTF-8 flag give it. A marked name is composed (NFC), as
// libarchive composes it; one that is not UTF-8 keeps its bytes (escaped) and `valid` is false.
// An unmarked name is UTF-8 when its bytes are, else code page 437.
QString entryNameFromBytes(const QByteArray& raw, bool markedUtf8, bool* valid = nullptr)
{
    const QString decoded = decodeFileName(raw);
    const bool utf8 = displayText(decoded) == decoded;
    if (valid)
        *valid = utf8 || !markedUtf8;
    if (markedUtf8)
        return utf8 ? nfc(decoded) : decoded;
    return utf8 ? decoded : cp437Text(raw);
}

// The name libarchive gave, for archives whose headers are not read here. Under the UTF-8
// locale an unmarked name arrives unconverted, and it only fails as UTF-8 when it is not.
QString entryName(archive_entry* entry)
{
    if (const char* utf8 = archive_entry_pathname_utf8(entry))
        return QString::fromUtf8(utf8);
    if (const char* raw = archive_entry_pathname(entry))
        return entryNameFromBytes(QByteArray(raw), false);
    return QString();
}

QStringList nameParts(const QString& name)
{
    QString unified = name;
    // A name written on Windows may separate with backslashes; they count as separators here.
    unified.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return unified.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

// `why` is a sentence ending in "."; the detail is the same without it.
[[noreturn]] void refuse(const QString& archiveName, const QString& why, Error::Problem problem, const QString& entry = {})
{
    QString detail = why;
    if (detail.endsWith(QLatin1Char('.')))
        detail.chop(1);
    throw Error(QStringLiteral("Refused %1: %2").arg(quoted(archiveName), why), problem, entry, detail);
}

[[noreturn]] void damaged(const QString& archiveName, archive* a)
{
    refuse(archiveName, QStringLiteral("the archive is damaged or incomplete (%1).").arg(libraryError(a)), Error::Problem::damaged);
}

struct EntryProblem {
    Error::Problem problem;
    QString why;
};

// `nameValid` false: the name is marked as UTF-8 and is not.
std::optional<EntryProblem> entryProblem(archive_entry* entry, const QString& name, bool nameValid)
{
    using P = Error::Problem;
    const QString entryText = quoted(name);
    if (name.isEmpty() || nameParts(name).isEmpty())
        return EntryProblem { P::unnamed, QStringLiteral("it holds an entry without a name.") };
    if (!nameValid)
        return EntryProblem { P::badName, QStringLiteral("the entry %1 has a name marked as UTF-8 that is not UTF-8.").arg(entryText) };
    // No file name holds one, and the name would end there on its way to the disk.
    if (name.contains(QChar(u'\0')))
        return EntryProblem { P::badName, QStringLiteral("the entry %1 has a NUL byte in its name.").arg(entryText) };
    if (name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\')))
        return EntryProblem { P::absolute, QStringLiteral("the entry %1 has an absolute path.").arg(entryText) };
    if (nameParts(name).contains(QStringLiteral("..")))
        return EntryProblem { P::outside, QStringLiteral("the entry %1 would unpack outside the destination folder.").arg(entryText) };
    const mode_t type = archive_entry_filetype(entry);
    if (type == AE_IFLNK || archive_entry_symlink(entry))
        return EntryProblem { P::link, QStringLiteral("the entry %1 is a symbolic link.").arg(entryText) };
    if (archive_entry_hardlink(entry))
        return EntryProblem { P::hardLink, QStringLiteral("the entry %1 is a hard link.").arg(entryText) };
    if (archive_entry_is_encrypted(entry))
        return EntryProblem { P::encrypted, QStringLiteral("the entry %1 is encrypted.").arg(entryText) };
    if (type != AE_IFREG && type != AE_IFDIR)
        return EntryProblem { P::notAFile, QStringLiteral("the entry %1 is neither a file nor a folder.").arg(entryText) };
    return std::nullopt;
}

void refuseBadEntry(const QString& archiveName, archive_entry* entry, const QString& name, bool nameValid)
{
    if (std::optional<EntryProblem> p = entryProblem(entry, name, nameValid))
        refuse(archiveName, p->why, p->problem, name);
}

// The archive as the unpacking reader sees it: read through a ring of blocks, so a block the
// reader hands out stays as it is until the ring comes round to it again and its CRC can be
// taken while the next blocks are read and written.
class RingSource {
public:
    explicit RingSource(const QString& archivePath)
        : m_fd(::open(encodeFileName(archivePath).constData(), O_RDONLY | O_CLOEXEC)), m_openError(m_fd < 0 ? errno : 0)
    {
        if (m_fd >= 0)
            ::posix_fadvise(m_fd, 0, 0, POSIX_FADV_SEQUENTIAL);
        // Each block is read into before it is handed out: no zeroing.
        for (Block& block : m_blocks)
            block.data = std::make_unique_for_overwrite<char[]>(kExtractBlockSize);
    }
    ~RingSource()
    {
        // The threads go first: they may still be reading the blocks.
        m_crcs.reset();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    RingSource(const RingSource&) = delete;
    RingSource& operator=(const RingSource&) = delete;

    int fd() const { return m_fd; }
    int openError() const { return m_openError; }
    Crc32Workers& crcs() { return *m_crcs; }

    // Queues the CRC of data the reader handed out. Data outside the ring (the reader's own,
    // inflated data) may be overwritten by the reader's next block: waitForOutside() first.
    void crc(const void* data, size_t size)
    {
        const Crc32Workers::Ticket end = m_crcs->add(data, size);
        const char* at = static_cast<const char*>(data);
        for (Block& block : m_blocks) {
            if (at >= block.data.get() && at + size <= block.data.get() + kExtractBlockSize) {
                block.crcEnd = end;
                return;
            }
        }
        m_outsideEnd = end;
    }
    void waitForOutside() { m_crcs->waitBefore(m_outsideEnd); }

    static la_ssize_t read(archive* a, void* self, const void** buffer)
    {
        auto* source = static_cast<RingSource*>(self);
        Block& block = source->m_blocks[source->m_next];
        source->m_next = (source->m_next + 1) % source->m_blocks.size();
        // Read into again only once the CRCs taken from it are done.
        source->m_crcs->waitBefore(block.crcEnd);
        for (;;) {
            const ssize_t n = ::read(source->m_fd, block.data.get(), kExtractBlockSize);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                archive_set_error(a, errno, "%s", std::strerror(errno));
            *buffer = block.data.get();
            return n;
        }
    }

    static la_int64_t seek(archive* a, void* self, la_int64_t offset, int whence)
    {
        const off_t at = ::lseek(static_cast<RingSource*>(self)->m_fd, off_t(offset), whence);
        if (at < 0)
            archive_set_error(a, errno, "%s", std::strerror(errno));
        return at < 0 ? ARCHIVE_FATAL : la_int64_t(at);
    }

private:
    struct Block {
        std::unique_ptr<char[]> data;
        // The CRC pieces taken from this block end below this.
        Crc32Workers::Ticket crcEnd = 0;
    };
    int m_fd;
    int m_openError;
    std::array<Block, 4> m_blocks;
    size_t m_next = 0;
    Crc32Workers::Ticket m_outsideEnd = 0;
    std::unique_ptr<Crc32Workers> m_crcs = std::make_unique<Crc32Workers>();
};

Reader newReader(const QString& archiveName)
{
    Reader reader(archive_read_new());
    if (!reader)
        throw Error(QStringLiteral("Could not open %1: out of memory.").arg(quoted(archiveName)));
    archive_read_support_format_zip_seekable(reader.get());
    return reader;
}

// Opening reads the archive's directory: a file without one is damaged.
Reader openReader(const QString& archivePath, const QString& archiveName)
{
    Reader reader = newReader(archiveName);
    if (archive_read_open_filename(reader.get(), encodeFileName(archivePath).constData(), kBlockSize) != ARCHIVE_OK)
        damaged(archiveName, reader.get());
    return reader;
}

// The same over the ring; with `ownCrc` the reader leaves the CRCs to the caller.
Reader openReader(RingSource& source, const QString& archiveName, bool ownCrc)
{
    Reader reader = newReader(archiveName);
    if (source.fd() < 0)
        throw Error(QStringLiteral("Could not open %1: %2.").arg(quoted(archiveName), errnoText(source.openError())));
    if (ownCrc)
        archive_read_set_format_option(reader.get(), "zip", "ignorecrc32", "1");
    archive_read_set_callback_data(reader.get(), &source);
    archive_read_set_read_callback(reader.get(), RingSource::read);
    archive_read_set_seek_callback(reader.get(), RingSource::seek);
    if (archive_read_open1(reader.get()) != ARCHIVE_OK)
        damaged(archiveName, reader.get());
    return reader;
}

// The byte budget and the refusal that passing it gives.
struct SizeBudget {
    int64_t bytes = std::numeric_limits<int64_t>::max();
    QString refusal;
};

SizeBudget sizeBudget(const Limits& limits, int64_t archiveBytes)
{
    SizeBudget budget;
    if (limits.maxUnpackedBytes > 0) {
        budget.bytes = limits.maxUnpackedBytes;
        budget.refusal = QStringLiteral("it unpacks to more than %1 bytes.").arg(limits.maxUnpackedBytes);
    }
    if (limits.maxExpansion > 0) {
        const int64_t expanded = archiveBytes > std::numeric_limits<int64_t>::max() / limits.maxExpansion
            ? std::numeric_limits<int64_t>::max()
            : archiveBytes * limits.maxExpansion;
        if (expanded < budget.bytes) {
            budget.bytes = expanded;
            budget.refusal = QStringLiteral("it unpacks to more than %1 times its own size.").arg(limits.maxExpansion);
        }
    }
    return budget;
}

bool isMacResourceEntry(const QString& name)
{
    const QStringList parts = nameParts(name);
    return !parts.isEmpty() && parts.first() == QLatin1String("__MACOSX");
}

// An entry as the central directory records it, named as its local header (which the reader
// reads) names it.
struct Recorded {
    uint64_t localOffset = 0;
    uint64_t size = 0;
    uint32_t crc = 0;
    QString name;
    // False for a name marked as UTF-8 that is not.
    bool nameValid = true;
};

uint64_t little(const char* p, int bytes)
{
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | uint8_t(p[i]);
    return v;
}

bool readAt(int fd, uint64_t at, char* into, size_t length)
{
    while (length > 0) {
        const ssize_t n = ::pread(fd, into, length, off_t(at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        into += n;
        at += uint64_t(n);
        length -= size_t(n);
    }
    return true;
}

// The name of the entry's local header: its bytes and UTF-8 flag, or the Unicode path of its
// extra field when that was made from these very bytes (as libarchive takes it).
bool readLocalName(int fd, Recorded& r)
{
    constexpr uint16_t kUtf8Flag = 1 << 11;
    constexpr uint64_t kUnicodePath = 0x7075;
    char header[30];
    if (!readAt(fd, r.localOffset, header, sizeof header) || std::memcmp(header, "PK\x03\x04", 4) != 0)
        return false;
    const auto flags = uint16_t(little(header + 6, 2));
    const size_t nameLength = size_t(little(header + 26, 2));
    const size_t extraLength = size_t(little(header + 28, 2));
    QByteArray bytes(qsizetype(nameLength + extraLength), '\0');
    if (!bytes.isEmpty() && !readAt(fd, r.localOffset + sizeof header, bytes.data(), size_t(bytes.size())))
        return false;
    const QByteArray raw = bytes.left(qsizetype(nameLength));
    for (size_t e = nameLength; e + 4 <= nameLength + extraLength;) {
        const uint64_t id = little(bytes.constData() + e, 2);
        const size_t length = std::min(size_t(little(bytes.constData() + e + 2, 2)), nameLength + extraLength - e - 4);
        const char* field = bytes.constData() + e + 4;
        if (id == kUnicodePath && length >= 5 && field[0] == 1 && uint32_t(little(field + 1, 4)) == Crc32::of(raw.constData(), size_t(raw.size()))) {
            r.name = entryNameFromBytes(QByteArray(field + 5, qsizetype(length - 5)), true, &r.nameValid);
            return true;
        }
        e += 4 + length;
    }
    r.name = entryNameFromBytes(raw, (flags & kUtf8Flag) != 0, &r.nameValid);
    return true;
}

// Every entry of the central directory in the order of their local headers, which is the order
// the seekable reader walks them in; one per local header, as there. Nothing when the directory
// can't be read plainly (the reader then checks CRCs itself).
std::optional<std::vector<Recorded>> recordedEntries(const QString& archivePath)
{
    constexpr uint64_t kMax32 = 0xFFFFFFFF;
    // The central directory of an archive this size would not fit any sane memory budget.
    constexpr uint64_t kMaxDirectory = uint64_t(256) << 20;
    const int fd = ::open(encodeFileName(archivePath).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    const std::unique_ptr<int, void (*)(int*)> closer(new int(fd), [](int* f) {
        ::close(*f);
        delete f;
    });
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size < 22)
        return std::nullopt;
    const uint64_t fileSize = uint64_t(st.st_size);
    const uint64_t tailSize = std::min<uint64_t>(fileSize, 22 + 0xFFFF + 20);
    std::string tail(tailSize, '\0');
    if (!readAt(fd, fileSize - tailSize, tail.data(), tailSize))
        return std::nullopt;
    // The last end record whose comment runs exactly to the end of the file.
    int64_t end = -1;
    for (int64_t at = int64_t(tailSize) - 22; at >= 0; --at) {
        if (tail.compare(size_t(at), 4, "PK\x05\x06", 4) == 0 && uint64_t(at) + 22 + little(&tail[size_t(at) + 20], 2) == tailSize) {
            end = at;
            break;
        }
    }
    if (end < 0)
        return std::nullopt;
    uint64_t count = little(&tail[size_t(end) + 10], 2);
    uint64_t directorySize = little(&tail[size_t(end) + 12], 4);
    uint64_t directoryAt = little(&tail[size_t(end) + 16], 4);
    if (end >= 20 && tail.compare(size_t(end) - 20, 4, "PK\x06\x07", 4) == 0) {
        char record[56];
        const uint64_t recordAt = little(&tail[size_t(end) - 20 + 8], 8);
        if (recordAt > fileSize || !readAt(fd, recordAt, record, sizeof record) || std::memcmp(record, "PK\x06\x06", 4) != 0)
            return std::nullopt;
        count = little(record + 32, 8);
        directorySize = little(record + 40, 8);
        directoryAt = little(record + 48, 8);
    }
    if (directorySize > kMaxDirectory || directoryAt > fileSize || directorySize > fileSize - directoryAt || count > directorySize / 46)
        return std::nullopt;
    std::string directory(directorySize, '\0');
    if (!readAt(fd, directoryAt, directory.data(), directorySize))
        return std::nullopt;
    std::vector<Recorded> entries;
    entries.reserve(count);
    size_t at = 0;
    for (uint64_t i = 0; i < count; ++i) {
        if (at + 46 > directory.size() || directory.compare(at, 4, "PK\x01\x02", 4) != 0)
            return std::nullopt;
        const char* h = directory.data() + at;
        Recorded r;
        r.crc = uint32_t(little(h + 16, 4));
        const uint64_t compressed = little(h + 20, 4);
        r.size = little(h + 24, 4);
        r.localOffset = little(h + 42, 4);
        const size_t nameLength = size_t(little(h + 28, 2));
        const size_t extraLength = size_t(little(h + 30, 2));
        const size_t commentLength = size_t(little(h + 32, 2));
        if (at + 46 + nameLength + extraLength + commentLength > directory.size())
            return std::nullopt;
        // Zip64: the values that overflowed, in this order.
        for (size_t e = at + 46 + nameLength; e + 4 <= at + 46 + nameLength + extraLength;) {
            const uint64_t id = little(&directory[e], 2);
            const size_t length = size_t(little(&directory[e + 2], 2));
            if (id == 1) {
                size_t field = e + 4;
                const size_t fieldEnd = std::min(e + 4 + length, at + 46 + nameLength + extraLength);
                const auto next = [&](uint64_t& value) {
                    if (value == kMax32 && field + 8 <= fieldEnd) {
                        value = little(&directory[field], 8);
                        field += 8;
                    }
                };
                uint64_t compressedValue = compressed;
                next(r.size);
                next(compressedValue);
                next(r.localOffset);
            }
            e += 4 + length;
        }
        entries.push_back(r);
        at += 46 + nameLength + extraLength + commentLength;
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Recorded& a, const Recorded& b) { return a.localOffset < b.localOffset; });
    entries.erase(std::unique(entries.begin(), entries.end(), [](const Recorded& a, const Recorded& b) { return a.localOffset == b.localOffset; }),
        entries.end());
    for (Recorded& r : entries) {
        if (!readLocalName(fd, r))
            return std::nullopt;
    }
    return entries;
}

// The entries' names: the headers' own when they were read here, else libarchive's.
class EntryNames {
public:
    EntryNames(const QString& archiveName, const std::optional<std::vector<Recorded>>& recorded)
        : m_archiveName(archiveName), m_recorded(recorded)
    {
    }

    // Whether a header the reader only warned about goes on to be refused for its name: the
    // reader warns of a name marked as UTF-8 that it could not convert.
    bool nextNameInvalid() const { return m_recorded && m_index < m_recorded->size() && !(*m_recorded)[m_index].nameValid; }

    // The next entry's record (nothing without records), its name and whether that is valid.
    const Recorded* next(archive_entry* entry, QString& name, bool& valid)
    {
        valid = true;
        if (!m_recorded) {
            name = entryName(entry);
            return nullptr;
        }
        if (m_index >= m_recorded->size())
            refuse(m_archiveName, QStringLiteral("the archive is damaged or incomplete (an entry has no directory record)."),
                Error::Problem::damaged);
        const Recorded& record = (*m_recorded)[m_index++];
        name = record.name;
        valid = record.nameValid;
        return &record;
    }

private:
    const QString& m_archiveName;
    const std::optional<std::vector<Recorded>>& m_recorded;
    size_t m_index = 0;
};

bool headerRead(int status, const EntryNames& names)
{
    return status == ARCHIVE_OK || (status == ARCHIVE_WARN && names.nextNameInvalid());
}

// Names, kinds and sizes of every entry, checked before anything is written.
Summary checkHeaders(const QString& archivePath, const QString& archiveName, const Limits& limits, const SizeBudget& budget,
    const std::optional<std::vector<Recorded>>& recorded)
{
    Reader reader = openReader(archivePath, archiveName);
    archive_entry* entry = nullptr;
    Summary summary;
    std::set<QString> names;
    EntryNames entryNames(archiveName, recorded);
    int status = ARCHIVE_OK;
    while (headerRead(status = archive_read_next_header(reader.get(), &entry), entryNames)) {
        if (++summary.entries > limits.maxEntries && limits.maxEntries > 0)
            refuse(archiveName, QStringLiteral("it holds more than %1 entries.").arg(limits.maxEntries), Error::Problem::tooMany);
        QString name;
        bool nameValid = true;
        entryNames.next(entry, name, nameValid);
        refuseBadEntry(archiveName, entry, name, nameValid);
        if (isMacResourceEntry(name))
            ++summary.macEntries;
        // A second entry of one name would overwrite the first, or a file a folder.
        if (!names.insert(nameParts(name).join(QLatin1Char('/'))).second)
            refuse(archiveName, QStringLiteral("the entry %1 appears twice.").arg(quoted(name)), Error::Problem::duplicate, name);
        if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > 0) {
            summary.declaredBytes += archive_entry_size(entry);
            if (summary.declaredBytes > budget.bytes)
                refuse(archiveName, budget.refusal, Error::Problem::tooLarge);
        }
        if (archive_read_data_skip(reader.get()) != ARCHIVE_OK)
            damaged(archiveName, reader.get());
    }
    if (status != ARCHIVE_EOF)
        damaged(archiveName, reader.get());
    return summary;
}

} // namespace

Error::Error(const QString& r, Problem p, QString e, QString d)
    : std::runtime_error(r.toStdString()), reason(r), problem(p), entry(std::move(e)), detail(std::move(d))
{
}

std::optional<QString> entryRefusal(const QString& archiveName, archive_entry* entry)
{
    if (std::optional<EntryProblem> p = entryProblem(entry, entryName(entry), true))
        return QStringLiteral("Refused %1: ").arg(quoted(archiveName)) + p->why;
    return std::nullopt;
}

namespace {

QFileInfo archiveToRead(const QString& archivePath, const QString& archiveName)
{
    const QFileInfo info(archivePath);
    if (!info.isFile())
        throw Error(QStringLiteral("Could not open %1: there is no such file.").arg(quoted(archiveName)), Error::Problem::failed,
            QString(), QStringLiteral("there is no such file"));
    return info;
}

} // namespace

Summary inspect(const QString& archivePath, const Limits& limits)
{
    const Utf8Names utf8;
    const QString archiveName = QFileInfo(archivePath).fileName();
    const QFileInfo archiveInfo = archiveToRead(archivePath, archiveName);
    return checkHeaders(archivePath, archiveName, limits, sizeBudget(limits, archiveInfo.size()), recordedEntries(archivePath));
}

void extract(const QString& archivePath, const QString& destination, const Limits& limits,
    const std::function<void(const QString& entry)>& afterEntry)
{
    const Utf8Names utf8;
    const QString archiveName = QFileInfo(archivePath).fileName();
    const QFileInfo archiveInfo = archiveToRead(archivePath, archiveName);
    const SizeBudget budget = sizeBudget(limits, archiveInfo.size());
    // CRCs are checked here against the central directory, through Crc32Workers (on worker
    // threads while each block is written when the CRC is zlib's); the reader's own check would
    // take zlib's in its stride. The names come from the local headers read with it.
    const std::optional<std::vector<Recorded>> recorded = recordedEntries(archivePath);
    checkHeaders(archivePath, archiveName, limits, budget, recorded);

    if (!QDir().mkpath(destination))
        throw Error(QStringLiteral("Could not unpack %1: the folder %2 could not be made.").arg(quoted(archiveName), quoted(destination)));
    // Resolved once, so the disk writer's link checks never meet a link above the destination.
    const QString root = QFileInfo(destination).canonicalFilePath();
    if (root.isEmpty())
        throw Error(QStringLiteral("Could not unpack %1: the folder %2 could not be read.").arg(quoted(archiveName), quoted(destination)));

    // Before the reader, which reads through it and goes first.
    RingSource source(archivePath);
    Crc32Workers& crcs = source.crcs();
    Reader reader = openReader(source, archiveName, recorded.has_value());
    Writer disk(archive_write_disk_new());
    if (!disk)
        throw Error(QStringLiteral("Could not unpack %1: out of memory.").arg(quoted(archiveName)));
    // The names are checked above; the writer refuses ".." and links on the way as well. Paths
    // handed to it are absolute below the resolved destination, so its own absolute-path refusal
    // cannot be used. Nothing of owner, mode, times, ACLs or attributes is restored.
    archive_write_disk_set_options(disk.get(), ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS);

    const auto writeFailed = [&](const QString& name) {
        const int code = archive_errno(disk.get());
        if (code == ENOSPC || code == EDQUOT) {
            const QString full = QStringLiteral("the drive is full");
            throw Error(QStringLiteral("Could not unpack %1: %2.").arg(quoted(archiveName), full), Error::Problem::noRoom, name, full);
        }
        const QString detail = QStringLiteral("the entry %1 could not be written (%2)").arg(quoted(name), libraryError(disk.get()));
        throw Error(QStringLiteral("Could not unpack %1: %2.").arg(quoted(archiveName), detail), Error::Problem::failed, name, detail);
    };
    const auto mismatch = [&](const QString& name, const QString& what) {
        refuse(archiveName, QStringLiteral("the archive is damaged or incomplete (the entry %1 does not match its %2).").arg(quoted(name), what),
            Error::Problem::damaged, name);
    };
    archive_entry* entry = nullptr;
    int64_t written = 0;
    EntryNames entryNames(archiveName, recorded);
    int status = ARCHIVE_OK;
    while (headerRead(status = archive_read_next_header(reader.get(), &entry), entryNames)) {
        QString name;
        bool nameValid = true;
        const Recorded* record = entryNames.next(entry, name, nameValid);
        // A second look: the archive is read again and must still pass.
        refuseBadEntry(archiveName, entry, name, nameValid);
        if (record && archive_entry_size_is_set(entry) && uint64_t(archive_entry_size(entry)) != record->size)
            mismatch(name, QStringLiteral("directory record"));
        if (isMacResourceEntry(name)) {
            if (archive_read_data_skip(reader.get()) != ARCHIVE_OK)
                damaged(archiveName, reader.get());
            continue;
        }
        const bool folder = archive_entry_filetype(entry) == AE_IFDIR;
        const QString target = root + QLatin1Char('/') + nameParts(name).join(QLatin1Char('/'));
        archive_entry_copy_pathname(entry, encodeFileName(target).constData());
        archive_entry_set_perm(entry, folder ? 0755 : 0644);
        if (archive_write_header(disk.get(), entry) != ARCHIVE_OK)
            writeFailed(name);
        if (!folder) {
            const int64_t declared = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : -1;
            int64_t entryBytes = 0;
            const Crc32Workers::Ticket firstCrc = crcs.next();
            const void* block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            int read = ARCHIVE_OK;
            while ((read = archive_read_data_block(reader.get(), &block, &size, &offset)) == ARCHIVE_OK) {
                if (int64_t(size) > budget.bytes - written)
                    refuse(archiveName, budget.refusal, Error::Problem::tooLarge);
                entryBytes += int64_t(size);
                if (declared >= 0 && entryBytes > declared)
                    refuse(archiveName, QStringLiteral("the entry %1 holds more than its declared size.").arg(quoted(name)),
                        Error::Problem::tooLarge, name);
                // A final empty block may come without data.
                if (record && size > 0)
                    source.crc(block, size);
                if (archive_write_data_block(disk.get(), block, size, offset) != ARCHIVE_OK)
                    writeFailed(name);
                written += int64_t(size);
                source.waitForOutside();
            }
            if (read != ARCHIVE_EOF)
                damaged(archiveName, reader.get());
            const uint32_t crc = crcs.take(firstCrc, crcs.next());
            if (record && (crc != record->crc || uint64_t(entryBytes) != record->size))
                mismatch(name, QStringLiteral("CRC"));
        }
        if (archive_write_finish_entry(disk.get()) != ARCHIVE_OK)
            writeFailed(name);
        if (afterEntry)
            afterEntry(name);
    }
    if (status != ARCHIVE_EOF)
        damaged(archiveName, reader.get());
    if (archive_write_close(disk.get()) != ARCHIVE_OK)
        writeFailed(destination);
}

namespace {

struct SaveTarget {
    QSaveFile* file;
    bool failed = false;
};

la_ssize_t writeToSaveFile(archive*, void* data, const void* buffer, size_t length)
{
    auto* target = static_cast<SaveTarget*>(data);
    const qint64 n = target->file->write(static_cast<const char*>(buffer), qint64(length));
    if (n != qint64(length)) {
        target->failed = true;
        return -1;
    }
    return la_ssize_t(length);
}

} // namespace

void write(const QString& archivePath, std::vector<Entry> entries, Compression compression)
{
    const Utf8Names utf8;
    const QString archiveName = QFileInfo(archivePath).fileName();
    const auto fail = [&](const QString& why, Error::Problem problem = Error::Problem::failed) {
        QString detail = why;
        if (detail.endsWith(QLatin1Char('.')))
            detail.chop(1);
        throw Error(QStringLiteral("Could not write %1: %2").arg(quoted(archiveName), why), problem, QString(), detail);
    };
    // Byte order of the UTF-8 names is code-point order: the same on every machine.
    std::stable_sort(entries.begin(), entries.end(),
        [](const Entry& a, const Entry& b) { return encodeFileName(a.name) < encodeFileName(b.name); });

    if (compression == Compression::store) {
        writeStored(archivePath, entries);
        return;
    }

    QSaveFile out(archivePath);
    if (!out.open(QIODevice::WriteOnly))
        fail(out.errorString() + QLatin1Char('.'), Error::Problem::cannotCreate);
    SaveTarget target { &out };
    Writer writer(archive_write_new());
    if (!writer)
        fail(QStringLiteral("out of memory."));
    archive_write_set_format_zip(writer.get());
    // Whole blocks to the file: libarchive's default of 10 KiB makes many small writes.
    archive_write_set_bytes_per_block(writer.get(), int(kWriteBlockSize));
    archive_write_set_bytes_in_last_block(writer.get(), 1);
    archive_write_set_format_option(writer.get(), "zip", "hdrcharset", "UTF-8");
    archive_write_set_format_option(writer.get(), "zip", "compression", "deflate");
    if (archive_write_open(writer.get(), &target, nullptr, writeToSaveFile, nullptr) != ARCHIVE_OK)
        fail(libraryError(writer.get()) + QLatin1Char('.'));

    std::vector<char> buffer(kWriteBlockSize);
    for (const Entry& item : entries) {
        std::unique_ptr<archive_entry, EntryDeleter> entry(archive_entry_new());
        const QString name = item.folder ? item.name + QLatin1Char('/') : item.name;
        archive_entry_set_pathname_utf8(entry.get(), encodeFileName(name).constData());
        archive_entry_set_filetype(entry.get(), item.folder ? AE_IFDIR : AE_IFREG);
        archive_entry_set_perm(entry.get(), item.folder ? 0755 : 0644);
        archive_entry_set_mtime(entry.get(), kFixedTime, 0);
        archive_entry_set_uid(entry.get(), 0);
        archive_entry_set_gid(entry.get(), 0);
        QFile source;
        int64_t size = 0;
        if (!item.folder) {
            if (item.file) {
                source.setFileName(*item.file);
                if (!source.open(QIODevice::ReadOnly))
                    fail(QStringLiteral("%1 could not be read (%2).").arg(quoted(*item.file), source.errorString()));
                size = source.size();
            } else {
                size = item.data.size();
            }
        }
        archive_entry_set_size(entry.get(), size);
        if (archive_write_header(writer.get(), entry.get()) != ARCHIVE_OK)
            fail(libraryError(writer.get()) + QLatin1Char('.'));
        if (item.folder)
            continue;
        if (!item.file) {
            if (size > 0 && archive_write_data(writer.get(), item.data.constData(), size_t(size)) != size)
                fail(libraryError(writer.get()) + QLatin1Char('.'));
            continue;
        }
        int64_t left = size;
        while (left > 0) {
            const qint64 n = source.read(buffer.data(), qint64(std::min<int64_t>(left, int64_t(buffer.size()))));
            if (n <= 0)
                fail(QStringLiteral("%1 changed or could not be read while it was packed.").arg(quoted(*item.file)));
            if (archive_write_data(writer.get(), buffer.data(), size_t(n)) != n)
                fail(libraryError(writer.get()) + QLatin1Char('.'));
            left -= n;
        }
    }
    if (archive_write_close(writer.get()) != ARCHIVE_OK || target.failed)
        fail((target.failed ? out.errorString() : libraryError(writer.get())) + QLatin1Char('.'));
    if (!out.commit())
        fail(out.errorString() + QLatin1Char('.'));
}

std::vector<Entry> folderEntries(const QString& folder)
{
    std::vector<Entry> entries;
    const QDir base(folder);
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot | QDir::NoSymLinks,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isSymLink())
            continue;
        Entry entry;
        entry.name = base.relativeFilePath(path);
        entry.folder = info.isDir();
        if (!entry.folder)
            entry.file = path;
        entries.push_back(std::move(entry));
    }
    return entries;
}

bool matchesAny(const QString& name, const QStringList& patterns)
{
    const QByteArray bytes = encodeFileName(name);
    for (const QString& pattern : patterns) {
        // No FNM_PATHNAME: "*" also matches "/", as zip tools match their exclusions.
        if (fnmatch(encodeFileName(pattern).constData(), bytes.constData(), 0) == 0)
            return true;
    }
    return false;
}

namespace {

struct Identity {
    dev_t device;
    ino_t inode;
    friend bool operator<(const Identity& a, const Identity& b)
    {
        return a.device != b.device ? a.device < b.device : a.inode < b.inode;
    }
};

std::optional<Identity> identityOf(const QString& path)
{
    struct stat st {};
    if (::stat(encodeFileName(path).constData(), &st) != 0)
        return std::nullopt;
    return Identity { st.st_dev, st.st_ino };
}

struct LinkedWalk {
    const QStringList& excluded;
    std::set<Identity> skipFiles;
    // The folders open on the current path.
    std::set<Identity> open;
    std::vector<Entry> entries;

    void walk(const QString& folder, const QString& name)
    {
        const std::optional<Identity> id = identityOf(folder);
        if (!id || !open.insert(*id).second)
            return;
        const QFileInfoList items = QDir(folder).entryInfoList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo& item : items) {
            const QString itemName = name + QLatin1Char('/') + item.fileName();
            // Following links: what the link points at decides.
            if (item.isDir()) {
                if (matchesAny(itemName + QLatin1Char('/'), excluded))
                    continue;
                const std::optional<Identity> child = identityOf(item.filePath());
                if (!child || open.count(*child))
                    continue;
                entries.push_back(Entry { itemName, true, std::nullopt, {} });
                walk(item.filePath(), itemName);
            } else if (item.isFile()) {
                if (matchesAny(itemName, excluded))
                    continue;
                const std::optional<Identity> file = identityOf(item.filePath());
                if (file && skipFiles.count(*file))
                    continue;
                entries.push_back(Entry { itemName, false, item.filePath(), {} });
            }
        }
        open.erase(*id);
    }
};

} // namespace

std::vector<Entry> linkedEntries(const QString& folder, const QString& prefix, const QStringList& excluded, const QStringList& skipFiles)
{
    LinkedWalk walk { excluded, {}, {}, {} };
    for (const QString& file : skipFiles) {
        if (std::optional<Identity> id = identityOf(file))
            walk.skipFiles.insert(*id);
    }
    walk.walk(folder, prefix);
    return std::move(walk.entries);
}

} // namespace tressom::ZipArchive
