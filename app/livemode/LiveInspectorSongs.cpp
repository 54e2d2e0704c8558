/*
 * Brings the song list in line with a scene and carries the edits made there to the Live model and
 * the running order. A refresh turns each song into a SongSlot, takes or makes its Entry, fills it
 * with a click-loop card or a song row, sets the transition view below and hands the result to
 * placeEntries. Entries are kept by the song's identity, while the running order is searched by
 * title key, so the two must not be mixed. Transition picks and renames put the item's id in
 * liveRebuildItems, and changes to the widget structure set m_tabsDirty.
 */
#include "LiveInspectorContent.h"

#include "runningorder/ClickLoopCard.h"
#include "runningorder/TransitionView.h"
#include "document/LoopNames.h"
#include "document/SetTitles.h"
#include "LiveInspectorParts.h"
#include "LiveOrderComparison.h"
#include "LiveSongEditSheet.h"
#include "LiveSongRow.h"
#include "RetireWidget.h"
#include "live/ZelkLiveModel.h"
#include "model/ZelkModel.h"
#include "render/ClickLoopRender.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

using namespace LiveInspectorParts;

// The removed and unmatched sets and the title search of the running order take this key, not the
// raw name.
QString LiveInspectorContent::titleKey(const QString& name) const { return LiveOrderComparison::liveKey(name, m_aliases); }

std::optional<QUuid> LiveInspectorContent::firstItemIdWithTitle(const QString& key) const
{
    const auto at = LiveOrderComparison::firstWithTitle(m_order.items(), key);
    if (!at)
        return std::nullopt;
    // A position is good only until the items change, so the id is given out instead.
    return m_order.items()[*at].id;
}

void LiveInspectorContent::toggleSongTracks(const QString& id)
{
    // remove() tells whether the id was there, so one call both closes an open song and finds a
    // closed one, which is then inserted.
    if (!m_expanded.remove(id))
        m_expanded.insert(id);
    refresh();
}

void LiveInspectorContent::toggleSections(const LiveSongInfo& song)
{
    const QString id = song.identity();
    // Closing needs nothing from Live. Opening asks for the sections each time, so a song opened
    // again is read again.
    if (m_sectionsOpen.remove(id)) {
        refresh();
        return;
    }
    m_sectionsOpen.insert(id);
    m_live.readSections(song);
    refresh();
}

void LiveInspectorContent::setSemitones(const LiveSongInfo& song, int64_t semitones)
{
    const QString key = titleKey(song.n);
    // Without a bpmForTitle callback the model gets nullopt for the tempo.
    const std::optional<double> bpm = m_callbacks.bpmForTitle ? m_callbacks.bpmForTitle(key) : std::nullopt;
    m_live.setSongKey(song, semitones, bpm);
    if (m_callbacks.onKeyChanged)
        m_callbacks.onKeyChanged(key, semitones);
}

void LiveInspectorContent::editSong(const LiveSongInfo& song)
{
    // One sheet at a time: a request made while one is open is dropped.
    if (m_sheet)
        return;
    // open() returns at once, so the sheet's callback holds its own copy of the song; the
    // reference may be gone by the time the edit is applied. With no scene to ask, the last
    // argument is true, as if locators could be renamed.
    m_sheet = new LiveSongEditSheet(song, m_live.bridgeIsCurrent(), song.hasGroup(),
        [this, song](const QString& name, bool aup) { applySongEdit(song, name, aup); }, this,
        !m_live.scene() || m_live.scene()->renamesLocators());
    m_sheet->setAttribute(Qt::WA_DeleteOnClose);
    // The sheet deletes itself on closing; clearing the pointer here lets editSong open another.
    connect(m_sheet, &QDialog::finished, this, [this] { m_sheet = nullptr; });
    m_sheet->open();
}

void LiveInspectorContent::applySongEdit(const LiveSongInfo& song, const QString& name, bool aup)
{
    // The key comes from the old name, and the item is looked up with it before the rename is
    // sent.
    const QString key = titleKey(song.n);
    // A new name is sent only while the bridge is current. The transpose method below is tested
    // apart from it, so either can change alone.
    if (name != song.n && m_live.bridgeIsCurrent()) {
        const std::optional<QUuid> id = firstItemIdWithTitle(key);
        QPointer<ZelkModel> order(&m_order);
        m_live.renameSong(song, name, std::nullopt, [order, id] {
            // A title that matches no item in the running order leaves nothing to mark for the
            // rebuild.
            if (!order || !id)
                return;
            QSet<QUuid> ids = order->liveRebuildItems();
            ids.insert(*id);
            order->setLiveRebuildItems(ids);
        });
        // Called outside the callback above, with the old key and the cleaned new title.
        if (m_callbacks.onSongRenamed)
            m_callbacks.onSongRenamed(key, SetTitles::cleanTitle(name));
    }
    if (song.hasGroup() && aup != song.aup)
        m_live.setTransposeMethod(song, aup, m_callbacks.bpmForTitle ? m_callbacks.bpmForTitle(key) : std::nullopt);
}

// Gives the entry the transition view between its item and the next one, or none. The neighbour is
// taken from the running order, not from the list of songs in Live.
QWidget* LiveInspectorContent::junctionFor(Entry& entry, const std::optional<QUuid>& itemId)
{
    std::optional<std::pair<SetItem, SetItem>> pair;
    const std::vector<SetItem>& items = m_order.items();
    // The bound k + 1 < size() lets an empty list pass without underflow and leaves the last item
    // without a pair: of three items, only the first two can have one. Without a preview callback
    // there is no view at all.
    if (itemId && m_callbacks.preview)
        for (size_t k = 0; k + 1 < items.size(); ++k)
            if (items[k].id == *itemId) {
                pair.emplace(items[k], items[k + 1]);
                break;
            }
    // The view is kept while both items compare equal to the ones it was made for, so a refresh
    // doesn't rebuild it under the user's hands.
    if (pair == entry.junctionPair && (entry.junction != nullptr) == pair.has_value())
        return entry.junction;
    retireWidget(entry.junction);
    entry.junction = nullptr;
    entry.junctionPair = pair;
    if (!pair)
        return nullptr;
    TransitionView::Inputs in(pair->first, pair->second);
    in.transition = pair->second.transition;
    // The transition is stored on the second item of the pair, so a pick changes and marks that
    // one. It is found again by id, as the order may have changed since the view was made.
    const QUuid toId = pair->second.id;
    QPointer<ZelkModel> order(&m_order);
    in.onPick = [order, toId](const SongTransition& chosen) {
        if (!order)
            return;
        std::vector<SetItem> items = order->items();
        for (SetItem& item : items) {
            if (item.id != toId)
                continue;
            // Picking the transition already set changes nothing and marks nothing for a rebuild.
            if (item.transition == chosen)
                return;
            item.transition = chosen;
            order->setItems(items);
            QSet<QUuid> ids = order->liveRebuildItems();
            ids.insert(toId);
            order->setLiveRebuildItems(ids);
            return;
        }
    };
    in.preview = m_callbacks.preview;
    // When the template has groups of its own, whether it shares tracks decides; otherwise the
    // order's one-group setting does.
    in.crossfadeAvailable = m_order.ownTemplateHasGroups() ? m_order.templateSharesTracks() : m_order.collapseToOneGroup();
    in.context = m_order.rowContext();
    in.live = true;
    entry.junction = new TransitionView(std::move(in));
    m_tabsDirty = true;
    // Appended, so it stays below the card or row, which goes in at position 0.
    entry.column->addWidget(entry.junction);
    return entry.junction;
}

namespace {

// Shown only: a loop made from the song's own name and key.
ClickLoopCard::Binding shownLoopBinding(const LiveSongInfo& song)
{
    ClickLoopCard::Binding binding;
    auto loop = TemplateSongBuilder::ArrangedSection::makeClickLoop(1);
    loop.clickLoopName = song.n;
    loop.clickLoopKey = song.locatorKey().value_or(QString());
    // Made once and captured, so repeated reads give the same item with the same id.
    const SetItem shown = SetItem::makeClickLoop(loop, QUuid::createUuid());
    binding.read = [shown] { return shown; };
    // Writes are dropped: this binding is used when the running order has no item that could keep
    // them.
    binding.write = [](const SetItem&) {};
    return binding;
}

// The running order's click-loop item, read and written by its id.
ClickLoopCard::Binding orderLoopBinding(QPointer<ZelkModel> model, const QUuid& loopId)
{
    ClickLoopCard::Binding binding;
    // Returned by read when the model or the item is gone. It is made once, so its id stays the
    // same between reads.
    const SetItem fallback = SetItem::makeClickLoop(TemplateSongBuilder::ArrangedSection::makeClickLoop(1), QUuid::createUuid());
    binding.read = [model, loopId, fallback] {
        if (model)
            for (const SetItem& it : model->items())
                if (it.id == loopId)
                    return it;
        return fallback;
    };
    binding.write = [model, loopId](const SetItem& changed) {
        if (!model)
            return;
        // The change is made in a copy and handed over whole through setItems. An id no longer in
        // the order leaves the model untouched.
        std::vector<SetItem> all = model->items();
        for (SetItem& it : all)
            if (it.id == loopId) {
                it = changed;
                model->setItems(all);
                return;
            }
    };
    return binding;
}

// Renames the loop's locator in Live; once Live has it, the item waits for the rebuild.
std::function<void(const QString&, const QString&)> loopRenamer(
    QPointer<ZelkLiveModel> live, QPointer<ZelkModel> model, const LiveSongInfo& song, const QUuid& loopId)
{
    return [live, model, song, loopId](const QString& name, const QString& key) {
        if (!live)
            return;
        // This loop only carries the name: loopName turns it into the text for the locator, and
        // the key goes in separately through clickLoopLabel.
        auto loop = TemplateSongBuilder::ArrangedSection::makeClickLoop(1);
        loop.clickLoopName = name;
        live->renameSong(song, ArrangementRenderer::loopName(loop), ArrangementRenderer::clickLoopLabel(key, song.loc), [model, loopId] {
            if (!model)
                return;
            QSet<QUuid> ids = model->liveRebuildItems();
            ids.insert(loopId);
            model->setLiveRebuildItems(ids);
        });
    };
}

} // namespace

// One song of the open set's list, as a refresh of the list sees it.
struct LiveInspectorContent::SongSlot {
    // Held by reference, so a slot must not outlive the scene and the song list of its refresh.
    const LiveScene& scene;
    const LiveSongInfo& song;
    QString id;
    // The song's title as the running order is searched by.
    QString key;
    // Its place in the list, from 1.
    int number = 0;
    // The running order's first item of that title.
    std::optional<QUuid> itemId;
    // A copy, set together with itemId; both are empty when the title isn't in the running order.
    std::optional<SetItem> item;
};

void LiveInspectorContent::refreshSongs(const LiveScene& scene, const GroupedTracks& grouped)
{
    // The slots refer into this vector, so it has to stay unchanged until the loop ends.
    const std::vector<LiveSongInfo> songs = scene.songList();
    m_songsHeading->setVisible(!songs.empty());
    std::map<QString, std::unique_ptr<Entry>> entries;
    std::vector<QString> order;
    for (size_t i = 0; i < songs.size(); ++i) {
        const SongSlot slot = songSlot(scene, songs[i], int(i) + 1);
        // Numbers count the list, not the entries: for ids A, A, B the entries are A with 1 and B
        // with 3.
        if (entries.count(slot.id))
            continue; // one entry per id
        std::unique_ptr<Entry> entry = takeEntry(slot.id);
        // A click-loop song that matches an ordinary item of the order is that song: its row.
        if (slot.song.isClickLoop() && (!slot.item || slot.item->isClickLoop()))
            refreshClickLoopCard(*entry, slot);
        else
            refreshSongRow(*entry, slot, grouped);
        // Called for its effect on the entry. A song whose title isn't in the running order passes
        // nullopt and loses its view.
        junctionFor(*entry, slot.itemId);
        entries[slot.id] = std::move(entry);
        order.push_back(slot.id);
    }
    placeEntries(std::move(entries), order);
}

LiveInspectorContent::SongSlot LiveInspectorContent::songSlot(const LiveScene& scene, const LiveSongInfo& song, int number) const
{
    SongSlot slot { scene, song, song.identity(), titleKey(song.n), number, std::nullopt, std::nullopt };
    const std::vector<SetItem>& items = m_order.items();
    if (const auto at = LiveOrderComparison::firstWithTitle(items, slot.key)) {
        slot.itemId = items[*at].id;
        slot.item = items[*at];
    }
    return slot;
}

// The song's entry as the last refresh left it, or a new empty one.
std::unique_ptr<LiveInspectorContent::Entry> LiveInspectorContent::takeEntry(const QString& id)
{
    // Moving an entry out of m_entries is what keeps it: placeEntries retires those still there.
    if (auto found = m_entries.find(id); found != m_entries.end()) {
        std::unique_ptr<Entry> entry = std::move(found->second);
        m_entries.erase(found);
        return entry;
    }
    auto entry = std::make_unique<Entry>();
    m_tabsDirty = true;
    entry->box = new QWidget;
    entry->column = new QVBoxLayout(entry->box);
    entry->column->setContentsMargins(0, 0, 0, 0);
    entry->column->setSpacing(6);
    return entry;
}

// The entry's click-loop card, made anew only when what it shows changed.
void LiveInspectorContent::refreshClickLoopCard(Entry& entry, const SongSlot& slot)
{
    // An entry shows a row or a card, not both, so filling in one retires the other.
    retireWidget(entry.row);
    entry.row = nullptr;
    const bool itemLoop = slot.item && slot.item->isClickLoop();
    const std::optional<SetItem> loopItem = itemLoop ? slot.item : std::nullopt;
    // Not removable when the song has no click-loop item in the order, or when its key is already
    // among the removed.
    const bool removable = itemLoop && !m_comparison.removed.contains(slot.key);
    // Renaming needs a current bridge as well as a Live that can rename locators, while the lock
    // text depends on Live alone. With a bridge out of date there is neither a lock nor a rename
    // callback.
    const bool renames = itemLoop && m_live.bridgeIsCurrent() && slot.scene.renamesLocators();
    // Its name and key are its locator's name, which this Live keeps as it is.
    const QString lock = itemLoop && !slot.scene.renamesLocators()
        ? QStringLiteral("This Live can't rename locators: rename the click loop in Live.")
        : QString();
    // These fields remember what the card was built from. Anything new the card depends on has to
    // join both this test and the assignments below, or an old card stays up.
    if (entry.loop && entry.loopSong == slot.song && entry.loopItem == loopItem && entry.loopNumber == slot.number
        && entry.loopRemovable == removable && entry.loopRenames == renames && entry.loopLock == lock)
        return;
    retireWidget(entry.loop);
    entry.loopSong = slot.song;
    entry.loopItem = loopItem;
    entry.loopNumber = slot.number;
    entry.loopRemovable = removable;
    entry.loopRenames = renames;
    entry.loopLock = lock;
    const ClickLoopCard::Binding binding = itemLoop ? orderLoopBinding(&m_order, *slot.itemId) : shownLoopBinding(slot.song);
    std::function<void(const QString&, const QString&)> onLiveNameKey;
    if (renames)
        onLiveNameKey = loopRenamer(&m_live, &m_order, slot.song, *slot.itemId);
    // A copy, as the slot's song is a reference that ends with the refresh.
    const LiveSongInfo removing = slot.song;
    entry.loop = new ClickLoopCard(binding, slot.number, removable,
        [this, removing] {
            if (m_callbacks.onRemoveSong)
                m_callbacks.onRemoveSong(removing);
        },
        onLiveNameKey, m_order);
    entry.loop->lockName(lock);
    entry.column->insertWidget(0, entry.loop);
    ++m_touched;
    m_tabsDirty = true;
}

// The entry's song row, made once and then brought up to the set's state in place.
void LiveInspectorContent::refreshSongRow(Entry& entry, const SongSlot& slot, const GroupedTracks& grouped)
{
    retireWidget(entry.loop);
    entry.loop = nullptr;
    const LiveSongRow::Inputs in = songRowInputs(slot, grouped);
    const QColor accent = accentOf(m_order);
    if (!entry.row) {
        entry.row = new LiveSongRow(in, accent, songRowCallbacks());
        entry.column->insertWidget(0, entry.row);
        ++m_touched;
        m_tabsDirty = true;
        return;
    }
    entry.row->setAccent(accent);
    // The count is compared across the update: a new value in the row raises m_touched, but the
    // tabs are marked only when its parts changed.
    const int parts = entry.row->partsChanged();
    if (entry.row->update(in))
        ++m_touched;
    if (entry.row->partsChanged() != parts)
        m_tabsDirty = true;
}

LiveSongRow::Inputs LiveInspectorContent::songRowInputs(const SongSlot& slot, const GroupedTracks& grouped) const
{
    const LiveSongInfo& song = slot.song;
    LiveSongRow::Inputs in;
    in.song = song;
    in.number = slot.number;
    in.item = slot.item;
    if (song.hasGroup())
        for (const LiveTrackInfo& track : slot.scene.tracks)
            if (track.i == song.gi) {
                in.groupTrack = track;
                break;
            }
    // Members are passed only for an expanded song. They are looked up by group name, while the
    // group track above is found by index.
    if (song.hasGroup() && m_expanded.contains(slot.id))
        if (auto members = grouped.find(song.g); members != grouped.end())
            in.members = members->second;
    in.returns = slot.scene.returns;
    in.expanded = m_expanded.contains(slot.id);
    in.sectionsOpen = m_sectionsOpen.contains(slot.id);
    // The lookups use different keys: failures go by the song's identity, the removed and
    // unmatched sets by title key, and the original keys by the raw name.
    if (const auto failure = m_live.laneFailures().find(slot.id); failure != m_live.laneFailures().end())
        in.sectionFailure = failure->second;
    in.removed = m_comparison.removed.contains(slot.key);
    in.unmatched = m_live.unmatched().contains(slot.key);
    if (auto orig = m_live.origKeys().find(song.n); orig != m_live.origKeys().end())
        in.origKeyEntry = orig->second;
    in.version = m_order.liveVersion();
    if (slot.item)
        in.badge = m_order.versionTagColor(slot.item->song);
    return in;
}

LiveSongRow::Callbacks LiveInspectorContent::songRowCallbacks()
{
    // A row gets these once and keeps them over later refreshes, so the lambdas here take the song
    // or track as an argument instead of capturing one.
    LiveSongRow::Callbacks cb;
    cb.toggleTracks = [this](const LiveSongInfo& s) { toggleSongTracks(s.identity()); };
    cb.toggleSections = [this](const LiveSongInfo& s) { toggleSections(s); };
    cb.edit = [this](const LiveSongInfo& s) { editSong(s); };
    cb.setSemitones = [this](const LiveSongInfo& s, int64_t semis) { setSemitones(s, semis); };
    cb.groupMute = [this](const LiveTrackInfo& group) { m_live.setMute(group.i, !group.m); };
    cb.remove = [this](const LiveSongInfo& s) {
        if (m_callbacks.onRemoveSong)
            m_callbacks.onRemoveSong(s);
    };
    cb.inlineEditor = [this](const LiveSongInfo& s) -> QWidget* { return m_callbacks.inlineEditor ? m_callbacks.inlineEditor(s) : nullptr; };
    cb.members = memberCallbacks(m_live);
    return cb;
}

// Retires the songs gone from the set and puts the entries in the list's order.
void LiveInspectorContent::placeEntries(std::map<QString, std::unique_ptr<Entry>> entries, const std::vector<QString>& order)
{
    for (auto& [id, gone] : m_entries) {
        retireWidget(gone->box);
        m_tabsDirty = true;
    }
    m_entries = std::move(entries);
    // The same ids in the same order mean that no box is new either, so the column is already
    // right.
    if (order == m_entryOrder)
        return;
    // addWidget appends, so the boxes are all taken out first. A new box isn't in the column yet,
    // and removing it does nothing.
    for (const QString& id : order)
        m_songsColumn->removeWidget(m_entries[id]->box);
    for (const QString& id : order)
        m_songsColumn->addWidget(m_entries[id]->box);
    m_entryOrder = order;
    m_tabsDirty = true;
}

std::vector<LiveSongRow*> LiveInspectorContent::songRows() const
{
    std::vector<LiveSongRow*> rows;
    // Entries that show a click-loop card have no row and are passed over.
    for (const QString& id : m_entryOrder)
        if (auto found = m_entries.find(id); found != m_entries.end() && found->second->row)
            rows.push_back(found->second->row);
    return rows;
}

LiveSongRow* LiveInspectorContent::songRow(const QString& id) const
{
    const auto found = m_entries.find(id);
    // Null both for an unknown id and for an entry that shows a click-loop card.
    return found == m_entries.end() ? nullptr : found->second->row;
}

QWidget* LiveInspectorContent::songEntry(const QString& id) const
{
    const auto found = m_entries.find(id);
    return found == m_entries.end() ? nullptr : found->second->box;
}
