#pragma once
// The library scan: a songs folder becomes a list of songs, one per ranked session of each song
// folder, with what the folder and session names say. Sessions are never opened; the scan only
// lists folders and reads names, directory flags and modification dates. Synchronous and free
// of shared state, so it can run on any thread. Every path it returns (song ids, sessions)
// keeps the file system's own bytes, so it exists even when its name is not valid UTF-8: open
// such paths through tressom::fsPath, and song ids through tressom::localPath. Names shown in
// songs (folder name, title) have U+FFFD where a byte is not UTF-8.
#include "document/Song.h"
#include "library/FolderName.h"
#include "library/LooseName.h"
#include "library/ParsedName.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace LibraryScanner {

// Told after each top-level entry of the songs folder (done, total, the entry's name); false
// stops the walk, and what was found so far is returned.
using ScanProgress = std::function<bool(int done, int total, const QString& name)>;

// Never fails: a folder that cannot be listed gives an empty library.
std::vector<Song> scanFolder(const QString& folder, const ScanProgress& progress = {});
// The song scanFolder of the session's song folder gives for that very session; nothing when it
// gives none. A session in a project folder that lies directly in a large songs folder reads only
// its own entry of that folder, not the whole library.
std::optional<Song> songOfSession(const QString& session);
// The songs of one song folder, best-ranked session first.
std::vector<Song> songsOfFolder(const QString& folder);
// The first song of a song folder, read together with the folder's name.
Song songFromFolder(const QString& folder, const QString& session);
// A further session of a song folder, or a session lying loose in the songs folder.
Song songFromSession(const QString& session);

// Rank key of a session, compared in order, smallest first.
struct SessionRank {
    // 0 when the session's folder is a Live project folder (named "...project" or holding
    // "Ableton Project Info").
    int notInProject = 1;
    // 0 when the session's stem and the folder's title hint contain one another.
    int titleMismatch = 1;
    // Folder levels between the song folder and the session (0 to 3).
    int depth = 0;
    // Minus the modification time in seconds since 1970 (0 when unreadable).
    double negatedModificationTime = 0;

    friend auto operator<=>(const SessionRank&, const SessionRank&) = default;
};

// Sessions of a song folder down to three folder levels, best first.
QStringList rankedSessions(const QString& folder);
std::optional<QString> bestSession(const QString& folder);
// The sessions the given files and folders hold, sorted by path.
QStringList expandSessions(const QStringList& items);
// The key that a path names, the file name before its folders.
std::optional<QString> keyFromPath(const QString& path);

// The first colour attribute of a name, lower-cased.
std::optional<QString> colorAttribute(const QString& name);
bool isColorAttribute(const QString& attribute);
// The name without hashtags and attributes.
QString nameStem(const QString& name);

// The lower-cased song-folder name before " - " and "|", trimmed.
QString titleHint(const QString& folderName);
// The lower-cased session file name without extension, hashtags and attributes.
QString sessionStem(const QString& fileName);

} // namespace LibraryScanner
