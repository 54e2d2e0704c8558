/*
 * Converts a song transition to and from JSON and hashes it. The JSON is an object whose single
 * known key names the kind and holds an inner object with that kind's values, such as {"overlap":
 * {"bars": 4, "crossfade": true}}. toJson() and fromJson() share the key names, so a changed name
 * makes JSON written before unreadable.
 */
#include "document/SongTransition.h"

#include "foundation/JsonDecoding.h"

#include <QHashFunctions>

using tressom::json::DecodingError;

namespace {
const QString kGap = QStringLiteral("gap");
const QString kOverlap = QStringLiteral("overlap");
const QString kAutoLink = QStringLiteral("autoLink");
const QString kBars = QStringLiteral("bars");
const QString kCrossfade = QStringLiteral("crossfade");
} // namespace

QJsonObject SongTransition::toJson() const
{
    QJsonObject inner;
    QJsonObject outer;
    switch (m_kind) {
    case Kind::gap:
        inner.insert(kBars, qint64(m_bars));
        outer.insert(kGap, inner);
        break;
    case Kind::overlap:
        inner.insert(kBars, qint64(m_bars));
        inner.insert(kCrossfade, m_crossfade);
        outer.insert(kOverlap, inner);
        break;
    case Kind::autoLink:
        // The inner object stays empty but is still written, because fromJson() asks for an object
        // under this key.
        outer.insert(kAutoLink, inner);
        break;
    }
    return outer;
}

SongTransition SongTransition::fromJson(const QJsonValue& value, const QStringList& codingPath)
{
    const QJsonObject outer = tressom::json::requireObject(value, codingPath);
    int found = 0;
    for (const QString& name : { kGap, kAutoLink, kOverlap })
        found += outer.contains(name) ? 1 : 0;
    // Both {} and an object with "gap" and "overlap" together are refused; unknown keys are not
    // counted.
    if (found != 1)
        throw DecodingError(DecodingError::Kind::typeMismatch, codingPath,
            QStringLiteral("Invalid number of keys found, expected one."));

    if (outer.contains(kGap)) {
        // The longer path lets an error about "bars" point inside "gap".
        QStringList path = codingPath + QStringList { kGap };
        QJsonObject inner = tressom::json::requireObject(outer, kGap, codingPath);
        return gap(tressom::json::requireInteger(inner, kBars, path));
    }
    if (outer.contains(kOverlap)) {
        QStringList path = codingPath + QStringList { kOverlap };
        QJsonObject inner = tressom::json::requireObject(outer, kOverlap, codingPath);
        int64_t bars = tressom::json::requireInteger(inner, kBars, path);
        return overlap(bars, tressom::json::requireFlag(inner, kCrossfade, path));
    }
    // Only autoLink can be left here, and the call serves just to check its value.
    tressom::json::requireObject(outer, kAutoLink, codingPath);
    return autoLink();
}

// A gap hashes its bars only, an autoLink nothing but its case number.
size_t qHash(const SongTransition& t, size_t seed)
{
    // Case numbers as the stored hash order has them: gap 0, autoLink 1, overlap 2.
    switch (t.kind()) {
    case SongTransition::Kind::gap:
        return qHashMulti(seed, 0, qint64(t.bars()));
    case SongTransition::Kind::autoLink:
        return qHashMulti(seed, 1);
    case SongTransition::Kind::overlap:
        return qHashMulti(seed, 2, qint64(t.bars()), t.crossfade());
    }
    return seed;
}
