#pragma once
// The Live project a set belongs to. Here, below the merger, because the song-folder operations
// of the library resolve project-relative sample references too.
#include <QString>

namespace ALSMerger {

// The nearest folder, from the set file's own folder upward (the root "/" is never tested), that
// holds an "Ableton Project Info" entry; the set file's folder when there is none.
QString projectRoot(const QString& setFilePath);

} // namespace ALSMerger
