#pragma once
// Relocation: the song folder's "_MultiTracks" moves into the project folder beside the
// sessions, and the sessions' references to its stems follow, relative to the set. Plan first;
// a failure once the folder moved moves it back and gives the written sessions their bytes back.
#include "document/XMLElement.h"
#include "library/SongFlattening.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace SongLayout {

struct Relocation {
    QString als;
    std::vector<SessionRefs> sessions;
    QString from;
    QString to;
    std::optional<QString> skipped;
    bool alreadyMoved = false;
    // Stems the sessions name in the old folder that are not there, by their path below it.
    QStringList missing;
};

// Never throws: every refusal and failure is the report's `skipped` text. `leaveLink` leaves a
// link at the old place after a run that applied.
Relocation relocate(const QString& session, bool apply, bool leaveLink);

// The path below the old folder (whose resolved path is given) of the stem a FileRef points at
// when it lies there, at any depth ("Bass.wav", "sub/Pad.wav").
std::optional<QString> multiTracksStemPath(const XMLElement& fileRef, const QString& session, const QString& oldFolderResolved);

} // namespace SongLayout
