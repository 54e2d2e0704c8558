/*
 * Builds one slot widget per item of the model and keeps the set of slots in step with it. Each
 * listed model signal runs sync, which reuses slots by item id, rebuilds their inputs and puts
 * them in order above the append row and drop zone. Edits travel the other way: a row's callback
 * finds its item by id, changes a copy of the items and hands it to the model. Drag targets meet
 * in the shared drop index, whose change signal redraws the insertion lines. Swipe offsets pass
 * through setSwipe, which drives the slots' positions.
 */
#include "RunningOrderList.h"

#include "AddSongButton.h"
#include "common/Indicators.h"
#include "RowGestures.h"
#include "TransitionPreviewPlayer.h"
#include "model/ZelkModel.h"
#include "ui/Motion.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyles.h"
#include "ui/VisualFocusOrder.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

namespace {

// The zone keeps at least this height even when the rows fill the view, so there is still a target
// for dropping at the end.
constexpr int dropZoneMinimum = 160;
// Used both as the slide's duration and as the delay before the item leaves the model, so the row
// is gone from sight when it is removed.
constexpr int removalMilliseconds = 160;

// The whole text becomes one entry, with no splitting into lines. A null or textless payload gives
// an empty list, which the drop methods report as not taken.
QStringList droppedTexts(const QMimeData* mime)
{
    if (!mime || !mime->hasText())
        return {};
    return { mime->text() };
}

} // namespace

void DropIndex::set(std::optional<int> value)
{
    // Drag events can repeat the same target, so an equal value, including empty over empty, emits
    // nothing and spares the slots a new layout.
    if (m_value == value)
        return;
    m_value = value;
    emit changed();
}

// ---- One row's slot

RowSlot::RowSlot(RunningOrderList& list, RunningRow* row, const QUuid& id)
    : m_list(list)
    , m_row(row)
    , m_id(id)
    , m_layout(new QVBoxLayout(this))
    , m_remove(new QPushButton(QStringLiteral("Remove"), this))
    , m_line(new InsertionLine(list.model(), this))
{
    setAcceptDrops(true);
    setAttribute(Qt::WA_Hover);
    m_layout->setContentsMargins(12, 4, 12, 4);
    m_layout->addWidget(row);

    m_remove->setIcon(QIcon(SymbolIcon::pixmap(QStringLiteral("trash"), QSize(14, 14), Qt::white)));
    QFont font = TextStyles::font(TextStyle::callout);
    font.setWeight(QFont::Medium);
    m_remove->setFont(font);
    m_remove->setStyleSheet(QStringLiteral("QPushButton { color: white; background: #ff3b30; border: none; border-radius: 10px; }"));
    m_remove->setToolTip(QStringLiteral("Take this song out of the running order"));
    m_remove->hide();
    connect(m_remove, &QPushButton::clicked, this, [this] { m_list.removeAnimated(m_id); });
    m_line->hide();
    // The Remove button shares the slot with the row, so the row must be on top to cover it until
    // it slides aside.
    row->raise();
}

void RowSlot::setOffset(double x, bool removeShown)
{
    m_offset = x;
    m_remove->setVisible(removeShown);
    place();
}

void RowSlot::setTargeted(bool on)
{
    // A target row gets 10 more pixels of top margin (14 instead of 4), which opens a gap for the
    // insertion line above it.
    m_layout->setContentsMargins(12, on ? 14 : 4, 12, 4);
    m_line->setVisible(on);
    place();
}

bool RowSlot::event(QEvent* event)
{
    // The base class goes first. The layout puts the row back at its unshifted position on these
    // events, so place must run afterwards to restore the slide offset and refit the button and
    // line.
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)
        place();
    return handled;
}

void RowSlot::place()
{
    // The layout puts the row in its place; the slide moves it sideways over the Remove button.
    const QRect home = m_layout->contentsRect();
    // Only the x position is shifted; the y position stays as the layout chose it.
    m_row->move(home.left() + int(std::lround(m_offset)), m_row->y());
    // The button grows with the slide, leaving a 6 pixel gap to the row, but is never narrower
    // than 96. At offset -96 the sum gives 90, so 96 is used; at -200 it gives 194.
    const int width = std::max(96, int(std::lround(-6 - m_offset)));
    // QRect's right() is the last pixel inside the rectangle, so 1 is added to line the button up
    // with the true right edge.
    m_remove->setGeometry(home.right() + 1 - width, m_row->y(), width, m_row->height());
    m_line->setGeometry(12, 0, std::max(0, this->width() - 24), m_line->sizeHint().height());
    // The stacking is renewed on each placement: row above button, insertion line above both.
    m_row->raise();
    m_line->raise();
}

void RowSlot::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    m_list.hoverRow(m_id, true);
}

void RowSlot::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_list.hoverRow(m_id, false);
}

void RowSlot::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_pressAt = event->position().toPoint();
    QWidget::mousePressEvent(event);
}

void RowSlot::mouseMoveEvent(QMouseEvent* event)
{
    // A drag needs the left button held and the pointer moved from the press point by at least the
    // platform's drag distance, so a slightly shaky click does not start one.
    if (!(event->buttons() & Qt::LeftButton) || (event->position().toPoint() - m_pressAt).manhattanLength() < QApplication::startDragDistance()) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    // The drag object takes ownership of the mime data, and Qt deletes the drag itself when it is
    // over.
    auto* drag = new QDrag(this);
    auto* mime = new QMimeData;
    mime->setText(RunningOrderList::dragPayload(m_id));
    drag->setMimeData(mime);
    drag->setPixmap(m_row->grab());
    // The event position is relative to the slot and the picture shows only the row, so the row's
    // position is subtracted to keep the picture under the pointer where it was grabbed.
    drag->setHotSpot(event->position().toPoint() - m_row->pos());
    // This returns only when the drag has ended. The list may have been synced by the drop in the
    // meantime, so nothing of the slot is used after it.
    drag->exec(Qt::MoveAction | Qt::CopyAction);
}

void RowSlot::dragEnterEvent(QDragEnterEvent* event)
{
    if (!event->mimeData()->hasText())
        return;
    // Without accepting the entry, Qt would not deliver the move and drop events that follow.
    event->acceptProposedAction();
    m_list.rowTargeted(true, m_index);
}

void RowSlot::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasText())
        event->acceptProposedAction();
}

void RowSlot::dragLeaveEvent(QDragLeaveEvent*) { m_list.rowTargeted(false, m_index); }

void RowSlot::dropEvent(QDropEvent* event)
{
    // The slot's index means "insert before this row". The event is accepted only if the model
    // took something, so the drag's source learns the real outcome.
    if (m_list.rowDrop(droppedTexts(event->mimeData()), m_index))
        event->acceptProposedAction();
    else
        event->ignore();
}

// ---- The drop zone

DropZone::DropZone(RunningOrderList& list)
    : m_list(list)
    , m_line(new InsertionLine(list.model(), this))
{
    setAcceptDrops(true);
    setMinimumHeight(dropZoneMinimum);
    m_line->hide();
}

void DropZone::setTargeted(bool on) { m_line->setVisible(on); }

void DropZone::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_line->setGeometry(12, 0, std::max(0, width() - 24), m_line->sizeHint().height());
}

void DropZone::dragEnterEvent(QDragEnterEvent* event)
{
    if (!event->mimeData()->hasText())
        return;
    event->acceptProposedAction();
    // The zone stores no index of its own; the list turns this into the current item count, the
    // place after the last row.
    m_list.appendTargeted(true);
}

void DropZone::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasText())
        event->acceptProposedAction();
}

void DropZone::dragLeaveEvent(QDragLeaveEvent*) { m_list.appendTargeted(false); }

void DropZone::dropEvent(QDropEvent* event)
{
    if (m_list.appendDrop(droppedTexts(event->mimeData())))
        event->acceptProposedAction();
    else
        event->ignore();
}

// ---- The list

RunningOrderList::RunningOrderList(ZelkModel& model, TransitionPreviewPlayer* preview, bool allowsAddRemove, DropIndex* dropIndex, QWidget* parent)
    : QScrollArea(parent)
    , m_model(model)
    , m_preview(preview)
    , m_allowsAddRemove(allowsAddRemove)
    , m_dropIndex(dropIndex ? dropIndex : new DropIndex(this))
    , m_gestures(new RowGestures(this))
    , m_content(new QWidget)
    , m_column(new QVBoxLayout(m_content))
    , m_zone(new DropZone(*this))
{
    setObjectName(QStringLiteral("runningOrderList"));
    setAccessibleName(QStringLiteral("Running order"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    if (m_allowsAddRemove) {
        // The append row exists only when adding is allowed; otherwise the pointer stays null.
        m_appendRow = new QWidget;
        auto* row = new QHBoxLayout(m_appendRow);
        row->setContentsMargins(12, 2, 12, 4);
        row->setSpacing(6);
        row->addWidget(new AddSongButton(model));
        row->addStretch(1);
        m_column->addWidget(m_appendRow);
    }
    // Rows are later inserted from position 0, which keeps the append row and this zone below
    // them.
    m_column->addWidget(m_zone);
    m_column->addStretch(0);
    setWidget(m_content);
    // Rows change height as they are rebuilt; the drop zone follows.
    m_content->installEventFilter(this);

    m_gestures->scroll = this;
    // A swipe past the removal distance takes the same animated path as a click on Remove.
    m_gestures->removal = [this](const QUuid& id) { removeAnimated(id); };

    connect(m_dropIndex, &DropIndex::changed, this, &RunningOrderList::followDropIndex);
    // Alt+Up and Alt+Down move the row the keyboard is in.
    for (const auto& [key, by] : { std::pair { Qt::Key_Up, -1 }, std::pair { Qt::Key_Down, 1 } }) {
        // The shortcut works only while the focus is in the list or one of its children, so Alt
        // with the arrows stays free elsewhere in the window.
        auto* shortcut = new QShortcut(QKeySequence(Qt::ALT | key), this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
        // The init-capture makes a copy because a structured binding cannot be captured directly
        // before C++20.
        connect(shortcut, &QShortcut::activated, this, [this, by = by] {
            if (const std::optional<QUuid> id = focusedRow())
                moveItem(*id, by);
        });
    }
    // These signals can each change what some row displays, and a row's inputs also depend on its
    // neighbour, so the whole list is synced instead of a single row.
    for (auto signal : { &ZelkModel::itemsChanged, &ZelkModel::liveVersionChanged, &ZelkModel::defaultGapBarsChanged,
             &ZelkModel::templateSharesTracksChanged, &ZelkModel::collapseToOneGroupChanged, &ZelkModel::ownTemplateInfoChanged,
             &ZelkModel::setBaseChanged, &ZelkModel::versionTagsChanged, &ZelkModel::mtFlagsChanged, &ZelkModel::clickDefaultChanged,
             &ZelkModel::midiAvailChanged, &ZelkModel::guideConflictsChanged, &ZelkModel::headerFailuresChanged,
             &ZelkModel::readFailuresChanged })
        connect(&m_model, signal, this, &RunningOrderList::sync);
    sync();
}

// The gestures object is a child and outlives this destructor's body, so its monitor is taken down
// here, while the list its callbacks point to is still whole.
RunningOrderList::~RunningOrderList() { m_gestures->removeMonitor(); }

QString RunningOrderList::dragPayload(const QUuid& id) { return ZelkModel::itemPayload(id); }

QList<RowSlot*> RunningOrderList::rowSlots() const { return m_order; }

RowSlot* RunningOrderList::slotFor(const QUuid& id) const { return m_slots.value(id); }

// The index must be below the item count, as it is not checked here.
RunningRow::Inputs RunningOrderList::inputsFor(size_t index) const
{
    const std::vector<SetItem>& items = m_model.items();
    const SetItem& item = items[index];
    RunningRow::Inputs in(item);
    in.number = int(index) + 1;
    in.count = int(items.size());
    in.context = m_model.rowContext();
    // A transition is stored on the item it leads into, so a row shows the one held by its
    // successor. With three items, row 0 shows the transition of item 1, and row 2 has neither a
    // next item nor a transition.
    if (index + 1 < items.size()) {
        in.next = items[index + 1];
        in.nextTransition = items[index + 1].transition;
    }
    in.version = m_model.versionTagColor(item.song);
    in.tooNew = m_model.isTooNew(item.song);
    // Click loops skip the lookup, so their row never gets an unreadable text.
    if (!item.isClickLoop())
        if (const std::optional<ReadReason> reason = m_model.unreadableReason(item.song.songKey()))
            in.unreadable = reason->description();
    in.forcedAudioGuide = !m_model.midiAvailability(item);
    in.forcedAudioClick = m_model.forcedAudioClick(item);
    in.conflicts = m_model.itemGuideConflicts(item);
    // Which setting decides depends on the template: with groups of its own, whether it shares
    // tracks; without, whether everything collapses to one group.
    in.crossfadeAvailable = m_model.ownTemplateHasGroups() ? m_model.templateSharesTracks() : m_model.collapseToOneGroup();
    in.allowsRemove = m_allowsAddRemove;
    return in;
}

RunningRow::Actions RunningOrderList::actionsFor(const SetItem& item)
{
    const QUuid id = item.id;
    RunningRow::Actions actions;
    // The row may call these after the list is gone, so each callback holds a guarded pointer and
    // does nothing once that is null. They capture the item's id and not its index, which changes
    // with reordering.
    QPointer<RunningOrderList> self(this);
    // Reads the current item from the model, falling back to the item as it was when the row was
    // last synced if the list or the item no longer exists.
    actions.item.read = [self, id, item] { return self ? self->itemValue(id, item) : item; };
    actions.item.write = [self](const SetItem& value) {
        if (self)
            self->setItemValue(value);
    };
    actions.onPickTransition = [self, id](const SongTransition& transition) {
        if (self)
            self->pickTransition(id, transition);
    };
    actions.onSetKey = [self, id](const MusicalKey& key) {
        if (self)
            self->setKey(id, key);
    };
    // This path removes the item at once, without the slide that removeAnimated plays.
    actions.onRemove = [self, id] {
        if (self)
            self->model().removeItem(id);
    };
    actions.onMove = [self, id](int by) {
        if (self)
            self->moveItem(id, by);
    };
    actions.preview = m_preview;
    return actions;
}

void RunningOrderList::sync()
{
    const std::vector<SetItem>& items = m_model.items();
    QList<RowSlot*> order;
    QSet<QUuid> present;
    for (size_t i = 0; i < items.size(); ++i) {
        const SetItem& item = items[i];
        present.insert(item.id);
        // Looking slots up by id means a moved item keeps its widget; only a new id gets a new
        // one.
        RowSlot* slot = m_slots.value(item.id);
        if (!slot) {
            auto* row = new RunningRow(inputsFor(i), actionsFor(item), m_model);
            slot = new RowSlot(*this, row, item.id);
            m_slots.insert(item.id, slot);
        } else {
            slot->row()->setInputs(inputsFor(i), actionsFor(item));
        }
        // Set for reused slots too, because drops and the insertion line go by this index.
        slot->setIndex(int(i));
        order.append(slot);
    }
    for (auto it = m_slots.begin(); it != m_slots.end();) {
        if (!present.contains(it.key())) {
            it.value()->hide();
            // Deletion is deferred because sync can run inside a callback from this very row, such
            // as its remove action.
            it.value()->deleteLater();
            it = m_slots.erase(it);
        } else {
            ++it;
        }
    }
    // The layout is left alone when the order is unchanged, so a plain edit does not take rows out
    // and put them back. Slots dropped above are still alive here, so the old order can be walked.
    if (order != m_order) {
        for (RowSlot* slot : std::as_const(m_order))
            if (present.contains(slot->id()))
                m_column->removeWidget(slot);
        // Inserting at 0, 1, 2 and so on places the rows ahead of the append row and the zone.
        for (int i = 0; i < order.size(); ++i) {
            m_column->insertWidget(i, order[i]);
            order[i]->show();
        }
        m_order = order;
    }
    // The swiped item has gone, so any running slide is stopped and the swipe state cleared.
    if (m_swipeID && !present.contains(*m_swipeID))
        setSwipe(std::nullopt, 0);
    // Indexes and the row count may have changed, so the insertion line is matched to its slot
    // again.
    followDropIndex();
    // Waits for the event loop so that the new rows have been laid out before the zone's top is
    // measured.
    QTimer::singleShot(0, this, [self = QPointer<RunningOrderList>(this)] {
        if (self)
            self->updateAppendRowHeight();
    });
    emit rowsSynced();
}

void RunningOrderList::actedOn(const QUuid& id)
{
    // The control the keyboard is on, when it is in that row, by its name (a remade row has a
    // namesake).
    m_lastRow = id;
    // Cleared first, so a name from an earlier edit cannot survive when the focus is outside this
    // row.
    m_lastRole.clear();
    RowSlot* slot = m_slots.value(id);
    QWidget* focused = QApplication::focusWidget();
    // An inactive application has no focus widget, but the window still remembers which of its
    // widgets held the focus.
    if (!focused && window())
        focused = window()->focusWidget();
    if (!slot || !focused || !slot->isAncestorOf(focused))
        return;
    // Climbs from the focused widget to the nearest one with a name, stopping at the slot. If none
    // has a name, the role stays empty and focusRememberedRow takes the row's first control.
    for (QWidget* named = focused; named && named != slot; named = named->parentWidget())
        if (!named->objectName().isEmpty()) {
            m_lastRole = named->objectName();
            return;
        }
}

std::optional<QUuid> RunningOrderList::focusedRow() const
{
    // Climbs from the focused widget until it meets a slot. A slot that is not inside this list
    // counts as no row.
    for (QWidget* up = QApplication::focusWidget(); up && up != this; up = up->parentWidget())
        if (auto* slot = qobject_cast<RowSlot*>(up))
            return isAncestorOf(slot) ? std::optional<QUuid>(slot->id()) : std::nullopt;
    return std::nullopt;
}

bool RunningOrderList::moveItem(const QUuid& id, int by)
{
    const std::vector<SetItem>& items = m_model.items();
    const auto found = std::find_if(items.begin(), items.end(), [&](const SetItem& item) { return item.id == id; });
    if (found == items.end())
        return false;
    const int64_t from = found - items.begin();
    const int64_t to = from + by;
    // Rejects a zero step and any target outside the list, so the first row cannot go up or the
    // last one down.
    if (by == 0 || to < 0 || to >= int64_t(items.size()))
        return false;
    // Must come before the model changes, since the change syncs the rows and can move the focus.
    // For the drop index, an item at 2 moving down passes 4, and moving up passes 1.
    actedOn(id);
    // The drop index counts places before the item is taken out.
    m_model.dropItemPayload(ZelkModel::itemPayload(id), by < 0 ? to : to + 1);
    QTimer::singleShot(0, this, [self = QPointer<RunningOrderList>(this), id] {
        if (!self)
            return;
        // Forces the pending layout now, as scrolling to the slot would otherwise use its old
        // position.
        self->widget()->layout()->activate();
        // The whole row at its new place, and the control the keyboard is on.
        if (RowSlot* slot = self->slotFor(id))
            self->ensureWidgetVisible(slot, 0, 0);
        QWidget* focused = QApplication::focusWidget();
        if (focused && self->isAncestorOf(focused))
            VisualFocusOrder::reveal(focused);
    });
    return true;
}

bool RunningOrderList::focusRememberedRow()
{
    RowSlot* slot = m_lastRow ? m_slots.value(*m_lastRow) : nullptr;
    if (!slot || !slot->isVisible())
        return false;
    RunningRow* row = slot->row();
    if (!row->isLive()) {
        // Focus on a row that is not live yet makes it live and moves on to its first control.
        row->setFocus(Qt::OtherFocusReason);
    } else {
        // Looks for the control by its remembered name, since the widget itself may have been
        // replaced.
        QWidget* control = m_lastRole.isEmpty() ? nullptr : row->findChild<QWidget*>(m_lastRole);
        // A control that is hidden, disabled or outside the Tab order cannot usefully take the
        // focus back, so the first one in the row's visual order is used.
        if (!control || !control->isVisible() || !control->isEnabled() || !(control->focusPolicy() & Qt::TabFocus)) {
            const QList<QWidget*> controls = VisualFocusOrder::chain(row);
            control = controls.isEmpty() ? nullptr : controls.first();
        }
        if (!control)
            return false;
        control->setFocus(Qt::OtherFocusReason);
    }
    // The focus may have moved on from where it was set, so whatever holds it now is scrolled into
    // view.
    VisualFocusOrder::reveal(QApplication::focusWidget() ? QApplication::focusWidget() : row);
    return true;
}

SetItem RunningOrderList::itemValue(const QUuid& id, const SetItem& drawn) const
{
    for (const SetItem& item : m_model.items())
        if (item.id == id)
            return item;
    return drawn;
}

void RunningOrderList::setItemValue(const SetItem& value)
{
    // Works on a copy and gives the whole list back through setItems. An item that has vanished in
    // the meantime is left out and the edit is dropped.
    std::vector<SetItem> items = m_model.items();
    const auto found = std::find_if(items.begin(), items.end(), [&](const SetItem& item) { return item.id == value.id; });
    if (found == items.end())
        return;
    // The focused control is recorded before setItems, because the sync it leads to may rebuild
    // the row.
    actedOn(value.id);
    *found = value;
    m_model.setItems(items);
}

void RunningOrderList::pickTransition(const QUuid& rowID, const SongTransition& transition)
{
    std::vector<SetItem> items = m_model.items();
    const auto found = std::find_if(items.begin(), items.end(), [&](const SetItem& item) { return item.id == rowID; });
    // The transition is written to the following item, matching inputsFor: picking on row 1
    // changes item 2. The last row has no successor, so nothing happens.
    if (found == items.end() || found + 1 == items.end())
        return;
    actedOn(rowID);
    (found + 1)->transition = transition;
    m_model.setItems(items);
}

void RunningOrderList::setKey(const QUuid& rowID, const MusicalKey& key)
{
    std::vector<SetItem> items = m_model.items();
    const auto found = std::find_if(items.begin(), items.end(), [&](const SetItem& item) { return item.id == rowID; });
    if (found == items.end())
        return;
    actedOn(rowID);
    found->song.key = key;
    m_model.setItems(items);
}

bool RunningOrderList::rowDrop(const QStringList& texts, int index)
{
    bool taken = false;
    for (const QString& text : texts) {
        // The text is first tried as an item being reordered. Only if the model refuses it, and
        // adding is allowed, is it tried as a song from the library.
        if (m_model.dropItemPayload(text, index))
            taken = true;
        else if (m_allowsAddRemove && m_model.insertDroppedSongURL(text, index))
            taken = true;
    }
    // A drop is not followed by a leave event, so the target has to be cleared here, whether or
    // not anything was taken.
    m_dropIndex->set(std::nullopt);
    return taken;
}

bool RunningOrderList::appendDrop(const QStringList& texts)
{
    bool taken = false;
    for (const QString& text : texts) {
        // The count is read again for each text, since an earlier one may have made the list
        // longer.
        if (m_model.dropItemPayload(text, int64_t(m_model.items().size())))
            taken = true;
        else if (m_allowsAddRemove && m_model.insertDroppedSong(text))
            taken = true;
    }
    m_dropIndex->set(std::nullopt);
    return taken;
}

void RunningOrderList::rowTargeted(bool targeted, int index)
{
    if (targeted)
        m_dropIndex->set(index);
    else if (m_dropIndex->value() == index)
        m_dropIndex->set(std::nullopt);
}

void RunningOrderList::appendTargeted(bool targeted) { rowTargeted(targeted, int(m_model.items().size())); }

void RunningOrderList::followDropIndex()
{
    const std::optional<int> at = m_dropIndex->value();
    for (RowSlot* slot : std::as_const(m_order))
        slot->setTargeted(at && *at == slot->index());
    // An index equal to the number of rows means the end of the list, which belongs to the zone:
    // with 5 rows, indexes 0 to 4 light a slot and 5 lights the zone.
    m_zone->setTargeted(at && *at == int(m_order.size()));
    // Started only when there is a target; clearing the index does not stop the timer here.
    if (at)
        m_gestures->startEdgeTimer();
}

void RunningOrderList::hoverRow(const QUuid& id, bool inside)
{
    if (inside)
        m_gestures->hovered = id;
    else if (m_gestures->hovered == id)
        m_gestures->hovered.reset();
}

void RunningOrderList::setSwipe(std::optional<QUuid> id, double x, int milliseconds)
{
    // At most one slide runs at a time. Stopping it early does not emit finished, so the old
    // slide's end state is not applied over the new one.
    if (m_slide) {
        m_slide->stop();
        m_slide->deleteLater();
        m_slide = nullptr;
    }
    // Keeps the stored state and the slots in agreement: the given row gets the offset and its
    // Remove button, and the others go back to 0 with theirs hidden.
    auto apply = [this](const std::optional<QUuid>& which, double offset) {
        m_swipeID = which;
        m_swipeX = offset;
        for (RowSlot* slot : std::as_const(m_order)) {
            const bool swiped = which && slot->id() == *which;
            slot->setOffset(swiped ? offset : 0, swiped);
        }
    };
    // A row sliding back home keeps its own id until it is there.
    const std::optional<QUuid> moving = id ? id : m_swipeID;
    // Applies the state at once when no time is given, motion is reduced, no row is involved or
    // the offset is already right.
    if (milliseconds <= 0 || Motion::reduceMotion() || !moving || m_swipeX == x) {
        apply(id, x);
        return;
    }
    m_slide = new QVariantAnimation(this);
    // Starts from the present offset, so a slide interrupted at -40 carries on from there without
    // a jump.
    m_slide->setStartValue(m_swipeX);
    m_slide->setEndValue(x);
    m_slide->setDuration(milliseconds);
    m_slide->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_slide, &QVariantAnimation::valueChanged, this, [apply, moving](const QVariant& value) { apply(moving, value.toDouble()); });
    // The requested id is applied only at the end. When it is empty, this is the moment the row
    // stops being the swiped one and its button hides.
    connect(m_slide, &QVariantAnimation::finished, this, [apply, id, x] { apply(id, x); });
    m_slide->start();
}

void RunningOrderList::removeAnimated(const QUuid& id)
{
    // The row is leaving, so the gestures must not go on treating it as the open one.
    m_gestures->open.reset();
    const double width = viewport() ? viewport()->width() : 500;
    if (Motion::reduceMotion()) {
        setSwipe(std::nullopt, 0);
        m_model.removeItem(id);
        return;
    }
    setSwipe(id, -width, removalMilliseconds);
    // The removal hangs on its own timer and not on the slide's end, so it still happens if
    // another swipe stops the slide. With the list as context, the timer is dropped if the list is
    // destroyed first.
    QTimer::singleShot(removalMilliseconds, this, [this, id] {
        setSwipe(std::nullopt, 0);
        const auto& items = m_model.items();
        // The item may have been removed by other means during the delay.
        if (std::any_of(items.begin(), items.end(), [&](const SetItem& item) { return item.id == id; }))
            m_model.removeItem(id);
    });
}

void RunningOrderList::updateAppendRowHeight()
{
    // The room from the zone's top to the bottom of the view, seen from the list's start.
    const int top = m_zone->mapTo(m_content, QPoint(0, 0)).y();
    const QMargins insets = viewportMargins();
    const double room = AppendRowProbe::remainingHeight(viewport()->height(), insets.top(), insets.bottom(), top);
    // Setting the minimum height causes another layout and so another measurement; ignoring
    // changes of up to half a pixel lets that cycle settle.
    if (std::abs(room - m_appendRowHeight) <= 0.5)
        return;
    m_appendRowHeight = room;
    // A room of 400.6 gives 401, while 90 gives the minimum of 160. The stored height stays the
    // unclamped value.
    m_zone->setMinimumHeight(std::max(int(std::lround(room)), dropZoneMinimum));
}

bool RunningOrderList::eventFilter(QObject* watched, QEvent* event)
{
    // Measuring waits until the content's layout has finished with this event. The event itself
    // still goes to the base class, which uses it to update the scroll bars.
    if (watched == m_content && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize))
        QTimer::singleShot(0, this, [self = QPointer<RunningOrderList>(this)] {
            if (self)
                self->updateAppendRowHeight();
        });
    return QScrollArea::eventFilter(watched, event);
}

void RunningOrderList::showEvent(QShowEvent* event)
{
    QScrollArea::showEvent(event);
    // The monitor watches the whole application, so it runs only while the list is shown and only
    // where swiping to remove is allowed.
    if (m_allowsAddRemove && !m_gestures->monitorInstalled()) {
        m_gestures->moved = [this](std::optional<QUuid> id, double x, int ms) { setSwipe(id, x, ms); };
        m_gestures->installMonitor();
    }
    QTimer::singleShot(0, this, [self = QPointer<RunningOrderList>(this)] {
        if (self)
            self->updateAppendRowHeight();
    });
}

void RunningOrderList::hideEvent(QHideEvent* event)
{
    QScrollArea::hideEvent(event);
    // The next showEvent installs it again, so hiding and showing the list keeps the two in
    // balance.
    m_gestures->removeMonitor();
}

void RunningOrderList::resizeEvent(QResizeEvent* event)
{
    // The base class goes first so that the viewport has its new size when it is measured.
    QScrollArea::resizeEvent(event);
    updateAppendRowHeight();
}
