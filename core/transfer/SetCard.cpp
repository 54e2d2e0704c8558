/*
 * Turns a set card into compact JSON and back, and converts between a project's paths, its card's
 * location and file URLs. Reading takes the card file's bytes through decode, which has
 * decodeEntry turn each element of "entries" into an Entry; writing runs the other way through
 * encode and encodeEntry, where OrderedObject keeps the keys in the order they are put. Both
 * directions are all or nothing: one value that cannot be encoded or decoded gives no card instead
 * of a partial one. A key added on one side therefore has to be handled on the other as well.
 */
#include "transfer/SetCard.h"

#include "foundation/Files.h"
#include "foundation/Json.h"
#include "foundation/JsonDecoding.h"

#include <QDir>
#include <QFileInfo>
#include <utility>

using TemplateSongBuilder::ArrangedSection;
namespace json = tressom::json;

namespace {

const QString cardRelativePath = QStringLiteral("ZelkCore/Set Card.json");

// QJsonObject sorts its keys, so the ordered object is written by hand: each value is
// encoded on its own (inside a one-element array, which escapes strings as JSON wants).
class OrderedObject {
public:
    // Only the pointer to the key is kept, so it must outlive the object; string literals do. A
    // key put twice would be written twice.
    void put(const char* key, const QJsonValue& value) { m_members.emplace_back(key, value); }
    template <class T>
    void putOptional(const char* key, const std::optional<T>& value)
    {
        if (value)
            put(key, QJsonValue(*value));
    }

    std::optional<QByteArray> encode() const
    {
        QByteArray out("{");
        for (size_t i = 0; i < m_members.size(); ++i) {
            std::optional<QByteArray> pair = json::encodeCompact(
                QJsonArray { QString::fromLatin1(m_members[i].first), m_members[i].second });
            if (!pair)
                return std::nullopt;
            // `["key",value]` -> `"key":value`
            QByteArray member = pair->mid(1, pair->size() - 2);
            // The first quote followed by a comma ends the key, as long as the key itself holds no
            // quote, so commas inside the value stay untouched. For `"setName","A"` the search
            // gives 8 and the comma is at 9.
            const qsizetype comma = member.indexOf("\",") + 1;
            member[comma] = ':';
            if (i > 0)
                out += ',';
            out += member;
        }
        out += '}';
        return out;
    }

private:
    std::vector<std::pair<const char*, QJsonValue>> m_members;
};

// Missing or null reads as absent; any other value must decode.
bool isAbsent(const QJsonObject& o, const char* key)
{
    return !json::has(o, key);
}

std::optional<SetCard::Entry> decodeEntry(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    SetCard::Entry e;

    // Absence is asked first, so an empty result from the decoder can only mean a wrong type here,
    // and that rejects the entry.
    for (auto [key, field] : { std::pair { "url", &e.url }, std::pair { "copy", &e.copy } }) {
        if (isAbsent(o, key))
            continue;
        std::optional<QString> text = json::optText(o, key);
        if (!text)
            return std::nullopt;
        *field = *text;
    }
    std::optional<int64_t> transpose = json::optInt(o, "transpose");
    std::optional<QString> arrangement = json::optText(o, "arrangement");
    std::optional<std::vector<ArrangedSection>> sections
        = TemplateSongBuilder::arrangedSectionsFromJson(o.value(QLatin1String("sections")));
    std::optional<bool> viaAbleSet = json::optFlag(o, "viaAbleSet");
    std::optional<QString> titleOverride = json::optText(o, "titleOverride");
    // These five are required even though Entry has defaults for them: an entry without
    // "transpose" is refused, not read as 0.
    if (!transpose || !arrangement || !sections || !viaAbleSet || !titleOverride)
        return std::nullopt;
    e.transpose = *transpose;
    e.arrangement = *arrangement;
    e.sections = std::move(*sections);
    e.viaAbleSet = *viaAbleSet;
    e.titleOverride = *titleOverride;

    if (!isAbsent(o, "transition")) {
        // SongTransition reports bad data by throwing; it is turned into the empty result that the
        // other fields use.
        try {
            e.transition = SongTransition::fromJson(o.value(QLatin1String("transition")), { QStringLiteral("transition") });
        } catch (const json::DecodingError&) {
            return std::nullopt;
        }
    }
    if (!isAbsent(o, "clickLoop")) {
        e.clickLoop = ArrangedSection::fromJson(o.value(QLatin1String("clickLoop")));
        // A bad loop must not pass as an absent one: isClickLoop() looks only at whether the field
        // is present, so the entry would turn into a song entry.
        if (!e.clickLoop)
            return std::nullopt;
    }
    if (!isAbsent(o, "key")) {
        e.key = json::optText(o, "key");
        if (!e.key)
            return std::nullopt;
    }
    if (!isAbsent(o, "leftOut")) {
        const std::optional<bool> leftOut = json::optFlag(o, "leftOut");
        if (!leftOut)
            return std::nullopt;
        e.leftOut = *leftOut;
    }
    return e;
}

// The order of the calls is the order of the keys in the file. Required fields are written even at
// their default values, because decodeEntry refuses an entry that lacks one.
std::optional<QByteArray> encodeEntry(const SetCard::Entry& e)
{
    OrderedObject o;
    o.putOptional("url", e.url);
    o.putOptional("copy", e.copy);
    // The cast selects QJsonValue's 64-bit constructor; on platforms where int64_t is `long`,
    // passing it directly would be ambiguous.
    o.put("transpose", QJsonValue(qint64(e.transpose)));
    if (e.transition)
        o.put("transition", e.transition->toJson());
    o.put("arrangement", e.arrangement);
    o.put("sections", TemplateSongBuilder::toJson(e.sections));
    o.put("viaAbleSet", e.viaAbleSet);
    if (e.clickLoop)
        o.put("clickLoop", e.clickLoop->toJson());
    o.put("titleOverride", e.titleOverride);
    o.putOptional("key", e.key);
    // Written only when true; decodeEntry leaves the field false when the key is absent, so
    // nothing is lost.
    if (e.leftOut)
        o.put("leftOut", true);
    return o.encode();
}

} // namespace

// leftOut also keeps its default of false, since an item does not know whether the build skipped
// it.
SetCard::Entry SetCard::Entry::fromItem(const SetItem& item)
{
    Entry e;
    e.transpose = item.transpose;
    e.transition = item.transition;
    e.arrangement = item.arrangement;
    e.sections = item.sections;
    e.viaAbleSet = item.viaAbleSet;
    e.clickLoop = item.clickLoop;
    e.titleOverride = item.titleOverride;
    return e;
}

// Compares field by field, so a field added to Entry must be added here too, or entries that
// differ only in it count as equal.
bool operator==(const SetCard::Entry& a, const SetCard::Entry& b)
{
    return a.url == b.url && a.copy == b.copy && a.transpose == b.transpose && a.transition == b.transition
        && a.arrangement == b.arrangement && a.sections == b.sections && a.viaAbleSet == b.viaAbleSet
        && a.clickLoop == b.clickLoop && a.titleOverride == b.titleOverride && a.key == b.key && a.leftOut == b.leftOut;
}

bool operator==(const SetCard& a, const SetCard& b)
{
    return a.version == b.version && a.setName == b.setName && a.entries == b.entries;
}

SetCard SetCard::init(const QString& setName, std::vector<Entry> entries)
{
    SetCard card;
    card.version = 1;
    card.setName = setName;
    card.entries = std::move(entries);
    return card;
}

QString SetCard::cardFileURL(const QString& project)
{
    return project + QLatin1Char('/') + cardRelativePath;
}

std::optional<SetCard> SetCard::read(const QString& project)
{
    const std::optional<QByteArray> bytes = tressom::readFile(cardFileURL(project), maximumFileBytes);
    if (!bytes)
        return std::nullopt;
    return decode(*bytes);
}

std::optional<QString> SetCard::projectFolderOfSet(const QString& setFile)
{
    const QString folder = QFileInfo(setFile).absolutePath();
    // exists() follows links and is false for one whose target is gone, so the second test lets a
    // dangling link count as present too. Only the set's own folder is looked at, not its parents.
    if (!QFileInfo(QDir(folder).filePath(QStringLiteral("Ableton Project Info"))).exists()
        && !QFileInfo(QDir(folder).filePath(QStringLiteral("Ableton Project Info"))).isSymLink())
        return std::nullopt;
    return folder;
}

// Full encoding writes a space as %20, which keeps the text acceptable to the strict parsing in
// pathOfUrlText.
QString SetCard::urlText(const QString& path)
{
    return tressom::fileUrl(path).toString(QUrl::FullyEncoded);
}

std::optional<QString> SetCard::pathOfUrlText(const QString& url)
{
    // Strict mode refuses a malformed URL instead of repairing it into a path the card never
    // named.
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || !parsed.isLocalFile())
        return std::nullopt;
    const QString path = tressom::localPath(parsed);
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

std::optional<QByteArray> SetCard::encode() const
{
    QByteArray list("[");
    for (size_t i = 0; i < entries.size(); ++i) {
        std::optional<QByteArray> entry = encodeEntry(entries[i]);
        if (!entry)
            return std::nullopt;
        if (i > 0)
            list += ',';
        list += *entry;
    }
    list += ']';

    OrderedObject head;
    head.put("version", QJsonValue(qint64(version)));
    head.put("setName", setName);
    std::optional<QByteArray> front = head.encode();
    if (!front)
        return std::nullopt;
    // The entries are already encoded in order; splice them in as the last member.
    front->chop(1);
    // Dropping the closing brace leaves `{"version":1,"setName":"A"`, to which the list and a new
    // brace are added. Going through a QJsonObject instead would sort the entries' keys again. The
    // leading comma relies on the head having at least one member.
    return *front + ",\"entries\":" + list + '}';
}

std::optional<SetCard> SetCard::decode(const QByteArray& bytes)
{
    // Repeats the limit read() already passes on, for callers that bring their own bytes. Exactly
    // 16,777,216 bytes are still accepted.
    if (bytes.size() > maximumFileBytes)
        return std::nullopt;
    std::optional<QJsonObject> o = json::parseObject(bytes);
    if (!o)
        return std::nullopt;
    std::optional<int64_t> version = json::optInt(*o, "version");
    std::optional<QString> setName = json::optText(*o, "setName");
    std::optional<std::vector<Entry>> entries = json::listOf<Entry>(o->value(QLatin1String("entries")), decodeEntry);
    if (!version || !setName || !entries)
        return std::nullopt;
    SetCard card;
    // The number is kept as found and not compared with the 1 that init sets.
    card.version = *version;
    card.setName = *setName;
    card.entries = std::move(*entries);
    return card;
}
