#include "foundation/RemoveTree.h"

#include "foundation/Files.h"

#include <filesystem>
#include <system_error>

namespace tressom {

namespace fs = std::filesystem;

namespace {

// The path with every link resolved, as far as it exists; empty when it can't be resolved.
fs::path resolved(const fs::path& path)
{
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error);
    if (error)
        return {};
    fs::path result = fs::weakly_canonical(absolute, error);
    return error ? fs::path() : result;
}

// Whether `inner` is `outer` or lies below it, component by component.
bool within(const fs::path& inner, const fs::path& outer)
{
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
        if (o->empty() && std::next(o) == outer.end())
            break; // a final separator
        if (i == inner.end() || *i != *o)
            return false;
    }
    return true;
}

QString quoted(const QString& text) { return QStringLiteral("“") + text + QStringLiteral("”"); }

} // namespace

TreeRemoval removeTree(const QString& path, const QString& ownerFolder)
{
    TreeRemoval result;
    fs::path target = fsPath(path);
    // "a/b/" names "a/b".
    while (!target.has_filename() && target.has_parent_path() && target != target.root_path())
        target = target.parent_path();
    const fs::path name = target.filename();
    if (name.empty() || name == "." || name == "..") {
        result.reason = quoted(path) + QStringLiteral(" names no single file or folder");
        return result;
    }
    if (ownerFolder.isEmpty()) {
        result.reason = QStringLiteral("no folder was given that ") + quoted(path) + QStringLiteral(" belongs to");
        return result;
    }
    const fs::path owner = resolved(fsPath(ownerFolder));
    const fs::path parent = resolved(target.has_parent_path() ? target.parent_path() : fs::path("."));
    if (owner.empty() || parent.empty() || !within(parent, owner)) {
        result.reason = quoted(path) + QStringLiteral(" is not inside ") + quoted(ownerFolder);
        return result;
    }

    const fs::path place = parent / name;
    std::error_code error;
    const fs::file_status status = fs::symlink_status(place, error);
    if (status.type() == fs::file_type::not_found) {
        result.removed = true;
        return result;
    }
    if (error) {
        result.reason = QString::fromStdString(error.message());
        return result;
    }
    result.wasLink = fs::is_symlink(status);
    // remove_all removes a link as a link and never descends one inside the tree.
    fs::remove_all(place, error);
    if (error) {
        result.reason = QString::fromStdString(error.message());
        return result;
    }
    result.removed = true;
    return result;
}

} // namespace tressom
