#pragma once
// The song-folder vocabulary: one-folder and project-folder layouts, the "_MultiTracks" stems
// folder that serves a session, relative paths and file-name order. Paths are absolute path
// texts; folders are given and returned without a trailing slash.
#include <QString>
#include <QStringList>
#include <optional>

namespace SongLayout {

// A project folder's name ends with this (case-sensitive), as Live names project folders.
inline const QString projectSuffix = QStringLiteral(" Project");
inline const QString multiTracksName = QStringLiteral("_MultiTracks");

// Whether a file's lower-cased extension is "als".
bool isSession(const QString& path);

// The session's folder ends with " Project" and does not lie directly in the root. Nothing on
// disk is consulted.
bool isInProjectFolder(const QString& session);
// The session's folder, or the project folder's folder.
QString songFolder(const QString& session);
// The folder whose contents belong to a library song: the session's own folder when its name is
// the song's folder name, else songFolder.
QString songRoot(const QString& session, const QString& folderName);
QString multiTracksFolderIn(const QString& folder);
// The "_MultiTracks" beside the project folder; nothing when the session is not in one.
std::optional<QString> multiTracksBesideProject(const QString& session);
// The one beside the session when it exists, else the song folder's when the session is in a
// project folder and that exists, else the one beside the session all the same.
QString multiTracksFolder(const QString& session);
// The song folder's own "_MultiTracks", then each " Project" subfolder's in file-name order;
// none is tested for existence.
QStringList multiTracksFolders(const QString& songFolder);
// Moves source/_MultiTracks to target/_MultiTracks only when the source exists and the target
// does not; never merges or replaces. Failures leave things as they were, silently.
void moveMultiTracksFolder(const QString& sourceFolder, const QString& targetFolder);
QString multiTracksRelativePath(const QString& fileName);
// From a folder to a file, by path components alone ("../c/d.wav"); equal paths give "".
QString relativePath(const QString& folderPath, const QString& filePath);
// Ascending by file name, by Unicode scalar value of the composed names; stable.
void sortByFileName(QStringList& paths);
// The paths' file names, in sortByFileName's order.
QStringList sortedFileNames(const QStringList& paths);
// Every entry of a folder, hidden ones too, as paths sorted by file name; nothing when the
// folder cannot be listed.
QStringList folderEntries(const QString& folder);
// Where a session remembered inside a project folder lies after flattening, when it moved.
std::optional<QString> relocatedSessionPath(const QString& storedPath);

// Links resolved, then "." and ".." resolved, no trailing slash; a path that does not exist yet
// resolves as far as it can.
QString resolvedPath(const QString& path);

// The song's project folder "<folder>/<song name> Project" when it holds an ".als" file (any
// case), else the folder itself; a folder that cannot be listed holds none.
QString projectFolder(const QString& folder, const QString& songName);

// Path pieces shared by the library code.
QString fileName(const QString& path);
QString parentFolder(const QString& path);
QString appending(const QString& folder, const QString& name);

} // namespace SongLayout
