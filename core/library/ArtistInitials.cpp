#include "library/ArtistInitials.h"

#include "document/UserLibrary.h"
#include "foundation/Files.h"
#include "foundation/Text.h"
#include "library/NameText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <optional>

namespace ArtistInitials {

namespace {

// Serialises reading the file into the cache with rewriting it, so a load that overlaps a
// write cannot cache the old content under the new file's date.
std::mutex& fileLock()
{
    static std::mutex m;
    return m;
}

// A file larger than this is no initials file: it is never read whole.
constexpr qint64 kMaxFileBytes = 1024 * 1024;

// Nothing when the file is not there or does not read as an object of texts.
std::optional<Map> read(const QString& file)
{
    const std::optional<QByteArray> bytes = tressom::readFile(file, kMaxFileBytes);
    if (!bytes)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(*bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    Map map;
    const QJsonObject object = doc.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString())
            return std::nullopt;
        map.insert(it.key(), it.value().toString());
    }
    return map;
}

Map loadLocked(const QString& file)
{
    if (auto cached = cachedMap(file))
        return *cached;
    const Map map = read(file).value_or(Map {});
    storeMap(file, map);
    return map;
}

} // namespace

Cache& sharedCache()
{
    static Cache cache;
    return cache;
}

QString normalizedKey(const QString& artist)
{
    static const QRegularExpression runs = LibraryText::pattern(QStringLiteral("\\s+"));
    QString key = LibraryText::trimWhitespaceAndNewlines(artist);
    if (runs.isValid())
        key.replace(runs, QStringLiteral(" "));
    return key.toLower();
}

QString fileURL(const QString& userLibrary)
{
    return QDir(GuidePack::dataFolder(userLibrary)).filePath(QStringLiteral("artist-initials.json"));
}

std::optional<Map> cachedMap(const QString& file)
{
    const auto date = tressom::modificationTime(file);
    Cache& cache = sharedCache();
    std::lock_guard guard(cache.lock);
    if (cache.value && cache.file == file && cache.stamp == date)
        return cache.value;
    return std::nullopt;
}

void storeMap(const QString& file, const Map& map)
{
    const auto date = tressom::modificationTime(file);
    Cache& cache = sharedCache();
    std::lock_guard guard(cache.lock);
    cache.file = file;
    cache.stamp = date;
    cache.value = map;
}

Map load(const QString& userLibrary)
{
    const QString file = fileURL(userLibrary);
    if (auto cached = cachedMap(file))
        return *cached;
    std::lock_guard guard(fileLock());
    return loadLocked(file);
}

std::optional<QString> lookup(const QString& artist, const QString& userLibrary)
{
    const QString key = normalizedKey(artist);
    if (key.isEmpty())
        return std::nullopt;
    const Map map = load(userLibrary);
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (!tressom::canonicallyEqual(normalizedKey(it.key()), key))
            continue;
        const QString value = tressom::trimSpacesTabs(it.value());
        if (value.isEmpty())
            return std::nullopt;
        return value;
    }
    return std::nullopt;
}

void setInitials(const QString& artist, const std::optional<QString>& initials, const QString& userLibrary)
{
    const QString name = tressom::trimSpacesTabs(artist);
    if (name.isEmpty())
        return;
    const QString file = fileURL(userLibrary);
    std::lock_guard guard(fileLock());
    // A file that does not read is the user's all the same: it goes aside, never under or away;
    // when it cannot go aside, nothing is written.
    const std::optional<Map> current = read(file);
    if (!current && !tressom::moveAsideUnlessFolder(file))
        return;
    Map map = current.value_or(Map {});
    const QString key = normalizedKey(name);
    for (auto it = map.begin(); it != map.end();) {
        if (tressom::canonicallyEqual(normalizedKey(it.key()), key))
            it = map.erase(it);
        else
            ++it;
    }
    const QString value = tressom::trimSpacesTabs(initials.value_or(QString()));
    if (!value.isEmpty())
        map.insert(name, value);

    QDir().mkpath(QFileInfo(file).absolutePath());
    if (!map.isEmpty()) {
        QJsonObject object;
        for (auto it = map.begin(); it != map.end(); ++it)
            object.insert(it.key(), it.value());
        // Atomic, so a crash mid-write cannot lose the user's initials.
        tressom::writeFileAtomically(file, QJsonDocument(object).toJson(QJsonDocument::Compact));
    } else {
        QFile::remove(file);
    }

    Cache& cache = sharedCache();
    std::lock_guard cacheGuard(cache.lock);
    cache.stamp.reset();
    cache.value.reset();
}

} // namespace ArtistInitials
