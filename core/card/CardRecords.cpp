/*
 * Turns the card's small records into JSON objects and back. Each toJson writes every field of its
 * record and the matching fromJson looks up the same keys, so a key's spelling has to change on
 * both sides at once. The readers first unwrap the value with objectOf, then fetch the keys
 * through the json helpers. The strict readers collect optionals and give nothing if one is empty,
 * while TrackRec and ReturnRec put a default in its place. MapLaneRec nests its clips through the
 * clip record's own pair of methods.
 */
#include "card/CardRecords.h"

#include "foundation/Json.h"

#include <QJsonArray>

using namespace tressom;

namespace TemplateSongBuilder {

namespace {

using tressom::json::textArray;

// Keeps a value that is no object apart from an empty object. toObject alone gives an empty object
// for both, and the lenient readers would then build a default record out of, say, a number.
std::optional<QJsonObject> objectOf(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    return value.toObject();
}

using tressom::json::member;

} // namespace

QJsonObject CueRec::toJson() const
{
    return QJsonObject { { QStringLiteral("beat"), beat }, { QStringLiteral("name"), name } };
}

std::optional<CueRec> CueRec::fromJson(const QJsonValue& value)
{
    auto o = objectOf(value);
    if (!o)
        return std::nullopt;
    auto beat = json::toNumber(member(*o, "beat"));
    auto name = json::toText(member(*o, "name"));
    // Asks whether a value was read, not what it is, so a marker at beat 0 passes. The strict
    // readers below test their optionals the same way.
    if (!beat || !name)
        return std::nullopt;
    return CueRec { *beat, *name };
}

QJsonObject TempoRec::toJson() const
{
    return QJsonObject { { QStringLiteral("beat"), beat }, { QStringLiteral("bpm"), bpm } };
}

std::optional<TempoRec> TempoRec::fromJson(const QJsonValue& value)
{
    auto o = objectOf(value);
    if (!o)
        return std::nullopt;
    auto beat = json::toNumber(member(*o, "beat"));
    auto bpm = json::toNumber(member(*o, "bpm"));
    if (!beat || !bpm)
        return std::nullopt;
    return TempoRec { *beat, *bpm };
}

QJsonObject MeterPointRec::toJson() const
{
    // The cast picks one QJsonValue constructor. Where int64_t is long rather than long long, the
    // bare value would be ambiguous between the integer, double and bool overloads.
    return QJsonObject { { QStringLiteral("beat"), beat }, { QStringLiteral("encoded"), qint64(encoded) } };
}

std::optional<MeterPointRec> MeterPointRec::fromJson(const QJsonValue& value)
{
    auto o = objectOf(value);
    if (!o)
        return std::nullopt;
    auto beat = json::toNumber(member(*o, "beat"));
    // Read as an integer, unlike the beat, because the code is a whole number and has to come back
    // exactly as it was written.
    auto encoded = json::toInteger(member(*o, "encoded"));
    if (!beat || !encoded)
        return std::nullopt;
    return MeterPointRec { *beat, *encoded };
}

QJsonObject MeterRec::toJson() const
{
    return QJsonObject { { QStringLiteral("beat"), beat }, { QStringLiteral("label"), label } };
}

std::optional<MeterRec> MeterRec::fromJson(const QJsonValue& value)
{
    auto o = objectOf(value);
    if (!o)
        return std::nullopt;
    auto beat = json::toNumber(member(*o, "beat"));
    auto label = json::toText(member(*o, "label"));
    if (!beat || !label)
        return std::nullopt;
    return MeterRec { *beat, *label };
}

QJsonObject LaneRec::toJson() const
{
    return QJsonObject { { QStringLiteral("name"), name }, { QStringLiteral("lines"), textArray(lines) } };
}

std::optional<LaneRec> LaneRec::fromJson(const QJsonValue& value)
{
    auto o = objectOf(value);
    if (!o)
        return std::nullopt;
    auto name = json::toText(member(*o, "name"));
    auto lines = json::toTextList(member(*o, "lines"));
    if (!name || !lines)
        return std::nullopt;
    return LaneRec { *name, *lines };
}

QJsonObject MapClipRec::toJson() const
{
    return QJsonObject {
        { QStringLiteral("beat"), beat },
        { QStringLiteral("name"), name },
        { QStringLiteral("length"), length },
    };
}

std::optional<MapClipRec> MapClipRec::fromJson(const QJsonValue& value)
{
    auto o = objectOf(value);
    if (!o)
        return std::nullopt;
    auto beat = json::toNumber(member(*o, "beat"));
    auto name = json::toText(member(*o, "name"));
    auto length = json::toNumber(member(*o, "length"));
    if (!beat || !name || !length)
        return std::nullopt;
    return MapClipRec { *beat, *name, *length };
}

QJsonObject MapLaneRec::toJson() const
{
    // A lane without clips still writes an empty array, so the key is there for fromJson, which
    // fails the lane when it gets no list.
    QJsonArray clipArray;
    for (const MapClipRec& clip : clips)
        clipArray.append(clip.toJson());
    return QJsonObject {
        { QStringLiteral("name"), name },
        { QStringLiteral("isCustom"), isCustom },
        { QStringLiteral("clips"), clipArray },
    };
}

std::optional<MapLaneRec> MapLaneRec::fromJson(const QJsonValue& value)
{
    auto o = objectOf(value);
    if (!o)
        return std::nullopt;
    auto name = json::toText(member(*o, "name"));
    auto isCustom = json::toFlag(member(*o, "isCustom"));
    auto clips = json::listOf<MapClipRec>(member(*o, "clips"), &MapClipRec::fromJson);
    if (!name || !isCustom || !clips)
        return std::nullopt;
    return MapLaneRec { *name, *isCustom, std::move(*clips) };
}

// The parameters hide the fields of the same name: in each initialiser the name outside the
// parentheses is the field and the one inside is the parameter. Declaring this constructor takes
// away the implicit default one, which fromJson needs, so the header declares that as well.
TrackRec::TrackRec(QString name, int64_t color, QString kind, int64_t returnIndex, QString rawName)
    : name(std::move(name))
    , color(color)
    , kind(std::move(kind))
    , returnIndex(returnIndex)
    , rawName(std::move(rawName))
{
}

QJsonObject TrackRec::toJson() const
{
    return QJsonObject {
        { QStringLiteral("name"), name },
        { QStringLiteral("color"), qint64(color) },
        { QStringLiteral("kind"), kind },
        { QStringLiteral("returnIndex"), qint64(returnIndex) },
        { QStringLiteral("rawName"), rawName },
    };
}

// Fills the record key by key with fallbacks, so an empty object gives a track with colour -1,
// kind "AudioTrack", return index 0 and empty names. The fallbacks repeat the field defaults in
// the header and have to change together with them.
std::optional<TrackRec> TrackRec::fromJson(const QJsonValue& value)
{
    auto o = objectOf(value);
    if (!o)
        return std::nullopt;
    TrackRec r;
    r.name = json::textOr(*o, "name", QString());
    r.color = json::intOr(*o, "color", -1);
    r.kind = json::textOr(*o, "kind", QStringLiteral("AudioTrack"));
    r.returnIndex = json::intOr(*o, "returnIndex", 0);
    r.rawName = json::textOr(*o, "rawName", QString());
    return r;
}

ReturnRec::ReturnRec(QString name, QString output, QStringList stems, QString outputTarget, bool hasDevice)
    : name(std::move(name))
    , output(std::move(output))
    , stems(std::move(stems))
    , outputTarget(std::move(outputTarget))
    , hasDevice(hasDevice)
{
}

QJsonObject ReturnRec::toJson() const
{
    return QJsonObject {
        { QStringLiteral("name"), name },
        { QStringLiteral("output"), output },
        { QStringLiteral("stems"), textArray(stems) },
        { QStringLiteral("outputTarget"), outputTarget },
        { QStringLiteral("hasDevice"), hasDevice },
    };
}

std::optional<ReturnRec> ReturnRec::fromJson(const QJsonValue& value)
{
    auto o = objectOf(value);
    if (!o)
        return std::nullopt;
    ReturnRec r;
    r.name = json::textOr(*o, "name", QString());
    r.output = json::textOr(*o, "output", QString());
    // A list that cannot be read becomes an empty one here, where LaneRec::fromJson would fail the
    // whole record. The return stays usable without its track names.
    r.stems = json::toTextList(member(*o, "stems")).value_or(QStringList());
    r.outputTarget = json::textOr(*o, "outputTarget", QString());
    r.hasDevice = json::flagOr(*o, "hasDevice", false);
    return r;
}

// Reads the three keys independently and keeps three cases apart. An undefined or null value
// leaves its optional unset, a readable one is stored as it is, and one of the wrong form fails
// the whole read. For example, a card holding only "tagsInTitle": false gives false there and
// leaves tags and color unset, so a stored false differs from no entry.
std::optional<TagsOnly> TagsOnly::fromJson(const QByteArray& bytes)
{
    auto o = json::parseObject(bytes);
    if (!o)
        return std::nullopt;
    TagsOnly out;
    const QJsonValue tags = member(*o, "tags");
    if (!tags.isUndefined() && !tags.isNull()) {
        out.tags = json::toTextList(tags);
        // The null check above has already passed, so an empty optional here can only mean a value
        // of the wrong form, not a missing one.
        if (!out.tags)
            return std::nullopt;
    }
    const QJsonValue inTitle = member(*o, "tagsInTitle");
    if (!inTitle.isUndefined() && !inTitle.isNull()) {
        out.tagsInTitle = json::toFlag(inTitle);
        if (!out.tagsInTitle)
            return std::nullopt;
    }
    const QJsonValue color = member(*o, "color");
    if (!color.isUndefined() && !color.isNull()) {
        out.color = json::toText(color);
        if (!out.color)
            return std::nullopt;
    }
    return out;
}

} // namespace TemplateSongBuilder
