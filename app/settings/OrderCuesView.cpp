/*
 * Shows the template's cues as numbered rows and opens the sheet that reorders them. The pads are
 * held in m_pads, read when the dialog is built and again at each showing, while the order is
 * asked of the model on every rebuild. A changed order therefore needs only refresh(), which
 * guidePadOrderChanged triggers. The dialog does not write the order itself: the reorder sheet
 * stores it in the model, and the rows follow from there.
 */
#include "settings/OrderCuesView.h"

#include "model/ZelkModel.h"
#include "settings/ReorderDrumRackView.h"
#include "settings/SettingsKit.h"
#include "ui/AbletonPalette.h"
#include "ui/TextStyles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

OrderCuesView::OrderCuesView(ZelkModel& model, Confirm confirm, QWidget* parent)
    : QDialog(parent)
    , m_model(model)
    , m_confirm(std::move(confirm))
    , m_list(new QListWidget)
    , m_reorderButton(new QPushButton(QStringLiteral("Reorder drum rack…")))
    , m_done(new QPushButton(QStringLiteral("Done")))
{
    setWindowTitle(QStringLiteral("Order Cues"));
    setFixedSize(420, 540);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 12, 12, 12);
    auto* title = new QLabel(QStringLiteral("Order Cues"));
    title->setFont(TextStyles::font(TextStyle::headline));
    header->addWidget(title);
    header->addStretch(1);
    m_reorderButton->setAutoDefault(false);
    header->addWidget(m_reorderButton);
    m_done->setAutoDefault(false);
    header->addWidget(m_done);
    column->addLayout(header);
    column->addWidget(SettingsKit::divider());
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    column->addWidget(m_list, 1);
    connect(m_reorderButton, &QPushButton::clicked, this, &OrderCuesView::openReorder);
    connect(m_done, &QPushButton::clicked, this, &QDialog::reject);
    connect(&m_model, &ZelkModel::guidePadOrderChanged, this, &OrderCuesView::refresh);
    // The pads have to be in place before the first refresh(), which reads m_pads and not the
    // template.
    m_pads = GuidePadOrder::templatePads();
    refresh();
}

// Works from m_pads and the model, not from the row labels, so a change to the order or fields
// shown in refresh() has to be made here as well.
QStringList OrderCuesView::rowTexts() const
{
    QStringList rows;
    const std::vector<Pad> cues = GuidePadOrder::orderedCues(m_pads, m_model.guidePadOrder());
    for (size_t i = 0; i < cues.size(); ++i)
        rows << QString::number(i + 1) + QLatin1Char(' ') + cues[i].name + QLatin1Char(' ') + AbletonPalette::noteName(int(cues[i].note));
    return rows;
}

ReorderDrumRackView* OrderCuesView::openReorder()
{
    // m_reorder is a QPointer and turns null once the closed sheet is deleted. A call while the
    // sheet exists returns that sheet; a later one builds a new sheet with freshly loaded pads.
    if (m_reorder)
        return m_reorder;
    m_reorder = new ReorderDrumRackView(m_model, m_confirm, this);
    m_reorder->setAttribute(Qt::WA_DeleteOnClose);
    // Blocks this dialog while the sheet is open, yet show() returns at once, so the caller gets
    // the sheet without waiting for it to close.
    m_reorder->setWindowModality(Qt::WindowModal);
    m_reorder->show();
    return m_reorder;
}

void OrderCuesView::showEvent(QShowEvent* event)
{
    m_pads = GuidePadOrder::templatePads();
    refresh();
    QDialog::showEvent(event);
}

void OrderCuesView::refresh()
{
    m_list->clear();
    const QColor tertiary = SettingsKit::tertiary();
    const QColor secondary = SettingsKit::secondary();
    const std::vector<Pad> cues = GuidePadOrder::orderedCues(m_pads, m_model.guidePadOrder());
    for (size_t i = 0; i < cues.size(); ++i) {
        auto* item = new QListWidgetItem(m_list);
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(6, 3, 6, 3);
        auto* position = new QLabel(QString::number(i + 1));
        position->setFixedWidth(28);
        position->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        SettingsKit::setTextColor(position, tertiary);
        layout->addWidget(position);
        auto* name = new QLabel(cues[i].name);
        // Keeps a pad name that contains markup characters from being shown as rich text.
        name->setTextFormat(Qt::PlainText);
        layout->addWidget(name);
        layout->addStretch(1);
        auto* note = new QLabel(AbletonPalette::noteName(int(cues[i].note)));
        note->setFont(TextStyles::monospaced(TextStyles::font(TextStyle::body).pixelSize()));
        SettingsKit::setTextColor(note, secondary);
        layout->addWidget(note);
        // Taken only after the labels are in the layout; the item has no text of its own to give
        // the row a fitting height.
        item->setSizeHint(row->sizeHint());
        m_list->setItemWidget(item, row);
    }
}
ReorderDrumRackView* OrderCuesView::reorderView() const { return m_reorder; }
