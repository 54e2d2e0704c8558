/*
 * Places items from left to right and wraps them into rows, each as high as its highest item.
 * sizeThatFits measures and positions places, both walking the items with the same wrapping rule;
 * a change to one must be made in the other, or the height asked for no longer fits the rows. The
 * setters invalidate the layout so that Qt measures again.
 */
#include "FlowLayout.h"

#include <QWidget>
#include <cmath>

FlowLayout::FlowLayout(QWidget* parent, double spacing, double rowSpacing)
    : QLayout(parent)
    , m_spacing(spacing)
    , m_rowSpacing(rowSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // takeAt gives null once the list is empty, which ends the loop. Deleting a widget's item does
    // not delete the widget.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::setMaxWidth(std::optional<double> width)
{
    m_maxWidth = width;
    invalidate();
}

void FlowLayout::setHorizontalSpacing(double spacing)
{
    m_spacing = spacing;
    invalidate();
}

void FlowLayout::setRowSpacing(double spacing)
{
    m_rowSpacing = spacing;
    invalidate();
}

QSizeF FlowLayout::sizeThatFits(std::optional<double> proposedWidth) const
{
    // A set maximum wins over the proposed width; 600 serves only when there is neither.
    const double limit = m_maxWidth ? *m_maxWidth : proposedWidth ? *proposedWidth : 600.0;
    double x = 0, y = 0, rowHeight = 0, widest = 0;
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize size = item->sizeHint();
        const double w = size.width(), h = size.height();
        // An item at the start of a row never wraps, even if wider than the limit. With limit 115,
        // spacing 10 and three items of 50, the second ends at 110 and stays; the third would end
        // at 170 and starts a new row.
        if (x > 0 && x + w > limit) {
            y += rowHeight + m_rowSpacing;
            x = 0;
            rowHeight = 0;
        }
        x += w + m_spacing;
        rowHeight = std::max(rowHeight, h);
        widest = std::max(widest, x);
    }
    return { std::min(widest, limit), y + rowHeight };
}

QList<QPointF> FlowLayout::positions(const QRectF& bounds) const
{
    const double right = m_maxWidth ? bounds.left() + *m_maxWidth : bounds.right();
    double x = bounds.left(), y = bounds.top(), rowHeight = 0;
    QList<QPointF> placed;
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty()) {
            // Hidden items still get an entry, since setGeometry looks positions up by item index.
            placed.append({ x, y });
            continue;
        }
        const QSize size = item->sizeHint();
        const double w = size.width(), h = size.height();
        if (x > bounds.left() && x + w > right) {
            x = bounds.left();
            y += rowHeight + m_rowSpacing;
            rowHeight = 0;
        }
        placed.append({ x, y });
        x += w + m_spacing;
        rowHeight = std::max(rowHeight, h);
    }
    return placed;
}

void FlowLayout::addItem(QLayoutItem* item) { m_items.append(item); }
int FlowLayout::count() const { return int(m_items.size()); }
QLayoutItem* FlowLayout::itemAt(int index) const { return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr; }
QLayoutItem* FlowLayout::takeAt(int index) { return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr; }

QSize FlowLayout::sizeHint() const
{
    const QSizeF size = sizeThatFits(std::nullopt);
    return { int(std::ceil(size.width())), int(std::ceil(size.height())) };
}

QSize FlowLayout::minimumSize() const
{
    // The widest child alone: everything else can wrap.
    QSize widest;
    // Width and height grow separately: 80 by 20 and 30 by 40 give 80 by 40.
    for (QLayoutItem* item : m_items)
        widest = widest.expandedTo(item->sizeHint());
    return { widest.width(), widest.height() };
}

int FlowLayout::heightForWidth(int width) const { return int(std::ceil(sizeThatFits(double(width)).height())); }

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    const QList<QPointF> placed = positions(QRectF(rect));
    for (int i = 0; i < m_items.size(); ++i)
        m_items.at(i)->setGeometry(QRect(placed.at(i).toPoint(), m_items.at(i)->sizeHint()));
}
