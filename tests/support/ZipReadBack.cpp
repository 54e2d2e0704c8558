/*
 * Reads a zip from its raw bytes with Qt and zlib alone. The search starts at the end record,
 * which gives the entry count and the place of the central directory. Each central header then
 * leads to its local header, and that to the stored bytes, whose CRC is computed afresh. A
 * signature that is not where an offset says drops the whole listing, so a caller gets a full one
 * or nothing.
 */
#include "support/ZipReadBack.h"

#include <QFile>
#include <zlib.h>

namespace testsupport {

namespace {

// Goes from the highest byte down, so the bytes 34 12 give 0x12, then 0x1234. The cast to uint8_t
// keeps bytes above 0x7F from being sign-extended. The caller keeps at + width within the bytes.
uint64_t little(const QByteArray& bytes, qsizetype at, int width)
{
    uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = (value << 8) | uint8_t(bytes[at + i]);
    return value;
}

} // namespace

QStringList ZipListing::names() const
{
    QStringList out;
    for (const Entry& e : entries)
        out.append(e.name);
    return out;
}

// The first entry wins when a name occurs twice. The pointer leads into `entries`, so it lasts
// only as long as the listing and its vector stay unchanged.
const ZipListing::Entry* ZipListing::find(const QString& name) const
{
    for (const Entry& e : entries) {
        if (e.name == name)
            return &e;
    }
    return nullptr;
}

std::optional<ZipListing> readZipListing(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    // The end record lies in the last 64 KiB + 22 bytes.
    const qsizetype end = bytes.lastIndexOf(QByteArray("PK\x05\x06", 4));
    // 22 bytes is the fixed part of the end record, so the reads at +10 and +16 stay inside the
    // file.
    if (end < 0 || end + 22 > bytes.size())
        return std::nullopt;
    uint64_t count = little(bytes, end + 10, 2);
    uint64_t directory = little(bytes, end + 16, 4);
    // Zip64: the locator just before the end record points at the Zip64 end record.
    if (end >= 20 && bytes.mid(end - 20, 4) == QByteArray("PK\x06\x07", 4)) {
        const qsizetype record = qsizetype(little(bytes, end - 20 + 8, 8));
        if (bytes.mid(record, 4) != QByteArray("PK\x06\x06", 4))
            return std::nullopt;
        count = little(bytes, record + 32, 8);
        directory = little(bytes, record + 48, 8);
    }
    ZipListing listing;
    qsizetype at = qsizetype(directory);
    for (uint64_t i = 0; i < count; ++i) {
        if (at + 46 > bytes.size() || bytes.mid(at, 4) != QByteArray("PK\x01\x02", 4))
            return std::nullopt;
        ZipListing::Entry entry;
        entry.method = uint16_t(little(bytes, at + 10, 2));
        entry.crc = uint32_t(little(bytes, at + 16, 4));
        entry.compressedSize = little(bytes, at + 20, 4);
        entry.size = little(bytes, at + 24, 4);
        const qsizetype nameLength = qsizetype(little(bytes, at + 28, 2));
        const qsizetype extraLength = qsizetype(little(bytes, at + 30, 2));
        const qsizetype commentLength = qsizetype(little(bytes, at + 32, 2));
        uint64_t local = little(bytes, at + 42, 4);
        entry.name = QString::fromUtf8(bytes.mid(at + 46, nameLength));
        // Zip64 extra field: the values that overflowed, in this order.
        qsizetype extra = at + 46 + nameLength;
        const qsizetype extraEnd = extra + extraLength;
        while (extra + 4 <= extraEnd) {
            const uint64_t id = little(bytes, extra, 2);
            const qsizetype length = qsizetype(little(bytes, extra + 2, 2));
            if (id == 0x0001) {
                qsizetype field = extra + 4;
                // Only overflowed values are present, so `field` moves on only past those read:
                // with just the size and the offset overflowed, the offset is at extra + 12.
                if (entry.size == 0xFFFFFFFF) { entry.size = little(bytes, field, 8); field += 8; }
                if (entry.compressedSize == 0xFFFFFFFF) { entry.compressedSize = little(bytes, field, 8); field += 8; }
                if (local == 0xFFFFFFFF) { local = little(bytes, field, 8); }
            }
            extra += 4 + length;
        }
        const qsizetype localAt = qsizetype(local);
        if (localAt + 30 > bytes.size() || bytes.mid(localAt, 4) != QByteArray("PK\x03\x04", 4))
            return std::nullopt;
        entry.localCrc = uint32_t(little(bytes, localAt + 14, 4));
        // The local header has name and extra lengths of its own, which may differ from the
        // central ones, so the data's start is worked out from these.
        const qsizetype dataAt = localAt + 30 + qsizetype(little(bytes, localAt + 26, 2)) + qsizetype(little(bytes, localAt + 28, 2));
        // mid() stops at the end of the file; data cut short then fails the size comparison below.
        entry.data = bytes.mid(dataAt, qsizetype(entry.compressedSize));
        const uLong crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(entry.data.constData()), uInt(entry.data.size()));
        // Compressed entries stay false even when intact, as the CRC covers the unpacked data.
        entry.crcMatches = entry.method == 0 && uint64_t(entry.data.size()) == entry.size && uint32_t(crc) == entry.crc;
        listing.entries.push_back(std::move(entry));
        at += 46 + nameLength + extraLength + commentLength;
    }
    return listing;
}

} // namespace testsupport
