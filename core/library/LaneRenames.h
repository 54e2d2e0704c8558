#pragma once
// Renaming a lane across song sets, so that a lane spelt differently in one song gets the common
// name and merges with the others.
#include <QString>
#include <QStringList>
#include <cstdint>

namespace SetlistLanes {

// In every set of the list, gives the tracks of that kind ("MidiTrack" or "AudioTrack") named
// exactly `oldName` the new name, trimmed. Each set is backed up as "<set>.bak" before its first
// rewrite and written back atomically, in the form it was stored in (gzip, or plain XML); a set
// whose backup cannot be made is left unwritten, so every rewritten set has its ".bak". Gives how many sets were rewritten; never throws. A new
// name that is empty after trimming, or equal to the old name, changes nothing.
int64_t renameLanes(const QStringList& setPaths, const QString& oldName, const QString& newName, const QString& kind);

} // namespace SetlistLanes
