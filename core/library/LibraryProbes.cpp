/*
 * Writes the probe records to compact JSON and reads them back strictly. Encoding and decoding are
 * built from matching pairs of functions for stamps, reasons and records, so a change to one side
 * needs the same change on the other. The decoder accepts only the member names and number texts
 * it knows, and a single fault anywhere makes the whole decode return nothing instead of a partial
 * set. Absent members carry meaning: no stamp stands for no file, and no reason for no failure.
 */
#include "library/LibraryProbes.h"

#include "foundation/Files.h"
#include "foundation/Json.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <array>
#include <utility>

namespace {

// Decoding demands exactly this number, so raising it makes files written earlier unreadable to
// the new code.
constexpr int formatVersion = 1;

using Kind = ReadReason::Kind;
// These texts are what is stored, and both directions use this table. Renaming one breaks the
// reading of existing files, and a kind left out would be written without its name and then
// refused on reading.
constexpr std::array<std::pair<Kind, const char*>, 9> reasonNames { {
    { Kind::missing, "missing" },
    { Kind::empty, "empty" },
    { Kind::unknownFormat, "unknownFormat" },
    { Kind::notLiveSet, "notLiveSet" },
    { Kind::cutShort, "cutShort" },
    { Kind::damaged, "damaged" },
    { Kind::xmlDamaged, "xmlDamaged" },
    { Kind::tooLarge, "tooLarge" },
    { Kind::unopenable, "unopenable" },
} };

// Times and sizes as decimal text: a time's ticks do not fit a JSON number exactly.
std::optional<QJsonObject> stampJson(const LibraryProbes::Stamp& stamp)
{
    // A negative size without a time is the stamp of no file; the caller then leaves the member
    // out.
    if (stamp.size < 0 && !stamp.modified)
        return std::nullopt;
    QJsonObject o;
    o.insert(QStringLiteral("size"), QString::number(stamp.size));
    if (stamp.modified)
        o.insert(QStringLiteral("modified"), QString::number(qint64(stamp.modified->time_since_epoch().count())));
    return o;
}

// Converts the text to a number and back and demands the same text: "12" gives 12, while "012",
// "+12" and a JSON number give nothing. "-1" passes, so callers check the range themselves.
std::optional<qint64> wholeNumber(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    bool ok = false;
    const qint64 number = value.toString().toLongLong(&ok);
    // Only the text the encoder writes: no sign, blank or leading zero of its own.
    if (!ok || QString::number(number) != value.toString())
        return std::nullopt;
    return number;
}

// Whether the object holds no member but the named ones: a file with others is of another format.
bool onlyMembers(const QJsonObject& o, std::initializer_list<QLatin1String> names)
{
    for (auto it = o.begin(); it != o.end(); ++it)
        if (std::find(names.begin(), names.end(), it.key()) == names.end())
            return false;
    return true;
}

// Two kinds of nothing must be told apart here: a missing member gives a default Stamp, meaning no
// file, while a malformed one gives an empty optional, which rejects the record.
std::optional<LibraryProbes::Stamp> stampOf(const QJsonValue& value)
{
    if (value.isUndefined())
        return LibraryProbes::Stamp {};
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    if (!onlyMembers(o, { QLatin1String("size"), QLatin1String("modified") }))
        return std::nullopt;
    const std::optional<qint64> size = wholeNumber(o.value(QLatin1String("size")));
    // Size -1 is allowed at this point because a stamp may have a time but no size; without a time
    // it is refused further down.
    if (!size || *size < -1)
        return std::nullopt;
    LibraryProbes::Stamp stamp;
    stamp.size = *size;
    const QJsonValue modified = o.value(QLatin1String("modified"));
    if (!modified.isUndefined()) {
        const std::optional<qint64> ticks = wholeNumber(modified);
        if (!ticks)
            return std::nullopt;
        // Tick length and starting point belong to the standard library's file clock, so a stored
        // count is meaningful only under an implementation that uses the same ones.
        stamp.modified = std::filesystem::file_time_type(std::filesystem::file_time_type::duration(*ticks));
    } else if (stamp.size == -1) {
        // That is the stamp of no file, which is written as no member.
        return std::nullopt;
    }
    return stamp;
}

QJsonObject reasonJson(const ReadReason& reason)
{
    QJsonObject o;
    for (const auto& [kind, name] : reasonNames)
        if (kind == reason.kind)
            o.insert(QStringLiteral("kind"), QLatin1String(name));
    if (reason.line != 0)
        o.insert(QStringLiteral("line"), QString::number(reason.line));
    return o;
}

QJsonObject recordJson(const LibraryProbes::Record& record)
{
    QJsonObject o;
    // Each name is paired with a pointer to its field, so the three stamps share one piece of
    // code. The names have to match those recordOf looks up.
    for (const auto& [key, stamp] : { std::pair { "set", &record.files.set }, { "card", &record.files.card }, { "stems", &record.files.stems } }) {
        if (const std::optional<QJsonObject> value = stampJson(*stamp))
            o.insert(QLatin1String(key), *value);
    }
    o.insert(QStringLiteral("version"), record.versionTag);
    o.insert(QStringLiteral("multiTracks"), record.multiTracks);
    o.insert(QStringLiteral("guide"), TemplateSongBuilder::rawValue(record.guideKind));
    for (const auto& [key, reason] : { std::pair { "header", &record.headerFailure }, { "read", &record.readFailure } })
        if (*reason)
            o.insert(QLatin1String(key), reasonJson(**reason));
    return o;
}

std::optional<ReadReason> reasonOf(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    if (!onlyMembers(o, { QLatin1String("kind"), QLatin1String("line") }))
        return std::nullopt;
    const QJsonValue kindValue = o.value(QLatin1String("kind"));
    std::optional<ReadReason> out;
    for (const auto& [kind, name] : reasonNames)
        if (kindValue.isString() && kindValue.toString() == QLatin1String(name))
            out = ReadReason::of(kind);
    // Reached with nothing when the kind is absent, not a string or not in the table.
    if (!out)
        return std::nullopt;
    const QJsonValue line = o.value(QLatin1String("line"));
    if (!line.isUndefined()) {
        const std::optional<qint64> number = wholeNumber(line);
        if (!number || *number == 0)
            return std::nullopt;
        out->line = *number;
    }
    return out;
}

std::optional<LibraryProbes::Record> recordOf(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    // A new member written by recordJson has to be added to this list too, or every record
    // containing it is refused.
    if (!onlyMembers(o, { QLatin1String("set"), QLatin1String("card"), QLatin1String("stems"), QLatin1String("version"),
                          QLatin1String("multiTracks"), QLatin1String("guide"), QLatin1String("header"), QLatin1String("read") }))
        return std::nullopt;
    LibraryProbes::Record record;
    const std::optional<LibraryProbes::Stamp> set = stampOf(o.value(QLatin1String("set")));
    const std::optional<LibraryProbes::Stamp> card = stampOf(o.value(QLatin1String("card")));
    const std::optional<LibraryProbes::Stamp> stems = stampOf(o.value(QLatin1String("stems")));
    if (!set || !card || !stems)
        return std::nullopt;
    record.files = { *set, *card, *stems };
    const QJsonValue version = o.value(QLatin1String("version"));
    const QJsonValue multiTracks = o.value(QLatin1String("multiTracks"));
    const QJsonValue guide = o.value(QLatin1String("guide"));
    // These three are written for every record, so unlike stamps and reasons their absence is an
    // error.
    if (!version.isString() || !multiTracks.isBool() || !guide.isString())
        return std::nullopt;
    record.versionTag = version.toString();
    record.multiTracks = multiTracks.toBool();
    const std::optional<TemplateSongBuilder::GuideLaneKind> kind = TemplateSongBuilder::guideLaneKindFromRawValue(guide.toString());
    if (!kind)
        return std::nullopt;
    record.guideKind = *kind;
    for (const auto& [key, reason] : { std::pair { "header", &record.headerFailure }, { "read", &record.readFailure } }) {
        const QJsonValue value = o.value(QLatin1String(key));
        // An absent reason leaves the field empty, meaning no failure. Once the member is present,
        // an empty result from reasonOf means it could not be read and rejects the record.
        if (value.isUndefined())
            continue;
        *reason = reasonOf(value);
        if (!*reason)
            return std::nullopt;
    }
    return record;
}

// Text that UTF-8 carries unchanged (no lone surrogate), so a key reads back as it was written.
bool survivesUtf8(const QString& text)
{
    return QString::fromUtf8(text.toUtf8()) == text;
}

} // namespace

QByteArray LibraryProbes::encode() const
{
    QJsonObject sets;
    for (const auto& [key, record] : records)
        if (survivesUtf8(key))
            sets.insert(key, recordJson(record));
    QJsonObject root;
    root.insert(QStringLiteral("format"), formatVersion);
    root.insert(QStringLiteral("sets"), sets);
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

std::optional<LibraryProbes> LibraryProbes::decode(const QByteArray& bytes)
{
    const std::optional<QJsonObject> parsed = tressom::json::parseObject(bytes);
    if (!parsed)
        return std::nullopt;
    const QJsonObject& root = *parsed;
    const QJsonValue format = root.value(QLatin1String("format"));
    const QJsonValue sets = root.value(QLatin1String("sets"));
    // Exactly two members are allowed at the top. The version is compared as a double, so 1.5 is
    // refused rather than truncated to 1.
    if (root.size() != 2 || !format.isDouble() || format.toDouble() != formatVersion || !sets.isObject())
        return std::nullopt;
    LibraryProbes out;
    const QJsonObject o = sets.toObject();
    for (auto it = o.begin(); it != o.end(); ++it) {
        // A JSON escape can still spell a lone surrogate. The encoder does not write such a key,
        // so the input is refused.
        if (!survivesUtf8(it.key()))
            return std::nullopt;
        std::optional<Record> record = recordOf(it.value());
        // One unreadable record discards those already collected in `out`, so the caller gets
        // either the complete map or nothing.
        if (!record)
            return std::nullopt;
        out.records.emplace(it.key(), std::move(*record));
    }
    return out;
}
