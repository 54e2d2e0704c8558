#pragma once
// Sample references that follow moved files: absolute paths inside folders that moved, in every
// session below a folder, and references into the legacy data folder repointed at the current
// one. Both can plan only; both back a session up before writing it.
#include "library/SongFlattening.h"

#include <QString>
#include <vector>

namespace SongLayout {

struct FolderMove {
    QString from;
    QString to;
};

// The sessions that hold moved paths and how many Path values each got, in walk order (by
// name). Folders named Backup, Samples, _MultiTracks or Ableton Project Info (any case), hidden
// entries and links are not visited. Never throws.
std::vector<SessionRefs> rewriteMovedPaths(const QString& root, const std::vector<FolderMove>& moves, bool apply);

// How many FileRefs of the session were repointed from "/User Library/Tressom/" to
// "/User Library/ZelkCore/" (0 when the backup failed). Never throws.
int migrateDataFolderRefs(const QString& session, bool apply);

} // namespace SongLayout
