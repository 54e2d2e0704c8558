#pragma once
// The write of a repaired song set: the user's set as it was is copied beside it with ".bak"
// added first (the oldest copy is kept), then the repaired set replaces it atomically.
#include "document/ALSDocument.h"

#include <QString>

namespace TemplateSongBuilder {

// Backs the set up (unless a ".bak" is already there) and saves the document over it. Throws
// SongBackup::CopyError naming the set, without touching it, when the backup cannot be made, and
// the save's own errors otherwise.
void writeRepairedSet(const ALSDocument& doc, const QString& setPath);

} // namespace TemplateSongBuilder
