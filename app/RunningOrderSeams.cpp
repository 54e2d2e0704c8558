#include "RunningOrderSeams.h"

#include "foundation/Files.h"
#include "model/ZelkModel.h"

#include <QSet>

namespace RunningOrderSeams {

Hooks& hooks()
{
    static Hooks hooks;
    return hooks;
}

void scheduleControlIssuePass(ZelkModel&)
{
    if (hooks().controlIssuePassAsked)
        hooks().controlIssuePassAsked();
}

void openSet(ZelkModel&)
{
    if (hooks().openSet)
        hooks().openSet();
}

void importTransfer(ZelkModel&)
{
    if (hooks().importTransfer)
        hooks().importTransfer();
}

void openDraft(ZelkModel& model, const Draft& draft)
{
    if (hooks().openDraft) {
        hooks().openDraft(draft);
        return;
    }
    // The songs found in the library, each a fresh item keeping what the entry remembered.
    std::vector<SetItem> items;
    for (const Draft::Entry& entry : draft.entries)
        if (std::optional<SetItem> item = model.itemFromDraftEntry(entry))
            items.push_back(std::move(*item));
    model.setSuppressRemember(true);
    model.setItems(items);
    model.setSetName(draft.setName);
    model.setSuppressRemember(false);
    const QString name = draft.setName.isEmpty() ? QStringLiteral("Untitled") : draft.setName;
    const size_t n = items.size();
    model.setStatus(QStringLiteral("Opened %1 · %2 song%3").arg(name).arg(n).arg(n == 1 ? QString() : QStringLiteral("s")));
}

void build(ZelkModel& model, std::optional<ALSMerger::ReturnPlan> plan, std::optional<QString> transferZip)
{
    if (hooks().build) {
        hooks().build(std::move(plan), std::move(transferZip));
        return;
    }
    if (model.merging())
        return;
    model.setStatus(QStringLiteral("⚠️ This build can't write sets yet."));
}

bool midiAvailability(const ZelkModel&, const SetItem& item)
{
    if (hooks().midiGuide)
        return hooks().midiGuide(item).value_or(true);
    return true;
}

bool forcedAudioClick(const ZelkModel& model, const SetItem& item)
{
    if (model.clickDefault() != ZelkModel::Source::midi)
        return false;
    if (hooks().midiClick)
        if (const std::optional<bool> offers = hooks().midiClick(item))
            return !*offers;
    return false;
}

std::vector<GuideConflict> itemGuideConflicts(const ZelkModel&, const SetItem& item)
{
    if (hooks().itemGuideConflicts)
        return hooks().itemGuideConflicts(item);
    return {};
}

std::vector<std::pair<QString, QString>> lyricsSongChoices(const ZelkModel& model, const std::optional<Song>& song)
{
    std::vector<std::pair<QString, QString>> out;
    QSet<QString> seen;
    auto add = [&](const Song& s) {
        if (!s.id.isLocalFile())
            return;
        const QString path = tressom::localPath(s.id);
        if (seen.contains(path))
            return;
        seen.insert(path);
        out.emplace_back(path, s.titleWithSlashes());
    };
    if (song)
        add(*song);
    for (const SetItem& item : model.items())
        if (!item.isClickLoop())
            add(item.song);
    for (const Song& s : model.songs())
        add(s);
    return out;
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
    auto follow = [box, &model] {
        const QSignalBlocker block(box);
        box->setChecked(model.ownTemplateHasGroups() ? model.templateSharesTracks() : model.collapseToOneGroup());
    };
    follow();
    QObject::connect(&model, &ZelkModel::templateSharesTracksChanged, box, follow);
    QObject::connect(&model, &ZelkModel::collapseToOneGroupChanged, box, follow);
    QObject::connect(&model, &ZelkModel::ownTemplateInfoChanged, box, follow);
    QObject::connect(&model, &ZelkModel::setBaseChanged, box, follow);
    QObject::connect(box, &QCheckBox::toggled, &model, [&model](bool on) { model.setMergeSameTracks(on); });
    return box;
}

} // namespace RunningOrderSeams
