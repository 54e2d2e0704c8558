// The bridge's commands: one "/zelk/" address each, at most one JSON object as payload.
#include "live/LiveScene.h"
#include "live/OSCClient.h"

#include "foundation/Json.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace tressom;

namespace {

// Serialised the way every command sends its payload; nothing when a number is not finite.
std::optional<QString> payloadText(const QJsonObject& o)
{
    const std::optional<QByteArray> bytes = json::encodeCompact(o);
    if (!bytes)
        return std::nullopt;
    return QString::fromUtf8(*bytes);
}

// Gives nothing in two cases the caller can't tell apart: the payload could not be encoded, so no
// request was made, or the request itself gave nothing. The edits in the model report both as Live
// not answering.
std::optional<QString> send(const OSCClient& client, const char* address, const QJsonObject& payload)
{
    const std::optional<QString> text = payloadText(payload);
    if (!text)
        return std::nullopt;
    return client.request(QLatin1String(address), *text);
}

// An absent value leaves its key out of the object altogether instead of sending a null, so the
// payload holds only what the caller gave. putNumber does the same for numbers.
void putText(QJsonObject& o, const char* key, const std::optional<QString>& v)
{
    if (v)
        o.insert(QLatin1String(key), *v);
}

void putNumber(QJsonObject& o, const char* key, std::optional<double> v)
{
    if (v)
        o.insert(QLatin1String(key), *v);
}

} // namespace

std::optional<QString> OSCClient::ping() const
{
    return request(QStringLiteral("/zelk/ping"));
}

std::optional<LiveScene> OSCClient::scene() const
{
    const std::optional<QString> reply = requestJSON(QStringLiteral("/zelk/scene"));
    if (!reply)
        return std::nullopt;
    return LiveScene::fromJSON(reply->toUtf8());
}

std::optional<std::vector<LiveSectionInfo>> OSCClient::sections(double t, double e) const
{
    // Keeps only the decoded list. A caller that must tell a missing reply from an unreadable one
    // has to use readSections, whose Reading still holds the undecoded text.
    return readSections(t, e).value;
}

namespace {

// A JSON read: the record its reply decodes to, or the reply itself when it decodes to none.
template <class T, class Decode>
OSCClient::Reading<T> readJSON(const OSCClient& client, const char* address, const QJsonObject& payload, Decode decode)
{
    // At most one of the two members is set on return. A value means the reply decoded, a reply
    // means one came but did not decode, and neither means nothing came back.
    OSCClient::Reading<T> reading;
    reading.reply = client.requestJSON(QLatin1String(address), payload);
    if (reading.reply) {
        reading.value = decode(reading.reply->toUtf8());
        // The raw text is dropped once it has decoded, which keeps value and reply from both being
        // set.
        if (reading.value)
            reading.reply.reset();
    }
    return reading;
}

// Fits a T::fromJSON that takes an object to the byte-taking decode step of readJSON. Text that is
// no JSON object gives nothing, so the Reading keeps the raw reply.
template <class T>
std::optional<T> objectRecord(const QByteArray& utf8)
{
    const std::optional<QJsonObject> object = json::parseObject(utf8);
    if (!object)
        return std::nullopt;
    return T::fromJSON(*object);
}

} // namespace

OSCClient::Reading<std::vector<LiveSectionInfo>> OSCClient::readSections(double t, double e) const
{
    return readJSON<std::vector<LiveSectionInfo>>(
        *this, "/zelk/sections", QJsonObject { { "t", t }, { "e", e } }, &LiveSectionInfo::listFromJSON);
}

OSCClient::Reading<std::vector<std::vector<LiveSectionInfo>>> OSCClient::readLanes(const std::vector<Span>& spans) const
{
    // Spans go out as an array of pairs in the caller's order: (0, 8) and (8, 16) become
    // [[0,8],[8,16]].
    QJsonArray list;
    for (const auto& [t, e] : spans)
        list.append(QJsonArray { t, e });
    using Lanes = std::vector<std::vector<LiveSectionInfo>>;
    // The reply is matched to the request by position alone, so it must hold exactly one lane per
    // span. Three lanes for two spans are refused whole, since no lane could be tied to its span.
    const size_t wanted = spans.size();
    return readJSON<Lanes>(*this, "/zelk/lanes", QJsonObject { { "spans", list } }, [wanted](const QByteArray& utf8) -> std::optional<Lanes> {
        const QJsonDocument doc = QJsonDocument::fromJson(utf8);
        if (!doc.isArray() || size_t(doc.array().size()) != wanted)
            return std::nullopt;
        Lanes lanes;
        // One lane that is no array, or that does not decode, discards the whole answer. Skipping
        // it would shift the later lanes onto the wrong spans.
        for (const QJsonValue& lane : doc.array()) {
            if (!lane.isArray())
                return std::nullopt;
            // listFromJSON takes text, so the parsed lane is written out as compact JSON again
            // before it is read.
            std::optional<std::vector<LiveSectionInfo>> read
                = LiveSectionInfo::listFromJSON(QJsonDocument(lane.toArray()).toJson(QJsonDocument::Compact));
            if (!read)
                return std::nullopt;
            lanes.push_back(std::move(*read));
        }
        return lanes;
    });
}

OSCClient::Reading<LiveTrackInfo> OSCClient::readTrack(int64_t index) const
{
    // The qint64 casts here and below pick one QJsonValue constructor. Where int64_t is a long,
    // the bare value would be ambiguous between the integer, double and bool ones.
    return readJSON<LiveTrackInfo>(*this, "/zelk/track", QJsonObject { { "index", qint64(index) } }, &objectRecord<LiveTrackInfo>);
}

OSCClient::Reading<LiveReturnInfo> OSCClient::readReturn(int64_t index) const
{
    return readJSON<LiveReturnInfo>(*this, "/zelk/return", QJsonObject { { "index", qint64(index) } }, &objectRecord<LiveReturnInfo>);
}

OSCClient::Reading<LiveSongInfo> OSCClient::readSong(double t, double e, int64_t gi) const
{
    return readJSON<LiveSongInfo>(
        *this, "/zelk/song", QJsonObject { { "t", t }, { "e", e }, { "gi", qint64(gi) } }, &objectRecord<LiveSongInfo>);
}

std::optional<QString> OSCClient::setKey(const QString& group, int64_t audioPitch, int64_t midiShift, const QString& method,
    const std::optional<QString>& keyAbsolute, std::optional<double> bpm, const std::optional<QString>& title, double t,
    double e) const
{
    // These four keys are sent in each call; the rest are added only when they have something to
    // say. The model passes the absolute transposition as audioPitch and the step from the current
    // one as midiShift.
    QJsonObject o { { "group", group }, { "audioPitch", qint64(audioPitch) }, { "midiShift", qint64(midiShift) },
        { "method", method } };
    putText(o, "keyAbsolute", keyAbsolute);
    putNumber(o, "bpm", bpm);
    putText(o, "title", title);
    // The range goes out as a pair or not at all. With t = 8 and e = 8 it is empty and both keys
    // are left out, as they are when either number is NaN, because the comparison is then false.
    if (e > t) {
        o.insert(QLatin1String("t"), t);
        o.insert(QLatin1String("e"), e);
    }
    return send(*this, "/zelk/setkey", o);
}

std::optional<QString> OSCClient::songSource(const QString& group, std::optional<double> t, std::optional<double> e) const
{
    QJsonObject o { { "group", group } };
    // Both ends must be given and in order; one end alone is dropped and the request names the
    // group only.
    if (t && e && *t < *e) {
        o.insert(QLatin1String("t"), *t);
        o.insert(QLatin1String("e"), *e);
    }
    const std::optional<QString> reply = send(*this, "/zelk/songsrc", o);
    if (!reply)
        return std::nullopt;
    const std::optional<QJsonObject> object = json::parseObject(reply->toUtf8());
    if (!object)
        return std::nullopt;
    // A missing, non-text or empty "src" all end as nothing, so a caller that gets a value has a
    // non-empty one.
    const std::optional<QString> src = json::toText(object->value(QLatin1String("src")));
    if (!src || src->isEmpty())
        return std::nullopt;
    return src;
}

std::optional<QString> OSCClient::setMethod(const QString& group, const QString& method, int64_t semitone, std::optional<double> bpm) const
{
    QJsonObject o { { "group", group }, { "method", method }, { "semitone", qint64(semitone) } };
    putNumber(o, "bpm", bpm);
    return send(*this, "/zelk/setmethod", o);
}

std::optional<QString> OSCClient::setSection(double s, const QString& name) const
{
    return send(*this, "/zelk/setsection", QJsonObject { { "s", s }, { "name", name } });
}

std::optional<QString> OSCClient::setSongName(double t, double e, const QString& name, const QString& old, int64_t gi,
    const std::optional<QString>& suffix) const
{
    // Unlike in setKey, t and e are sent whatever their order. The model passes -1 as gi for a
    // song without a group.
    QJsonObject o { { "t", t }, { "e", e }, { "name", name }, { "old", old }, { "gi", qint64(gi) } };
    putText(o, "suffix", suffix);
    return send(*this, "/zelk/setsongname", o);
}

std::optional<QString> OSCClient::guideCallouts(double bar, const QStringList& labels, const std::vector<CalloutItem>& items) const
{
    QJsonArray itemArray;
    for (const CalloutItem& item : items)
        itemArray.append(QJsonObject { { "end", item.end }, { "to", item.to } });
    return send(*this, "/zelk/guidecallouts",
        QJsonObject { { "bar", bar }, { "labels", QJsonArray::fromStringList(labels) }, { "items", itemArray } });
}

std::optional<QString> OSCClient::undo() const
{
    return request(QStringLiteral("/zelk/undo"));
}

std::optional<QString> OSCClient::setTrack(int64_t index, const std::optional<QString>& name, std::optional<bool> mute,
    std::optional<double> volume, std::optional<double> db) const
{
    // Only the properties given are named, so muting track 3 sends just {"index":3,"mute":true}
    // and says nothing about its name or volume.
    QJsonObject o { { "index", qint64(index) } };
    putText(o, "name", name);
    if (mute)
        o.insert(QLatin1String("mute"), *mute);
    putNumber(o, "volume", volume);
    putNumber(o, "db", db);
    return send(*this, "/zelk/settrack", o);
}

std::optional<QString> OSCClient::setReturn(int64_t index, const QString& name) const
{
    return send(*this, "/zelk/setreturn", QJsonObject { { "index", qint64(index) }, { "name", name } });
}

std::optional<QString> OSCClient::addReturn(const std::optional<QString>& name) const
{
    // Without a name the payload is an empty object, not a missing one.
    QJsonObject o;
    putText(o, "name", name);
    return send(*this, "/zelk/addreturn", o);
}

std::optional<QString> OSCClient::deleteReturn(int64_t index) const
{
    return send(*this, "/zelk/delreturn", QJsonObject { { "index", qint64(index) } });
}

std::optional<QString> OSCClient::setSend(int64_t trackIndex, int64_t returnIndex, double value) const
{
    return send(*this, "/zelk/setsend",
        QJsonObject { { "trackIndex", qint64(trackIndex) }, { "returnIndex", qint64(returnIndex) }, { "value", value } });
}

std::optional<OSCClient::Dialog> OSCClient::dialog() const
{
    // Shares its address with pressDialogButton. The empty object asks about the dialog, while a
    // "press" key asks for a button.
    return Dialog::parse(request(QStringLiteral("/zelk/dialog"), QStringLiteral("{}")));
}

std::optional<OSCClient::Press> OSCClient::pressDialogButton(int64_t button) const
{
    return Press::parse(send(*this, "/zelk/dialog", QJsonObject { { "press", qint64(button) } }));
}

std::optional<OSCClient::Press> OSCClient::Press::parse(const std::optional<QString>& reply)
{
    // Dialog::parse gives nothing for an absent reply, so past this check the reply holds a value
    // and can be dereferenced below.
    const std::optional<Dialog> dialog = Dialog::parse(reply);
    if (!dialog)
        return std::nullopt;
    const std::optional<QJsonObject> object = json::parseObject(reply->toUtf8());
    // Only a JSON true counts as pressed. A missing key, the number 1 or the text "true" all read
    // as not pressed, while the dialog itself is still returned.
    return Press { *dialog, object && object->value(QLatin1String("pressed")) == QJsonValue(true) };
}

std::optional<OSCClient::Dialog> OSCClient::Dialog::parse(const std::optional<QString>& reply)
{
    if (!reply)
        return std::nullopt;
    const std::optional<QJsonObject> object = json::parseObject(reply->toUtf8());
    if (!object)
        return std::nullopt;
    // "open" is the one key a dialog reply must have. Without an integer there the reply is
    // rejected, while a missing message becomes empty text and a missing button count becomes 0.
    const std::optional<int64_t> open = json::toInteger(object->value(QLatin1String("open")));
    if (!open)
        return std::nullopt;
    Dialog d;
    d.open = *open;
    d.message = json::toText(object->value(QLatin1String("message"))).value_or(QString());
    d.buttons = json::toInteger(object->value(QLatin1String("buttons"))).value_or(0);
    return d;
}

bool OSCClient::Dialog::isSavePrompt() const
{
    // Only the message is lower-cased, so the prefix has to be kept in lower case; a capital
    // letter in it would never match.
    return message.toLower().startsWith(QLatin1String(savePromptPrefix));
}
