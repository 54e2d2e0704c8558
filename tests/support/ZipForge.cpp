#include "support/ZipForge.h"

#include <QFile>
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

namespace testsupport {

void forgeZip(const QString& path, const std::vector<Forged>& entries, const char* options, const char* passphrase)
{
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    if (options)
        ASSERT_EQ(archive_write_set_options(a, options), ARCHIVE_OK) << archive_error_string(a);
    if (passphrase)
        archive_write_set_passphrase(a, passphrase);
    ASSERT_EQ(archive_write_open_filename(a, QFile::encodeName(path).constData()), ARCHIVE_OK);
    for (const Forged& f : entries) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname_utf8(e, f.name.c_str());
        archive_entry_set_filetype(e, f.type);
        archive_entry_set_perm(e, 0644);
        if (!f.link.empty()) {
            if (f.hardLink)
                archive_entry_set_hardlink(e, f.link.c_str());
            else
                archive_entry_set_symlink(e, f.link.c_str());
        }
        archive_entry_set_size(e, la_int64_t(f.declaredSize >= 0 ? f.declaredSize : (long long)f.data.size()));
        archive_write_header(a, e);
        if (!f.data.empty())
            archive_write_data(a, f.data.data(), f.data.size());
        archive_entry_free(e);
    }
    archive_write_close(a);
    archive_write_free(a);
}

void declareUnpackedSize(const QString& path, const std::string& entryName, uint32_t size)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    const QByteArray name = QByteArray::fromStdString(entryName);
    const auto put32 = [&](qsizetype at) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = char(size >> (8 * i));
    };
    const auto nameAt = [&](qsizetype header, qsizetype nameOffset, qsizetype lengthOffset) {
        const qsizetype length = qsizetype(uint8_t(bytes[header + lengthOffset])) | qsizetype(uint8_t(bytes[header + lengthOffset + 1])) << 8;
        return bytes.mid(header + nameOffset, length) == name;
    };
    int patched = 0;
    // Local header: name at 30, its length at 26, unpacked size at 22; central: 46, 28, 24.
    for (qsizetype at = bytes.indexOf("PK\x03\x04"); at >= 0; at = bytes.indexOf("PK\x03\x04", at + 4)) {
        if (at + 30 <= bytes.size() && nameAt(at, 30, 26)) {
            put32(at + 22);
            ++patched;
        }
    }
    for (qsizetype at = bytes.indexOf("PK\x01\x02"); at >= 0; at = bytes.indexOf("PK\x01\x02", at + 4)) {
        if (at + 46 <= bytes.size() && nameAt(at, 46, 28)) {
            put32(at + 24);
            ++patched;
        }
    }
    ASSERT_EQ(patched, 2) << entryName;
    ASSERT_TRUE(file.seek(0));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

void respellName(const QString& path, const std::string& entryName, const std::string& raw, bool utf8Flag)
{
    ASSERT_EQ(entryName.size(), raw.size()) << entryName;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    const QByteArray name = QByteArray::fromStdString(entryName);
    constexpr uint16_t utf8Bit = 1 << 11;
    int patched = 0;
    // Local header: flags at 6, name length at 26, name at 30; central: 8, 28, 46.
    const auto patch = [&](const char* signature, qsizetype flagsOffset, qsizetype lengthOffset, qsizetype nameOffset) {
        for (qsizetype at = bytes.indexOf(signature); at >= 0; at = bytes.indexOf(signature, at + 4)) {
            if (at + nameOffset > bytes.size())
                continue;
            const qsizetype length = qsizetype(uint8_t(bytes[at + lengthOffset])) | qsizetype(uint8_t(bytes[at + lengthOffset + 1])) << 8;
            if (bytes.mid(at + nameOffset, length) != name)
                continue;
            bytes.replace(at + nameOffset, length, QByteArray::fromStdString(raw));
            uint16_t flags = uint16_t(uint8_t(bytes[at + flagsOffset]) | uint8_t(bytes[at + flagsOffset + 1]) << 8);
            flags = utf8Flag ? (flags | utf8Bit) : (flags & ~utf8Bit);
            bytes[at + flagsOffset] = char(flags & 0xFF);
            bytes[at + flagsOffset + 1] = char(flags >> 8);
            ++patched;
        }
    };
    patch("PK\x03\x04", 6, 26, 30);
    patch("PK\x01\x02", 8, 28, 46);
    ASSERT_EQ(patched, 2) << entryName;
    ASSERT_TRUE(file.seek(0));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

} // namespace testsupport
