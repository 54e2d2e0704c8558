/*
 * Converts file names between bytes and text without loss, and builds file access, locking,
 * identifiers and dates on top of that. Bytes that are not UTF-8 travel through QString as lone
 * surrogates, so paths go to system calls through encodeFileName() or fsPath(). Both atomic
 * writers feed chunks to writeThroughTemporary(), which fills a temporary file and renames it over
 * the target. FileUpdateLock first claims the path in a table shared by this process's threads and
 * then takes a lock file against other processes, releasing them in the opposite order.
 */
#include "foundation/Files.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tressom {

// ---- File names -------------------------------------------------------------------------

namespace {

// A byte that is not UTF-8 is kept as this plus its value: 0xE9 becomes U+DCE9. Valid UTF-8 never
// yields a surrogate, so a decoded name holds a lone one only where a byte was escaped.
constexpr char16_t kEscapeBase = 0xDC00;

bool isHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

void appendCodePoint(QString& out, char32_t cp)
{
    if (cp < 0x10000) {
        out.append(QChar(char16_t(cp)));
    } else {
        // U+1F600 leaves 0xF600 here; its upper ten bits (0x3D) give 0xD83D and its lower ten
        // (0x200) give 0xDE00.
        cp -= 0x10000;
        out.append(QChar(char16_t(0xD800 + (cp >> 10))));
        out.append(QChar(char16_t(0xDC00 + (cp & 0x3FF))));
    }
}

// Expects no surrogate; encodeFileName replaces lone ones beforehand. U+00E9 takes the two-byte
// branch and becomes C3 A9.
void appendUtf8(QByteArray& out, char32_t cp)
{
    if (cp < 0x80) {
        out.append(char(cp));
    } else if (cp < 0x800) {
        out.append(char(0xC0 | (cp >> 6)));
        out.append(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.append(char(0xE0 | (cp >> 12)));
        out.append(char(0x80 | ((cp >> 6) & 0x3F)));
        out.append(char(0x80 | (cp & 0x3F)));
    } else {
        out.append(char(0xF0 | (cp >> 18)));
        out.append(char(0x80 | ((cp >> 12) & 0x3F)));
        out.append(char(0x80 | ((cp >> 6) & 0x3F)));
        out.append(char(0x80 | (cp & 0x3F)));
    }
}

// Length of the valid UTF-8 sequence at `i` and its code point; 0 when the bytes there are not
// one (stray continuation, overlong form, surrogate, beyond U+10FFFF, cut short).
int utf8Sequence(const unsigned char* s, qsizetype n, qsizetype i, char32_t& cp)
{
    const unsigned char b0 = s[i];
    int length = 0;
    char32_t minimum = 0;
    // 0xC0 and 0xC1 could only start overlong forms and 0xF5 upwards only values beyond U+10FFFF,
    // so neither is accepted as a first byte. ASCII also gives 0 and has to be handled by the
    // caller.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
        cp = b0 & 0x1F;
        minimum = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        cp = b0 & 0x0F;
        minimum = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        cp = b0 & 0x07;
        minimum = 0x10000;
    } else {
        return 0;
    }
    if (i + length > n)
        return 0;
    for (int k = 1; k < length; ++k) {
        const unsigned char b = s[i + k];
        if ((b & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    // The bytes E0 80 AF add up to 0x2F, below the three-byte minimum of 0x800, and are refused as
    // overlong. Without this two spellings would decode to one text and the original bytes would
    // be lost. cp may have been changed even when 0 is returned.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return length;
}

// Calls visit(code point, lone) for each code point of the text; a surrogate without its
// partner (an escaped byte, or broken text) comes as itself with lone set.
template <class Visit>
void forEachCodePoint(const QString& text, Visit visit)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = text.at(i).unicode();
        // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and the second unit
        // is skipped.
        if (isHighSurrogate(u) && i + 1 < n && isLowSurrogate(text.at(i + 1).unicode())) {
            visit(0x10000 + ((char32_t(u) - 0xD800) << 10) + (text.at(i + 1).unicode() - 0xDC00), false);
            ++i;
        } else {
            visit(char32_t(u), isHighSurrogate(u) || isLowSurrogate(u));
        }
    }
}

} // namespace

QString decodeFileName(const QByteArray& bytes)
{
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    QString out;
    // Enough for any input: no sequence yields more UTF-16 units than it has bytes.
    out.reserve(n);
    for (qsizetype i = 0; i < n;) {
        if (s[i] < 0x80) {
            out.append(QChar(char16_t(s[i])));
            ++i;
            continue;
        }
        char32_t cp = 0;
        if (const int length = utf8Sequence(s, n, i, cp)) {
            appendCodePoint(out, cp);
            i += length;
        } else {
            // Only this one byte is escaped and decoding resumes at the next: E2 82 41 becomes
            // U+DCE2, U+DC82 and "A".
            out.append(QChar(char16_t(kEscapeBase + s[i])));
            ++i;
        }
    }
    return out;
}

QByteArray encodeFileName(const QString& text)
{
    QByteArray out;
    out.reserve(text.size());
    forEachCodePoint(text, [&](char32_t cp, bool lone) {
        // Decoding never escapes a byte below 0x80, so only the upper half is turned back. A lone
        // U+DC2F becomes U+FFFD rather than a slash, which would change the path's structure.
        if (lone && cp >= kEscapeBase + 0x80 && cp <= kEscapeBase + 0xFF)
            out.append(char(cp - kEscapeBase));
        else
            appendUtf8(out, lone ? 0xFFFD : cp);
    });
    return out;
}

std::filesystem::path fsPath(const QString& path)
{
    // The path is built from the exact bytes, so no locale conversion gets between the text and
    // the file system.
    return std::filesystem::path(encodeFileName(path).toStdString());
}

QString pathText(const std::filesystem::path& path)
{
    return decodeFileName(QByteArray::fromStdString(path.native()));
}

// For showing only: once an escaped byte has become U+FFFD the text no longer names the file.
QString displayText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    forEachCodePoint(text, [&](char32_t cp, bool lone) { appendCodePoint(out, lone ? 0xFFFD : cp); });
    return out;
}

namespace {
// Whether Qt's own conversions keep the text's bytes (no escaped byte, no lone surrogate).
bool qtSpellsExactly(const QString& text)
{
    // displayText changes nothing but lone surrogates, so equal texts mean there were none.
    return displayText(text) == text;
}
} // namespace

QUrl fileUrl(const QString& path)
{
    if (qtSpellsExactly(path))
        return QUrl::fromLocalFile(path);
    QUrl url;
    url.setScheme(QStringLiteral("file"));
    // The raw bytes are percent-encoded, with slashes left as separators: an escaped 0xE9 appears
    // as %E9, and localPath turns it back.
    url.setPath(QString::fromLatin1(encodeFileName(path).toPercentEncoding("/")), QUrl::TolerantMode);
    return url;
}

QString localPath(const QUrl& url)
{
    if (!url.isLocalFile())
        return QString();
    // With a host the path is a network one, and Qt's own conversion keeps the host in the result.
    if (!url.host().isEmpty())
        return url.toLocalFile();
    // The fully encoded path is plain ASCII, so toLatin1 loses nothing, and the decoded bytes go
    // through decodeFileName like any other name.
    return decodeFileName(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
}

QString errnoText(int error)
{
    return QString::fromStdString(std::generic_category().message(error));
}

// Gives the error text on failure and nothing on success.
std::optional<QString> makeFolderWithParents(const QString& path)
{
    const std::filesystem::path folder = fsPath(path);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // Success is judged by a folder being there, not only by the call raising no error.
    if (!error && !std::filesystem::is_directory(folder, error))
        error = std::make_error_code(std::errc::not_a_directory);
    if (error)
        return QString::fromStdString(error.message());
    return std::nullopt;
}

// ---- Atomic writes ----------------------------------------------------------------------

namespace {

std::mutex faultMutex;
// Set by tests and used up by whichever thread writes next, hence the mutex above.
std::optional<WriteFault> pendingFault;

// The fault for this write, if one is pending; each write uses up one.
std::optional<WriteFault> takeFault()
{
    std::lock_guard lock(faultMutex);
    if (!pendingFault || pendingFault->count <= 0)
        return std::nullopt;
    // Copied before the count drops, since the last use clears the original. With a count of 2 the
    // next two writes get the fault and the third gets none.
    WriteFault fault = *pendingFault;
    if (--pendingFault->count <= 0)
        pendingFault.reset();
    return fault;
}

QByteArray folderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    if (slash == 0)
        return QByteArrayLiteral("/");
    return path.left(slash);
}

QByteArray nameOf(const QByteArray& path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

} // namespace

void setWriteFault(const std::optional<WriteFault>& fault)
{
    std::lock_guard lock(faultMutex);
    pendingFault = fault;
}

namespace {

// The next piece of the new content: its length with `data` pointing at it, 0 at the end, or
// -1 with errno set when the content cannot be read.
using NextChunk = std::function<ssize_t(const char*& data)>;

// Writes the content into a temporary file beside the target and renames it over the target
// only when every byte was written and synced. A target that is a link: with `followLink` the
// file it names is replaced, otherwise the link itself.
bool writeThroughTemporary(const QString& path, const NextChunk& nextChunk, bool followLink, QString* error)
{
    QByteArray target = encodeFileName(path);
    struct stat link {};
    if (followLink && ::lstat(target.constData(), &link) == 0 && S_ISLNK(link.st_mode)) {
        // A link that leads nowhere has no real path; the target then stays the link's own name.
        // The returned string is allocated by realpath, so it is copied and then freed.
        if (char* real = ::realpath(target.constData(), nullptr)) {
            target = real;
            ::free(real);
        }
    }
    const QByteArray folder = folderOf(target);
    // Taken once here, so a write uses up one fault whichever stage that fault names.
    const std::optional<WriteFault> fault = takeFault();
    auto fail = [&](int code) {
        if (error)
            *error = errnoText(code);
        return false;
    };
    if (fault && fault->stage == WriteFault::Stage::open)
        return fail(fault->error);

    // A file being replaced keeps its permissions; a new one gets 0666 less the umask.
    struct stat old {};
    const bool replacing = ::stat(target.constData(), &old) == 0 && S_ISREG(old.st_mode);

    QByteArray temporary;
    int fd = -1;
    // O_EXCL makes sure that no other writer's temporary file is reused. Only a name clash is
    // worth another random suffix; other errors end the write at once.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        // Cut so that a long name still leaves room for the suffix within the name limit.
        temporary = folder + '/' + '.' + nameOf(target).left(200) + ".tmp-" + QByteArray::number(QRandomGenerator::global()->generate(), 16);
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return fail(errno);
    }
    if (fd < 0)
        return fail(EEXIST);
    // The code is passed by value, so errno is read before close and unlink can change it. fd is
    // set to -1 once closed, which keeps it from being closed twice.
    auto abandon = [&](int code) {
        if (fd >= 0)
            ::close(fd);
        ::unlink(temporary.constData());
        return fail(code);
    };
    // The mode given to open is reduced by the umask, while fchmod sets the old bits exactly. It
    // comes before the first byte is written.
    if (replacing)
        ::fchmod(fd, old.st_mode & 07777);

    qint64 written = 0;
    while (true) {
        const char* data = nullptr;
        const ssize_t chunk = nextChunk(data);
        if (chunk < 0)
            return abandon(errno);
        if (chunk == 0)
            break;
        qint64 left = chunk;
        // write may take only part of the chunk, so the rest is offered again.
        while (left > 0) {
            ssize_t n = 0;
            if (fault && fault->stage == WriteFault::Stage::write) {
                // With a failure after 10 bytes and a chunk of 25, the first pass writes 10; the
                // next finds nothing allowed and fails with the fault's error. Content that fits
                // within the allowance is written normally.
                const qint64 allowed = fault->bytesBeforeFailure - written;
                if (allowed <= 0) {
                    errno = fault->error;
                    n = -1;
                } else {
                    n = ::write(fd, data, size_t(std::min(left, allowed)));
                }
            } else {
                n = ::write(fd, data, size_t(left));
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return abandon(errno);
            // A write that makes no progress is a full disk by another name.
            if (n == 0)
                return abandon(ENOSPC);
            data += n;
            left -= n;
            written += n;
        }
    }
    // Some file systems cannot sync; that is no reason to lose the write.
    if (::fsync(fd) != 0 && errno != EINVAL && errno != ENOTSUP)
        return abandon(errno);
    const int closed = ::close(fd);
    fd = -1;
    // On Linux the descriptor is released even when close reports EINTR, so that is neither
    // retried nor counted as a failure.
    if (closed != 0 && errno != EINTR)
        return abandon(errno);
    if (fault && fault->stage == WriteFault::Stage::rename)
        return abandon(fault->error);
    // A rename within one folder is atomic: readers find either the old content or the new, never
    // a part. Until here the target has not been touched.
    if (::rename(temporary.constData(), target.constData()) != 0)
        return abandon(errno);
    // Best effort: the rename itself reaches the disk with the folder.
    const int folderFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return true;
}

} // namespace

bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error)
{
    // The bytes are handed over in one chunk and the next call reports the end. Empty content
    // reports the end at once and leaves an empty file.
    bool given = false;
    return writeThroughTemporary(
        path,
        [&](const char*& data) -> ssize_t {
            if (given)
                return 0;
            given = true;
            data = bytes.constData();
            return ssize_t(bytes.size());
        },
        true, error);
}

bool isSameFile(const QString& a, const QString& b)
{
    struct stat sa {}, sb {};
    // Follows links and compares device and inode, so hard links and different spellings of one
    // path count as the same file. A missing file is the same as none, not even itself.
    if (::stat(encodeFileName(a).constData(), &sa) != 0 || ::stat(encodeFileName(b).constData(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool haveSameContents(const QString& a, const QString& b)
{
    QFile fa(a), fb(b);
    // Different sizes settle the answer without reading anything.
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size())
        return false;
    constexpr qint64 block = 1 << 20;
    while (true) {
        const QByteArray ba = fa.read(block);
        const QByteArray bb = fb.read(block);
        if (ba != bb)
            return false;
        // A failed read also gives an empty block, so equality is claimed only when neither file
        // has an error and both are at their end.
        if (ba.isEmpty())
            return !fa.error() && !fb.error() && fa.atEnd() && fb.atEnd();
    }
}

bool copyFileAtomically(const QString& source, const QString& destination, QString* error, QString* failedPath)
{
    // A file, or a link to it, copied onto itself is left alone and counts as done.
    if (isSameFile(source, destination))
        return true;
    const auto failAt = [&](const QString& path, int code) {
        if (error)
            *error = errnoText(code);
        if (failedPath)
            *failedPath = path;
        return false;
    };
    const int in = ::open(encodeFileName(source).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return failAt(source, errno);
    struct stat st {};
    // The first case that applies wins: fstat's own error, then a folder, then a regular file as
    // the only one accepted; anything else is EINVAL.
    const int code = ::fstat(in, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : S_ISREG(st.st_mode) ? 0 : EINVAL;
    if (code != 0) {
        ::close(in);
        return failAt(source, code);
    }
    // Filled by each read before it is used: no zeroing.
    constexpr size_t bufferBytes = 1 << 20;
    const std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(bufferBytes);
    bool readFailed = false;
    QString reason;
    // Links at the destination are not followed: the copy takes the place of the link and the file
    // it names stays as it was.
    const bool copied = writeThroughTemporary(
        destination,
        [&](const char*& data) -> ssize_t {
            ssize_t n = 0;
            do
                n = ::read(in, buffer.get(), bufferBytes);
            while (n < 0 && errno == EINTR);
            // Both a failed read and a failed write make the copy return false; this flag tells
            // which of the two paths to report.
            readFailed = n < 0;
            data = buffer.get();
            return n;
        },
        false, &reason);
    ::close(in);
    if (!copied) {
        if (error)
            *error = reason;
        if (failedPath)
            *failedPath = readFailed ? source : destination;
    }
    return copied;
}

// The caller owns the descriptor and closes it; status is filled only on success.
int openForReading(const QString& path, struct stat* status)
{
    const int fd = ::open(encodeFileName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st {};
    // Opening a folder for reading succeeds and only read would fail, so folders are refused here.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    if (status)
        *status = st;
    return fd;
}

std::optional<QByteArray> readFile(const QString& path)
{
    return readFile(path, std::numeric_limits<qint64>::max() - 1);
}

namespace {

// Reads an open descriptor of a file of `size` bytes (as its status said) to its end.
std::optional<QByteArray> readOpen(int fd, qint64 size, qint64 limit, bool* tooLarge)
{
    // Cleared first, so an empty result with this still false means that the read failed.
    if (tooLarge)
        *tooLarge = false;
    const auto refuseTooLarge = [&]() -> std::optional<QByteArray> {
        if (tooLarge)
            *tooLarge = true;
        return std::nullopt;
    };
    if (size > limit)
        return refuseTooLarge();
    QByteArray out;
    // What the file holds, not what the limit allows: a small file never costs the limit.
    if (size > 0)
        out.reserve(qsizetype(size));
    char buffer[1 << 16];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        // A file that grew while read, or one without a size (a device), stops at the limit.
        if (qint64(n) > limit - qint64(out.size()))
            return refuseTooLarge();
        // The room left was found by subtraction, which cannot overflow even with a huge limit.
        // With a limit of 100000 and 65536 bytes held, up to 34464 more are accepted.
        out.append(buffer, qsizetype(n));
    }
    return out;
}

} // namespace

std::optional<QByteArray> readFile(const QString& path, qint64 limit, bool* tooLarge)
{
    struct stat st {};
    const int fd = openForReading(path, &st);
    if (fd < 0) {
        if (tooLarge)
            *tooLarge = false;
        return std::nullopt;
    }
    std::optional<QByteArray> out = readOpen(fd, qint64(st.st_size), limit, tooLarge);
    ::close(fd);
    return out;
}

// Reads from the descriptor's present position and leaves it open; the caller still owns it.
std::optional<QByteArray> readDescriptor(int fd, qint64 limit, bool* tooLarge)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        if (tooLarge)
            *tooLarge = false;
        return std::nullopt;
    }
    return readOpen(fd, qint64(st.st_size), limit, tooLarge);
}

std::optional<std::filesystem::file_time_type> modificationTime(const QString& path)
{
    std::error_code ec;
    auto t = std::filesystem::last_write_time(fsPath(path), ec);
    if (ec)
        return std::nullopt;
    return t;
}

bool pathExists(const QString& path)
{
    // access follows links, so a link whose target is gone counts as missing.
    return !path.isEmpty() && ::access(encodeFileName(path).constData(), F_OK) == 0;
}

FileStamp FileStamp::of(const QString& path)
{
    // One status call through links: a library's first launch takes a few stamps of each song.
    struct stat st {};
    // A path that is empty or cannot be examined gives the default stamp instead of an error.
    if (path.isEmpty() || ::stat(encodeFileName(path).constData(), &st) != 0)
        return {};
    const std::chrono::system_clock::time_point modified { std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec) };
    // A folder's own size depends on the file system, so it is set to 0. The time is converted to
    // the clock that std::filesystem uses.
    return { S_ISDIR(st.st_mode) ? 0 : qint64(st.st_size), std::filesystem::file_time_type(std::chrono::file_clock::from_sys(modified)) };
}

bool setModificationTime(const QString& path, std::filesystem::file_time_type time)
{
    std::error_code ec;
    std::filesystem::last_write_time(fsPath(path), time, ec);
    return !ec;
}

// ---- Update locks -----------------------------------------------------------------------

namespace {

struct Holder {
    std::thread::id thread;
    int depth = 0;
};

// Keeps threads of this process apart, with one entry for each path held; the lock file does the
// same between processes.
struct LockTable {
    std::mutex mutex;
    std::condition_variable released;
    std::map<QString, Holder> held;
};

LockTable& lockTable()
{
    // Made on first use, which the language keeps to one thread, so a lock taken during static
    // initialisation finds it ready.
    static LockTable table;
    return table;
}

QString absoluteClean(const QString& path)
{
    // "/a/./b/../c.json" and "/a/c.json" give one key. Only the text is tidied and links are not
    // resolved, so callers that must exclude each other have to name the file by the same route.
    return QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::currentPath() + QLatin1Char('/') + path);
}

// Beside the file when Qt can spell its name; otherwise one per path in the temporary folder,
// since QLockFile cannot reach a folder whose name is not UTF-8.
QString lockFilePath(const QString& key)
{
    if (qtSpellsExactly(key))
        return key + QStringLiteral(".lock");
    // Hashing the name's bytes gives the same lock name for the same path in every process, in
    // characters Qt can spell; 32 hex digits keep 128 bits of the hash.
    const QByteArray hash = QCryptographicHash::hash(encodeFileName(key), QCryptographicHash::Sha256).toHex().left(32);
    return QDir::tempPath() + QStringLiteral("/tressom-locks/") + QString::fromLatin1(hash) + QStringLiteral(".lock");
}

// Long enough for any card or defaults write; a crashed holder is found by its process id.
constexpr int kStaleLockMs = 5 * 60 * 1000;

} // namespace

FileUpdateLock::FileUpdateLock(const QString& filePath, std::chrono::milliseconds timeout)
    : m_key(absoluteClean(filePath))
{
    // One deadline covers both the wait for another thread and the wait for another process. The
    // steady clock is not moved by changes of the system time.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    LockTable& table = lockTable();
    {
        std::unique_lock lock(table.mutex);
        const auto me = std::this_thread::get_id();
        while (true) {
            auto it = table.held.find(m_key);
            if (it == table.held.end()) {
                // Claimed before the lock file is tried, so other threads wait on the table
                // instead of competing for the file. Each later way out that fails has to give it
                // back.
                table.held[m_key] = Holder { me, 1 };
                break;
            }
            // The thread already holds this path; waiting would mean waiting for itself. A nested
            // lock counts itself in and makes no lock file of its own.
            if (it->second.thread == me) {
                ++it->second.depth;
                m_nested = true;
                m_locked = true;
                return;
            }
            // The table is checked again after a timeout: if the path came free at the last
            // moment, the loop goes round and claims it.
            if (table.released.wait_until(lock, deadline) == std::cv_status::timeout && table.held.count(m_key)) {
                m_error = QStringLiteral("another task is changing the file");
                return;
            }
        }
    }

    const QString lockPath = lockFilePath(m_key);
    std::error_code ec;
    // Appending "/.." and cleaning turns "/a/c.json.lock" into "/a". A failure is not acted on
    // here but kept to explain a failed lock below.
    std::filesystem::create_directories(fsPath(QDir::cleanPath(lockPath + QStringLiteral("/.."))), ec);
    m_file = std::make_unique<QLockFile>(lockPath);
    m_file->setStaleLockTime(kStaleLockMs);
    while (true) {
        // Tried without waiting, so the loop keeps to its own deadline; even a timeout of zero
        // gets one attempt.
        if (m_file->tryLock(0)) {
            m_locked = true;
            return;
        }
        const QLockFile::LockError why = m_file->error();
        // Only a lock held elsewhere can clear up by waiting; another error ends the loop at once.
        if (why != QLockFile::LockFailedError || std::chrono::steady_clock::now() >= deadline) {
            // A folder that takes no new file (read-only, full) says why in the system's words.
            const QByteArray lockFolder = encodeFileName(QDir::cleanPath(lockPath + QStringLiteral("/..")));
            int folderError = ::access(lockFolder.constData(), W_OK) == 0 ? 0 : errno;
            struct statvfs room {};
            if (folderError == 0 && ::statvfs(lockFolder.constData(), &room) == 0 && room.f_bavail == 0)
                folderError = ENOSPC;
            // The most telling reason comes first: another holder, then the folder that could not
            // be made, then one that is read-only or full, and last a general text with the lock's
            // path.
            m_error = why == QLockFile::LockFailedError ? QStringLiteral("another program is changing the file")
                : ec                                   ? QString::fromStdString(ec.message())
                : folderError != 0                     ? errnoText(folderError)
                     : QStringLiteral("the lock file \u201C%1\u201D cannot be made").arg(displayText(lockPath));
            break;
        }
        // Waits 2 to 9 ms at random, so that waiting programs do not keep trying in step.
        QThread::msleep(2 + QRandomGenerator::global()->bounded(8));
    }
    // The claim in the table is withdrawn, or other threads would wait for this path until their
    // deadlines.
    m_file.reset();
    std::lock_guard lock(table.mutex);
    table.held.erase(m_key);
    table.released.notify_all();
}

FileUpdateLock::~FileUpdateLock()
{
    if (!m_locked)
        return;
    LockTable& table = lockTable();
    // A nested lock gives back only its count. The outer lock must outlive it, since the outer
    // destructor erases the entry whatever the depth.
    if (m_nested) {
        std::lock_guard lock(table.mutex);
        --table.held[m_key].depth;
        return;
    }
    // The lock file goes first: a thread woken through the table then finds it free instead of
    // having to poll.
    m_file->unlock();
    std::lock_guard lock(table.mutex);
    table.held.erase(m_key);
    table.released.notify_all();
}

// ---- Unreadable files -------------------------------------------------------------------

bool moveAsideUnlessFolder(const QString& path, QString* error)
{
    struct stat st {};
    // Nothing to move counts as success, so false means only that a file is there and could not be
    // renamed.
    if (path.isEmpty() || ::stat(encodeFileName(path).constData(), &st) != 0 || S_ISDIR(st.st_mode))
        return true;
    return moveAsideUnreadable(path, error).has_value();
}

std::optional<QString> moveAsideUnreadable(const QString& path, QString* error)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash >= 0 ? path.left(slash + 1) : QString();
    QString base = path.mid(slash + 1);
    // The extension is put back after the stamp: "card.json" becomes "card.unreadable-", the stamp
    // and ".json", without a second ".json" in the middle.
    if (base.endsWith(QLatin1String(".json"), Qt::CaseInsensitive))
        base.chop(5);
    // UTC, with dashes in place of colons, which some file systems do not allow in names.
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd'T'HH-mm-ss'Z'"));
    // The stamp counts whole seconds, so a second file set aside within the same second gets "-2",
    // the next "-3", and so on up to "-999".
    for (int n = 1; n < 1000; ++n) {
        const QString suffix = n == 1 ? QString() : QStringLiteral("-%1").arg(n);
        const QString aside = folder + base + QStringLiteral(".unreadable-") + stamp + suffix + QStringLiteral(".json");
        const QByteArray to = encodeFileName(aside);
        struct stat st {};
        // rename would replace what is there, so a taken name is passed over. lstat also sees a
        // link that leads nowhere.
        if (::lstat(to.constData(), &st) == 0)
            continue;
        if (::rename(encodeFileName(path).constData(), to.constData()) != 0) {
            if (error)
                *error = errnoText(errno);
            return std::nullopt;
        }
        return aside;
    }
    if (error)
        *error = errnoText(EEXIST);
    return std::nullopt;
}

// ---- Identifiers and dates --------------------------------------------------------------

QString uuidText(const QUuid& uuid)
{
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

QString newUuidText()
{
    return uuidText(QUuid::createUuid());
}

std::optional<QUuid> parseUuidText(const QString& text)
{
    // QUuid::fromString also takes other spellings, such as one in braces, so the shape is checked
    // first. \z matches only at the very end, where $ would let a final line break through.
    static const QRegularExpression shape(QStringLiteral(
        "^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\z"));
    if (!shape.match(text).hasMatch())
        return std::nullopt;
    QUuid uuid = QUuid::fromString(text);
    // fromString answers a failure with the null UUID, which is also what the all-zero text stands
    // for; only that text may give it.
    if (uuid.isNull() && text != QStringLiteral("00000000-0000-0000-0000-000000000000"))
        return std::nullopt;
    return uuid;
}

QString isoDateNow()
{
    QDateTime now = QDateTime::currentDateTimeUtc();
    // Drops the milliseconds, leaving whole seconds.
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    return now.toString(Qt::ISODate);
}

QString baseNameOf(const QString& fileName)
{
    // Cuts at the last dot only: "song.tar.gz" gives "song.tar" and ".hidden" gives an empty text.
    // Takes a bare name, as a dot in a folder's name would also count.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? fileName : fileName.left(dot);
}

} // namespace tressom
