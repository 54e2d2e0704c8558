#pragma once
// Zip archives through libarchive: guarded extraction of archives that come from outside (cue
// packs, shipped packs, transfer zips) and reproducible writing.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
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
    // What went wrong, so a caller can word it its own way.
    enum class Problem {
        failed, cannotCreate, damaged, unnamed, badName, absolute, outside, link, hardLink, encrypted, notAFile, duplicate, tooMany, tooLarge,
        // The destination's drive ran out of room while unpacking.
        noRoom
    };

    explicit Error(const QString& reason, Problem problem = Problem::failed, QString entry = {}, QString detail = {});
    QString reason;
    Problem problem;
    // The entry concerned, when one is.
    QString entry;
    // The bare cause without the archive's name ("the entry “a” is a symbolic link").
    QString detail;
};

// What the header pass found.
struct Summary {
    int64_t entries = 0;
    // The sizes the headers declare, summed.
    int64_t declaredBytes = 0;
    // Entries below "__MACOSX/", which extraction passes over.
    int64_t macEntries = 0;
};

// The header pass of `extract` alone: refuses as extraction would, writes nothing.
Summary inspect(const QString& archive, const Limits& limits = {});

// Unpacks the archive into the destination folder (made when missing). One pass over the
// headers comes first and refuses the whole archive, before anything is written, when an
// entry's name holds ".." or is absolute, when an entry is a link, encrypted, or neither a file
// nor a folder, or when the limits are passed. Entries below "__MACOSX/" are not unpacked.
// Names marked as UTF-8 arrive composed (NFC), as libarchive reads them; a marked name that is
// not UTF-8 is refused. Unmarked names are read as UTF-8 when they are, else as code page 437.
// Files get mode 0644 and folders 0755; no owner, times, ACLs or extended attributes are
// restored. An entry whose data runs past its declared size, or a name met twice, is refused
// too. Throws Error; what was written before a failure stays in the destination. `afterEntry`
// (tests) runs after each entry is written.
void extract(const QString& archive, const QString& destination, const Limits& limits = {},
    const std::function<void(const QString& entry)>& afterEntry = {});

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
// written through a temporary file and renamed into place; a failure removes the temporary
// file. Stored archives are not synced to disk, as a plain copy is not. Throws Error.
void write(const QString& archive, std::vector<Entry> entries, Compression compression);

// Every folder and file below `folder` (hidden ones too; links are left out), named relative
// to it, files streamed from disk.
std::vector<Entry> folderEntries(const QString& folder);

// Every folder and file below `folder`, named `prefix` + "/" + the path below it. Links are
// followed; a folder that is already open further up the same path (by device and inode) is
// not entered again, so a link cycle ends. Names matching one of `excluded` (fnmatch, "*"
// also matching "/"; folders tested with a final "/") are left out with what lies below them,
// and so are the files in `skipFiles` (by identity).
std::vector<Entry> linkedEntries(const QString& folder, const QString& prefix, const QStringList& excluded = {},
    const QStringList& skipFiles = {});
// Whether the name matches one of the patterns as `linkedEntries` matches them.
bool matchesAny(const QString& name, const QStringList& patterns);

} // namespace tressom::ZipArchive
