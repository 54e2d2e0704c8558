#pragma once
// Cue packs the user brings, as a zip or a folder: a MultiTracks "Click and Guide Samples" pack,
// a Loop Community download or any folder of recordings, turned into guide families below
// "Guide Samples" (and, for MultiTracks, click sounds below "Click Samples").
#include <QString>
#include <QStringList>
#include <optional>

namespace GuidePack {

enum class GuideVendor { multiTracks, loopCommunity, generic };
QString rawValue(GuideVendor vendor);
std::optional<GuideVendor> guideVendor(const QString& rawValue);

// The family paths filled, in the order they were filled (a Loop Community family may stand
// twice). A zip (extension "zip" in any case) is unpacked into a temporary folder that is
// removed whether the import succeeds or fails. Throws FileSystemError or ImportError. Not
// transactional: families filled before a failure stay, and no rescan runs after it.
QStringList importCuePack(const QString& pack, const QString& userLibrary);

// Where a pack's content starts: wrapper folders (one folder and no audio beside it) are
// entered, at most 4 of them, unless the folder already shows a vendor's layout; "__MACOSX"
// and hidden entries do not count.
QString contentRoot(const QString& folder);
GuideVendor detectVendor(const QString& contentRoot);

// One family named `family`, else after the source (the zip's or the folder's own name),
// holding every audio file below the source flat in "MAIN". Returns the family's name.
QString importGenericPack(const QString& source, const std::optional<QString>& family, const QString& userLibrary);
// "<Language> Guides" folders into "MultiTracks/<Language>", files named by their canonical cue.
QStringList importMultiTracksGuides(const QString& contentRoot, const QString& userLibrary);
// "Click Tracks" into "Click Samples/Multitracks/Initial Pack"; existing sounds are never
// replaced. The count of files copied.
int importMultiTracksClicks(const QString& contentRoot, const QString& userLibrary);
// Language folders (inside "WAV" when there is one) into "Loop Community/<Language>".
QStringList importLoopCommunity(const QString& contentRoot, const QString& userLibrary);
// "Loop Community/" and the language word of a folder name ("ESPAÑOL" -> "Spanish").
QString loopCommunityFamily(const QString& folderName);

// A family name as one folder below "Guide Samples": trimmed of spaces and tabs, "/" made "-".
// Throws ImportError emptyName when that leaves "", "." or "..".
QString cleanFamilyName(const QString& name);

} // namespace GuidePack
