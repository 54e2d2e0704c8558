#pragma once
// What the running-order views ask of model operations that come with the model's background
// work, the build action and Live mode. Each call goes through here so the views hold one name
// per operation; until an operation is on the model, its working default below stands in.
// Tests may watch or answer a call through `hooks()`.
#include "document/MergeTypes.h"
#include "document/SetItem.h"
#include "model/Draft.h"
#include "sound/SetGuideConflicts.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class ZelkModel;

namespace RunningOrderSeams {

struct Hooks {
    // Told of every control-lane check the views ask for.
    std::function<void()> controlIssuePassAsked;
    // Answer in place of the model when set.
    std::function<void(std::optional<ALSMerger::ReturnPlan>, std::optional<QString>)> build;
    std::function<void(const Draft&)> openDraft;
    std::function<void()> openSet;
    std::function<void()> importTransfer;
    std::function<std::vector<GuideConflict>(const SetItem&)> itemGuideConflicts;
    std::function<std::optional<bool>(const SetItem&)> midiGuide;
    std::function<std::optional<bool>(const SetItem&)> midiClick;
};
Hooks& hooks();

void scheduleControlIssuePass(ZelkModel& model);
void openSet(ZelkModel& model);
void importTransfer(ZelkModel& model);
void openDraft(ZelkModel& model, const Draft& draft);
void build(ZelkModel& model, std::optional<ALSMerger::ReturnPlan> plan, std::optional<QString> transferZip);

// True when nothing says the song lacks a MIDI guide.
bool midiAvailability(const ZelkModel& model, const SetItem& item);
bool forcedAudioClick(const ZelkModel& model, const SetItem& item);
std::vector<GuideConflict> itemGuideConflicts(const ZelkModel& model, const SetItem& item);

} // namespace RunningOrderSeams

