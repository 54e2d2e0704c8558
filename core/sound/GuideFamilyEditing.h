#pragma once
// The file operations behind the cue library's family commands: a new empty family, the user's
// own recording of a cue in a family's "_Imported" (which plays instead of the stock one),
// replacing and listing such recordings. Removal is removeQuietly (SampleFolderUpkeep.h).
#include "foundation/RemoveTree.h"
#include "sound/ClickFamilies.h"

#include <QString>
#include <vector>

namespace GuidePack {

// The cleaned name (cleanFamilyName) under which the family now exists with its "MAIN" and
// "_Imported"; creating an existing family changes nothing. Throws ImportError emptyName or
// FileSystemError. No rescan follows.
QString createFamily(const QString& name, const QString& userLibrary);
// The audio file copied into the family's "_Imported" as "<cue>.<its extension>" (importSound's
// rules). Throws FileSystemError, also for a family path that could leave the sample tree.
QString addImportedRecording(const QString& source, const QString& cue, const QString& family, const QString& userLibrary);
// The new audio replaces the recording, keeping its name and taking the new file's extension
// (the old one when it has none); an old file of another extension is then removed. The copy
// goes through a temporary file, so a failure keeps the old recording; the old file goes only
// when it lies below `tree` (the sample tree it belongs to). Throws FileSystemError.
QString copyReplacing(const QString& existing, const QString& source, const tressom::OwnedFolder& tree);
// The family's own recordings (wav, aif, aiff, mp3, m4a) by base name, in the localized order.
std::vector<SoundEntry> importedRecordings(const QString& family, const QString& userLibrary);

} // namespace GuidePack
