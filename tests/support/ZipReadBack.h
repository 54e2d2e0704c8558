#pragma once
// An independent reader of a zip's central directory, for checking archives our writer made:
// each entry's name, method and sizes, and whether the stored bytes match the CRC (zlib).
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

namespace testsupport {

struct ZipListing {
    struct Entry {
        QString name;
        uint16_t method = 0;
        uint64_t size = 0;
        uint64_t compressedSize = 0;
        uint32_t crc = 0;
        // The CRC in the entry's local header.
        uint32_t localCrc = 0;
        // The data as stored (method 0: the file itself).
        QByteArray data;
        bool crcMatches = false;
    };
    std::vector<Entry> entries;

    QStringList names() const;
    const Entry* find(const QString& name) const;
};

// Nothing when the file has no readable central directory.
std::optional<ZipListing> readZipListing(const QString& path);

} // namespace testsupport
