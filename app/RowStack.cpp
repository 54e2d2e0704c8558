#include "RowStack.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QScrollBar>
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
    m_make = {};
    for (QWidget* row : rows)
        adopt(row);
    m_rows = rows;
    m_shown = next;
    updateGeometry();
    place();
}

void RowStack::adopt(QWidget* row)
{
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

void RowStack::setUniformRows(int count, int height, Maker make)
{
    m_make = std::move(make);
    m_uniformCount = std::max(0, count);
    m_uniformHeight = std::max(1, height);
    setMinimumHeight(m_uniformCount * m_uniformHeight);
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

QRect RowStack::band()
{
    if (!m_lookedForViewport) {
        m_lookedForViewport = true;
        for (QWidget* up = parentWidget(); up; up = up->parentWidget()) {
            if (auto* scroll = qobject_cast<QAbstractScrollArea*>(up)) {
                m_viewport = scroll->viewport();
                connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &RowStack::place);
                break;
            }
        }
    }
    if (!m_viewport)
        return rect();
    const QRect view(mapFrom(m_viewport, QPoint(0, 0)), m_viewport->size());
    const int margin = m_viewport->height();
    return view.adjusted(0, -margin, 0, margin);
}

void RowStack::place()
{
    const int width = this->width();
    if (width <= 0)
        return;
    const QRect shown = band();
    if (m_make) {
        const int first = std::max(0, shown.top() / m_uniformHeight);
        const int last = std::min(m_uniformCount - 1, shown.bottom() / m_uniformHeight);
        QList<QWidget*> made;
        for (int i = first; i <= last; ++i) {
            QWidget* row = m_make(i);
            adopt(row);
            const QRect target(0, i * m_uniformHeight, width, m_uniformHeight);
            if (row->geometry() != target)
                row->setGeometry(target);
            if (row->isHidden())
                row->show();
            made.append(row);
        }
        const QSet<QWidget*> keep(made.begin(), made.end());
        for (QWidget* row : std::as_const(m_shown))
            if (!keep.contains(row))
                row->hide();
        m_rows = made;
        m_shown = keep;
        if (minimumHeight() != m_uniformCount * m_uniformHeight)
            setMinimumHeight(m_uniformCount * m_uniformHeight);
        return;
    }
    int y = 0;
    for (QWidget* row : std::as_const(m_rows)) {
        const int height = rowHeight(row, width);
        const QRect target(0, y, width, height);
        if (row->geometry() != target)
            row->setGeometry(target);
        const bool inView = target.intersects(shown);
        if (inView && row->isHidden())
            row->show();
        else if (!inView && !row->isHidden())
            row->hide();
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
