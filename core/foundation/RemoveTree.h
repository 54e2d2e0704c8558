#pragma once
// Removing a file or a folder with everything below it, only ever inside a folder the program
// owns and never through a link: a symbolic link is removed as a link (what it points at stays),
// and one met inside the tree is not descended. Also the making of the program's own folders in
// an owned folder, where a link found in the way is replaced by a real folder.
#include <QString>
#include <QStringList>

#include <string>

namespace tressom {

// A folder the program owns: the only kind of place a removal may reach into. It is made only
// from one of the program's own roots, each named by its maker, never from the parent of the
// path to remove. Its path is resolved once, when it is made (every link on the way followed),
// so a removal costs one resolution of the path's own folder, not one per file. The file
// system's root and the home folder own nothing: every removal below them is refused.
class OwnedFolder {
public:
    // A project folder the program builds into (the built set's folder with its "ZelkCore" and
    // "AbleSet"); it may itself be reached through a link, as a project on another disk is.
    static OwnedFolder project(const QString& folder);
    // A folder the program keeps its own material in: its data folder in the User Library (or
    // a tree of it), or the bridge's folder among Live's scripts.
    static OwnedFolder dataFolder(const QString& folder);
    // A file or folder the program made for one task (a build's or an import's work folder, an
    // unpacked zip, a copy on its way under a temporary name). It may be removed itself; when a
    // link stands in its place, the link goes as a link and nothing it leads to is owned.
    static OwnedFolder workFolder(const QString& folder);

    const QString& path() const { return m_path; }
    bool isWorkFolder() const { return m_kind == Kind::work; }
    // Whether removals below it may happen at all.
    bool ownsAnything() const { return !m_resolved.empty(); }
    // The path with its links resolved (a work folder's own last component is not); empty when
    // it owns nothing.
    const std::string& resolved() const { return m_resolved; }

private:
    enum class Kind { project, data, work };
    OwnedFolder(Kind kind, const QString& folder);

    Kind m_kind;
    QString m_path;
    std::string m_resolved;
};

struct TreeRemoval {
    // Nothing is left at the path (also when nothing was there).
    bool removed = false;
    // The path itself was a symbolic link: the link went, what it points at stayed.
    bool wasLink = false;
    // Why nothing, or not everything, was removed.
    QString reason;
    explicit operator bool() const { return removed; }
};

// Removes the path when it lies below the owner: its folder, with every link on the way
// resolved, must be the owner or a folder below it. A work folder may also remove itself. The
// path's own last component is not resolved, so a link standing at the path is removed as a
// link. A path outside the owner, the owner itself (but for a work folder), or a path whose last
// component is "." or ".." is refused and nothing is touched. The removal works from the opened
// folder down, so a folder swapped for a link meanwhile is not entered either.
TreeRemoval removeTree(const QString& path, const OwnedFolder& owner);
// Removes a work folder itself with everything in it (a link in its place goes as a link).
TreeRemoval removeWorkFolder(const OwnedFolder& work);

struct OwnFolder {
    // The folder stands as a real folder of the owner's, made where it was missing.
    bool made = false;
    // The paths, relative to the owner, where a link stood in the way and was replaced by a
    // folder of the owner's own; what each link led to was left as it was.
    QStringList replacedLinks;
    // Why the folder could not be made, and the system's error number for it.
    QString reason;
    int error = 0;
    explicit operator bool() const { return made; }
};

// Makes `relative` ("ZelkCore/Songs") a folder of the owner's own, component by component from
// the owner down: a missing one is made, a link is removed as a link and a folder made in its
// place, a file in the way stops it. Reading through links elsewhere stays as it was; this is for
// the folders the program writes into. The owner itself is made when missing.
OwnFolder makeOwnFolder(const OwnedFolder& owner, const QString& relative);

// "<relative> was a link; replaced by a folder of its own", the line a report gives for each.
QString replacedLinkNote(const QString& relative);

} // namespace tressom
