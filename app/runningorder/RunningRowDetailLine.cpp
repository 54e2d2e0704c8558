/*
 * Lays out one item, or two that share a line when the width allows and otherwise stack flush
 * left. The height query and the placement decide this through the same fit test, so the height
 * given for a width matches the form placed at that width. Only placement records which form is in
 * use, so that record is current only after a layout pass.
 */
#include "RunningRowDetailLine.h"

#include <algorithm>

RunningRowDetailLine::RunningRowDetailLine(QWidget* parent)
    : ItemListLayout(parent)
{
}

int RunningRowDetailLine::oneLineWidth() const
{
    if (m_items.isEmpty())
        return 0;
    int width = m_items[0]->sizeHint().width();
    if (m_items.size() > 1)
        width += spacing + m_items[1]->sizeHint().width();
    return width;
}

// Items ideally 120 and 60 wide need 120 + 5 + 60 = 185, so 185 fits and 184 does not. Fewer than
// two items pass at any width, which lets heightForWidth read the second item after a failed test.
bool RunningRowDetailLine::fitsOnOneLine(int width) const { return m_items.size() < 2 || width >= oneLineWidth(); }

int RunningRowDetailLine::oneLineHeight() const
{
    int height = 0;
    for (QLayoutItem* item : m_items)
        height = std::max(height, item->sizeHint().height());
    return height;
}

QSize RunningRowDetailLine::sizeHint() const { return { oneLineWidth(), oneLineHeight() }; }

QSize RunningRowDetailLine::minimumSize() const
{
    if (m_items.isEmpty())
        return { 0, 0 };
    // On two lines the key line may give up width (its artist truncates); the note and the
    // indicator keep their ideal width. The height at a given width comes from heightForWidth.
    int width = m_items[0]->minimumSize().width();
    // The larger of the two rather than their sum, since at the least width the items are stacked.
    if (m_items.size() > 1)
        width = std::max(width, m_items[1]->sizeHint().width());
    return { width, oneLineHeight() };
}

int RunningRowDetailLine::heightForWidth(int width) const
{
    if (fitsOnOneLine(width))
        return oneLineHeight();
    // Item heights of 16 and 14 give 16 + 4 + 14 = 34.
    return m_items[0]->sizeHint().height() + lineSpacing + m_items[1]->sizeHint().height();
}

void RunningRowDetailLine::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    if (m_items.isEmpty())
        return;
    QLayoutItem* key = m_items[0];
    const QSize ks = key->sizeHint();
    if (m_items.size() < 2) {
        m_oneLine = true;
        // A lone item gets the full width, not just its ideal one, and is centred in any spare
        // height.
        key->setGeometry(QRect(rect.left(), rect.top() + (rect.height() - ks.height()) / 2, rect.width(), ks.height()));
        return;
    }
    QLayoutItem* extras = m_items[1];
    const QSize es = extras->sizeHint();
    m_oneLine = fitsOnOneLine(rect.width());
    if (m_oneLine) {
        // Each part at its ideal width from the leading edge, centred on one middle line.
        const int mid = rect.top() + rect.height() / 2;
        key->setGeometry(QRect(rect.left(), mid - ks.height() / 2, ks.width(), ks.height()));
        extras->setGeometry(QRect(rect.left() + ks.width() + spacing, mid - es.height() / 2, es.width(), es.height()));
        return;
    }
    key->setGeometry(QRect(rect.left(), rect.top(), std::min(rect.width(), ks.width()), ks.height()));
    extras->setGeometry(QRect(rect.left(), rect.top() + ks.height() + lineSpacing, es.width(), es.height()));
}
