/*
 * Deletes files and folder trees, and makes folders, within a place described by an OwnedFolder.
 * The owner's path is resolved once at construction, and an empty resolved path is the shared sign
 * that nothing may be touched. A removal resolves the target's parent, compares it with the owner,
 * opens it, and from there works only on descriptors and single names, so later changes to the
 * path cannot redirect it. Folder making walks down from the opened owner in the same way.
 * Failures travel back as errno values and become the reason text in the result.
 */
#include "foundation/RemoveTree.h"

#include "foundation/Files.h"

#include <QDir>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace tressom {

namespace fs = std::filesystem;

namespace {

// Deeper trees than this are left standing: each level holds a descriptor open while it goes.
constexpr int kMaxDepth = 256;

// The path with every link resolved, as far as it exists; empty when it can't be resolved.
fs::path resolvedPath(const fs::path& path)
{
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error);
    if (error)
        return {};
    // The part that exists has its links resolved; the remaining components are appended and
    // normalized, so a path whose tail isn't there yet still gives a result.
    fs::path result = fs::weakly_canonical(absolute, error);
    return error ? fs::path() : result;
}

// Whether `inner` is `outer` or lies below it, component by component.
bool within(const fs::path& inner, const fs::path& outer)
{
    // Comparing components rather than characters keeps "/a/bc" from counting as below "/a/b":
    // "bc" and "b" differ as whole names.
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
        if (o->empty() && std::next(o) == outer.end())
            break; // a final separator
        if (i == inner.end() || *i != *o)
            return false;
    }
    return true;
}

// "a/b/" names "a/b".
fs::path named(fs::path path)
{
    // A trailing separator leaves the filename empty, and parent_path() then drops just that
    // separator. The root is its own parent, so without the last test "/" would loop forever.
    while (!path.has_filename() && path.has_parent_path() && path != path.root_path())
        path = path.parent_path();
    return path;
}

bool isOwnName(const fs::path& name)
{
    return !name.empty() && name != "." && name != "..";
}

QString quoted(const QString& text) { return QStringLiteral("“") + text + QStringLiteral("”"); }

QString errorText(int error) { return QString::fromStdString(std::generic_category().message(error)); }

// The folder an open descriptor stands for, as the system names it; empty when it cannot tell.
fs::path openedFolder(int descriptor)
{
    std::error_code error;
    fs::path path = fs::read_symlink("/proc/self/fd/" + std::to_string(descriptor), error);
    return error ? fs::path() : path;
}

// Closes its descriptor when it goes out of scope, which covers the many early returns below. Not
// copyable, since two copies would close the same number twice.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }
    void reset(int fd)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

// Removes the entry `name` of the open folder `folder`: a folder with everything below it,
// anything else (a link too) as itself; a folder is opened without following a link, so none is
// ever entered. 0, or the errno of the first failure (what could go went).
int removeAt(int folder, const char* name, int depth)
{
    // Tried as a non-folder first: files and links go here without being opened. An entry that has
    // already vanished counts as removed.
    if (::unlinkat(folder, name, 0) == 0 || errno == ENOENT)
        return 0;
    // These two codes are how unlinkat reports a folder. EPERM can also mean a refused file; the
    // O_DIRECTORY open below then fails and its errno is returned.
    if (errno != EISDIR && errno != EPERM)
        return errno;
    // The entry first asked for has depth 0, so folders at depths 0 to 255 are opened and one at
    // 256 is refused; a plain file at 256 has already gone above.
    if (depth >= kMaxDepth)
        return ENAMETOOLONG;
    const int opened = ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (opened < 0)
        return errno;
    // On success the listing owns the descriptor and closedir closes it. On failure it must be
    // closed here, with errno saved first because close may change it.
    DIR* listing = ::fdopendir(opened);
    if (!listing) {
        const int error = errno;
        ::close(opened);
        return error;
    }
    // Listed whole first: entries removed while the listing runs may make it skip others.
    std::vector<std::string> names;
    // readdir returns null both at the end and on an error; only errno tells them apart, so it
    // must be zero beforehand.
    errno = 0;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view entryName(entry->d_name);
        if (entryName != "." && entryName != "..")
            names.emplace_back(entryName);
    }
    int first = errno;
    for (const std::string& entryName : names) {
        const int error = removeAt(::dirfd(listing), entryName.c_str(), depth + 1);
        if (error && !first)
            first = error;
    }
    ::closedir(listing);
    // If a child stayed, this fails too because the folder isn't empty; `first` keeps the child's
    // errno, which is the one that explains the failure.
    if (::unlinkat(folder, name, AT_REMOVEDIR) != 0 && errno != ENOENT && !first)
        first = errno;
    return first;
}

// An empty path counts as well, so a folder that could not be resolved ends up owning nothing.
bool isHomeOrRoot(const fs::path& path)
{
    if (path.empty() || path == path.root_path())
        return true;
    const fs::path home = resolvedPath(fsPath(QDir::homePath()));
    return !home.empty() && home == path;
}

} // namespace

// Each early return leaves m_resolved empty, which makes ownsAnything() false.
OwnedFolder::OwnedFolder(Kind kind, const QString& folder) : m_kind(kind), m_path(folder)
{
    if (folder.isEmpty())
        return;
    fs::path path;
    // Only the parent of a work folder is resolved. With "/tmp/x" a link to "/data", "/tmp/x/job"
    // becomes "/data/job" even if "job" is itself a link, so that link is never followed.
    if (kind == Kind::work) {
        const fs::path place = named(fsPath(folder));
        if (!isOwnName(place.filename()))
            return;
        const fs::path parent = resolvedPath(place.has_parent_path() ? place.parent_path() : fs::path("."));
        if (parent.empty())
            return;
        path = parent / place.filename();
    } else {
        path = resolvedPath(fsPath(folder));
    }
    if (!isHomeOrRoot(path))
        m_resolved = path.string();
}

OwnedFolder OwnedFolder::project(const QString& folder) { return OwnedFolder(Kind::project, folder); }

OwnedFolder OwnedFolder::dataFolder(const QString& folder) { return OwnedFolder(Kind::data, folder); }

OwnedFolder OwnedFolder::workFolder(const QString& folder) { return OwnedFolder(Kind::work, folder); }

TreeRemoval removeTree(const QString& path, const OwnedFolder& owner)
{
    TreeRemoval result;
    const fs::path target = named(fsPath(path));
    const fs::path name = target.filename();
    if (!isOwnName(name)) {
        result.reason = quoted(path) + QStringLiteral(" names no single file or folder");
        return result;
    }
    if (!owner.ownsAnything()) {
        result.reason = quoted(owner.path()) + QStringLiteral(" is no folder of the program's own, so ") + quoted(path)
            + QStringLiteral(" stays");
        return result;
    }
    const fs::path ownerPath(owner.resolved());
    const fs::path folder = resolvedPath(target.has_parent_path() ? target.parent_path() : fs::path("."));
    // A work folder's parent lies outside the owner, so within() would refuse it. Owner
    // "/data/job" and target "/data/job" match here as "/data" / "job".
    const bool itself = owner.isWorkFolder() && !folder.empty() && folder / name == ownerPath;
    if (folder.empty() || (!itself && !within(folder, ownerPath))) {
        result.reason = quoted(path) + QStringLiteral(" is not inside ") + quoted(owner.path());
        return result;
    }

    const Descriptor opened(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (opened.get() < 0) {
        if (errno == ENOENT) {
            result.removed = true;
            return result;
        }
        result.reason = errorText(errno);
        return result;
    }
    // The folder opened is still the one checked: a folder swapped for a link meanwhile is caught.
    if (const fs::path now = openedFolder(opened.get()); !now.empty() && (itself ? now != folder : !within(now, ownerPath))) {
        result.reason = quoted(path) + QStringLiteral(" is not inside ") + quoted(owner.path());
        return result;
    }
    struct stat status {};
    if (::fstatat(opened.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) {
            result.removed = true;
            return result;
        }
        result.reason = errorText(errno);
        return result;
    }
    // Read before the removal, since afterwards nothing is left to examine; it stays set even when
    // the removal fails.
    result.wasLink = S_ISLNK(status.st_mode);
    if (const int error = removeAt(opened.get(), name.c_str(), 0)) {
        result.reason = errorText(error);
        return result;
    }
    result.removed = true;
    return result;
}

TreeRemoval removeWorkFolder(const OwnedFolder& work)
{
    if (!work.isWorkFolder()) {
        TreeRemoval refused;
        refused.reason = quoted(work.path()) + QStringLiteral(" is no work folder of the program's");
        return refused;
    }
    return removeTree(work.path(), work);
}

OwnFolder makeOwnFolder(const OwnedFolder& owner, const QString& relative)
{
    OwnFolder result;
    if (!owner.ownsAnything()) {
        result.reason = quoted(owner.path()) + QStringLiteral(" is no folder of the program's own");
        result.error = EPERM;
        return result;
    }
    // Empty parts are dropped, so "a//b/" gives "a" and "b", and an empty text makes just the
    // owner. All parts are checked before anything is created.
    const QStringList parts = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        if (part == QLatin1String(".") || part == QLatin1String("..")) {
            result.reason = quoted(relative) + QStringLiteral(" leads out of ") + quoted(owner.path());
            result.error = EPERM;
            return result;
        }
    }
    // The error is not read: if the owner could not be made, the open below fails and supplies the
    // reason.
    std::error_code made;
    fs::create_directories(fs::path(owner.resolved()), made);
    // A work folder's last component was left unresolved, so a link may stand there; the open then
    // fails instead of following it.
    const int noFollow = owner.isWorkFolder() ? O_NOFOLLOW : 0;
    Descriptor folder(::open(owner.resolved().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | noFollow));
    if (folder.get() < 0) {
        result.error = errno;
        result.reason = quoted(owner.path()) + QStringLiteral(": ") + errorText(result.error);
        return result;
    }
    QString walked;
    for (const QString& part : parts) {
        walked = walked.isEmpty() ? part : walked + QLatin1Char('/') + part;
        const QByteArray native = encodeFileName(part);
        // Returns a copy of the result so far, so links already replaced are still listed when a
        // later component fails.
        const auto failed = [&](int error) {
            result.error = error;
            result.reason = quoted(QDir(owner.path()).filePath(walked)) + QStringLiteral(": ") + errorText(error);
            return result;
        };
        struct stat status {};
        bool there = ::fstatat(folder.get(), native.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0;
        if (!there && errno != ENOENT)
            return failed(errno);
        if (there && S_ISLNK(status.st_mode)) {
            // The link goes as a link; what it leads to is the musician's and stays.
            if (::unlinkat(folder.get(), native.constData(), 0) != 0 && errno != ENOENT)
                return failed(errno);
            result.replacedLinks << walked;
            there = false;
        } else if (there && !S_ISDIR(status.st_mode)) {
            return failed(ENOTDIR);
        }
        // EEXIST is accepted because something may have appeared since the check. The open that
        // follows decides: it succeeds only on a real folder, not on a file or link.
        if (!there && ::mkdirat(folder.get(), native.constData(), 0777) != 0 && errno != EEXIST)
            return failed(errno);
        const int next = ::openat(folder.get(), native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0)
            return failed(errno);
        // The parent is closed only now, once the child is open, and the next component is looked
        // up relative to the child.
        folder.reset(next);
    }
    result.made = true;
    return result;
}

QString replacedLinkNote(const QString& relative)
{
    return relative + QStringLiteral(" was a link; replaced by a folder of its own");
}

} // namespace tressom
