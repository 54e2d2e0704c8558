/*
 * Places an identity item and a controls item in one of three arrangements, chosen by width. Size
 * queries and setGeometry both go through arrangementFor, so the height promised for a width
 * belongs to the arrangement later placed there. Placement also tells the controls to switch
 * between their full and compact forms. With any other number of items than two, sizes are zero
 * and nothing is placed.
 */
#include "ArrangedRowLayout.h"

#include <QWidget>
#include <algorithm>

ArrangedRowLayout::ArrangedRowLayout(Controls controls, QWidget* parent)
    : ItemListLayout(parent)
    , m_controls(std::move(controls))
{
}

// Without an idealSize function the item's own hint stands in, and compact then makes no
// difference. Callers check first that there are two items.
QSize ArrangedRowLayout::controlsSize(bool compact) const
{
    if (m_controls.idealSize)
        return m_controls.idealSize(compact);
    return m_items[1]->sizeHint();
}

int ArrangedRowLayout::identityHeight(int width) const
{
    QLayoutItem* identity = m_items[0];
    if (identity->hasHeightForWidth())
        return identity->heightForWidth(std::max(0, width));
    return identity->sizeHint().height();
}

// For an identity of 200 and controls of 150 wide or 110 compact, wide needs 200 + 12 + 4 + 12 +
// 150 = 378 and compact 200 + 10 + 4 + 10 + 110 = 334. A width of 350 is therefore compact and 300
// is stacked.
int ArrangedRowLayout::widthNeeded(Arrangement arrangement) const
{
    if (m_items.size() != 2 || arrangement == Arrangement::stacked)
        return 0;
    const bool compact = arrangement == Arrangement::compact;
    const int spacing = compact ? compactSpacing : wideSpacing;
    // Identity, a flexible space of at least 4, controls: two spacings between the three.
    return m_items[0]->sizeHint().width() + spacing + leastSpace + spacing + controlsSize(compact).width();
}

ArrangedRowLayout::Arrangement ArrangedRowLayout::arrangementFor(int width) const
{
    if (width >= widthNeeded(Arrangement::wide))
        return Arrangement::wide;
    if (width >= widthNeeded(Arrangement::compact))
        return Arrangement::compact;
    return Arrangement::stacked;
}

QSize ArrangedRowLayout::sizeThatFits(std::optional<int> width) const
{
    if (m_items.size() != 2)
        return { 0, 0 };
    // No width means the wide arrangement's own need, so sizeHint describes the row laid out wide.
    const int w = width ? *width : widthNeeded(Arrangement::wide);
    const Arrangement arrangement = arrangementFor(w);
    if (arrangement == Arrangement::stacked) {
        const QSize controls = controlsSize(false);
        return { w, identityHeight(w - stackedIdentitySpacing) + stackedSpacing + controls.height() };
    }
    const bool compact = arrangement == Arrangement::compact;
    const int spacing = compact ? compactSpacing : wideSpacing;
    const QSize controls = controlsSize(compact);
    return { w, std::max(identityHeight(w - 2 * spacing - leastSpace - controls.width()), controls.height()) };
}

QSize ArrangedRowLayout::sizeHint() const { return sizeThatFits(std::nullopt); }

QSize ArrangedRowLayout::minimumSize() const
{
    if (m_items.size() != 2)
        return { 0, 0 };
    // Stacked, the row is as narrow as the wider of the two lines allows; the height at a given
    // width comes from heightForWidth.
    const int width = std::max(m_items[0]->minimumSize().width() + stackedIdentitySpacing, controlsSize(false).width());
    return { width, sizeHint().height() };
}

int ArrangedRowLayout::heightForWidth(int width) const { return sizeThatFits(width).height(); }

void ArrangedRowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    if (m_items.size() != 2)
        return;
    const Arrangement arrangement = arrangementFor(rect.width());
    const bool compact = arrangement == Arrangement::compact;
    if (arrangement != m_shown) {
        const bool wasCompact = m_shown == Arrangement::compact;
        m_shown = arrangement;
        // Wide and stacked both use the full controls, so a change between those two switches
        // nothing. As m_shown starts as wide, a first placement calls setCompact just when it is
        // compact.
        if (compact != wasCompact && m_controls.setCompact)
            m_controls.setCompact(compact);
    }
    QLayoutItem* identity = m_items[0];
    QLayoutItem* controls = m_items[1];
    const QSize cs = controlsSize(compact);
    if (arrangement == Arrangement::stacked) {
        const int iw = std::max(0, rect.width() - stackedIdentitySpacing);
        const int ih = identityHeight(iw);
        identity->setGeometry(QRect(rect.left(), rect.top(), iw, ih));
        controls->setGeometry(QRect(rect.left(), rect.top() + ih + stackedSpacing, cs.width(), cs.height()));
        return;
    }
    const int spacing = compact ? compactSpacing : wideSpacing;
    // The identity takes what the controls, the two spacings and the least space leave.
    const int iw = rect.width() - 2 * spacing - leastSpace - cs.width();
    const int ih = std::min(identityHeight(iw), rect.height());
    const int midY = rect.top() + rect.height() / 2;
    identity->setGeometry(QRect(rect.left(), midY - ih / 2, iw, ih));
    // QRect::right() is left + width - 1, hence the + 1: in a row from 0 of width 400, controls of
    // 150 start at 250 and end flush at pixel 399.
    controls->setGeometry(QRect(rect.right() + 1 - cs.width(), midY - cs.height() / 2, cs.width(), cs.height()));
}
