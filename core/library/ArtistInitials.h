#pragma once
// The user's own initials per artist: "artist-initials.json" in the data folder inside the
// User Library, a JSON object from artist name to initials, read through a process-wide cache
// that is refreshed whenever the file's modification date changes.
#include <QMap>
#include <QString>
#include <filesystem>
#include <mutex>
#include <optional>

namespace ArtistInitials {

using Map = QMap<QString, QString>;

// Trimmed of white space and line breaks, runs of white space made one blank, lower-cased.
QString normalizedKey(const QString& artist);

QString fileURL(const QString& userLibrary);
// Never fails: a missing, unreadable or malformed file is an empty map.
Map load(const QString& userLibrary);
// The initials the file gives the artist (compared in normal form); nothing when none or blank.
std::optional<QString> lookup(const QString& artist, const QString& userLibrary);
// Replaces the artist's entries (any spelling of the same normal form) by the initials, or
// removes them when the initials are empty; deletes the file when nothing is left. A file that
// does not read is moved aside first, never written over or deleted.
void setInitials(const QString& artist, const std::optional<QString>& initials, const QString& userLibrary);

// The cached map when it was read at the file's current modification date.
std::optional<Map> cachedMap(const QString& file);
void storeMap(const QString& file, const Map& map);

class Cache {
public:
    std::mutex lock;
    // All guarded by lock. The file is remembered too, so a User Library that changes at run
    // time is never answered from another library's file.
    QString file;
    std::optional<std::filesystem::file_time_type> stamp;
    std::optional<Map> value;
};
Cache& sharedCache();

} // namespace ArtistInitials
