#pragma once
// Upkeep of the "Guide Samples" tree: every family folder directly below it gets "MAIN" and
// "_Imported", loose and nested recordings move into "MAIN", "<X> Guides" folders become plain
// families and language prefixes leave sample names. Also the small file services the installs
// and imports share: unpacking a zip, temporary folders, listings that never follow a link,
// and copies that keep the old file until the new one is complete.
#include "foundation/RemoveTree.h"
#include "foundation/ZipArchive.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace GuidePack {

// The stock English voice's family, the default voice.
inline constexpr const char* stockEnglishFolder = "Stock/English";

// The whole pass over "Guide Samples", then stripLanguagePrefixes. Group folders are left
// alone; links are never entered or moved from; a failed step is skipped. Never fails.
void rescanFamilies(const QString& userLibrary);
// 'English Female - Chorus.wav' -> 'Chorus.wav' (and its '.asd') in every family's "MAIN" and
// "_Imported", unless the new name is taken.
void stripLanguagePrefixes(const QString& userLibrary);

// A folder holding families but no family itself (a vendor folder such as "Stock").
bool isGroupFolder(const QString& folder);
// Whether the folder directly holds an audio file (hidden entries skipped).
bool hasAudioFiles(const QString& folder);
// Whether an audio file lies anywhere below the folder (hidden entries and links skipped).
bool containsAudioFiles(const QString& folder);
// A directory itself, not a link to one.
bool isDirectoryURL(const QString& path);
// Moves every audio file below `from` flat into `into`; a name already in `into` stays behind.
void moveAudioFiles(const QString& from, const QString& into);
// Removes the folder when nothing visible is left in it: hidden entries, and folders holding
// nothing visible either. Only below the owner (removeQuietly).
void removeIfOnlyHidden(const QString& folder, const tressom::OwnedFolder& owner);
// Trimmed and upper-cased, begins with ENGLISH, SPANISH, FRENCH, PORTUG or GERMAN.
bool isLanguageWord(const QString& text);

// Unpacks a zip into the destination with the guide pack limits (or the given ones); throws
// ImportError unzipFailed with the reason. What was written before a failure stays.
void unzip(const QString& archive, const QString& destination);
void unzip(const QString& archive, const QString& destination, const tressom::ZipArchive::Limits& limits);

// Removes a file or a folder with everything in it (a link itself, never what it names) when it
// lies below the owner (tressom::removeTree); a refusal or failure is ignored.
void removeQuietly(const QString& path, const tressom::OwnedFolder& owner);
// Whether anything, a dangling link too, is at the path.
bool somethingExists(const QString& path);
// Names directly in the folder, sorted; nothing when it cannot be listed.
std::optional<QStringList> folderNames(const QString& folder, bool includeHidden);
// Audio files below the folder, depth first in name order, hidden entries and links skipped;
// nothing when the folder cannot be listed.
std::optional<QStringList> audioFilesBelow(const QString& folder);
// A new folder "<prefix><UUID>" in the system's temporary directory; nothing when it cannot be made.
std::optional<QString> makeTemporaryFolder(const QString& prefix);
// The file name without its last extension, and that extension ("" without one).
QString baseName(const QString& fileName);
QString extension(const QString& fileName);
// Copies a file over the destination through a temporary file (see tressom::copyFileAtomically);
// throws FileSystemError naming the path that failed.
void copySampleFile(const QString& source, const QString& destination);

} // namespace GuidePack
