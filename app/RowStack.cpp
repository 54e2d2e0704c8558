#include "RowStack.h"

#include <QEvent>
#include <QResizeEvent>

RowStack::RowStack(QWidget* parent)
    : QWidget(parent)
{
    // Its height is the sum of its rows at its width, set as its minimum once the width is known,
    // so any layout or scroll area around it gives it that room.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
}

RowStack::~RowStack()
{
    // The rows die with the stack after its own members are gone: they must not report back.
    for (QWidget* row : std::as_const(m_watched))
        disconnect(row, &QObject::destroyed, this, nullptr);
}

void RowStack::setRows(const QList<QWidget*>& rows)
{
    QSet<QWidget*> next(rows.begin(), rows.end());
    for (QWidget* row : std::as_const(m_shown))
        if (!next.contains(row))
            row->hide();
    for (QWidget* row : rows) {
        if (row->parentWidget() != this)
            row->setParent(this);
        if (!m_watched.contains(row)) {
            m_watched.insert(row);
            connect(row, &QObject::destroyed, this, [this, row] {
                m_watched.remove(row);
                m_heights.remove(row);
                m_shown.remove(row);
                m_rows.removeAll(row);
            });
        }
    }
    m_rows = rows;
    m_shown = next;
    updateGeometry();
    place();
}

void RowStack::invalidate(QWidget* row)
{
    // Measured again when the rows are next placed (setRows, a resize, a layout request).
    m_heights.remove(row);
    updateGeometry();
}

int RowStack::rowHeight(QWidget* row, int width) const
{
    const auto cached = m_heights.constFind(row);
    if (cached != m_heights.cend() && cached->first == width)
        return cached->second;
    const int height = row->hasHeightForWidth() ? row->heightForWidth(width) : row->sizeHint().height();
    m_heights.insert(row, { width, std::max(0, height) });
    return std::max(0, height);
}

int RowStack::heightForWidth(int width) const
{
    int total = 0;
    for (QWidget* row : m_rows)
        total += rowHeight(row, width);
    return total;
}

QSize RowStack::sizeHint() const { return { 200, minimumHeight() }; }

QSize RowStack::minimumSizeHint() const { return { 0, minimumHeight() }; }

void RowStack::place()
{
    const int width = this->width();
    if (width <= 0)
        return;
    int y = 0;
    for (QWidget* row : std::as_const(m_rows)) {
        const int height = rowHeight(row, width);
        const QRect target(0, y, width, height);
        if (row->geometry() != target)
            row->setGeometry(target);
        if (row->isHidden())
            row->show();
        y += height;
    }
    if (minimumHeight() != y)
        setMinimumHeight(y);
}

void RowStack::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (event->oldSize().width() != event->size().width())
        updateGeometry();
    place();
}

bool RowStack::event(QEvent* event)
{
    // Rows say when their content changed (invalidate); here they only take their places again.
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        place();
        return true;
    }
    return QWidget::event(event);
}
