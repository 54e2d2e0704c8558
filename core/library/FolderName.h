#pragma once
// Song-folder and session names: hashtags, bracketed attributes, the hyphen form ending in a
// tempo ("Morning Light - Harbor Lane - G - 72bpm 4/4"), title cleaning, and the reading of a
// song folder together with its chosen session.
#include "library/ParsedName.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

namespace LibraryScanner {

struct Extracted {
    QString rest;
    QStringList items;
};

// The name without its hashtags, and the hashtags without "#".
Extracted extractHashtags(const QString& name);
// The name without its recognised bracketed attributes, and those attributes as written.
Extracted extractAttributes(const QString& name);
// Whether the text inside a pair of brackets is a colour, "nosong", a duration or an extension.
bool isAttributeWord(const QString& inner);

// The 18 colour names accepted as colour attributes.
const QStringList& colorNames();

// One name: a folder name, a folder on the way to a session, or a session file name without
// its extension.
ParsedName parseSessionName(const QString& name);
// A hyphen-separated name that ends in a tempo block; nothing for any other name.
std::optional<ParsedName> parseFolderName(const QString& name);
// Whether a folder's full name reads as a song folder (holds "|" or ends in a tempo block).
bool isSongFolderName(const QString& name);

// Drops a leading track number and trailing copy marks ("03 Morning Light (Copy 2)").
QString cleanTitle(const QString& title);
// 0 to 6: how much a name tells about a song.
int nameScore(const QString& name);
// The names between a song folder and one of its sessions, the session's own name last.
QStringList nameCandidates(const QString& folder, const QString& session);
// A song folder read together with its chosen session.
ParsedName parseSongFolder(const QString& folder, const QString& session);

} // namespace LibraryScanner
