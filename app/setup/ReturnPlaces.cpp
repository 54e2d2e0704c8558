/*
 * Edits and reads the saved places, each holding returns and the picks that point at those returns
 * by position. The editing functions, apart from choosePlace, go through editPlace, which copies
 * the model's list, lets a lambda change one place and hands the whole list back. Writers of picks
 * store positions as given, so the readers trackPick and restPick deal with positions that no
 * longer fit.
 */
#include "ReturnPlaces.h"

#include <algorithm>

namespace ReturnPlaces {

namespace {

// The edit works on a place inside the local copy, so nothing reaches the model until
// setReturnDefaults. An edit that returns false drops the copy, and the model is left untouched.
template<typename Edit>
void editPlace(ZelkModel& model, const QUuid& placeID, Edit edit)
{
    std::vector<Place> places = model.returnDefaults();
    const auto place = std::find_if(places.begin(), places.end(), [&placeID](const Place& p) { return p.id == placeID; });
    if (place == places.end())
        return;
    if (!edit(*place))
        return;
    model.setReturnDefaults(places);
}

// The negative test matters because callers cast the position to size_t next, where -1 would
// become a huge index.
bool inRange(const Place& place, int64_t position) { return position >= 0 && position < int64_t(place.finals.size()); }

} // namespace

std::vector<OutputChoice> outputChoices(const ZelkModel& model)
{
    const int64_t count = std::max<int64_t>(model.outputCount(), 0);
    std::vector<OutputChoice> out;
    for (const AudioOutput& output : AudioOutput::choices(count / 2, count))
        out.push_back({ output.routingTarget(), output.label() });
    return out;
}

void choosePlace(ZelkModel& model, const QUuid& placeID) { model.setActiveReturnDefaultID(placeID); }

void renamePlace(ZelkModel& model, const QUuid& placeID, const QString& name)
{
    editPlace(model, placeID, [&](Place& p) {
        p.name = name;
        return true;
    });
}

void addReturn(ZelkModel& model, const QUuid& placeID)
{
    editPlace(model, placeID, [](Place& p) {
        // Added at the end, so positions already held in byTrack, byGroup and fallback keep
        // meaning the same returns.
        p.finals.push_back({ QStringLiteral("Return"), AudioOutput::main().routingTarget(), AudioOutput::main().label() });
        return true;
    });
}

void renameReturn(ZelkModel& model, const QUuid& placeID, int64_t position, const QString& name)
{
    editPlace(model, placeID, [&](Place& p) {
        if (!inRange(p, position))
            return false;
        p.finals[size_t(position)].name = name;
        return true;
    });
}

void setReturnOutput(ZelkModel& model, const QUuid& placeID, int64_t position, const QString& target,
                     const std::vector<OutputChoice>& choices)
{
    editPlace(model, placeID, [&](Place& p) {
        if (!inRange(p, position))
            return false;
        auto& f = p.finals[size_t(position)];
        f.output = target;
        f.outputLabel = target;
        for (const OutputChoice& c : choices)
            if (c.target == target) {
                f.outputLabel = c.label;
                break;
            }
        return true;
    });
}

// An empty position removes the track's pick. The position is not checked here; trackPick ignores
// one outside the returns.
void setTrackPick(ZelkModel& model, const QUuid& placeID, const QString& trackKey, std::optional<int64_t> position)
{
    editPlace(model, placeID, [&](Place& p) {
        if (position)
            p.byTrack.insert(trackKey, *position);
        else
            p.byTrack.remove(trackKey);
        return true;
    });
}

void setGroupPick(ZelkModel& model, const QUuid& placeID, const QString& category, std::optional<int64_t> position)
{
    editPlace(model, placeID, [&](Place& p) {
        // An absent table is edited as an empty one, and an empty result is stored as absent
        // again, so this never leaves an empty table behind.
        QMap<QString, int64_t> groups = p.byGroup.value_or(QMap<QString, int64_t> {});
        if (position)
            groups.insert(category, *position);
        else
            groups.remove(category);
        p.byGroup = groups.isEmpty() ? std::nullopt : std::optional(groups);
        return true;
    });
}

void setRest(ZelkModel& model, const QUuid& placeID, const RestPick& pick)
{
    editPlace(model, placeID, [&](Place& p) {
        if (pick.final) {
            p.fallback = *pick.final;
            // restPick looks at rest before fallback, so a leftover rest would hide the new
            // return. The other branch can leave fallback alone for the same reason.
            p.rest.reset();
        } else if (pick.none) {
            p.rest = *pick.none;
        }
        return true;
    });
}

std::optional<int64_t> trackPick(const Place& place, const QString& trackKey)
{
    const auto it = place.byTrack.constFind(trackKey);
    if (it == place.byTrack.constEnd() || !inRange(place, it.value()))
        return std::nullopt;
    return it.value();
}

RestPick restPick(const Place& place)
{
    if (place.rest)
        return RestPick::toNone(*place.rest);
    const int64_t count = int64_t(place.finals.size());
    // With 3 returns, a fallback of 5 gives 2 and -1 gives 0. Zero returns are handled apart,
    // since clamp needs its upper bound not to be below the lower one.
    const int64_t f = count == 0 ? 0 : std::clamp<int64_t>(place.fallback.value_or(0), 0, count - 1);
    return RestPick::toFinal(f);
}

QString restLabel(const Place& place)
{
    const RestPick pick = restPick(place);
    if (pick.none)
        return *pick.none == Direct::nothing ? QStringLiteral("Nothing") : QStringLiteral("Song group");
    // restPick fills exactly one of its two fields, so final is set once none is ruled out.
    return ZelkModel::returnLabel(*pick.final);
}

QString categoryDisplayName(const QString& category)
{
    return category == ZelkModel::ungrouped() ? QStringLiteral("Uncategorized") : category;
}

QString returnTitle(const Place& place, int64_t position)
{
    // A position outside the returns still gets its letter, followed by an empty name.
    const QString name = inRange(place, position) ? place.finals[size_t(position)].name : QString();
    return ZelkModel::returnLabel(position) + QStringLiteral(" \u00b7 ") + name;
}

} // namespace ReturnPlaces
