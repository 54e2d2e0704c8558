#pragma once
// Before a song's session is rewritten in place, a copy of it stays beside it with ".bak"
// appended to its name. The copy is made once: while it exists it is never replaced, so it holds
// the session as it was before the first change.
#include "foundation/FileMoves.h"

#include <QString>
#include <optional>
#include <stdexcept>

namespace SongBackup {

// A copy that failed: the system's reason, its errno and the path it failed on.
struct CopyError : std::runtime_error {
    CopyError(const QString& reason, int code, const QString& path)
        : std::runtime_error(reason.toStdString()), code(code), path(path) {}
    int code;
    QString path;
};

// The session's path with ".bak" appended; the disk is not consulted.
QString backupURL(const QString& session);

// Makes the backup unless something (a file, a folder, a link) already has its name, and gives
// its path. The copy is written under a temporary name in the same folder and moved into place
// only when complete, never over anything, so a copy that dies half-way leaves no ".bak" that
// would stand for ever. Throws CopyError and leaves no ".bak" when the copy fails.
QString backUp(const QString& session);

// Puts the backup back in place of the session and keeps a backup beside it. True when a backup
// existed, even when putting it back failed: the answer says whether there was one, nothing
// more. No command uses it.
bool restore(const QString& session);

// Test hook: the next copy fails as a full disk would, after that many bytes reached the copy.
using CopyFault = tressom::FileMoves::CopyFault;
void setCopyFault(const std::optional<CopyFault>& fault);

} // namespace SongBackup
