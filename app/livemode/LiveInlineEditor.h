#pragma once
// The section editor the inspector opens under a song of the open set, bound to the running-order
// item of the song's title, and the push of its edits into Live as renamed section locators.
// Every read, write and answer finds the item by its id, so an edit never lands on another item
// after the order changed, and does nothing once the item has gone.
#include "sections/SectionArrangeView.h"
#include "document/Song.h"
#include "live/LiveScene.h"

#include <QHash>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <memory>

class QWidget;
class ZelkLiveModel;
class ZelkModel;

namespace LiveInlineEditor {

// A song's card section names (flags taken off), by the song's URL, for the pane's lifetime.
using CardLabelCache = QHash<QUrl, QStringList>;

// The card's labels: from the cache, else read now and stored once the current redraw is over.
QStringList cardLabels(const std::shared_ptr<CardLabelCache>& cache, const Song& song);

// The editor for a Live song, or null when no running-order item has its title or the item is a
// click loop.
QWidget* make(ZelkModel& model, ZelkLiveModel& live, const LiveSongInfo& song, const std::shared_ptr<CardLabelCache>& cache);

// The editor's bindings to the item with that id: a write that changes the sections or the
// AbleSet switch is carried into Live.
SectionArrangeView::Bindings bindings(ZelkModel& model, ZelkLiveModel& live, const LiveSongInfo& song, const QUuid& itemId,
    const std::shared_ptr<CardLabelCache>& cache);

// Carries the item's current sections into Live, reading the song's lane first when it has not
// been read.
void send(ZelkModel& model, ZelkLiveModel& live, const LiveSongInfo& song, const QUuid& itemId, const std::shared_ptr<CardLabelCache>& cache);
// The same once the lane is held.
void push(ZelkModel& model, ZelkLiveModel& live, const LiveSongInfo& song, const QUuid& itemId, const std::shared_ptr<CardLabelCache>& cache);

} // namespace LiveInlineEditor
