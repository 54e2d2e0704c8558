#pragma once
// Zip archives through libarchive: guarded extraction of archives that come from outside (cue
// packs, shipped packs, transfer zips) and reproducible writing.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

struct archive_entry;

namespace tressom::ZipArchive {

// Counted on the bytes actually written, not on what the archive's headers claim.
struct Limits {
    int64_t maxUnpackedBytes = int64_t(4) << 30;
    int64_t maxEntries = 50000;
    // Unpacked bytes at most this many times the archive's own size; 0 turns the test off.
    int64_t maxExpansion = 1000;
};

// Why an archive was refused, could not be read or could not be written; `reason` is a whole
// sentence that names the archive ("Refused “pack.zip”: the entry “../a.wav” would unpack
// outside the destination folder.").
struct Error : std::runtime_error {
    explicit Error(const QString& reason);
    QString reason;
};

// Unpacks the archive into the destination folder (made when missing). One pass over the
// headers comes first and refuses the whole archive, before anything is written, when an
// entry's name holds ".." or is absolute, when an entry is a link, encrypted, or neither a file
// nor a folder, or when the limits are passed. Entries below "__MACOSX/" are not unpacked.
// Names marked as UTF-8 arrive composed (NFC), as libarchive reads them.
// Files get mode 0644 and folders 0755; no owner, times, ACLs or extended attributes are
// restored. Throws Error; what was written before a failure stays in the destination.
void extract(const QString& archive, const QString& destination, const Limits& limits = {});

// Why extraction refuses one entry of the archive named `archiveName`, or nothing.
std::optional<QString> entryRefusal(const QString& archiveName, archive_entry* entry);

enum class Compression { store, deflate };

struct Entry {
    // "/"-separated, relative; folders without a final "/".
    QString name;
    bool folder = false;
    // The data: streamed from this file when set, else these bytes.
    std::optional<QString> file;
    QByteArray data;
};

// Writes the entries sorted by name, with UTF-8 names, a fixed time, mode 0644 for files and
// 0755 for folders and no owner, so the same entries give the same bytes. The archive is
// written through a temporary file and renamed into place. Throws Error.
void write(const QString& archive, std::vector<Entry> entries, Compression compression);

// Every folder and file below `folder` (hidden ones too; links are left out), named relative
// to it, files streamed from disk.
std::vector<Entry> folderEntries(const QString& folder);

} // namespace tressom::ZipArchive
