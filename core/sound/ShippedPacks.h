#pragma once
// The guide and click packs that ship as zips among the core resources, installed at start-up
// while their stock material is missing; the moves of older folder layouts into the current
// one; and the migration of an earlier edition's User Library with its drum-rack set.
#include "sound/SampleFolderUpkeep.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace GuidePack {

inline constexpr const char* stockEnglishFamily = stockEnglishFolder;
// The voice of the stock guides of earlier releases, whose folders were named
// "<Language> <voice>" directly in "Guide Samples".
inline constexpr const char* legacyStockVoiceName = "Stock Voice";
// The earlier edition's folder of the user's own cue recordings in "Samples/Imported".
inline constexpr const char* legacyOwnCuesFolderName = "My Cue Recordings";

// "English", "French", "Portugues", "Portuguese", "Spanish", "German": bare folders of the old
// MultiTracks layout ("Portugues" and "Portuguese" stay two families).
const QStringList& legacyMultiTracksLanguages();

// The top-level folders of the shipped guide pack now in "Guide Samples" (copied now, or there
// already when force is off), then a family rescan when there is one. Nothing is unpacked while
// "Stock/English" is installed (unless forced). A folder is copied into a hidden staging folder
// and renamed into place, so a failed copy leaves nothing behind. Never throws.
QStringList installBundledGuidePacks(const QString& userLibrary, bool force = false);
// The same for the click pack and "Click Samples"; installed while a click family "Classic"
// has a quarter sound. No rescan.
QStringList installBundledClickPacks(const QString& userLibrary, bool force = false);

// Old stock, MultiTracks and Loop Community folders of "Guide Samples" move to "Stock/<Language>",
// "MultiTracks/<Language>" and "Loop Community/<Family>"; a folder moves only while its new place
// is free. Never throws.
void migrateLegacyLayout(const QString& userLibrary);

// "<name>.zip" among the core resources; nothing when it is absent.
std::optional<QString> packResourceURL(const QString& name);
std::optional<QString> guidePackResourceURL();
std::optional<QString> clickPackResourceURL();

// Moves root/oldPath to root/newPath (making the new parent) only when the old one exists and
// nothing is at the new one; never merges. A new path that could leave the root is refused.
void moveLegacyFolder(const QString& oldPath, const QString& newPath, const QString& root);
// An old family folder name in the current layout ("English Stock Voice" -> "Stock/English").
QString legacyFamilyPath(const QString& name);
// The first installed family in the language of the name's leaf, else the family of that name
// in any case; nothing otherwise.
std::optional<QString> familyInLanguage(const QString& name, const QString& userLibrary);

// Brings an earlier edition's layout over: the data folder of the default User Library, the
// sample folders under "Samples/Imported" and the drum-rack set; then a rescan, the drum-rack
// relink and the sound library's pack path. Never throws.
void migrateOldUserLibrary(const QString& userLibrary);
// Points every sample reference of "Click Guide Drum Racks.als" whose name the guide library
// knows at the found file (absolute path, RelativePathType "0", empty RelativePath); the set is
// saved only when a reference changed. Never throws.
void relinkDrumRackSet(const QString& userLibrary);

} // namespace GuidePack
