/*
 * Turns a list of drafts into compact JSON and back, and derives a signature from a draft's songs.
 * Encoding and decoding mirror each other member by member, so a key changed on one side must
 * change on the other. Reading goes down from the list to a draft, its entries and their sections.
 * A failed check at any depth throws a DecodingError, which the top-level decode turns into an
 * empty optional. Times are stored as seconds from one fixed date, which both conversions share.
 */
#include "document/Draft.h"

#include "foundation/Files.h"
#include "foundation/JsonDecoding.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>
#include <algorithm>
#include <cmath>

namespace {

using tressom::json::DecodingError;

// Midnight UTC on 1 January 2001. Saved times are counted from it, so moving it would shift each
// one already written.
const QDateTime& draftReferenceDate()
{
    static const QDateTime date(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
    return date;
}

// Since it does not return, callers can go on to use the checked value straight after the test.
[[noreturn]] void draftCorrupt(const QStringList& path, const QString& why)
{
    throw DecodingError(DecodingError::Kind::dataCorrupted, path, why);
}

// An optional member: absent and null read as nothing, any other type than wanted fails.
bool draftHas(const QJsonObject& o, const QString& key)
{
    const auto it = o.constFind(key);
    // A member of the wrong type still counts as present, so the caller's typed read refuses it
    // instead of treating it as unset.
    return it != o.constEnd() && !it->isNull();
}

TemplateSongBuilder::ArrangedSection draftSection(const QJsonValue& v, const QStringList& path)
{
    if (!v.isObject())
        draftCorrupt(path, QStringLiteral("Expected a section object."));
    // An empty result becomes an exception here, so that one bad section fails the whole decode
    // rather than dropping out of its list.
    std::optional<TemplateSongBuilder::ArrangedSection> s = TemplateSongBuilder::ArrangedSection::fromJson(v);
    if (!s)
        draftCorrupt(path, QStringLiteral("The section does not decode."));
    return *s;
}

// The url and transpose are required; each other member stays unset when absent or null.
Draft::Entry decodeEntry(const QJsonValue& value, const QStringList& path)
{
    const QJsonObject o = tressom::json::requireObject(value, path);
    Draft::Entry e;
    e.url = tressom::json::requireText(o, QStringLiteral("url"), path);
    e.transpose = tressom::json::requireInteger(o, QStringLiteral("transpose"), path);
    if (draftHas(o, QStringLiteral("transition")))
        e.transition = SongTransition::fromJson(o.value(QStringLiteral("transition")), path + QStringList { QStringLiteral("transition") });
    if (draftHas(o, QStringLiteral("arrangement")))
        e.arrangement = tressom::json::requireText(o, QStringLiteral("arrangement"), path);
    if (draftHas(o, QStringLiteral("sections"))) {
        const QJsonValue v = o.value(QStringLiteral("sections"));
        if (!v.isArray())
            draftCorrupt(path + QStringList { QStringLiteral("sections") }, QStringLiteral("Expected an array."));
        // An empty array gives a set but empty vector, which is not the same as no sections at
        // all; encoding keeps the two apart.
        std::vector<TemplateSongBuilder::ArrangedSection> sections;
        for (const QJsonValue& s : v.toArray())
            sections.push_back(draftSection(s, path + QStringList { QStringLiteral("sections") }));
        e.sections = std::move(sections);
    }
    // Has three states: unset, false and true. A stored false stays distinct from an absent
    // member.
    if (draftHas(o, QStringLiteral("viaAbleSet")))
        e.viaAbleSet = tressom::json::requireFlag(o, QStringLiteral("viaAbleSet"), path);
    if (draftHas(o, QStringLiteral("clickLoop")))
        e.clickLoop = draftSection(o.value(QStringLiteral("clickLoop")), path + QStringList { QStringLiteral("clickLoop") });
    if (draftHas(o, QStringLiteral("titleOverride")))
        e.titleOverride = tressom::json::requireText(o, QStringLiteral("titleOverride"), path);
    if (draftHas(o, QStringLiteral("key")))
        e.key = tressom::json::requireText(o, QStringLiteral("key"), path);
    return e;
}

Draft decodeDraft(const QJsonValue& value, const QStringList& path)
{
    const QJsonObject o = tressom::json::requireObject(value, path);
    Draft d;
    const QString idText = tressom::json::requireText(o, QStringLiteral("id"), path);
    // Written upper-case; read in either case.
    const std::optional<QUuid> id = tressom::parseUuidText(idText.toUpper());
    if (!id)
        draftCorrupt(path + QStringList { QStringLiteral("id") }, QStringLiteral("Not a UUID."));
    d.id = *id;
    d.setName = tressom::json::requireText(o, QStringLiteral("setName"), path);
    // A missing member yields an undefined value, which fails the array test, so entries are
    // required; an empty array is accepted.
    const QJsonValue entries = o.value(QStringLiteral("entries"));
    if (!entries.isArray())
        draftCorrupt(path + QStringList { QStringLiteral("entries") }, QStringLiteral("Expected an array."));
    for (const QJsonValue& e : entries.toArray())
        d.entries.push_back(decodeEntry(e, path + QStringList { QStringLiteral("entries") }));
    if (draftHas(o, QStringLiteral("savedAt"))) {
        const QJsonValue v = o.value(QStringLiteral("savedAt"));
        if (!v.isDouble())
            draftCorrupt(path + QStringList { QStringLiteral("savedAt") }, QStringLiteral("Expected a number."));
        d.savedAt = Draft::fromReferenceSeconds(v.toDouble());
    }
    return d;
}

QJsonObject encodeEntry(const Draft::Entry& e)
{
    QJsonObject o;
    o.insert(QStringLiteral("url"), e.url);
    // The cast picks QJsonValue's 64-bit integer constructor.
    o.insert(QStringLiteral("transpose"), qint64(e.transpose));
    if (e.transition)
        o.insert(QStringLiteral("transition"), e.transition->toJson());
    if (e.arrangement)
        o.insert(QStringLiteral("arrangement"), *e.arrangement);
    if (e.sections) {
        QJsonArray sections;
        for (const TemplateSongBuilder::ArrangedSection& s : *e.sections)
            sections.append(s.toJson());
        o.insert(QStringLiteral("sections"), sections);
    }
    if (e.viaAbleSet)
        o.insert(QStringLiteral("viaAbleSet"), *e.viaAbleSet);
    if (e.clickLoop)
        o.insert(QStringLiteral("clickLoop"), e.clickLoop->toJson());
    if (e.titleOverride)
        o.insert(QStringLiteral("titleOverride"), *e.titleOverride);
    if (e.key)
        o.insert(QStringLiteral("key"), *e.key);
    return o;
}

} // namespace

// Sorting makes the result independent of song order, while repeats stay: urls b, a, b give a, b,
// b. Entries with a click loop are left out, and transpose or other edits to an entry do not show.
QString Draft::songSignature() const
{
    QStringList urls;
    for (const Entry& e : entries)
        if (!e.clickLoop)
            urls.append(e.url);
    // Plain character order.
    std::sort(urls.begin(), urls.end());
    // A control character separates the urls, since a comma or similar could be part of one.
    return urls.join(QChar(0x0001));
}

double Draft::referenceSeconds(const QDateTime& date)
{
    // Milliseconds survive as a fraction: 1500 ms after the reference gives 1.5, and earlier dates
    // give negative numbers.
    return double(draftReferenceDate().msecsTo(date)) / 1000.0;
}

QDateTime Draft::fromReferenceSeconds(double seconds)
{
    // Rounding matters: 1.005 * 1000.0 comes out just under 1005, and truncating would lose a
    // millisecond.
    return draftReferenceDate().addMSecs(qint64(std::llround(seconds * 1000.0)));
}

// No drafts gives an empty array, which decodes to an empty list, not to a failure.
QByteArray Draft::encode(const std::vector<Draft>& drafts)
{
    QJsonArray list;
    for (const Draft& d : drafts) {
        QJsonObject o;
        o.insert(QStringLiteral("id"), tressom::uuidText(d.id));
        o.insert(QStringLiteral("setName"), d.setName);
        QJsonArray entries;
        for (const Entry& e : d.entries)
            entries.append(encodeEntry(e));
        o.insert(QStringLiteral("entries"), entries);
        if (d.savedAt)
            o.insert(QStringLiteral("savedAt"), referenceSeconds(*d.savedAt));
        list.append(o);
    }
    return QJsonDocument(list).toJson(QJsonDocument::Compact);
}

std::optional<std::vector<Draft>> Draft::decode(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    try {
        std::vector<Draft> drafts;
        for (const QJsonValue& v : doc.array())
            drafts.push_back(decodeDraft(v, {}));
        return drafts;
    } catch (const DecodingError&) {
        // Drafts already read are discarded too: the caller gets the whole list or nothing.
        return std::nullopt;
    }
}
