#pragma once
// Flattening: a song folder of the project-folder layout becomes one folder. Everything in the
// project folder moves up into the song folder, the project folder goes when it is empty, and
// every session's sample references follow. Plan first: every refusal and unreadable session
// stops it before anything changes; a failure once files move puts back what moved.
#include "document/XMLElement.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

namespace SongLayout {

// A session and how many of its references changed.
struct SessionRefs {
    QString url;
    int refs = 0;
    friend bool operator==(const SessionRefs&, const SessionRefs&) = default;
};

struct Flattening {
    QString als;
    QString from;
    QString to;
    QStringList items;
    std::vector<SessionRefs> sessions;
    bool alreadyFlat = false;
    std::optional<QString> skipped;
};

// Never throws: every refusal and failure is the report's `skipped` text.
Flattening flatten(const QString& session, bool apply);

// The folder's entries as paths, sorted by name, without ".DS_Store" and "._" companions.
QStringList visibleEntries(const QString& folder);

// Repoints the FileRefs of a session whose contents moved from one folder to another; gives
// how many FileRefs changed.
int rewriteFileRefs(const XMLElement& root, const QString& from, const QString& to);

// A song-folder "_MultiTracks" link taken away before the moves, with the target it held.
struct RemovedLink {
    QString path;
    QString target;
};
// Moves every destination back to its source, last move first, without replacing anything,
// then makes the removed link again. Gives the names of the steps that failed.
QStringList putBack(const std::vector<std::pair<QString, QString>>& moves, const std::optional<RemovedLink>& removedLink);

} // namespace SongLayout
