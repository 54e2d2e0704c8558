/*
 * Moves, copies, removes and links files through POSIX calls, giving back the errno code and the
 * path it concerns. move() tries a rename that refuses a taken name; on EXDEV it copies the tree
 * under a temporary name, compares it with the source, renames the copy into place and only then
 * removes the source. copyFile() uses the same streaming and the same final rename for one file.
 * Injected faults live in globals behind one mutex and are used up as the operations run into
 * them.
 */
#include "foundation/FileMoves.h"

#include "foundation/Files.h"
#include "foundation/RemoveTree.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace tressom::FileMoves {

namespace {

// Guards the three variables below, which any thread's file operation may touch.
std::mutex faultLock;
std::vector<Fault> pendingFaults;
// Indexed by the value of Operation, so a new enumerator needs a larger array.
std::array<int, 4> operationCounts {};
std::optional<CopyFault> pendingCopyFault;

// Reads and clears in one locked step, so one fault strikes one copy.
std::optional<CopyFault> takeCopyFault()
{
    std::lock_guard guard(faultLock);
    std::optional<CopyFault> fault = pendingCopyFault;
    pendingCopyFault.reset();
    return fault;
}

Result failure(int code, const QByteArray& path)
{
    return Result { std::error_code(code, std::generic_category()), decodeFileName(path) };
}

QByteArray folderOf(const QByteArray& path)
{
    // "/a/b" gives "/a", "/a" gives "/", and a bare "a" gives ".", so the result can always be
    // joined with a name.
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

QByteArray nameOf(const QByteArray& path)
{
    // Without a slash lastIndexOf gives -1, and the whole path is the name.
    return path.mid(path.lastIndexOf('/') + 1);
}

QByteArray temporaryBeside(const QByteArray& target, const char* kind)
{
    // With the dot, a six-byte kind and up to eight hex digits the name takes at most 195 bytes,
    // within the usual limit of 255. The cut may split a UTF-8 character; decodeFileName and
    // encodeFileName still carry such bytes unchanged.
    return folderOf(target) + "/." + nameOf(target).left(180) + kind
        + QByteArray::number(QRandomGenerator::global()->generate(), 16);
}

bool lstatOf(const QByteArray& path, struct stat& info)
{
    return ::lstat(path.constData(), &info) == 0;
}

bool writeAll(int fd, const char* data, qint64 size)
{
    // write may take fewer bytes than asked, so the rest is offered again until nothing is left.
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write of nothing sets no errno, yet callers read errno after a false return.
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

// Streams a regular file into a new file at `destination` (which must not exist), synced.
// On failure the new file is removed.
Result streamCopy(const QByteArray& source, const QByteArray& destination)
{
    if (const int injected = injectedFault(Operation::copy))
        return failure(injected, destination);
    const std::optional<CopyFault> fault = takeCopyFault();
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer before the type check below
    // can refuse it; reads of a regular file are unaffected.
    const int in = ::open(source.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (in < 0)
        return failure(errno, source);
    // Only a regular file is copied: a FIFO would never end.
    struct stat info {};
    // errno is saved before close can change it.
    const int statCode = ::fstat(in, &info) == 0 ? 0 : errno;
    if (statCode || !S_ISREG(info.st_mode)) {
        ::close(in);
        return failure(statCode ? statCode : (S_ISDIR(info.st_mode) ? EISDIR : EINVAL), source);
    }
    // O_EXCL refuses an existing name, so the unlink on failure can only hit a file made here. The
    // source's permission bits are still subject to the umask.
    const int out = ::open(destination.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, info.st_mode & 07777);
    if (out < 0) {
        const int code = errno;
        ::close(in);
        return failure(code, destination);
    }
    // The code is passed by value: errno is read at the call, before close and unlink can
    // overwrite it.
    auto abandon = [&](int code, const QByteArray& path) {
        ::close(in);
        ::close(out);
        ::unlink(destination.constData());
        return failure(code, path);
    };
    std::vector<char> block(1 << 20);
    qint64 copied = 0;
    while (true) {
        const ssize_t got = ::read(in, block.data(), block.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return abandon(errno, source);
        if (got == 0)
            break;
        qint64 allowed = got;
        // With a failure after 1500000 bytes and full reads, the first block passes whole
        // (1048576), the second is cut to 451424, and the copy then fails.
        if (fault)
            allowed = std::max<qint64>(0, std::min<qint64>(got, fault->bytesBeforeFailure - copied));
        if (!writeAll(out, block.data(), allowed))
            return abandon(errno, destination);
        copied += allowed;
        if (allowed < got)
            return abandon(fault->error ? fault->error : ENOSPC, destination);
    }
    // The bytes must be on disk before a caller renames the copy into place or removes the source.
    if (::fsync(out) != 0)
        return abandon(errno, destination);
    ::close(in);
    // Some file systems report a failed write only on close. The descriptor is gone by now, so
    // abandon, which closes it, cannot be used here.
    if (::close(out) != 0) {
        const int code = errno;
        ::unlink(destination.constData());
        return failure(code, destination);
    }
    return {};
}

// A rename on a file system without the no-replace flag: a file is hard-linked (which refuses
// an existing name just as the flag would) and then unlinked; a folder is renamed after a check.
int renameWithoutFlag(const QByteArray& from, const QByteArray& to)
{
    struct stat info {};
    if (!lstatOf(from, info))
        return errno;
    if (S_ISDIR(info.st_mode)) {
        // A folder cannot be hard-linked: check, then rename. rename itself refuses to put a
        // folder over a non-empty one or over a file.
        struct stat there {};
        if (lstatOf(to, there))
            return EEXIST;
        return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
    }
    if (::link(from.constData(), to.constData()) != 0)
        return errno;
    ::unlink(from.constData());
    return 0;
}

// The rename itself, never over anything; no copy across devices. errno-style code, 0 when done.
int renameNoReplace(const QByteArray& from, const QByteArray& to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    // These two codes mean that the file system or kernel does not know the flag. EINVAL also
    // comes from moving a folder into itself; the plain rename then refuses that again.
    const int code = errno;
    return code == EINVAL || code == ENOSYS ? renameWithoutFlag(from, to) : code;
}

// One entry made by copyTree, kept so that the copy can be checked and the source removed
// afterwards; type holds only the S_IFMT bits.
struct CopiedEntry {
    QByteArray source;
    QByteArray copy;
    mode_t type;
};

// Copies an item (a folder with everything in it, links as links) to a new name; records every
// entry copied in pre-order.
Result copyTree(const QByteArray& source, const QByteArray& destination, std::vector<CopiedEntry>& copied)
{
    struct stat info {};
    if (!lstatOf(source, info))
        return failure(errno, source);
    if (S_ISLNK(info.st_mode)) {
        // Some file systems report a link's size as 0, hence the slack. readlink adds no
        // terminator, so the length it returns marks the end.
        std::vector<char> target(size_t(info.st_size) + 256);
        const ssize_t n = ::readlink(source.constData(), target.data(), target.size());
        if (n < 0)
            return failure(errno, source);
        if (::symlink(QByteArray(target.data(), qsizetype(n)).constData(), destination.constData()) != 0)
            return failure(errno, destination);
    } else if (S_ISDIR(info.st_mode)) {
        // The owner gets full access while the folder is being filled: a source of 0555 starts as
        // 0755 and gets its own mode once its contents are in.
        if (::mkdir(destination.constData(), (info.st_mode & 07777) | S_IRWXU) != 0)
            return failure(errno, destination);
        // Recorded before its contents, which gives the pre-order that the removal of the source
        // relies on.
        copied.push_back({ source, destination, S_IFDIR });
        DIR* dir = ::opendir(source.constData());
        if (!dir)
            return failure(errno, source);
        std::vector<QByteArray> names;
        // readdir returns null both at the end and on failure; only errno tells the two apart, so
        // it must be 0 beforehand.
        errno = 0;
        while (dirent* entry = ::readdir(dir)) {
            const QByteArray name(entry->d_name);
            if (name != "." && name != "..")
                names.push_back(name);
        }
        const int listCode = errno;
        ::closedir(dir);
        if (listCode)
            return failure(listCode, source);
        // Sorted by bytes, since readdir promises no order. The names are read in full and the
        // folder closed first, so deep trees do not pile up open descriptors.
        std::sort(names.begin(), names.end());
        for (const QByteArray& name : names) {
            const Result r = copyTree(source + '/' + name, destination + '/' + name, copied);
            if (!r.ok())
                return r;
        }
        ::chmod(destination.constData(), info.st_mode & 07777);
        return {};
    } else if (S_ISREG(info.st_mode)) {
        const Result r = streamCopy(source, destination);
        if (!r.ok())
            return r;
    } else {
        // Devices, pipes and sockets have no place in a song folder and cannot be copied whole.
        return failure(ENOTSUP, source);
    }
    copied.push_back({ source, destination, mode_t(info.st_mode & S_IFMT) });
    return {};
}

bool sameBytes(const QByteArray& a, const QByteArray& b)
{
    return haveSameContents(decodeFileName(a), decodeFileName(b));
}

QByteArray linkTarget(const QByteArray& path)
{
    std::vector<char> buffer(4096 + 1);
    const ssize_t n = ::readlink(path.constData(), buffer.data(), buffer.size() - 1);
    return n < 0 ? QByteArray() : QByteArray(buffer.data(), qsizetype(n));
}

// Every copied entry is at its copy with the same type, size and bytes (or link target).
bool copyMatches(const std::vector<CopiedEntry>& copied)
{
    // The source is looked at afresh, so one that changed or vanished since it was copied fails
    // the match. Sizes are compared first to spare reading files that must differ. Folders are
    // compared by type alone.
    for (const CopiedEntry& e : copied) {
        struct stat a {}, b {};
        if (!lstatOf(e.source, a) || !lstatOf(e.copy, b))
            return false;
        if ((a.st_mode & S_IFMT) != (b.st_mode & S_IFMT))
            return false;
        if (S_ISREG(a.st_mode) && (a.st_size != b.st_size || !sameBytes(e.source, e.copy)))
            return false;
        if (S_ISLNK(a.st_mode) && linkTarget(e.source) != linkTarget(e.copy))
            return false;
    }
    return true;
}

void discard(const QByteArray& temporary)
{
    // The copy under its temporary name is this move's own.
    removeWorkFolder(OwnedFolder::workFolder(decodeFileName(temporary)));
}

Result moveAcrossDevices(const QByteArray& from, const QByteArray& to)
{
    struct stat there {};
    // Checked early to spare a long copy; the rename at the end still refuses a name taken
    // meanwhile.
    if (lstatOf(to, there))
        return failure(EEXIST, to);
    // Lying in the target's own folder, the copy can be renamed into place without crossing
    // devices again.
    const QByteArray temporary = temporaryBeside(to, ".move-");
    std::vector<CopiedEntry> copied;
    Result r = copyTree(from, temporary, copied);
    if (!r.ok()) {
        discard(temporary);
        return r;
    }
    if (!copyMatches(copied)) {
        discard(temporary);
        return failure(EIO, to);
    }
    if (const int code = renameNoReplace(temporary, to)) {
        discard(temporary);
        return failure(code, to);
    }
    // The copy stands; the source goes entry by entry, deepest first. A folder that gained an
    // entry meanwhile stays with it.
    for (auto it = copied.rbegin(); it != copied.rend(); ++it) {
        if (it->type == S_IFDIR)
            ::rmdir(it->source.constData());
        else
            ::unlink(it->source.constData());
    }
    return {};
}

} // namespace

bool exists(const QString& path)
{
    struct stat info {};
    return lstatOf(encodeFileName(path), info);
}

bool sameItem(const QString& a, const QString& b)
{
    struct stat x {}, y {};
    if (::stat(encodeFileName(a).constData(), &x) != 0 || ::stat(encodeFileName(b).constData(), &y) != 0)
        return false;
    return x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

bool isLink(const QString& path)
{
    struct stat info {};
    return lstatOf(encodeFileName(path), info) && S_ISLNK(info.st_mode);
}

Result move(const QString& fromPath, const QString& toPath)
{
    const QByteArray from = encodeFileName(fromPath);
    const QByteArray to = encodeFileName(toPath);
    // An injected code other than EINVAL is treated as the rename's own result, so no rename is
    // tried.
    int code = injectedFault(Operation::move);
    // An injected EINVAL stands for a file system that does not know the flag.
    if (code == EINVAL)
        code = renameWithoutFlag(from, to);
    else if (!code)
        code = renameNoReplace(from, to);
    if (code == EXDEV)
        return moveAcrossDevices(from, to);
    // A taken name is the target's trouble; other codes are reported against the source.
    if (code)
        return failure(code, code == EEXIST ? to : from);
    return {};
}

Result copyFile(const QString& fromPath, const QString& toPath)
{
    const QByteArray to = encodeFileName(toPath);
    struct stat there {};
    if (lstatOf(to, there))
        return failure(EEXIST, to);
    const QByteArray temporary = temporaryBeside(to, ".tmp-");
    // A failure to read names the source and is passed on as it is.
    if (Result r = streamCopy(encodeFileName(fromPath), temporary); !r.ok()) {
        // The temporary name is ours; report the target instead.
        if (r.path == decodeFileName(temporary))
            r.path = toPath;
        return r;
    }
    if (const int code = renameNoReplace(temporary, to)) {
        ::unlink(temporary.constData());
        return failure(code, to);
    }
    return {};
}

Result removeFile(const QString& path)
{
    // Shares its count with removeEmptyFolder: both are Operation::remove.
    if (const int code = injectedFault(Operation::remove))
        return failure(code, encodeFileName(path));
    const QByteArray p = encodeFileName(path);
    return ::unlink(p.constData()) == 0 ? Result {} : failure(errno, p);
}

Result removeEmptyFolder(const QString& path)
{
    if (const int code = injectedFault(Operation::remove))
        return failure(code, encodeFileName(path));
    const QByteArray p = encodeFileName(path);
    return ::rmdir(p.constData()) == 0 ? Result {} : failure(errno, p);
}

Result makeLink(const QString& target, const QString& at)
{
    // The target is stored as given, so a relative one counts from the link's folder, and it need
    // not exist.
    const QByteArray p = encodeFileName(at);
    return ::symlink(encodeFileName(target).constData(), p.constData()) == 0 ? Result {} : failure(errno, p);
}

void setFaults(const std::vector<Fault>& faults)
{
    std::lock_guard guard(faultLock);
    pendingFaults = faults;
    operationCounts = {};
}

int injectedFault(Operation operation)
{
    std::lock_guard guard(faultLock);
    // Operations are counted only while a fault is pending. Counts go on after a hit: with faults
    // on moves 1 and 3, the second move passes and the third fails.
    if (pendingFaults.empty())
        return 0;
    const int count = ++operationCounts[size_t(operation)];
    for (auto it = pendingFaults.begin(); it != pendingFaults.end(); ++it) {
        if (it->operation == operation && it->nth == count) {
            const int code = it->error;
            pendingFaults.erase(it);
            return code;
        }
    }
    return 0;
}

void setCopyFault(const std::optional<CopyFault>& fault)
{
    std::lock_guard guard(faultLock);
    pendingCopyFault = fault;
}

} // namespace tressom::FileMoves
