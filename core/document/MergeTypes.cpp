/*
 * Converts the merge's value types to and from JSON, gives the merge error its text and hashes
 * these types for Qt containers. The JSON writers and readers share the same member names and raw
 * values, so what one writes the other reads back. Reading JSON is strict and throws a
 * DecodingError that carries the coding path, while directFromRawValue only returns nothing for
 * text it does not know. No hash uses anything that equality ignores, so equal values hash alike.
 */
#include "document/MergeTypes.h"

#include "foundation/JsonDecoding.h"

#include <QHashFunctions>

namespace ALSMerger {

// MergeError

MergeError::MergeError(Kind kind) : m_kind(kind), m_what(text(kind).toStdString()) {}

QString MergeError::text(Kind kind)
{
    switch (kind) {
    case Kind::empty: return QStringLiteral("No songs to merge.");
    // Leaves the switch for the final return, which also covers a value outside the enum.
    case Kind::badDocument: break;
    }
    return QStringLiteral("A song file was not a readable Live set.");
}

size_t qHash(const MergeError& error, size_t seed)
{
    return qHashMulti(seed, int(error.kind()));
}

// TemplateTarget

namespace {
const QString kTrack = QStringLiteral("track");
const QString kGroup = QStringLiteral("group");
const QString kLeaveOut = QStringLiteral("leaveOut");
const QString kStay = QStringLiteral("stay");
const QString kPayload = QStringLiteral("_0");
} // namespace

QJsonObject TemplateTarget::toJson() const
{
    QJsonObject inner;
    QJsonObject outer;
    switch (m_kind) {
    case Kind::track:
        // The payload goes in before inner is inserted into outer, because the insert stores a
        // copy and later changes to inner would be lost.
        inner.insert(kPayload, m_key);
        outer.insert(kTrack, inner);
        break;
    case Kind::group:
        inner.insert(kPayload, m_key);
        outer.insert(kGroup, inner);
        break;
    case Kind::leaveOut:
        outer.insert(kLeaveOut, inner);
        break;
    case Kind::stay:
        outer.insert(kStay, inner);
        break;
    }
    return outer;
}

TemplateTarget TemplateTarget::fromJson(const QJsonValue& value, const QStringList& codingPath)
{
    using tressom::json::DecodingError;
    const QJsonObject outer = tressom::json::requireObject(value, codingPath);
    int found = 0;
    // An object with both track and stay counts 2 and an empty object counts 0. Both are refused,
    // so the branches below can rely on a single case being present.
    for (const QString& name : { kTrack, kGroup, kLeaveOut, kStay })
        found += outer.contains(name) ? 1 : 0;
    if (found != 1)
        throw DecodingError(DecodingError::Kind::typeMismatch, codingPath,
            QStringLiteral("Invalid number of keys found, expected one."));

    for (const QString& name : { kTrack, kGroup }) {
        if (!outer.contains(name))
            continue;
        QJsonObject inner = tressom::json::requireObject(outer, name, codingPath);
        // A payload error is reported one level deeper, under the name of the case.
        QString key = tressom::json::requireText(inner, kPayload, codingPath + QStringList { name });
        return name == kTrack ? track(std::move(key)) : group(std::move(key));
    }
    // These two cases carry no payload, but their member must still be an object.
    if (outer.contains(kLeaveOut)) {
        tressom::json::requireObject(outer, kLeaveOut, codingPath);
        return leaveOut();
    }
    tressom::json::requireObject(outer, kStay, codingPath);
    return stay();
}

size_t qHash(const TemplateTarget& target, size_t seed)
{
    const int caseNumber = int(target.kind());
    // Only track and group carry a key; the other two are always built with an empty one, so their
    // kind is enough.
    if (target.kind() == TemplateTarget::Kind::track || target.kind() == TemplateTarget::Kind::group)
        return qHashMulti(seed, caseNumber, target.key());
    return qHashMulti(seed, caseNumber);
}

// ReturnPlan.Direct

QString ReturnPlan::rawValue(Direct direct)
{
    return direct == Direct::songGroup ? QStringLiteral("songGroup") : QStringLiteral("nothing");
}

std::optional<ReturnPlan::Direct> ReturnPlan::directFromRawValue(const QString& raw)
{
    if (raw == QLatin1String("nothing"))
        return Direct::nothing;
    if (raw == QLatin1String("songGroup"))
        return Direct::songGroup;
    return std::nullopt;
}

QJsonValue ReturnPlan::toJson(Direct direct)
{
    return QJsonValue(rawValue(direct));
}

ReturnPlan::Direct ReturnPlan::directFromJson(const QJsonValue& value, const QStringList& codingPath)
{
    using tressom::json::DecodingError;
    // Null is tested before the type, so null gives valueNotFound, the number 5 gives typeMismatch
    // and "Nothing" gives dataCorrupted, since the match is case-sensitive.
    if (value.isNull() || value.isUndefined())
        throw DecodingError(DecodingError::Kind::valueNotFound, codingPath,
            QStringLiteral("Expected String value but found null instead."));
    if (!value.isString())
        throw DecodingError(DecodingError::Kind::typeMismatch, codingPath,
            QStringLiteral("Expected to decode String but found another type instead."));
    if (auto direct = directFromRawValue(value.toString()))
        return *direct;
    throw DecodingError(DecodingError::Kind::dataCorrupted, codingPath,
        QStringLiteral("Cannot initialize Direct from invalid String value ") + value.toString());
}

size_t qHash(ReturnPlan::Direct direct, size_t seed)
{
    // Hashing the text keeps the result independent of the enum's numbering.
    return qHash(ReturnPlan::rawValue(direct), seed);
}

// Placement and preview rows

namespace {
// An optional text fed as a presence flag, then the text.
size_t hashOptional(size_t seed, const std::optional<QString>& text)
{
    // The flag feeds an absent text and a present but empty one differently into the hash.
    return text ? qHashMulti(seed, 1, *text) : qHashMulti(seed, 0);
}
} // namespace

size_t qHash(const Placement& p, size_t seed)
{
    // The seed is chained through the steps, so the optional texts stay tied to their position.
    seed = qHashMulti(seed, p.song, p.source, p.name, p.kind);
    seed = hashOptional(seed, p.target);
    seed = qHashMulti(seed, p.added, p.mapped, p.perSong, p.refused);
    return hashOptional(seed, p.wanted);
}

size_t qHash(const TemplatePreview::Row& row, size_t seed)
{
    return qHashMulti(seed, row.id, row.depth, row.name, row.kind, row.fromTemplate, row.color);
}

} // namespace ALSMerger
