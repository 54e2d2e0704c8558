/*
 * Turns the map to and from compact JSON and answers lookups by song name or source path. Reading
 * goes from the project folder to the file's bytes and on to decode, which first turns both lists
 * into structs and then checks the entries against each other: a contradiction refuses the whole
 * map, while an entry placed outside its folder is only left out. Decoding rules out double keys,
 * so in a decoded map the first match of a lookup is the only one.
 */
#include "transfer/TransferMap.h"

#include "foundation/Files.h"
#include "foundation/Json.h"

#include <QDir>
#include <QHash>
#include <QSet>

namespace json = tressom::json;

const QString TransferMap::relativePath = QStringLiteral("ZelkCore/Transfer Map.json");

namespace {

const QString transferredFolder = QStringLiteral("_Transferred");

std::optional<TransferMap::Song> decodeMapSong(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const std::optional<QString> name = json::optText(o, "name");
    const std::optional<QString> from = json::optText(o, "from");
    const std::optional<QString> set = json::optText(o, "set");
    if (!name || !from || !set)
        return std::nullopt;
    return TransferMap::Song { *name, *from, *set };
}

std::optional<TransferMap::Transferred> decodeMapFile(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const std::optional<QString> name = json::optText(o, "name");
    const std::optional<QString> from = json::optText(o, "from");
    const std::optional<int64_t> size = json::optInt(o, "size");
    // A negative size makes the entry undecodable, just like a missing text, since no file can
    // have one.
    if (!name || !from || !size || *size < 0)
        return std::nullopt;
    return TransferMap::Transferred { *name, *from, *size };
}

} // namespace

// The pointer leads into the songs vector, so it holds only until that vector changes or the map
// goes away; null means no such song.
const TransferMap::Song* TransferMap::song(const QString& name) const
{
    for (const Song& s : songs) {
        if (s.name == name)
            return &s;
    }
    return nullptr;
}

const TransferMap::Transferred* TransferMap::transferredFrom(const QString& path) const
{
    for (const Transferred& t : transferred) {
        if (t.from == path)
            return &t;
    }
    return nullptr;
}

std::optional<QByteArray> TransferMap::encode() const
{
    QJsonArray songList;
    for (const Song& s : songs)
        songList.append(QJsonObject { { "name", s.name }, { "from", s.from }, { "set", s.set } });
    QJsonArray fileList;
    for (const Transferred& t : transferred)
        fileList.append(QJsonObject { { "name", t.name }, { "from", t.from }, { "size", qint64(t.size) } });
    return json::encodeCompact(QJsonObject { { "version", 1 }, { "songs", songList }, { "transferred", fileList } });
}

std::optional<TransferMap> TransferMap::decode(const QByteArray& bytes)
{
    const std::optional<QJsonObject> o = json::parseObject(bytes);
    if (!o)
        return std::nullopt;
    std::optional<std::vector<Song>> songs = json::listOf<Song>(json::member(*o, "songs"), decodeMapSong);
    std::optional<std::vector<Transferred>> files = json::listOf<Transferred>(json::member(*o, "transferred"), decodeMapFile);
    if (!songs || !files)
        return std::nullopt;
    // A name or a source met twice leaves it open which is meant: the whole map is doubtful.
    QSet<QString> songNames;
    for (const Song& s : *songs) {
        if (songNames.contains(s.name))
            return std::nullopt;
        songNames.insert(s.name);
    }
    // Files with the same bytes share an entry, so a name comes back with its one size.
    QHash<QString, int64_t> sizes;
    QSet<QString> sources;
    TransferMap map;
    map.songs = std::move(*songs);
    for (Transferred& t : *files) {
        // Two entries named a.wav may stand together with different sources if both say 100 bytes;
        // 100 and 200 refuse the map. The check comes before the place is looked at, so an entry
        // dropped below still counts here.
        if (sources.contains(t.from) || (sizes.contains(t.name) && sizes.value(t.name) != t.size))
            return std::nullopt;
        sizes.insert(t.name, t.size);
        sources.insert(t.from);
        // Only a file inside "_Transferred" is one the transfer brought.
        const QString place = QDir::cleanPath(transferredFolder + QLatin1Char('/') + t.name);
        // With the name ../x.wav the cleaned place is x.wav, which lacks the prefix and is
        // skipped. The slash in the prefix also keeps out a sibling such as _Transferred2.
        if (t.name.isEmpty() || !place.startsWith(transferredFolder + QLatin1Char('/')))
            continue;
        // The cleaned name is what is kept: sub/../a.wav becomes a.wav.
        t.name = place.mid(transferredFolder.size() + 1);
        map.transferred.push_back(std::move(t));
    }
    return map;
}

std::optional<TransferMap> TransferMap::read(const QString& project)
{
    const std::optional<QByteArray> bytes = tressom::readFile(QDir(project).filePath(relativePath), maximumFileBytes);
    if (!bytes)
        return std::nullopt;
    return decode(*bytes);
}
