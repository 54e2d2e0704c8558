#include "library/SongBackup.h"

#include "foundation/Files.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace tressom;

namespace SongBackup {

namespace {

std::mutex faultLock;
std::optional<CopyFault> pendingFault;

std::optional<CopyFault> takeFault()
{
    std::lock_guard guard(faultLock);
    std::optional<CopyFault> fault = pendingFault;
    pendingFault.reset();
    return fault;
}

bool somethingAt(const QByteArray& path)
{
    struct stat info {};
    return ::lstat(path.constData(), &info) == 0;
}

QByteArray folderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

QByteArray nameOf(const QByteArray& path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

[[noreturn]] void fail(int code, const QByteArray& path)
{
    const QString text = decodeFileName(path);
    throw CopyError(errnoText(code) + QStringLiteral(": ") + displayText(text), code, text);
}

bool writeAll(int fd, const char* data, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

// Copies the source, whole and synced, into a new temporary file in the destination's folder
// and gives its path. On failure the temporary file is gone and CopyError is thrown.
QByteArray copyBeside(const QByteArray& source, const QByteArray& destination)
{
    const std::optional<CopyFault> fault = takeFault();
    const int in = ::open(source.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (in < 0)
        fail(errno, source);
    // Only a regular file is copied: a FIFO would never end.
    struct stat info {};
    const int statCode = ::fstat(in, &info) == 0 ? 0 : errno;
    if (statCode || !S_ISREG(info.st_mode)) {
        ::close(in);
        fail(statCode ? statCode : (S_ISDIR(info.st_mode) ? EISDIR : EINVAL), source);
    }
    QByteArray temporary;
    int out = -1;
    for (int attempt = 0; attempt < 100 && out < 0; ++attempt) {
        temporary = folderOf(destination) + "/." + nameOf(destination).left(200) + ".tmp-"
            + QByteArray::number(QRandomGenerator::global()->generate(), 16);
        out = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, info.st_mode & 0777);
        if (out < 0 && errno != EEXIST)
            break;
    }
    if (out < 0) {
        const int code = errno;
        ::close(in);
        fail(code, destination);
    }
    auto abandon = [&](int code, const QByteArray& path) {
        ::close(in);
        ::close(out);
        ::unlink(temporary.constData());
        fail(code, path);
    };
    std::vector<char> block(1 << 20);
    qint64 copied = 0;
    while (true) {
        const ssize_t got = ::read(in, block.data(), block.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            abandon(errno, source);
        if (got == 0)
            break;
        qint64 allowed = got;
        if (fault)
            allowed = std::max<qint64>(0, std::min<qint64>(got, fault->bytesBeforeFailure - copied));
        if (!writeAll(out, block.data(), allowed))
            abandon(errno, destination);
        copied += allowed;
        if (allowed < got)
            abandon(fault->error ? fault->error : ENOSPC, destination);
    }
    if (::fsync(out) != 0)
        abandon(errno, destination);
    ::close(in);
    if (::close(out) != 0) {
        const int code = errno;
        ::unlink(temporary.constData());
        fail(code, destination);
    }
    return temporary;
}

// Moves the file into place only when nothing has the name yet; true when it was moved.
bool moveIntoPlaceIfFree(const QByteArray& from, const QByteArray& to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // File systems without the flag: a hard link refuses an existing name just the same.
    if (errno == EINVAL || errno == ENOSYS) {
        if (::link(from.constData(), to.constData()) == 0) {
            ::unlink(from.constData());
            return true;
        }
    }
    const int code = errno;
    ::unlink(from.constData());
    if (code == EEXIST)
        return false;
    fail(code, to);
}

} // namespace

QString backupURL(const QString& session)
{
    return session + QStringLiteral(".bak");
}

QString backUp(const QString& session)
{
    const QString backup = backupURL(session);
    const QByteArray target = encodeFileName(backup);
    if (somethingAt(target))
        return backup;
    const QByteArray temporary = copyBeside(encodeFileName(session), target);
    // Lost to a backup made meanwhile: that one stands.
    moveIntoPlaceIfFree(temporary, target);
    return backup;
}

bool restore(const QString& session)
{
    const QByteArray backup = encodeFileName(backupURL(session));
    const QByteArray target = encodeFileName(session);
    if (!somethingAt(backup))
        return false;
    if (::rename(backup.constData(), target.constData()) != 0) {
        // Put a copy in place in one step, so the session is never missing on the way.
        try {
            const QByteArray temporary = copyBeside(backup, target);
            if (::rename(temporary.constData(), target.constData()) != 0)
                ::unlink(temporary.constData());
        } catch (const CopyError&) {
        }
    }
    if (!somethingAt(backup)) {
        try {
            backUp(session);
        } catch (const CopyError&) {
        }
    }
    return true;
}

void setCopyFault(const std::optional<CopyFault>& fault)
{
    std::lock_guard guard(faultLock);
    pendingFault = fault;
}

} // namespace SongBackup
