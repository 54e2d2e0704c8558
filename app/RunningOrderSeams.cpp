/*
 * Stands between the running order's views and the model. Most calls go to a hook when one is set
 * and to the model otherwise; scheduling the control issue pass tells its hook and still calls the
 * model, and the lyrics choices come straight from the model. The second half builds two controls
 * that write to the model, one of which also follows it.
 */
#include "RunningOrderSeams.h"

#include "model/ZelkModel.h"


namespace RunningOrderSeams {

Hooks& hooks()
{
    // One set of hooks for the whole program, made on first use. It is handed out by reference, so
    // a hook that is set stays in force for later callers until it is cleared.
    static Hooks hooks;
    return hooks;
}

void scheduleControlIssuePass(ZelkModel& model)
{
    // This hook is told of the request and does not replace it: the model's pass is scheduled
    // either way.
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
    // The hook takes the place of the model's build, so nothing is built by the model while it is
    // set. Both arguments are moved into it, hence the return before they could be used again.
    if (hooks().build) {
        hooks().build(std::move(plan), std::move(transferZip));
        return;
    }
    model.build(plan, transferZip);
}

bool midiAvailability(const ZelkModel& model, const SetItem& item)
{
    // A hook that gives no answer for the item counts as available.
    if (hooks().midiGuide)
        return hooks().midiGuide(item).value_or(true);
    return model.midiAvailability(item);
}

bool forcedAudioClick(const ZelkModel& model, const SetItem& item)
{
    // With the hook set, the click is forced to audio only if the model's default is MIDI and the
    // hook answers a definite false. No answer is not a refusal: it gives false, just as an answer
    // of true does.
    if (hooks().midiClick) {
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

std::vector<std::pair<QString, QString>> lyricsSongChoices(const ZelkModel& model, const std::optional<Song>& song)
{
    return model.lyricsSongChoices(song);
}

} // namespace RunningOrderSeams

#include "ui/SymbolIcon.h"
#include "ui/TextStyles.h"

#include <QCheckBox>
#include <QPushButton>
#include <QSignalBlocker>

namespace RunningOrderSeams {

QWidget* addSongButton(ZelkModel& model)
{
    // Made without a parent, so the caller has to put it in a layout or take ownership.
    auto* button = new QPushButton(QStringLiteral("Add song"));
    button->setObjectName(QStringLiteral("addSongButton"));
    button->setFont(TextStyles::font(TextStyle::callout));
    button->setIcon(QIcon(SymbolIcon::pixmap(QStringLiteral("plus"), QSize(12, 12), TextStyles::secondary(button->palette()))));
    button->setToolTip(QStringLiteral("Search your library and add a song, or a click loop, to the end of the running order"));
    QObject::connect(button, &QPushButton::clicked, &model, [&model] { model.setAddingSong(true); });
    return button;
}

QWidget* mergeSameTracksToggle(ZelkModel& model)
{
    // The checkbox alone; its explaining line comes with the library pane's own toggle.
    auto* box = new QCheckBox(QStringLiteral("Merge same audio tracks"));
    box->setObjectName(QStringLiteral("mergeSameTracksToggle"));
    // Which model value the box shows depends on whether the own template has groups, so a change
    // of either value or of the template has to run this again. Signals are blocked meanwhile, or
    // showing the model's state would fire toggled and write it back as if the user had clicked.
    auto follow = [box, &model] {
        const QSignalBlocker block(box);
        box->setChecked(model.ownTemplateHasGroups() ? model.templateSharesTracks() : model.collapseToOneGroup());
    };
    follow();
    // The box is the receiver in these connections, so they end with it and the captured pointer
    // is not used after its death.
    QObject::connect(&model, &ZelkModel::templateSharesTracksChanged, box, follow);
    QObject::connect(&model, &ZelkModel::collapseToOneGroupChanged, box, follow);
    QObject::connect(&model, &ZelkModel::ownTemplateInfoChanged, box, follow);
    QObject::connect(&model, &ZelkModel::setBaseChanged, box, follow);
    QObject::connect(box, &QCheckBox::toggled, &model, [&model](bool on) { model.setMergeSameTracks(on); });
    return box;
}

} // namespace RunningOrderSeams
