/*
 * Lets the user move pads over a fixed row of notes and hands the resulting names to the model.
 * m_noteSlots holds the sorted notes and stays put, while m_pads holds the pads in their working
 * order; a pad's row picks its note. The list widget is rebuilt from m_pads after each change.
 * Keyboard moves change m_pads first through movePads(), whereas a drag changes the list first and
 * takeListOrder() copies the result back. The model hears of it only in applyOrder().
 */
#include "settings/ReorderDrumRackView.h"

#include "model/ZelkModel.h"
#include "settings/SettingsKit.h"
#include "ui/AbletonPalette.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyles.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

ReorderDrumRackView::ReorderDrumRackView(ZelkModel& model, GuidePadOrder::Confirm confirm, QWidget* parent)
    : QDialog(parent)
    , m_model(model)
    , m_confirm(std::move(confirm))
    , m_list(new QListWidget)
    , m_count(SettingsKit::caption(QString(), SettingsKit::secondary()))
    , m_apply(new QPushButton(QStringLiteral("Apply")))
    , m_cancel(new QPushButton(QStringLiteral("Cancel")))
{
    setWindowTitle(QStringLiteral("Reorder drum rack"));
    setFixedSize(540, 560);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 12, 12, 12);
    auto* title = new QLabel(QStringLiteral("Reorder drum rack"));
    title->setFont(TextStyles::font(TextStyle::headline));
    header->addWidget(title);
    header->addStretch(1);
    m_apply->setAutoDefault(false);
    m_cancel->setAutoDefault(false);
    header->addWidget(m_apply);
    header->addWidget(m_cancel);
    column->addLayout(header);
    column->addWidget(SettingsKit::divider());
    m_count->setContentsMargins(12, 6, 12, 0);
    column->addWidget(m_count);
    m_list->setDragDropMode(QAbstractItemView::InternalMove);
    m_list->setDefaultDropAction(Qt::MoveAction);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // The filter sees key presses before the list does, so Ctrl+Up and Ctrl+Down can move a pad
    // instead of the selection.
    m_list->installEventFilter(this);
    column->addWidget(m_list, 1);
    connect(m_apply, &QPushButton::clicked, this, &ReorderDrumRackView::apply);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // A drag in the list moves its items; the pads follow once the drop has settled.
    connect(m_list->model(), &QAbstractItemModel::rowsMoved, this, [this] {
        if (!m_rebuilding)
            QTimer::singleShot(0, this, &ReorderDrumRackView::takeListOrder);
    });
    loadPads();
}

// Starts over from the template and the model's order, dropping moves that were not applied.
void ReorderDrumRackView::loadPads()
{
    const std::vector<GuidePadOrder::Pad> read = GuidePadOrder::templatePads();
    m_noteSlots.clear();
    for (const GuidePadOrder::Pad& pad : read)
        m_noteSlots.push_back(pad.note);
    // Sorting cuts the notes loose from their pads: pads on 38, 36 and 37 give the slots 36, 37
    // and 38, and the first cue sits on 36 whichever note its pad had.
    std::sort(m_noteSlots.begin(), m_noteSlots.end());
    m_pads.clear();
    // Each pad gets a new id, so pads with the same name can still be told apart when the list
    // order is read back.
    for (const GuidePadOrder::Pad& pad : GuidePadOrder::orderedCues(read, m_model.guidePadOrder()))
        m_pads.push_back({ QUuid::createUuid(), pad.name, pad.note, pad.sample });
    rebuild(-1);
}

// Splits the pads into moved and kept and puts the moved ones back as one block. They keep their
// list order whatever the order of positions, and a position outside the list matches nothing.
void ReorderDrumRackView::movePads(const QList<int>& positions, int destination)
{
    std::vector<Pad> moved;
    std::vector<Pad> kept;
    int before = 0;
    for (int i = 0; i < int(m_pads.size()); ++i) {
        if (positions.contains(i)) {
            moved.push_back(m_pads[size_t(i)]);
            if (i < destination)
                ++before;
        } else {
            kept.push_back(m_pads[size_t(i)]);
        }
    }
    // Moved pads that stood before the destination no longer count once taken out. With A B C D E,
    // moving position 1 to destination 3 gives 3 - 1 = 2, so B goes in at index 2 of A C D E: A C
    // B D E. The clamp keeps a destination beyond either end at that end.
    const int at = std::clamp(destination - before, 0, int(kept.size()));
    kept.insert(kept.begin() + at, moved.begin(), moved.end());
    m_pads = kept;
    rebuild(moved.empty() ? -1 : at);
}

void ReorderDrumRackView::apply()
{
    // Without a confirm function the answer counts as no, and the sheet stays open with nothing
    // stored.
    const bool agreed = m_confirm
        && m_confirm(this, QStringLiteral("Apply new pad order?"),
            QStringLiteral("New guide lanes will use this order. Songs already converted keep their existing layout."));
    if (agreed)
        applyOrder();
}

// Stores without asking; apply() is the way in that asks first.
void ReorderDrumRackView::applyOrder()
{
    QStringList order;
    // Upper-cased because orderedCues() matches the order's names against exact upper-case ones.
    for (const Pad& pad : m_pads)
        order << pad.name.toUpper();
    m_model.setGuidePadOrder(order);
    accept();
}

// The note belongs to the row, not to the pad. A row beyond the slots falls back to its pad's own
// note, so the row must be a valid index into m_pads.
int64_t ReorderDrumRackView::slotNote(size_t row) const { return row < m_noteSlots.size() ? m_noteSlots[row] : m_pads[row].note; }

QStringList ReorderDrumRackView::rowTexts() const
{
    QStringList rows;
    for (size_t i = 0; i < m_pads.size(); ++i)
        rows << AbletonPalette::noteName(int(slotNote(i))) + QLatin1Char(' ') + m_pads[i].name;
    return rows;
}

// Brings m_pads in line with the list after a drag, matching rows to pads by id. It runs from a
// zero timer because rebuild() clears the list, which must not happen while the list is still
// moving its rows.
void ReorderDrumRackView::takeListOrder()
{
    std::vector<Pad> next;
    int selected = -1;
    for (int i = 0; i < m_list->count(); ++i) {
        const QUuid id = m_list->item(i)->data(Qt::UserRole).toUuid();
        const auto it = std::find_if(m_pads.begin(), m_pads.end(), [&](const Pad& pad) { return pad.id == id; });
        if (it != m_pads.end())
            next.push_back(*it);
        if (m_list->item(i)->isSelected())
            selected = i;
    }
    // The new order counts only if it accounts for as many pads as before; otherwise the old one
    // stays and the rebuild puts the list back.
    if (next.size() == m_pads.size())
        m_pads = next;
    // Needed after a good move too, since the dragged rows still show the notes of their old
    // places.
    rebuild(selected);
}

void ReorderDrumRackView::rebuild(int selectedRow)
{
    // While this is set, moved rows do not schedule takeListOrder().
    m_rebuilding = true;
    m_list->clear();
    const QColor secondary = SettingsKit::secondary();
    const QColor tertiary = SettingsKit::tertiary();
    for (size_t i = 0; i < m_pads.size(); ++i) {
        auto* item = new QListWidgetItem(m_list);
        item->setData(Qt::UserRole, m_pads[i].id);
        // Without the drop flag on the items, a pad can be dropped between rows but not onto
        // another pad.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(6, 3, 6, 3);
        layout->setSpacing(12);
        auto* note = new QLabel(AbletonPalette::noteName(int(slotNote(i))));
        note->setFont(TextStyles::monospaced(TextStyles::font(TextStyle::body).pixelSize()));
        // Each row has a layout of its own, so fixed widths are what line the columns up.
        note->setFixedWidth(46);
        SettingsKit::setTextColor(note, secondary);
        layout->addWidget(note);
        auto* name = new QLabel(m_pads[i].name);
        name->setTextFormat(Qt::PlainText);
        name->setFixedWidth(170);
        layout->addWidget(name);
        auto* sample = new QLabel(m_pads[i].sample);
        sample->setTextFormat(Qt::PlainText);
        sample->setFont(TextStyles::font(TextStyle::caption));
        SettingsKit::setTextColor(sample, tertiary);
        layout->addWidget(sample);
        layout->addStretch(1);
        auto* handle = new QLabel;
        handle->setPixmap(SymbolIcon::pixmap(QStringLiteral("line.3.horizontal"), QSize(14, 14), tertiary));
        layout->addWidget(handle);
        item->setSizeHint(row->sizeHint());
        m_list->setItemWidget(item, row);
    }
    // A row of -1, as after loading, leaves nothing selected.
    if (selectedRow >= 0 && selectedRow < m_list->count())
        m_list->setCurrentRow(selectedRow);
    m_count->setText(QStringLiteral("Drag pads to change which note each cue sits on. ") + QString::number(m_pads.size())
        + QStringLiteral(" pads."));
    m_rebuilding = false;
}

bool ReorderDrumRackView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const int row = m_list->currentRow();
        if ((key->modifiers() & Qt::ControlModifier) && row >= 0) {
            if (key->key() == Qt::Key_Up && row > 0) {
                movePads({ row }, row - 1);
                return true;
            }
            if (key->key() == Qt::Key_Down && row + 1 < int(m_pads.size())) {
                // The destination is counted before the move, so one step down is row + 2: from
                // row 1 that is 3, less the pad itself, which gives index 2. With row + 1 the pad
                // would land where it was. At either end the key goes on to the list as usual.
                movePads({ row }, row + 2);
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}
