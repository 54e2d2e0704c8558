#pragma once
// What the place views do to the places you play: each edit looks its place up by id in the
// model's current list (a place that is gone changes nothing), changes it, and writes the whole
// list back, which the model stores. Also the reading rules of a place's picks.
#include "model/ZelkModel.h"

#include <optional>
#include <vector>

namespace ReturnPlaces {

using Place = ZelkModel::ReturnDefault;
using Direct = ALSMerger::ReturnPlan::Direct;

// Where everything else goes: a return of the place, or no return (`none`).
struct RestPick {
    std::optional<int64_t> final;
    std::optional<Direct> none;
    static RestPick toFinal(int64_t position) { return { position, std::nullopt }; }
    static RestPick toNone(Direct direct) { return { std::nullopt, direct }; }
    friend bool operator==(const RestPick&, const RestPick&) = default;
};

struct OutputChoice {
    QString target;
    QString label;
};

// "Main", the stereo pairs and the single outputs the output count offers.
std::vector<OutputChoice> outputChoices(const ZelkModel& model);

void choosePlace(ZelkModel& model, const QUuid& placeID);
void renamePlace(ZelkModel& model, const QUuid& placeID, const QString& name);
// "Return" on Main.
void addReturn(ZelkModel& model, const QUuid& placeID);
// The text as typed, untrimmed.
void renameReturn(ZelkModel& model, const QUuid& placeID, int64_t position, const QString& name);
// Labelled as the first choice with the target, else the target text.
void setReturnOutput(ZelkModel& model, const QUuid& placeID, int64_t position, const QString& target,
                     const std::vector<OutputChoice>& choices);
void setTrackPick(ZelkModel& model, const QUuid& placeID, const QString& trackKey, std::optional<int64_t> position);
// The category table goes away with its last pick.
void setGroupPick(ZelkModel& model, const QUuid& placeID, const QString& category, std::optional<int64_t> position);
void setRest(ZelkModel& model, const QUuid& placeID, const RestPick& pick);

// The track's own pick when stored and in range.
std::optional<int64_t> trackPick(const Place& place, const QString& trackKey);
// `none(rest)` when set, else the fallback clamped into the returns.
RestPick restPick(const Place& place);
// "Nothing", "Song group" or the letter of the everything-else return.
QString restLabel(const Place& place);
// "Uncategorized" for the ungrouped category.
QString categoryDisplayName(const QString& category);
// "A · Drums" for a return of the place.
QString returnTitle(const Place& place, int64_t position);

} // namespace ReturnPlaces
