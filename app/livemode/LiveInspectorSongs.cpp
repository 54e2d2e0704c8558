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

QString LiveInspectorContent::titleKey(const QString& name) const { return LiveOrderComparison::liveKey(name, m_aliases); }

std::optional<QUuid> LiveInspectorContent::firstItemIdWithTitle(const QString& key) const
{
    const auto at = LiveOrderComparison::firstWithTitle(m_order.items(), key);
    if (!at)
        return std::nullopt;
    return m_order.items()[*at].id;
}

void LiveInspectorContent::toggleSongTracks(const QString& id)
{
    if (!m_expanded.remove(id))
        m_expanded.insert(id);
    refresh();
}

void LiveInspectorContent::toggleSections(const LiveSongInfo& song)
{
    const QString id = song.identity();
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
    const std::optional<double> bpm = m_callbacks.bpmForTitle ? m_callbacks.bpmForTitle(key) : std::nullopt;
    m_live.setSongKey(song, semitones, bpm);
    if (m_callbacks.onKeyChanged)
        m_callbacks.onKeyChanged(key, semitones);
}

void LiveInspectorContent::editSong(const LiveSongInfo& song)
{
    if (m_sheet)
        return;
    m_sheet = new LiveSongEditSheet(song, m_live.bridgeIsCurrent(), song.hasGroup(),
        [this, song](const QString& name, bool aup) { applySongEdit(song, name, aup); }, this,
        !m_live.scene() || m_live.scene()->renamesLocators());
    m_sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_sheet, &QDialog::finished, this, [this] { m_sheet = nullptr; });
    m_sheet->open();
}

void LiveInspectorContent::applySongEdit(const LiveSongInfo& song, const QString& name, bool aup)
{
    const QString key = titleKey(song.n);
    if (name != song.n && m_live.bridgeIsCurrent()) {
        const std::optional<QUuid> id = firstItemIdWithTitle(key);
        QPointer<ZelkModel> order(&m_order);
        m_live.renameSong(song, name, std::nullopt, [order, id] {
            if (!order || !id)
                return;
            QSet<QUuid> ids = order->liveRebuildItems();
            ids.insert(*id);
            order->setLiveRebuildItems(ids);
        });
        if (m_callbacks.onSongRenamed)
            m_callbacks.onSongRenamed(key, SetTitles::cleanTitle(name));
    }
    if (song.hasGroup() && aup != song.aup)
        m_live.setTransposeMethod(song, aup, m_callbacks.bpmForTitle ? m_callbacks.bpmForTitle(key) : std::nullopt);
}

QWidget* LiveInspectorContent::junctionFor(Entry& entry, const std::optional<QUuid>& itemId)
{
    std::optional<std::pair<SetItem, SetItem>> pair;
    const std::vector<SetItem>& items = m_order.items();
    if (itemId && m_callbacks.preview)
        for (size_t k = 0; k + 1 < items.size(); ++k)
            if (items[k].id == *itemId) {
                pair.emplace(items[k], items[k + 1]);
                break;
            }
    if (pair == entry.junctionPair && (entry.junction != nullptr) == pair.has_value())
        return entry.junction;
    retireWidget(entry.junction);
    entry.junction = nullptr;
    entry.junctionPair = pair;
    if (!pair)
        return nullptr;
    TransitionView::Inputs in(pair->first, pair->second);
    in.transition = pair->second.transition;
    const QUuid toId = pair->second.id;
    QPointer<ZelkModel> order(&m_order);
    in.onPick = [order, toId](const SongTransition& chosen) {
        if (!order)
            return;
        std::vector<SetItem> items = order->items();
        for (SetItem& item : items) {
            if (item.id != toId)
                continue;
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
    in.crossfadeAvailable = m_order.ownTemplateHasGroups() ? m_order.templateSharesTracks() : m_order.collapseToOneGroup();
    in.context = m_order.rowContext();
    in.live = true;
    entry.junction = new TransitionView(std::move(in));
    m_tabsDirty = true;
    entry.column->addWidget(entry.junction);
    return entry.junction;
}

void LiveInspectorContent::refreshSongs(const LiveScene& scene, const std::map<QString, std::vector<LiveTrackInfo>>& grouped)
{
    const std::vector<LiveSongInfo> songs = scene.songList();
    m_songsHeading->setVisible(!songs.empty());
    const std::vector<SetItem>& items = m_order.items();
    const QColor accent = accentOf(m_order);
    std::map<QString, std::unique_ptr<Entry>> entries;
    std::vector<QString> order;
    for (size_t i = 0; i < songs.size(); ++i) {
        const LiveSongInfo& song = songs[i];
        const QString id = song.identity();
        if (entries.count(id))
            continue; // one entry per id
        const QString key = titleKey(song.n);
        std::optional<QUuid> itemId;
        std::optional<SetItem> item;
        if (const auto at = LiveOrderComparison::firstWithTitle(items, key)) {
            itemId = items[*at].id;
            item = items[*at];
        }
        std::unique_ptr<Entry> entry;
        if (auto found = m_entries.find(id); found != m_entries.end()) {
            entry = std::move(found->second);
            m_entries.erase(found);
        }
        else {
            entry = std::make_unique<Entry>();
            m_tabsDirty = true;
            entry->box = new QWidget;
            entry->column = new QVBoxLayout(entry->box);
            entry->column->setContentsMargins(0, 0, 0, 0);
            entry->column->setSpacing(6);
        }
        const int number = int(i) + 1;
        // A click-loop song that matches an ordinary item of the order is that song: its row.
        if (song.isClickLoop() && (!item || item->isClickLoop())) {
            retireWidget(entry->row);
            entry->row = nullptr;
            const bool itemLoop = item && item->isClickLoop();
            const bool removable = itemLoop && !m_comparison.removed.contains(key);
            const bool renames = itemLoop && m_live.bridgeIsCurrent() && scene.renamesLocators();
            // Its name and key are its locator's name, which this Live keeps as it is.
            const QString lock = itemLoop && !scene.renamesLocators()
                ? QStringLiteral("This Live can't rename locators: rename the click loop in Live.")
                : QString();
            if (!entry->loop || entry->loopSong != song || entry->loopItem != (itemLoop ? item : std::nullopt) || entry->loopNumber != number
                || entry->loopRemovable != removable || entry->loopRenames != renames || entry->loopLock != lock) {
                retireWidget(entry->loop);
                entry->loopSong = song;
                entry->loopItem = itemLoop ? item : std::nullopt;
                entry->loopNumber = number;
                entry->loopRemovable = removable;
                entry->loopRenames = renames;
                entry->loopLock = lock;
                ClickLoopCard::Binding binding;
                std::function<void(const QString&, const QString&)> onLiveNameKey;
                if (!itemLoop) {
                    // Shown only: a loop made from the song's own name and key.
                    auto loop = TemplateSongBuilder::ArrangedSection::makeClickLoop(1);
                    loop.clickLoopName = song.n;
                    loop.clickLoopKey = song.locatorKey().value_or(QString());
                    const SetItem shown = SetItem::makeClickLoop(loop, QUuid::createUuid());
                    binding.read = [shown] { return shown; };
                    binding.write = [](const SetItem&) {};
                } else {
                    QPointer<ZelkModel> model(&m_order);
                    const QUuid loopId = *itemId;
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
                        std::vector<SetItem> all = model->items();
                        for (SetItem& it : all)
                            if (it.id == loopId) {
                                it = changed;
                                model->setItems(all);
                                return;
                            }
                    };
                    if (renames) {
                        QPointer<ZelkLiveModel> live(&m_live);
                        onLiveNameKey = [live, model, song, loopId](const QString& name, const QString& key) {
                            if (!live)
                                return;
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
                }
                const LiveSongInfo removing = song;
                entry->loop = new ClickLoopCard(binding, number, removable,
                    [this, removing] {
                        if (m_callbacks.onRemoveSong)
                            m_callbacks.onRemoveSong(removing);
                    },
                    onLiveNameKey, m_order);
                entry->loop->lockName(lock);
                entry->column->insertWidget(0, entry->loop);
                ++m_touched;
                m_tabsDirty = true;
            }
        } else {
            retireWidget(entry->loop);
            entry->loop = nullptr;
            LiveSongRow::Inputs in;
            in.song = song;
            in.number = number;
            in.item = item;
            if (song.hasGroup())
                for (const LiveTrackInfo& track : scene.tracks)
                    if (track.i == song.gi) {
                        in.groupTrack = track;
                        break;
                    }
            if (song.hasGroup() && m_expanded.contains(id))
                if (auto members = grouped.find(song.g); members != grouped.end())
                    in.members = members->second;
            in.returns = scene.returns;
            in.expanded = m_expanded.contains(id);
            in.sectionsOpen = m_sectionsOpen.contains(id);
            if (const auto failure = m_live.laneFailures().find(id); failure != m_live.laneFailures().end())
                in.sectionFailure = failure->second;
            in.removed = m_comparison.removed.contains(key);
            in.unmatched = m_live.unmatched().contains(key);
            if (auto orig = m_live.origKeys().find(song.n); orig != m_live.origKeys().end())
                in.origKeyEntry = orig->second;
            in.version = m_order.liveVersion();
            if (item)
                in.badge = m_order.versionTagColor(item->song);
            if (!entry->row) {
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
                QPointer<ZelkLiveModel> live(&m_live);
                cb.members.onMute = [live](int64_t i, bool muted) { if (live) live->setMute(i, muted); };
                cb.members.onDb = [live](int64_t i, double db) { if (live) live->setTrackDecibels(i, db); };
                cb.members.onVolume = [live](int64_t i, double v) {
                    if (!live)
                        return;
                    live->setVolumeLocally(i, v);
                    live->commitVolume(i);
                };
                cb.members.onRename = [live](int64_t i, const QString& name) { if (live) live->renameTrack(i, name); };
                cb.members.onToggleSend = [live](int64_t i, int64_t r) { if (live) live->setSend(i, r); };
                entry->row = new LiveSongRow(in, accent, std::move(cb));
                entry->column->insertWidget(0, entry->row);
                ++m_touched;
                m_tabsDirty = true;
            } else {
                entry->row->setAccent(accent);
                const int parts = entry->row->partsChanged();
                if (entry->row->update(in))
                    ++m_touched;
                if (entry->row->partsChanged() != parts)
                    m_tabsDirty = true;
            }
        }
        junctionFor(*entry, itemId);
        entries[id] = std::move(entry);
        order.push_back(id);
    }
    for (auto& [id, gone] : m_entries) {
        retireWidget(gone->box);
        m_tabsDirty = true;
    }
    m_entries = std::move(entries);
    if (order != m_entryOrder) {
        for (const QString& id : order)
            m_songsColumn->removeWidget(m_entries[id]->box);
        for (const QString& id : order)
            m_songsColumn->addWidget(m_entries[id]->box);
        m_entryOrder = order;
        m_tabsDirty = true;
    }
}

std::vector<LiveSongRow*> LiveInspectorContent::songRows() const
{
    std::vector<LiveSongRow*> rows;
    for (const QString& id : m_entryOrder)
        if (auto found = m_entries.find(id); found != m_entries.end() && found->second->row)
            rows.push_back(found->second->row);
    return rows;
}

LiveSongRow* LiveInspectorContent::songRow(const QString& id) const
{
    const auto found = m_entries.find(id);
    return found == m_entries.end() ? nullptr : found->second->row;
}

QWidget* LiveInspectorContent::songEntry(const QString& id) const
{
    const auto found = m_entries.find(id);
    return found == m_entries.end() ? nullptr : found->second->box;
}
