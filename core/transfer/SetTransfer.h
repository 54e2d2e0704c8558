#pragma once
// Transfer zips: a built project with its songs, stems and outside audio in one stored zip,
// and the import that brings such a zip into this computer's library.
#include "document/SetItem.h"
#include "transfer/TransferMap.h"

#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace SetTransfer {

struct Packed {
    QString zip;
    // The zip's size on disk; 0 when it can't be read.
    int64_t bytes = 0;
    // Songs staged (distinct song names).
    int songs = 0;
    // Audio the sets play that resolves nowhere: "<song>/<file>" (the file alone when no song
    // holds it), sorted, and their number.
    int missingStems = 0;
    QStringList missingNames;
    // What was not packed, one line each ("Song A/Stems: a link outside the song folder, not packed").
    QStringList leftOut;
};

struct Imported {
    QString project;
    QString als;
    // Song folders moved into the songs folder, sorted.
    QStringList added;
    // Song folders the library (or the songs folder) has already, sorted.
    QStringList skipped;
    // Audio the set plays found nowhere: "<song>/<file>" when the transfer's map knows its song,
    // else "<file>"; sorted, and their number.
    int missing = 0;
    QStringList missingNames;
    // Everything else of the zip that was not imported, one line each with its reason, sorted
    // ("Gig Transfer/Songs/notes.txt: not a song folder, not imported").
    QStringList leftOut;
};

class Failure : public std::exception {
public:
    enum class Kind { tool, noRoom, noSet, notATransfer, cancelled };

    // "Couldn't <what>." or, with a reason, "Couldn't <what>: <reason>."
    static Failure tool(const QString& what, const QString& reason = {});
    static Failure noRoom(int64_t bytes);
    static Failure noSet();
    static Failure notATransfer();
    // The import was stopped at one of its safe points.
    static Failure cancelled();

    Kind kind() const { return m_kind; }
    int64_t bytes() const { return m_bytes; }
    QString description() const;
    const char* what() const noexcept override { return m_text.c_str(); }

private:
    Failure(Kind kind, QString payload, QString reason, int64_t bytes);

    Kind m_kind;
    QString m_payload;
    QString m_reason;
    int64_t m_bytes;
    std::string m_text;
};

// The files a transfer never carries.
const QStringList& excludedPatterns();
// "<name> (backup YYYY-MM-DD HHMM).als": the copy a rebuild keeps of the set it replaced.
bool isDatedBackup(const QString& fileName);
// The set a project was built as: the ".als" named after the project folder less " Project",
// else the first (by name) that is no dated backup; nothing when there is none.
std::optional<QString> builtSet(const QString& project);

// Packs the project, its songs and outside audio into a stored zip at `zip` (a file there is
// replaced; a folder, link or device there is refused as a tool failure naming it, and nothing
// is removed). Names beginning with "." are left out at every depth, and a link that leads out of
// a song folder or the project is not followed unless it leads to a file a set refers to.
// Throws Failure (noSet, tool) or GuidePack::FileSystemError.
Packed pack(const QString& project, const std::vector<SetItem>& items, const QString& zip, const QString& userLibrary);

struct ImportOptions {
    // Free bytes on the volume of the folder; nothing or 0 when unknown.
    std::function<std::optional<int64_t>(const QString& folder)> capacity;
    // Tests: run after each entry is unpacked, and after each song is moved in.
    std::function<void(const QString& entry)> afterEntry;
    std::function<void(const QString& song)> afterSongMoved;
    // Bytes unpacked so far of what the zip's headers declare, and the entry just written.
    std::function<void(int64_t done, int64_t total, const QString& entry)> progress;
    // Asked at the safe points: after each unpacked entry, before each song is moved in and
    // before the project is placed. True ends the import with Failure::cancelled; the songs
    // folder then holds whole songs only and the import folder is removed.
    std::function<bool()> shouldStop;
    // Tests: every song and the project take the road a move across drives takes (a copy into
    // a locked hidden folder beside the target, then a rename), and this runs after each file
    // copied there.
    bool copyEveryMove = false;
    std::function<void(const QString& file)> afterFileCopied;
};

// The volume's available bytes (QStorageInfo).
std::optional<int64_t> availableBytes(const QString& folder);

// Imports the transfer: songs the library lacks go into `songsFolder`, the project into
// `destination`, the set and card are pointed at this computer's files. `libraryFolders` maps
// a lower-cased song-folder name to its folder. Whatever else the zip holds is listed in
// `leftOut` with its reason. The import works in a hidden folder of its own in the songs folder
// (and, for a move across drives, in the destination), held by a lock; it first removes such
// folders that no running import holds, left by an import that was killed. Throws Failure or
// GuidePack::FileSystemError.
Imported unpack(const QString& zip, const QString& songsFolder, const QString& destination,
    const QMap<QString, QString>& libraryFolders, const ImportOptions& options = {});

// Repoints the set's audio that plays nothing here (project-relative inside the project): with
// the transfer's map by the path each had where it was packed, else by name and size in the
// index. `songFolders` maps a transfer song folder's name to the folder standing for it here.
// The audio found nowhere, named as `Imported::missingNames`.
QStringList relinkImportedSet(const QString& setFile, const QString& project, const QHash<QString, QStringList>& index,
    const std::optional<TransferMap>& map = std::nullopt, const QMap<QString, QString>& songFolders = {});
// Points each card entry's `url` at the library's set of its song folder (by copy folder name:
// exactly, else the longest name that followed by a space begins it).
// With the transfer's map, an entry whose `url` was the set of a song of the map points at the
// same set below the folder standing for that song.
void pointCardAtLibrary(const QString& project, const QMap<QString, QString>& songFolders,
    const std::optional<TransferMap>& map = std::nullopt);

// Runs the executable with exactly these arguments (no shell), output discarded; true when it
// started and exited with 0.
bool runTool(const QString& executable, const QStringList& arguments, const std::optional<QString>& workingFolder = std::nullopt);
// The ".als" files directly in the folder, not hidden, by name.
QStringList liveSetFiles(const QString& folder);

} // namespace SetTransfer
