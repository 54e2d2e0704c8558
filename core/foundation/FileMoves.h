#pragma once
// Moves, copies and removals of the user's own files that never lose one: nothing ever replaces
// an item already at the target, a move across devices copies, checks the copy and only then
// removes the source, and a folder is only ever removed when empty.
#include <QString>
#include <optional>
#include <system_error>
#include <vector>

namespace tressom::FileMoves {

// What went wrong and on which path; no error means done.
struct Result {
    std::error_code error;
    QString path;
    bool ok() const { return !error; }
    // The system's own text for the error ("File exists").
    QString description() const { return QString::fromStdString(error.message()); }
};

// Whether anything (file, folder, link, even a dangling one) has this name.
bool exists(const QString& path);
// One item: the same device and inode, links followed. False when either is missing.
bool sameItem(const QString& a, const QString& b);
// A symbolic link itself, not followed.
bool isLink(const QString& path);

// Renames a file, folder or link to a free name; fails with EEXIST when anything is there.
// On a file system without the no-replace flag a file is hard-linked then unlinked and a folder
// renamed after a check. Across devices the item is copied (links as links) under a temporary
// name beside the target, compared with the source, renamed into place and only then is the
// source removed, entry by entry, so a killed process leaves every file whole in one place and
// entries that appear in the source meanwhile stay there.
Result move(const QString& from, const QString& to);
// Copies a regular file to a free name: streamed and synced under a temporary name in the
// target's folder, then moved into place without replacing. Nothing is left on failure.
Result copyFile(const QString& from, const QString& to);
// unlink; never a folder.
Result removeFile(const QString& path);
// rmdir: only an empty folder goes.
Result removeEmptyFolder(const QString& path);
// A symbolic link at `at` holding `target`.
Result makeLink(const QString& target, const QString& at);

// Test hooks. Counting starts when set: the n-th operation of that kind (1 = the next) fails
// with the errno given. On a move an injected EXDEV takes the copy path across devices and an
// injected EINVAL the path of a file system without the no-replace flag.
enum class Operation { move, copy, remove, write };
struct Fault {
    Operation operation = Operation::move;
    int nth = 1;
    int error = 5; // EIO
};
void setFaults(const std::vector<Fault>& faults);
// Callers that write files themselves (a session saved in place) count their writes here:
// gives the injected errno for this one, or 0.
int injectedFault(Operation operation);

// Test hook: the next file copy fails as a full disk would, after that many bytes reached it.
struct CopyFault {
    long long bytesBeforeFailure = 0;
    int error = 0;
};
void setCopyFault(const std::optional<CopyFault>& fault);

} // namespace tressom::FileMoves
