#pragma once
// Removing a file or a folder with everything below it, without ever reaching through a link:
// a symbolic link is removed as a link (what it points at stays), and one met inside the tree
// is not descended.
#include <QString>

namespace tressom {

struct TreeRemoval {
    // Nothing is left at the path (also when nothing was there).
    bool removed = false;
    // The path itself was a symbolic link: the link went, what it points at stayed.
    bool wasLink = false;
    // Why nothing, or not everything, was removed.
    QString reason;
    explicit operator bool() const { return removed; }
};

// Removes the path when it lies below `ownerFolder`: its parent folder, with every link on the
// way resolved, must be the owner folder or a folder below it (both resolved the same way).
// The path's own last component is not resolved, so a link standing at the path is removed as
// a link. A path outside the owner, or whose last component is "." or "..", is refused and
// nothing is touched.
TreeRemoval removeTree(const QString& path, const QString& ownerFolder);

} // namespace tressom
