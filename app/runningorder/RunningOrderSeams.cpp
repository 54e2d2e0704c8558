/*
 * Sends each operation either to a replacement held in one shared hook table or to the model,
 * deciding afresh at every call. The table starts empty, so calls reach the model until a slot is
 * filled. The control-lane check differs: its hook only listens, and the model still runs.
 */
#include "RunningOrderSeams.h"

#include "model/ZelkModel.h"


namespace RunningOrderSeams {

Hooks& hooks()
{
    static Hooks hooks;
    return hooks;
}

void scheduleControlIssuePass(ZelkModel& model)
{
    if (hooks().controlIssuePassAsked)
        hooks().controlIssuePassAsked();
    model.scheduleControlIssuePass();
}

void openSet(ZelkModel& model)
{
    if (hooks().openSet)
        hooks().openSet();
    else
        model.openSet();
}

void importTransfer(ZelkModel& model)
{
    if (hooks().importTransfer)
        hooks().importTransfer();
    else
        model.importTransfer();
}

void openDraft(ZelkModel& model, const Draft& draft)
{
    if (hooks().openDraft)
        hooks().openDraft(draft);
    else
        model.openDraft(draft);
}

void build(ZelkModel& model, std::optional<ALSMerger::ReturnPlan> plan, std::optional<QString> transferZip)
{
    if (hooks().build) {
        hooks().build(std::move(plan), std::move(transferZip));
        return;
    }
    model.build(plan, transferZip);
}

bool midiAvailability(const ZelkModel& model, const SetItem& item)
{
    // No answer from the hook counts as available; an explicit false is needed to say the guide is
    // missing.
    if (hooks().midiGuide)
        return hooks().midiGuide(item).value_or(true);
    return model.midiAvailability(item);
}

bool forcedAudioClick(const ZelkModel& model, const SetItem& item)
{
    if (hooks().midiClick) {
        // With the hook set, audio is forced when the model's default is midi and the hook answers
        // false; no answer gives false.
        if (model.clickDefault() != ZelkModel::Source::midi)
            return false;
        const std::optional<bool> offers = hooks().midiClick(item);
        return offers && !*offers;
    }
    return model.forcedAudioClick(item);
}

std::vector<GuideConflict> itemGuideConflicts(const ZelkModel& model, const SetItem& item)
{
    if (hooks().itemGuideConflicts)
        return hooks().itemGuideConflicts(item);
    return model.itemGuideConflicts(item);
}

} // namespace RunningOrderSeams

