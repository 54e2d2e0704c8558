/*
 * Keeps one copy beside a session and can put it back. Each call works out the backup's path from
 * the session's path and checks the disk anew, so nothing is remembered between calls.
 */
#include "library/SongBackup.h"

#include "foundation/FileMoves.h"
#include "foundation/Files.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

using namespace tressom;

namespace SongBackup {

namespace {

bool somethingAt(const QByteArray& path)
{
    // lstat looks at the entry itself, so even a link whose target is gone counts as taking the
    // name.
    struct stat info {};
    return ::lstat(path.constData(), &info) == 0;
}

[[noreturn]] void fail(const FileMoves::Result& r)
{
    const int code = r.error.value();
    throw CopyError(errnoText(code) + QStringLiteral(": ") + displayText(r.path), code, r.path);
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
    const FileMoves::Result copied = FileMoves::copyFile(session, backup);
    // Lost to a backup made meanwhile: that one stands.
    if (!copied.ok() && !(copied.error.value() == EEXIST && copied.path == backup))
        fail(copied);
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
        const qsizetype slash = session.lastIndexOf(QLatin1Char('/'));
        // The temporary file sits in the session's own folder because rename cannot cross file
        // systems.
        const QString temporary = session.left(slash + 1) + QLatin1Char('.') + session.mid(slash + 1) + QStringLiteral(".restore-") + newUuidText();
        if (FileMoves::copyFile(decodeFileName(backup), temporary).ok()
            && ::rename(encodeFileName(temporary).constData(), target.constData()) != 0)
            ::unlink(encodeFileName(temporary).constData());
    }
    // A successful rename used up the backup, so a new one is copied from the restored session. A
    // failure here is swallowed, since the answer only tells whether a backup existed.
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
    FileMoves::setCopyFault(fault);
}

} // namespace SongBackup
