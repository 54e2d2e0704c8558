#pragma once
// Where the sound material lives: the Live User Library, the application's data folder in it,
// and the blank tempo audio file that built sets point their tempo clips at.
// Paths are plain absolute folder/file paths without a trailing "/".
#include <QString>
#include <optional>

namespace GuidePack {

// The user-defaults key holding a plain path of the User Library folder.
inline constexpr const char* userLibraryPathKey = "TressomUserLibraryPath";

// A process-wide User Library that wins over everything else (tests, tools). An empty text
// clears it. Safe from any thread.
void setUserLibraryOverride(const QString& folder);
std::optional<QString> userLibraryOverride();

// The stored User Library path, re-read on every call: nothing when the key is missing, empty
// or not a text. The setter stores the plain path; nothing removes the key. False (the stored
// path unchanged, the reason in *error) when the defaults file could not be written.
std::optional<QString> userLibraryPathSetting();
bool setUserLibraryPathSetting(const std::optional<QString>& folder, QString* error = nullptr);

// One reading of Live's configuration below `home`: the newest "Library.cfg" of the folders in
// "Library/Preferences/Ableton" (equal dates: the first by name), its first "ProjectPath" value
// after "<UserLibrary>", entities decoded; then that folder's "User Library", or the folder
// itself when it holds "Presets" only. Nothing when any step finds nothing.
std::optional<QString> readLiveLibraryConfig(const QString& home);

// Live's configured User Library, read once per process from the home folder: edits of
// "Library.cfg" are seen after a restart only.
std::optional<QString> configuredUserLibrary();

// The override; else the stored path when something exists there; else Live's configuration;
// else "~/Music/Ableton/User Library". Never fails; the folder need not exist.
QString userLibraryURL();

// "ZelkCore" in the User Library. When it is missing but the former "Tressom" folder exists,
// that folder is moved into place first (a failed move is ignored). Creates nothing.
QString dataFolder(const QString& userLibrary);

// Folders of the data folder; none of them touches the disk beyond dataFolder. A family is a
// "/"-separated path below "Guide Samples".
QString dataSubfolderURL(const QString& userLibrary, const QString& name);
QString guideSamplesURL(const QString& userLibrary);
QString familyFolderURL(const QString& userLibrary, const QString& family);
QString familySubfolderURL(const QString& userLibrary, const QString& family, const QString& subfolder);
QString familyMainURL(const QString& userLibrary, const QString& family);
QString familyImportedURL(const QString& userLibrary, const QString& family);
QString clickSamplesURL(const QString& userLibrary);
QString toolsFolderURL(const QString& userLibrary);
QString myCuesFolderURL(const QString& userLibrary);
QString myClickFolderURL(const QString& userLibrary);
QString clickGuideDrumRacksURL(const QString& userLibrary);

// Whether a family path may be written below "Guide Samples": relative, and no piece empty,
// "." or "..", so a family writer can never reach outside the sample tree.
bool isWritableFamilyPath(const QString& family);

// "Tools/Blank Audio File (Tempo).aif" in the data folder: one second of stereo 16-bit
// big-endian silence at 44100 Hz, written on first use and reused as found afterwards.
// Nothing when the file is missing and cannot be made.
std::optional<QString> blankTempoAudioFile(const QString& userLibrary);

// The bytes of that file: an AIFF (FORM/AIFF with COMM and SSND chunks).
QByteArray blankTempoAiffBytes();

} // namespace GuidePack
