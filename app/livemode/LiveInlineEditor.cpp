/*
 * Builds the section editor for a song of the open set and carries its edits into Live. A write
 * through bindings changes the item and, if its sections or AbleSet switch differ afterwards, goes
 * to send, which has the song's lane read if needed and then calls push. push plans the locator
 * renames and asks Live for them. Wherever that can't be done the item is marked for rebuild, and
 * a rename that succeeds takes the mark away. Answers may come late, so the callbacks hold the
 * models as QPointer.
 */
#include "LiveInlineEditor.h"

#include "sections/SectionArrangeView.h"
#include "card/AbleSetFlags.h"
#include "card/AddOns.h"
#include "card/CardIO.h"
#include "LiveOrderComparison.h"
#include "live/LiveSectionEdits.h"
#include "live/ZelkLiveModel.h"
#include "model/ZelkModel.h"

#include <QPointer>
#include <QTimer>

namespace LiveInlineEditor {

namespace {

// Returns a copy, so a caller can still compare with it after the model's item has been changed.
std::optional<SetItem> itemWithId(const ZelkModel& model, const QUuid& id)
{
    for (const SetItem& item : model.items())
        if (item.id == id)
            return item;
    return std::nullopt;
}

// Writes the whole set of ids back, but only when this item's mark really changes.
void markForRebuild(ZelkModel& model, const QUuid& id, bool waiting)
{
    QSet<QUuid> ids = model.liveRebuildItems();
    if (waiting == ids.contains(id))
        return;
    if (waiting)
        ids.insert(id);
    else
        ids.remove(id);
    model.setLiveRebuildItems(ids);
}

} // namespace

QStringList cardLabels(const std::shared_ptr<CardLabelCache>& cache, const Song& song)
{
    if (const auto found = cache->constFind(song.id); found != cache->constEnd())
        return *found;
    QStringList labels;
    // A card that can't be read gives an empty list, which is cached too, so the file is not tried
    // again on later calls.
    if (const auto card = TemplateSongBuilder::readCard(song.id.toLocalFile()))
        for (const auto& section : card->songMap)
            labels.append(AbleSetName::baseName(section.name));
    // Held weakly, so the delayed insert does not keep the cache alive and is dropped once its
    // owner has gone.
    const std::weak_ptr<CardLabelCache> weak = cache;
    const QUrl url = song.id;
    QTimer::singleShot(0, [weak, url, labels] {
        if (const auto held = weak.lock())
            held->insert(url, labels);
    });
    return labels;
}

void push(ZelkModel& model, ZelkLiveModel& live, const LiveSongInfo& song, const QUuid& itemId, const std::shared_ptr<CardLabelCache>& cache)
{
    const std::optional<SetItem> item = itemWithId(model, itemId);
    if (!item)
        return;
    LiveSectionEdits::PlanInput input;
    input.ableSetAddOn = AddOns::ableSet();
    if (const auto lane = live.sections().find(song.identity()); lane != live.sections().end())
        input.liveSections = lane->second;
    if (const auto baseline = model.liveBaselines().constFind(itemId); baseline != model.liveBaselines().constEnd())
        input.baseline = *baseline;
    input.sections = item->sections;
    // Only an item without sections of its own needs the card, and then just the number of its
    // labels.
    if (input.sections.empty())
        input.cardLabelCount = cardLabels(cache, item->song).size();
    input.viaAbleSet = item->viaAbleSet;
    const auto plan = LiveSectionEdits::renamePlan(input);
    // The plan holds either a refusal or the renames. The refusal has to be dealt with here,
    // because the std::get further down would throw on it.
    if (const auto* refusal = std::get_if<LiveSectionEdits::Refusal>(&plan)) {
        live.setStatus(LiveSectionEdits::statusText(refusal->reason), true);
        markForRebuild(model, itemId, true);
        return;
    }
    if (live.scene() && !live.scene()->renamesLocators()) {
        // The new order reaches this Live only with a rebuild.
        live.setStatus(QStringLiteral("This Live can't rename locators, so section flags need Build & Reapply."), true);
        markForRebuild(model, itemId, true);
        return;
    }
    QPointer<ZelkModel> guarded(&model);
    QPointer<ZelkLiveModel> guardedLive(&live);
    live.renameSections(song, std::get<LiveSectionEdits::RenamePlan>(plan), [guarded, guardedLive, itemId](const std::optional<ZelkLiveModel::Lane>& lane) {
        if (!guarded || !guardedLive)
            return;
        // The item may have gone while Live renamed: then nothing more is its business.
        const std::optional<SetItem> now = itemWithId(*guarded, itemId);
        if (!now)
            return;
        if (!lane) {
            markForRebuild(*guarded, itemId, true);
            return;
        }
        // A lane in the answer means the rename went through. The callouts are made from that
        // lane, and the bar length from the item as it is now, not as it was when the rename was
        // asked for.
        markForRebuild(*guarded, itemId, false);
        guardedLive->sendGuideCallouts(LiveSectionEdits::labels(*lane), LiveSectionEdits::calloutItems(*lane),
            LiveSectionEdits::beatsPerBar(now->song.timeSignature));
    });
}

void send(ZelkModel& model, ZelkLiveModel& live, const LiveSongInfo& song, const QUuid& itemId, const std::shared_ptr<CardLabelCache>& cache)
{
    // Asks whether a lane is held, not whether it has sections: an empty lane counts as read and
    // is not read again.
    if (live.sections().count(song.identity())) {
        push(model, live, song, itemId, cache);
        return;
    }
    QPointer<ZelkModel> guarded(&model);
    QPointer<ZelkLiveModel> guardedLive(&live);
    // The lane handed to the callback is not used, as push looks it up in live.sections() itself.
    live.readSections(
        song,
        [guarded, guardedLive, song, itemId, cache](const ZelkLiveModel::Lane&) {
            if (guarded && guardedLive)
                push(*guarded, *guardedLive, song, itemId, cache);
        },
        [guarded, itemId](const QString&) {
            // Without Live's lane the new order can't be carried in: it waits for a rebuild.
            if (guarded && itemWithId(*guarded, itemId))
                markForRebuild(*guarded, itemId, true);
        });
}

SectionArrangeView::Bindings bindings(ZelkModel& model, ZelkLiveModel& live, const LiveSongInfo& song, const QUuid& id,
    const std::shared_ptr<CardLabelCache>& cache)
{
    SectionArrangeView::Bindings bound = SectionArrangeView::itemBindings(model, id);
    QPointer<ZelkModel> guarded(&model);
    QPointer<ZelkLiveModel> guardedLive(&live);
    // The item's own write is kept, and the new one calls it before turning to Live.
    const auto write = bound.write;
    bound.write = [write, guarded, guardedLive, song, id, cache](std::optional<SectionArrangeView::Sections> sections,
                      std::optional<QString> chosen, std::optional<bool> via) {
        if (!guarded)
            return;
        // Must be read before the write, or the comparisons below would find no difference.
        const std::optional<SetItem> before = itemWithId(*guarded, id);
        if (!before)
            return;
        write(sections, chosen, via);
        // A value that was passed but equals the old one sends nothing: via as true on an item
        // already switched on stops here. A change of chosen alone does not reach Live either.
        const bool sectionsChanged = sections && *sections != before->sections;
        const bool viaChanged = via && *via != before->viaAbleSet;
        if ((sectionsChanged || viaChanged) && guardedLive)
            send(*guarded, *guardedLive, song, id, cache);
    };
    return bound;
}

QWidget* make(ZelkModel& model, ZelkLiveModel& live, const LiveSongInfo& song, const std::shared_ptr<CardLabelCache>& cache)
{
    const QString key = LiveOrderComparison::liveKey(song.n, live.titleAliases());
    const auto at = LiveOrderComparison::firstWithTitle(model.items(), key);
    if (!at)
        return nullptr;
    const SetItem& item = model.items()[*at];
    if (item.isClickLoop())
        return nullptr;
    // The title serves only to find the item; from here on the editor knows it by its id.
    const QUuid id = item.id;

    SectionArrangeView::Inputs inputs(item.song);
    inputs.bindings = bindings(model, live, song, id, cache);
    inputs.inlineMode = true;
    // A lane that has not been read leaves the count unset, and the editor is made all the same.
    if (const auto lane = live.sections().find(song.identity()); lane != live.sections().end())
        inputs.liveSectionCount = int64_t(lane->second.size());
    if (const auto baseline = model.liveBaselines().constFind(id); baseline != model.liveBaselines().constEnd())
        inputs.liveBaseline = *baseline;

    // Made without a parent, so the caller has to place it in a layout or delete it.
    return new SectionArrangeView(model, std::move(inputs));
}

} // namespace LiveInlineEditor
