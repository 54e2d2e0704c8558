// Return routings remembered per running order, under its return signature, in "returnPlans4".
#include "model/ZelkModel.h"

#include "card/CardIO.h"
#include "foundation/Json.h"
#include "foundation/JsonDecoding.h"
#include "foundation/UserDefaults.h"
#include "merger/SongReaders.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

using tressom::json::DecodingError;
using Direct = ALSMerger::ReturnPlan::Direct;

namespace {

// Stores how returns and tracks were routed as a JSON table from signature to plan, and looks a
// plan up again by signature. `rememberReturnPlan` turns the current rows into a plan, replacing
// the ids of final returns with their list positions, and merges it into the stored table under
// `m_currentReturnSignature`, which must be set beforehand. `savedReturnPlan` reads the same
// table. Decoding is strict: the readers throw `DecodingError` with the path of the bad value, and
// `decodePlans` turns that into an empty result for the whole table.
const QString plansKey = QStringLiteral("returnPlans4");

// A missing key is reported at the parent's path, a wrong type at the key's own path. A stored
// null counts as present and so fails as a wrong type.
QJsonArray requireArray(const QJsonObject& o, const QString& key, const QStringList& path)
{
    if (!o.contains(key))
        throw DecodingError(DecodingError::Kind::keyNotFound, path, QStringLiteral("No value for %1.").arg(key));
    if (!o.value(key).isArray())
        throw DecodingError(DecodingError::Kind::typeMismatch, path + QStringList { key }, QStringLiteral("Expected an array."));
    return o.value(key).toArray();
}

// The stored table of signature -> plan; nothing when it does not decode whole.
std::optional<QMap<QString, ZelkModel::SavedReturnPlan>> decodePlans(const QByteArray& data)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    QMap<QString, ZelkModel::SavedReturnPlan> plans;
    const QJsonObject o = doc.object();
    // One bad plan discards those already decoded, so a caller cannot mistake part of the table
    // for all of it and write that part back.
    try {
        for (auto it = o.begin(); it != o.end(); ++it)
            plans.insert(it.key(), ZelkModel::SavedReturnPlan::fromJson(it.value(), { it.key() }));
    } catch (const DecodingError&) {
        return std::nullopt;
    }
    return plans;
}

} // namespace

// Empty optionals are left out, not written as null. An empty `tracks` list is still written as an
// empty array, so it reads back as a list and not as absent.
QJsonObject ZelkModel::SavedReturnPlan::toJson() const
{
    QJsonArray finalsJson;
    for (const F& f : finals)
        finalsJson.append(QJsonObject { { QStringLiteral("name"), f.name }, { QStringLiteral("output"), f.output },
            { QStringLiteral("outputLabel"), f.outputLabel }, { QStringLiteral("hasDevice"), f.hasDevice } });
    QJsonArray rowsJson;
    // The casts select the `qint64` constructor of `QJsonValue`; on some platforms `int64_t` is a
    // different type of the same width, which would make the call ambiguous.
    for (const R& r : rows)
        rowsJson.append(QJsonObject { { QStringLiteral("songIndex"), qint64(r.songIndex) }, { QStringLiteral("localIndex"), qint64(r.localIndex) },
            { QStringLiteral("finalIndex"), qint64(r.finalIndex) } });
    QJsonObject o { { QStringLiteral("finals"), finalsJson }, { QStringLiteral("rows"), rowsJson } };
    if (tracks) {
        QJsonArray tracksJson;
        for (const T& t : *tracks) {
            QJsonObject e { { QStringLiteral("songIndex"), qint64(t.songIndex) }, { QStringLiteral("trackName"), t.trackName } };
            if (t.returnLocal)
                e.insert(QStringLiteral("returnLocal"), qint64(*t.returnLocal));
            if (t.finalIndex)
                e.insert(QStringLiteral("finalIndex"), qint64(*t.finalIndex));
            if (t.noShift)
                e.insert(QStringLiteral("noShift"), *t.noShift);
            if (t.direct)
                e.insert(QStringLiteral("direct"), ALSMerger::ReturnPlan::toJson(*t.direct));
            tracksJson.append(e);
        }
        o.insert(QStringLiteral("tracks"), tracksJson);
    }
    return o;
}

// Mirrors `toJson`, so a field added to one has to be added to the other. `finals` and `rows` are
// required; `tracks` and the optional fields of its entries may be missing. The path grows with
// each level, so a failure in the third row is reported under the signature, "rows", "2".
ZelkModel::SavedReturnPlan ZelkModel::SavedReturnPlan::fromJson(const QJsonValue& value, const QStringList& path)
{
    using namespace tressom::json;
    const QJsonObject o = requireObject(value, path);
    SavedReturnPlan plan;
    const QJsonArray finalsJson = requireArray(o, QStringLiteral("finals"), path);
    for (qsizetype i = 0; i < finalsJson.size(); ++i) {
        const QStringList at = path + QStringList { QStringLiteral("finals"), QString::number(i) };
        const QJsonObject f = requireObject(finalsJson.at(i), at);
        plan.finals.push_back({ requireText(f, QStringLiteral("name"), at), requireText(f, QStringLiteral("output"), at),
            requireText(f, QStringLiteral("outputLabel"), at), requireFlag(f, QStringLiteral("hasDevice"), at) });
    }
    const QJsonArray rowsJson = requireArray(o, QStringLiteral("rows"), path);
    for (qsizetype i = 0; i < rowsJson.size(); ++i) {
        const QStringList at = path + QStringList { QStringLiteral("rows"), QString::number(i) };
        const QJsonObject r = requireObject(rowsJson.at(i), at);
        plan.rows.push_back({ requireInteger(r, QStringLiteral("songIndex"), at), requireInteger(r, QStringLiteral("localIndex"), at),
            requireInteger(r, QStringLiteral("finalIndex"), at) });
    }
    if (tressom::json::has(o, "tracks")) {
        const QJsonArray tracksJson = requireArray(o, QStringLiteral("tracks"), path);
        std::vector<T> tracks;
        for (qsizetype i = 0; i < tracksJson.size(); ++i) {
            const QStringList at = path + QStringList { QStringLiteral("tracks"), QString::number(i) };
            const QJsonObject e = requireObject(tracksJson.at(i), at);
            T t;
            t.songIndex = requireInteger(e, QStringLiteral("songIndex"), at);
            t.trackName = requireText(e, QStringLiteral("trackName"), at);
            if (tressom::json::has(e, "returnLocal"))
                t.returnLocal = requireInteger(e, QStringLiteral("returnLocal"), at);
            if (tressom::json::has(e, "finalIndex"))
                t.finalIndex = requireInteger(e, QStringLiteral("finalIndex"), at);
            if (tressom::json::has(e, "noShift"))
                t.noShift = requireFlag(e, QStringLiteral("noShift"), at);
            if (tressom::json::has(e, "direct"))
                t.direct = ALSMerger::ReturnPlan::directFromJson(e.value(QStringLiteral("direct")), at + QStringList { QStringLiteral("direct") });
            tracks.push_back(std::move(t));
        }
        // Assigned only when the key was there, which keeps a plan without track routings distinct
        // from one with an empty list.
        plan.tracks = std::move(tracks);
    }
    return plan;
}

// Joins the file name and the output targets of the returns, in order: a set Song.als with targets
// X and Y gives "Song.als|X,Y". Moving the set to another folder keeps the signature; renaming the
// file or changing a target gives a new one. The card is tried first, and the set itself is read
// only when no current card is found.
QString ZelkModel::songReturnSignature(const SetItem& item)
{
    const QString setPath = item.song.id.toLocalFile();
    std::vector<ALSMerger::ReturnInfo> returns;
    if (std::optional<TemplateSongBuilder::SongCard> card = TemplateSongBuilder::readCurrentCard(setPath, 10))
        returns = card->returnRows();
    else
        returns = ALSMerger::songReturns(setPath);
    QStringList targets;
    for (const ALSMerger::ReturnInfo& r : returns)
        targets.append(r.outputTarget);
    return QFileInfo(setPath).fileName() + QLatin1Char('|') + targets.join(QLatin1Char(','));
}

// Click loops are skipped, so adding or moving one keeps the remembered routing, while reordering
// the songs changes the signature. A list without songs gives an empty text, for which
// `rememberReturnPlan` stores nothing.
QString ZelkModel::returnSignature(const std::vector<SetItem>& items)
{
    QStringList pieces;
    for (const SetItem& item : items)
        if (!item.isClickLoop())
            pieces.append(songReturnSignature(item));
    return pieces.join(QLatin1Char(';'));
}

void ZelkModel::rememberReturnPlan()
{
    if (m_currentReturnSignature.isEmpty())
        return;
    // Maps each final return's id to its position, since the plan refers to finals by index: a row
    // pointing at the second final is stored with `finalIndex` 1.
    QHash<QUuid, int64_t> position;
    SavedReturnPlan plan;
    for (size_t i = 0; i < m_finalReturns.size(); ++i) {
        const FinalReturn& f = m_finalReturns[i];
        position.insert(f.id, int64_t(i));
        plan.finals.push_back({ f.name, f.output, f.outputLabel, f.hasDevice });
    }
    // A row whose final return is no longer in the list has no position to store and is left out.
    for (const SongReturnRow& row : m_songReturnRows)
        if (auto it = position.constFind(row.finalID); it != position.constEnd())
            plan.rows.push_back({ row.songIndex, row.localIndex, it.value() });
    std::vector<SavedReturnPlan::T> tracks;
    for (const SongTrackRow& row : m_songTrackRows) {
        SavedReturnPlan::T t;
        t.songIndex = row.songIndex;
        t.trackName = row.trackName;
        // A redirect to a final return that is not in the list ends up as `constEnd`, the same as
        // no redirect, and the track falls through to the next choice.
        const auto redirect = row.redirectFinalID ? position.constFind(*row.redirectFinalID) : position.constEnd();
        // At most one destination is stored, in this order: redirect, direct output, local return.
        // The local return is also stored when it equals its default but the default was a direct
        // output, because leaving that direct output is itself a choice. A track with nothing
        // changed gets no entry, unless `noShift` alone calls for one.
        if (redirect != position.constEnd())
            t.finalIndex = redirect.value();
        else if (row.direct)
            t.direct = row.direct;
        else if (row.returnLocal != row.defaultReturnLocal || row.defaultDirect)
            t.returnLocal = row.returnLocal;
        else if (!row.noShift)
            continue;
        if (row.noShift)
            t.noShift = true;
        tracks.push_back(std::move(t));
    }
    plan.tracks = std::move(tracks);

    tressom::UserDefaults& d = defaults();
    const std::optional<QByteArray> stored = d.dataValue(plansKey);
    // The full table is read and written back, so the plans of other running orders survive. When
    // the stored bytes do not decode, the new table starts with just the current plan.
    QMap<QString, SavedReturnPlan> plans;
    if (stored) {
        if (auto decoded = decodePlans(*stored))
            plans = std::move(*decoded);
        else
            // The table is about to be replaced: the routings it held stay readable by hand.
            d.setData(plansKey + QStringLiteral(".bad"), *stored);
    }
    // Replaces an earlier plan with the same signature.
    plans.insert(m_currentReturnSignature, plan);
    QJsonObject table;
    for (auto it = plans.constBegin(); it != plans.constEnd(); ++it)
        table.insert(it.key(), it.value().toJson());
    d.setData(plansKey, QJsonDocument(table).toJson(QJsonDocument::Compact));
}

// Gives nothing when there is no table, when it does not decode, or when the signature is unknown.
// Unlike `rememberReturnPlan`, it leaves undecodable bytes where they are. The plan is returned by
// value because the decoded table lives only for this call.
std::optional<ZelkModel::SavedReturnPlan> ZelkModel::savedReturnPlan(const QString& signature) const
{
    const std::optional<QByteArray> stored = defaults().dataValue(plansKey);
    if (!stored)
        return std::nullopt;
    const std::optional<QMap<QString, SavedReturnPlan>> plans = decodePlans(*stored);
    if (!plans)
        return std::nullopt;
    const auto it = plans->constFind(signature);
    if (it == plans->constEnd())
        return std::nullopt;
    return it.value();
}
