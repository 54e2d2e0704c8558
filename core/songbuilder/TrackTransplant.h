#pragma once
// Completing one Live set with tracks of another, each carried over as transplantTrack does.
#include "document/XMLElement.h"
#include "render/TrackTransplant.h"

#include <QString>
#include <QStringList>

namespace TemplateSongBuilder {

// Completes set A with the tracks of B named in the list that A lacks (A's names taken before
// any copy, so a name listed twice is copied twice; a name B lacks, or that names a return or
// group track there, is passed over) and writes
// it to the output, atomically; an output that exists is first copied beside itself with
// ".bak" (once). Throws DocumentError when A or B cannot be read (nothing is written) or the
// output cannot be written, and SongBackup::CopyError when the backup fails. Without a LiveSet
// in either, or a Tracks element in B's, nothing is written.
void copyMissingTracks(const QString& setA, const QString& setB, const QStringList& names, const QString& output);

} // namespace TemplateSongBuilder
