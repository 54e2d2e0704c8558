#pragma once
// File helpers: atomic writes, update locks, modification times with full precision, sorted
// listings, and file names kept byte for byte.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>

class QLockFile;

struct stat;

namespace tressom {

// Writes through a temporary file in the same folder and renames it over the target only when
// every byte was written and synced, so a full disk or a read-only folder leaves the old file
// intact. Returns false with the system's reason ("No space left on device") in *error.
bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr);
// A descriptor for reading what the path names, by its own bytes (a name that is not UTF-8 too),
// with its status in *status; -1 for a folder or what does not open.
int openForReading(const QString& path, struct stat* status = nullptr);
std::optional<QByteArray> readFile(const QString& path);
// The same for a file that may hold at most `limit` bytes: nothing when it holds more (then
// *tooLarge is true), a file that grows while it is read included. Memory follows the file's
// size, never the limit.
std::optional<QByteArray> readFile(const QString& path, qint64 limit, bool* tooLarge = nullptr);
// The same for a descriptor open for reading at its start, read to its end and left open;
// nothing when a read fails.
std::optional<QByteArray> readDescriptor(int fd, qint64 limit, bool* tooLarge = nullptr);

// Whether two paths name one file (the same device and inode: links and other spellings too).
bool isSameFile(const QString& a, const QString& b);
// Whether two readable files hold the same bytes, read in blocks (false when either can't be read).
bool haveSameContents(const QString& a, const QString& b);
// Streams the source into a temporary file beside the destination and renames it over the
// destination, so a failed copy keeps the old file; a link at the destination is replaced, not
// followed. A source that already is the destination is left as it is (true). False with the
// system's reason in *error and the path that failed (source or destination) in *failedPath.
bool copyFileAtomically(const QString& source, const QString& destination, QString* error = nullptr, QString* failedPath = nullptr);

std::optional<std::filesystem::file_time_type> modificationTime(const QString& path);
bool setModificationTime(const QString& path, std::filesystem::file_time_type time);

// Whether the path names something, through links, by its own bytes (a name that is not UTF-8
// too).
bool pathExists(const QString& path);

// A file's size and modification time; a file that is not there has neither (a folder has size 0).
struct FileStamp {
    qint64 size = -1;
    std::optional<std::filesystem::file_time_type> modified;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
    static FileStamp of(const QString& path);
};

// File names are bytes; most are UTF-8, some are not. A byte that is not part of valid UTF-8
// becomes the lone surrogate U+DC80 + byte in the text and goes back to that byte on the way
// out, so every name survives the round trip (a leading U+FEFF too, which Qt's decoder drops).
// The file name without its last extension ("a.b.wav" gives "a.b"); the whole name without one.
QString baseNameOf(const QString& fileName);
// The path of an entry of a folder.
inline QString childPath(const QString& folder, const QString& name) { return folder + QLatin1Char('/') + name; }
QString decodeFileName(const QByteArray& bytes);
QByteArray encodeFileName(const QString& text);
std::filesystem::path fsPath(const QString& path);
QString pathText(const std::filesystem::path& path);
// The text to show: bytes that are not UTF-8 become U+FFFD.
QString displayText(const QString& text);
// A file URL that carries the path's exact bytes; QUrl::fromLocalFile for ordinary paths.
QUrl fileUrl(const QString& path);
// The path of a file URL, byte for byte (the reverse of fileUrl); empty for other URLs.
QString localPath(const QUrl& url);

// The system's text for an errno value.
QString errnoText(int error);

// Makes the folder with any missing parents. Nothing once it is a folder, else the system's
// reason ("Not a directory" where a file stands in the way).
std::optional<QString> makeFolderWithParents(const QString& path);

// Guards a read-change-write of one file against other threads and other processes: an
// in-process lock per path (taken again by the same thread without waiting) and a QLockFile
// beside the file ("<file>.lock"). Folders are created as needed.
class FileUpdateLock {
public:
    explicit FileUpdateLock(const QString& filePath, std::chrono::milliseconds timeout = std::chrono::seconds(30));
    ~FileUpdateLock();
    FileUpdateLock(const FileUpdateLock&) = delete;
    FileUpdateLock& operator=(const FileUpdateLock&) = delete;

    bool isLocked() const { return m_locked; }
    explicit operator bool() const { return m_locked; }
    // Why the lock could not be taken.
    QString errorText() const { return m_error; }

private:
    QString m_key;
    bool m_locked = false;
    bool m_nested = false;
    QString m_error;
    std::unique_ptr<QLockFile> m_file;
};

// Moves a file that exists but cannot be read aside, beside itself, as
// "<name without .json>.unreadable-<UTC date and time>.json" (a number added when taken), so
// a new file can take its place. The new path, or nothing with the reason in *error.
std::optional<QString> moveAsideUnreadable(const QString& path, QString* error = nullptr);
// The same for what is at the path unless it is a folder, which stays: false, with the reason in
// *error, only when something was to go aside and did not.
bool moveAsideUnlessFolder(const QString& path, QString* error = nullptr);

// Test hook: the next `count` atomic writes fail as a full disk or a read-only folder would.
struct WriteFault {
    enum class Stage { open, write, rename };
    Stage stage = Stage::write;
    // errno of the failure (ENOSPC, EACCES, EROFS, ...).
    int error = 0;
    // For Stage::write: bytes that reach the file before the write comes back short.
    qint64 bytesBeforeFailure = 0;
    int count = 1;
};
void setWriteFault(const std::optional<WriteFault>& fault);

// Upper-case 8-4-4-4-12 text, and reading back only that shape.
QString newUuidText();
QString uuidText(const QUuid& uuid);
std::optional<QUuid> parseUuidText(const QString& text);

// ISO 8601 UTC with whole seconds and "Z".
QString isoDateNow();

} // namespace tressom
