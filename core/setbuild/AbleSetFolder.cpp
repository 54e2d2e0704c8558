/*
 * Finds an AbleSet folder from whichever folder the caller has, lists its parts and copies chosen
 * ones into a project. The listings and carryOver all resolve their source through locate, and a
 * source that cannot be found is skipped or gives an empty list. carryOver takes the selected
 * parts first, then the other top-level items, and hands each copy to copyReplacing. Listing
 * errors stay silent, while a folder that cannot be made or an item that cannot be copied throws.
 */
#include "setbuild/AbleSetFolder.h"

#include "foundation/LocalizedSort.h"
#include "foundation/RemoveTree.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

#include <filesystem>

namespace AbleSetFolder {

namespace fs = std::filesystem;

namespace {

fs::path pathOf(const QString& path)
{
    return fs::path(path.toStdString());
}

// An absolute `name` comes back without the folder in front, so `name` has to be relative.
QString join(const QString& folder, const QString& name)
{
    return QDir(folder).filePath(name);
}

// The names in a folder, sorted; a listing error gives none.
QStringList listing(const QString& folder)
{
    QStringList names;
    std::error_code error;
    for (fs::directory_iterator it(pathOf(folder), error), end; !error && it != end; it.increment(error))
        names.append(QString::fromStdString(it->path().filename().string()));
    // A failure halfway also drops the names already read: callers get a full listing or nothing.
    if (error)
        return {};
    sortLocalized(names);
    return names;
}

// symlink_status looks at the entry itself, so a link whose target is gone still counts as
// existing.
bool exists(const QString& path)
{
    std::error_code error;
    return fs::exists(fs::symlink_status(pathOf(path), error));
}

bool listedAndCarried(const QString& name)
{
    return !name.startsWith(QLatin1Char('.')) && !isBackup(name);
}

// Whether copying `item` to `target` would copy a folder into itself or over itself.
bool samePlaceOrNested(const QString& item, const QString& target)
{
    std::error_code error;
    // weakly_canonical resolves links in the part of a path that exists and accepts a target not
    // there yet.
    const fs::path a = fs::weakly_canonical(pathOf(item), error);
    const fs::path b = error ? fs::path() : fs::weakly_canonical(pathOf(target), error);
    if (error)
        return false;
    // Compares whole path components, not characters: /a/b/c is within /a/b, /a/bc is not, and a
    // path is within itself.
    const auto within = [](const fs::path& inner, const fs::path& outer) {
        auto o = outer.begin();
        auto i = inner.begin();
        for (; o != outer.end(); ++o, ++i) {
            if (i == inner.end() || *i != *o)
                return false;
        }
        return true;
    };
    // Both directions matter: a target inside the item would have the copy recurse into itself,
    // and an item inside the target would be deleted with the old target.
    return within(a, b) || within(b, a);
}

// Removed as the project's own: a link goes as a link; nothing outside the project goes.
void removeQuietly(const QString& path, const tressom::OwnedFolder& project)
{
    tressom::removeTree(path, project);
}

} // namespace

const QStringList& markerNames()
{
    static const QStringList names{QStringLiteral("Canvases"), QStringLiteral("Custom Styles"), QStringLiteral("Scripting"),
        QStringLiteral("Settings"), QStringLiteral("Setlists")};
    return names;
}

const QStringList& skippedTopLevelNames()
{
    // "Settings" is listed only to keep it out of carryOver's final sweep; chosen settings files
    // are carried by the part loop before it.
    static const QStringList names{QStringLiteral("Settings"), QStringLiteral("Project File Cache"), QStringLiteral("Setlists")};
    return names;
}

const QStringList& computerSpecificFiles()
{
    // Each path starts with its part's folder name and a forward slash, the prefix carryOver
    // matches on.
    static const QStringList names{QStringLiteral("Scripting/shared-variables.json")};
    return names;
}

QString folderName(Part part)
{
    return SoundLibrary::AbleSetTransfer::folderName(part);
}

bool isBackup(const QString& name)
{
    const QString lower = name.toLower();
    return lower.endsWith(QLatin1String(".bak")) || (lower.endsWith(QLatin1String(".zip")) && lower.contains(QLatin1String("backup")));
}

bool isComputerSpecific(const QString& name)
{
    const QString lower = name.toLower();
    return lower.startsWith(QLatin1String("specific-")) || lower.startsWith(QLatin1String("computer-specific"));
}

// The first match wins: the path's own name, an AbleSet entry directly inside, a marker name
// inside, then an AbleSet entry one level down.
std::optional<QString> locate(const QString& url)
{
    QString trimmed = url;
    // QFileInfo gives an empty file name for a path ending in a slash; the size test keeps a bare
    // "/" whole.
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    if (QFileInfo(trimmed).fileName() == QLatin1String("AbleSet"))
        return url;
    if (exists(join(trimmed, QStringLiteral("AbleSet"))))
        return join(trimmed, QStringLiteral("AbleSet"));
    const QStringList names = listing(trimmed);
    for (const QString& marker : markerNames()) {
        if (names.contains(marker))
            return url;
    }
    // Names are sorted, so with several candidates the first in that order is taken.
    for (const QString& child : names) {
        const QString candidate = join(join(trimmed, child), QStringLiteral("AbleSet"));
        if (exists(candidate))
            return candidate;
    }
    return std::nullopt;
}

QStringList items(Part part, const QString& url)
{
    const auto folder = locate(url);
    if (!folder)
        return {};
    QStringList names;
    for (const QString& name : listing(join(*folder, folderName(part)))) {
        if (listedAndCarried(name))
            names.append(name);
    }
    return names;
}

QStringList canvasNames(const QString& url)
{
    const auto folder = locate(url);
    if (!folder)
        return {};
    QStringList names;
    for (const QString& name : listing(join(*folder, QStringLiteral("Canvases")))) {
        // Backups need no test here: "a.json.bak" already fails the suffix.
        if (name.endsWith(QLatin1String(".json")) && !name.startsWith(QLatin1Char('.')))
            names.append(name);
    }
    return names;
}

void copyReplacing(const QString& item, const tressom::OwnedFolder& project, const QString& into, const QString& name,
    QStringList& copied, QStringList* notes)
{
    const QString folder = join(project.path(), into);
    // The folder written into is the project's own: where a link stood, the copy would have
    // replaced what the link leads to.
    const tressom::OwnFolder own = tressom::makeOwnFolder(project, into);
    // Noted before the failure check, so links already replaced are reported even when making the
    // folder fails.
    if (notes)
        for (const QString& link : own.replacedLinks)
            notes->append(tressom::replacedLinkNote(link));
    if (!own)
        throw fs::filesystem_error(own.reason.toStdString(), pathOf(folder), std::error_code(own.error, std::generic_category()));
    const QString target = join(folder, name);
    // Carrying a folder into itself would delete the source.
    if (samePlaceOrNested(item, target))
        return;
    // Placed beside the target so the rename stays within one folder; the leading dot hides a
    // leftover from the listings, and the UUID avoids a clash with an earlier one.
    const QString temporary = join(folder, QStringLiteral(".") + name + QStringLiteral(".carry-") + QUuid::createUuid().toString(QUuid::Id128));
    try {
        fs::copy(pathOf(item), pathOf(temporary), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    } catch (...) {
        removeQuietly(temporary, project);
        throw;
    }
    // The old item goes only once the new copy is complete, and it must go first because a rename
    // cannot replace a non-empty folder.
    removeQuietly(target, project);
    fs::rename(pathOf(temporary), pathOf(target));
    copied.append(name);
}

QStringList carryOver(const QString& source, const QString& project, const SoundLibrary::AbleSetTransfer& options, QStringList* notes)
{
    const tressom::OwnedFolder owner = tressom::OwnedFolder::project(project);
    const QString ableSet = QStringLiteral("AbleSet");
    const QString dst = join(project, ableSet);
    QStringList copied;
    const QString mainSource = options.source && !options.source->isEmpty() ? *options.source : source;
    for (const Part part : {Part::canvases, Part::customStyles, Part::scripting, Part::settings}) {
        if (!options.includes(part))
            continue;
        const auto own = options.partSources.find(SoundLibrary::AbleSetTransfer::rawValue(part));
        // A part's own source wins over options.source, which wins over `source`; an empty entry
        // in either of the first two counts as unset.
        const QString partSource = own != options.partSources.end() && !own->second.isEmpty() ? own->second : mainSource;
        const auto folder = locate(partSource);
        if (!folder)
            continue;
        const QString name = folderName(part);
        const QString partFolder = join(*folder, name);
        // A part the source lacks leaves the project's copy of it as it was.
        if (!exists(partFolder))
            continue;
        // These two parts are replaced as whole folders; canvases and settings go file by file, so
        // other files already in the project stay.
        if (part == Part::customStyles || part == Part::scripting) {
            const qsizetype before = copied.size();
            copyReplacing(partFolder, owner, ableSet, name, copied, notes);
            // Nothing was added when source and destination overlap; going on would delete the
            // computer-specific files from the source itself.
            if (copied.size() == before)
                continue;
            for (const QString& path : computerSpecificFiles()) {
                if (path.startsWith(name + QLatin1Char('/')))
                    removeQuietly(join(dst, path), owner);
            }
            continue;
        }
        const QStringList& selection = part == Part::canvases ? options.canvasNames : options.settingsNames;
        for (const QString& file : listing(partFolder)) {
            if (!listedAndCarried(file))
                continue;
            // An empty selection means every listed file.
            if (!selection.isEmpty() && !selection.contains(file, Qt::CaseInsensitive))
                continue;
            // copyReplacing appends the bare file name, so a separate list catches it and the
            // result gets "Canvases/a.json" instead.
            QStringList one;
            copyReplacing(join(partFolder, file), owner, ableSet + QLatin1Char('/') + name, file, one, notes);
            if (!one.isEmpty())
                copied.append(name + QLatin1Char('/') + file);
        }
    }
    // The remaining items come from the main source alone, never from a part's own source.
    const auto folder = locate(mainSource);
    if (!folder)
        return copied;
    for (const QString& name : listing(*folder)) {
        if (name.startsWith(QLatin1Char('.')) || skippedTopLevelNames().contains(name) || name == QLatin1String("Cues")
            || isBackup(name))
            continue;
        bool partFolder = false;
        // Part folders are left out whether chosen or not, so a part switched off in the options
        // is not carried here after all.
        for (const Part part : {Part::canvases, Part::customStyles, Part::scripting, Part::settings})
            partFolder = partFolder || name == folderName(part);
        if (!partFolder)
            copyReplacing(join(*folder, name), owner, ableSet, name, copied, notes);
    }
    return copied;
}

} // namespace AbleSetFolder
