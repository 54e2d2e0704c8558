#pragma once
// The AbleSet folder of a Live project: finding it, listing its parts for the settings views, and
// carrying the chosen parts into a built project after every build.
#include "foundation/RemoveTree.h"
#include "sound/SoundLibrary.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace AbleSetFolder {

using Part = SoundLibrary::AbleSetTransfer::Part;

// Names that make a folder an AbleSet folder under another name.
const QStringList& markerNames();
// Top-level items the carry-over never copies with the rest.
const QStringList& skippedTopLevelNames();
// Paths relative to the AbleSet folder removed from a copied whole folder.
const QStringList& computerSpecificFiles();

QString folderName(Part part);
// "<name>.bak", or a ".zip" whose name holds "backup" (any case).
bool isBackup(const QString& name);
bool isComputerSpecific(const QString& name);

// The AbleSet folder for a project folder, a set's folder or the AbleSet folder itself.
std::optional<QString> locate(const QString& url);
// File names of one part's folder, without hidden names and backups, sorted.
QStringList items(Part part, const QString& url);
// Canvas files (".json", not hidden), sorted.
QStringList canvasNames(const QString& url);

// Copies `item` to <project>/<into>/<name> through a temporary name, so a failed copy keeps the
// old one; symlinks are copied as links. `into` (relative to the project) is made the project's
// own folder first: a link in its way is replaced by a folder, named in *notes. Throws
// std::filesystem::filesystem_error.
void copyReplacing(const QString& item, const tressom::OwnedFolder& project, const QString& into, const QString& name,
    QStringList& copied, QStringList* notes = nullptr);

// Copies the chosen parts into project/"AbleSet"; what was copied, relative to that folder.
// A link found in place of "AbleSet" or of a folder of it is replaced by a folder of the
// project's own (what it leads to stays), one line each in *notes. Throws the file-system error
// of a folder that cannot be made or an item that cannot be copied.
QStringList carryOver(const QString& source, const QString& project, const SoundLibrary::AbleSetTransfer& options,
    QStringList* notes = nullptr);

} // namespace AbleSetFolder
