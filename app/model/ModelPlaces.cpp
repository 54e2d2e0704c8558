// Places you play: named return layouts, the active one, and applying one to the return rows.
#include "model/ZelkModel.h"

#include "foundation/Files.h"
#include "foundation/Json.h"
#include "foundation/JsonDecoding.h"
#include "foundation/UserDefaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

using tressom::json::DecodingError;

namespace {

// Keeps a list of places in the user defaults as JSON and turns one of them into live return and
// track rows. Tracks and groups refer to a place's finals by position, not by id, so removing a
// final has to renumber the tables that point past it. Changes are made on a copy of the list and
// handed back through its setter. Applying a place trades positions for newly made ids, which the
// rows then refer to.
const QString placesKey = QStringLiteral("returnDefaults");
const QString activeKey = QStringLiteral("activeReturnDefault");

// One value that is not an integer throws and rejects the whole table. The key is added to the
// path so the error names the table it came from. Ranges are not checked here; that is left to the
// code that uses a position.
QMap<QString, int64_t> requireIndexTable(const QJsonObject& o, const QString& key, const QStringList& path)
{
    const QJsonObject table = tressom::json::requireObject(o, key, path);
    QMap<QString, int64_t> out;
    for (auto it = table.begin(); it != table.end(); ++it)
        out.insert(it.key(), tressom::json::requireInteger(table, it.key(), path + QStringList { key }));
    return out;
}

QJsonObject indexTable(const QMap<QString, int64_t>& table)
{
    QJsonObject o;
    for (auto it = table.constBegin(); it != table.constEnd(); ++it)
        o.insert(it.key(), qint64(it.value()));
    return o;
}

// Positions after the removed one move down; the removed one's entries go.
void dropPosition(QMap<QString, int64_t>& table, int64_t index)
{
    // Removing position 1 from Drums 0, Bass 1, Keys 2 leaves Drums 0, Keys 1. The iterator moves
    // on by hand because erase already returns the next entry.
    for (auto it = table.begin(); it != table.end();) {
        if (it.value() == index) {
            it = table.erase(it);
            continue;
        }
        if (it.value() > index)
            --it.value();
        ++it;
    }
}

// All or nothing: one place that fails to decode gives no list at all. An empty array still
// decodes, to an empty list, so callers can tell "no places" from "not readable".
std::optional<std::vector<ZelkModel::ReturnDefault>> decodePlaces(const QByteArray& data)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    std::vector<ZelkModel::ReturnDefault> places;
    const QJsonArray array = doc.array();
    try {
        for (qsizetype i = 0; i < array.size(); ++i)
            places.push_back(ZelkModel::ReturnDefault::fromJson(array.at(i), { QString::number(i) }));
    } catch (const DecodingError&) {
        return std::nullopt;
    }
    return places;
}

} // namespace

QJsonObject ZelkModel::ReturnDefault::toJson() const
{
    QJsonArray finalsJson;
    for (const F& f : finals)
        finalsJson.append(QJsonObject { { QStringLiteral("name"), f.name }, { QStringLiteral("output"), f.output },
            { QStringLiteral("outputLabel"), f.outputLabel } });
    QJsonObject o { { QStringLiteral("id"), tressom::uuidText(id) }, { QStringLiteral("name"), name },
        { QStringLiteral("finals"), finalsJson }, { QStringLiteral("byTrack"), indexTable(byTrack) } };
    // The three optional fields are written only when set, and fromJson leaves a missing one
    // unset. An empty byGroup table is still written, so it stays distinct from no table.
    if (fallback)
        o.insert(QStringLiteral("fallback"), qint64(*fallback));
    if (rest)
        o.insert(QStringLiteral("rest"), ALSMerger::ReturnPlan::toJson(*rest));
    if (byGroup)
        o.insert(QStringLiteral("byGroup"), indexTable(*byGroup));
    return o;
}

ZelkModel::ReturnDefault ZelkModel::ReturnDefault::fromJson(const QJsonValue& value, const QStringList& path)
{
    using namespace tressom::json;
    const QJsonObject o = requireObject(value, path);
    ReturnDefault place;
    const std::optional<QUuid> id = tressom::parseUuidText(requireText(o, QStringLiteral("id"), path));
    if (!id)
        throw DecodingError(DecodingError::Kind::dataCorrupted, path + QStringList { QStringLiteral("id") }, QStringLiteral("Not a UUID."));
    place.id = *id;
    place.name = requireText(o, QStringLiteral("name"), path);
    // Checked by hand because toArray on anything else gives an empty array, which would pass as a
    // place with no finals.
    if (!o.value(QStringLiteral("finals")).isArray())
        throw DecodingError(DecodingError::Kind::typeMismatch, path + QStringList { QStringLiteral("finals") }, QStringLiteral("Expected an array."));
    const QJsonArray finalsJson = o.value(QStringLiteral("finals")).toArray();
    for (qsizetype i = 0; i < finalsJson.size(); ++i) {
        const QStringList at = path + QStringList { QStringLiteral("finals"), QString::number(i) };
        const QJsonObject f = requireObject(finalsJson.at(i), at);
        place.finals.push_back({ requireText(f, QStringLiteral("name"), at), requireText(f, QStringLiteral("output"), at),
            requireText(f, QStringLiteral("outputLabel"), at) });
    }
    place.byTrack = requireIndexTable(o, QStringLiteral("byTrack"), path);
    if (tressom::json::has(o, "fallback"))
        place.fallback = requireInteger(o, QStringLiteral("fallback"), path);
    if (tressom::json::has(o, "rest"))
        place.rest = ALSMerger::ReturnPlan::directFromJson(o.value(QStringLiteral("rest")), path + QStringList { QStringLiteral("rest") });
    if (tressom::json::has(o, "byGroup"))
        place.byGroup = requireIndexTable(o, QStringLiteral("byGroup"), path);
    return place;
}

void ZelkModel::ReturnDefault::removeFinal(int64_t index)
{
    // The last final is never removed, and an index outside the list changes nothing.
    if (finals.size() < 2 || index < 0 || index >= int64_t(finals.size()))
        return;
    finals.erase(finals.begin() + index);
    dropPosition(byTrack, index);
    if (byGroup)
        dropPosition(*byGroup, index);
    // The fallback follows its final: with fallback 2, removing 1 makes it 1, removing 2 makes it
    // 0 and removing 3 leaves it. An unset fallback stays unset.
    if (fallback) {
        if (*fallback == index)
            fallback = 0;
        else if (*fallback > index)
            fallback = *fallback - 1;
    }
}

// Gives nothing when there is no group table, when the category is not in it, or when the stored
// position lies outside the finals, so a returned index can be used directly.
std::optional<int64_t> ZelkModel::ReturnDefault::groupFinalIndex(const QString& category) const
{
    if (!byGroup)
        return std::nullopt;
    const auto it = byGroup->constFind(category);
    if (it == byGroup->constEnd() || it.value() < 0 || it.value() >= int64_t(finals.size()))
        return std::nullopt;
    return it.value();
}

QString ZelkModel::placeTrackKey(const QString& trackName)
{
    // Bracketed parts are cut before the key is made, so "Bass [L]" and "Bass [R]" give the same
    // text and share one entry in byTrack.
    static const QRegularExpression tag(QStringLiteral("\\[[^\\]]*\\]"));
    QString name = trackName;
    name.remove(tag);
    return returnNameKey(name);
}

void ZelkModel::readReturnDefaults()
{
    tressom::UserDefaults& d = defaults();
    // A list that does not decode leaves the current one as it is; the stored bytes stay put until
    // saveReturnDefaults copies them aside.
    if (const std::optional<QByteArray> stored = d.dataValue(placesKey))
        if (auto places = decodePlaces(*stored))
            setReturnDefaults(*places);
    if (const std::optional<QString> active = d.stringValue(activeKey))
        setActiveReturnDefaultID(tressom::parseUuidText(*active));
}

void ZelkModel::saveReturnDefaults()
{
    QJsonArray array;
    for (const ReturnDefault& place : m_returnDefaults)
        array.append(place.toJson());
    tressom::UserDefaults& d = defaults();
    // Places that did not read at start-up are kept aside before the list replaces them.
    if (const std::optional<QByteArray> stored = d.dataValue(placesKey); stored && !decodePlaces(*stored))
        d.setData(placesKey + QStringLiteral(".bad"), *stored);
    // Must come after the copy above, which reads the old bytes from this same key.
    d.setData(placesKey, QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// Having no active place is stored as a missing key, not as an empty text.
void ZelkModel::activeReturnDefaultIDDidSet()
{
    if (m_activeReturnDefaultID)
        defaults().setString(activeKey, tressom::uuidText(*m_activeReturnDefaultID));
    else
        defaults().remove(activeKey);
}

std::optional<ZelkModel::ReturnDefault> ZelkModel::activeReturnDefault() const
{
    if (m_returnDefaults.empty())
        return std::nullopt;
    // An id that matches no place falls through to the first one, so the result is empty only when
    // the list is.
    if (m_activeReturnDefaultID)
        for (const ReturnDefault& place : m_returnDefaults)
            if (place.id == *m_activeReturnDefaultID)
                return place;
    return m_returnDefaults.front();
}

QUuid ZelkModel::addReturnDefault(const QString& name)
{
    ReturnDefault place;
    place.id = QUuid::createUuid();
    place.name = name;
    for (const FinalReturn& f : m_finalReturns)
        place.finals.push_back({ f.name, f.output, f.outputLabel });
    // A place needs at least one final, since applyReturnDefault does nothing without one. With no
    // live finals to copy, it starts with a single one on the main output.
    if (place.finals.empty())
        place.finals.push_back({ QStringLiteral("TRACKS"), AudioOutput::main().routingTarget(), AudioOutput::main().label() });
    std::vector<ReturnDefault> places = m_returnDefaults;
    places.push_back(place);
    // The list goes in before the id, so the active id already names a place in it when it
    // changes.
    setReturnDefaults(places);
    setActiveReturnDefaultID(place.id);
    return place.id;
}

void ZelkModel::deleteReturnDefault(const QUuid& id)
{
    std::vector<ReturnDefault> places = m_returnDefaults;
    std::erase_if(places, [&id](const ReturnDefault& place) { return place.id == id; });
    setReturnDefaults(places);
    // Only deleting the active place moves the choice, to the first one left or to none. An unset
    // active id equals no id and stays unset.
    if (m_activeReturnDefaultID == id)
        setActiveReturnDefaultID(places.empty() ? std::nullopt : std::optional<QUuid>(places.front().id));
}

void ZelkModel::removePlaceReturn(const QUuid& placeID, int64_t index)
{
    std::vector<ReturnDefault> places = m_returnDefaults;
    const auto place = std::find_if(places.begin(), places.end(), [&placeID](const ReturnDefault& p) { return p.id == placeID; });
    if (place == places.end())
        return;
    place->removeFinal(index);
    setReturnDefaults(places);
}

void ZelkModel::applyReturnDefault(const ReturnDefault& place)
{
    if (place.finals.empty())
        return;
    std::vector<FinalReturn> finals;
    // The finals get new ids on each call, so ids held by the rows from before match none of them.
    // That is why the return rows and redirects are all set again below.
    for (const ReturnDefault::F& f : place.finals)
        finals.push_back({ QUuid::createUuid(), f.name, f.output, f.outputLabel, false });
    const int64_t count = int64_t(finals.size());
    int64_t fallback = place.fallback && *place.fallback >= 1 ? *place.fallback : 0;
    // Keeps the position inside the list: with three finals, 7 becomes 2, while an unset or
    // negative fallback has already become 0. A single final always gives 0.
    fallback = count < 2 ? 0 : std::min(fallback, count - 1);
    const QUuid fallbackID = finals[size_t(fallback)].id;

    std::vector<SongReturnRow> returns = m_songReturnRows;
    for (SongReturnRow& row : returns)
        row.finalID = fallbackID;

    auto inRange = [count](int64_t i) { return i >= 0 && i < count; };
    std::vector<SongTrackRow> tracks = m_songTrackRows;
    for (SongTrackRow& row : tracks) {
        // Each row starts from its default, so no direct routing or redirect from the place
        // applied before survives.
        row.returnLocal = row.defaultReturnLocal;
        row.direct.reset();
        row.redirectFinalID.reset();
        std::optional<int64_t> choice;
        // The track's own entry comes before its group's. A position outside the finals counts as
        // no entry: with three finals, a stored 5 falls through to the group.
        if (auto it = place.byTrack.constFind(placeTrackKey(row.trackName)); it != place.byTrack.constEnd() && inRange(it.value()))
            choice = it.value();
        else if (place.byGroup)
            if (auto g = place.byGroup->constFind(category(row.trackName)); g != place.byGroup->constEnd() && inRange(g.value()))
                choice = g.value();
        if (choice) {
            // Without rest the track's return already leads to the fallback, so no redirect is
            // needed. With rest, a track that has no choice goes direct, so one that chose the
            // fallback must say so.
            if (!place.rest && *choice == fallback)
                continue;
            row.setRedirectFinalID(finals[size_t(*choice)].id);
        } else if (place.rest) {
            row.direct = place.rest;
        }
    }
    // The rows hold ids of the new finals, so the finals go in first. The plan is remembered last,
    // once the finals, both row lists and the active id are in place.
    setFinalReturns(finals);
    setSongReturnRows(returns);
    setSongTrackRows(tracks);
    setActiveReturnDefaultID(place.id);
    rememberReturnPlan();
}
