/*
 * Chooses between one line and two for a pair of items and applies the same choice to measuring
 * and placing. sizeThatFits supplies the ideal size and the height for a width, and setGeometry
 * repeats its test, rounding and width split. The two must change together, or the height a parent
 * reserves would no longer match what is placed in it.
 */
#include "IdentityThenControls.h"

#include <QWidget>
#include <algorithm>
#include <cmath>

IdentityThenControls::IdentityThenControls(double gap, double lineSpacing, QWidget* parent)
    : ItemListLayout(parent)
    , m_gap(gap)
    , m_lineSpacing(lineSpacing)
{
}

int IdentityThenControls::identityMinimumWidth() const
{
    // Offered no width, the identity gives its least width.
    return m_items[0]->minimumSize().width();
}

int IdentityThenControls::identityHeight(int width) const
{
    QLayoutItem* identity = m_items[0];
    // The height is asked for at the exact width the identity will get, because the hint alone
    // ignores how the width changes it.
    if (identity->hasHeightForWidth())
        return identity->heightForWidth(width);
    return identity->sizeHint().height();
}

bool IdentityThenControls::fitsOnOneLine(int width) const
{
    if (m_items.size() != 2)
        return false;
    // With a least identity width of 120, a gap of 12 and controls of 80, the row needs 212: at
    // 211 it wraps.
    return width >= identityMinimumWidth() + std::lround(m_gap) + m_items[1]->sizeHint().width();
}

QSize IdentityThenControls::sizeThatFits(std::optional<int> width) const
{
    if (m_items.size() != 2)
        return { 0, 0 };
    const QSize controls = m_items[1]->sizeHint();
    const int gap = int(std::lround(m_gap));
    if (!width) {
        const QSize identity = m_items[0]->sizeHint();
        return { identity.width() + gap + controls.width(), std::max(identity.height(), controls.height()) };
    }
    if (!fitsOnOneLine(*width))
        return { *width, identityHeight(*width) + int(std::lround(m_lineSpacing)) + controls.height() };
    // At width 300 with a gap of 12 and controls of 80 the identity is measured at 208, and the
    // taller part sets the height.
    return { *width, std::max(identityHeight(*width - gap - controls.width()), controls.height()) };
}

QSize IdentityThenControls::sizeHint() const { return sizeThatFits(std::nullopt); }

QSize IdentityThenControls::minimumSize() const
{
    if (m_items.size() != 2)
        return { 0, 0 };
    // Wrapped, the row is never narrower than either part's own least width; its height at a
    // given width comes from heightForWidth, so the least height is that of one line.
    const int width = std::max(identityMinimumWidth(), m_items[1]->sizeHint().width());
    return { width, sizeThatFits(std::nullopt).height() };
}

int IdentityThenControls::heightForWidth(int width) const { return sizeThatFits(width).height(); }

void IdentityThenControls::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    if (m_items.size() != 2)
        return;
    QLayoutItem* identity = m_items[0];
    QLayoutItem* controls = m_items[1];
    const QSize cs = controls->sizeHint();
    const int gap = int(std::lround(m_gap));
    if (fitsOnOneLine(rect.width())) {
        const int iw = rect.width() - gap - cs.width();
        // The cap keeps a tall identity inside the row when the parent gives less height than
        // asked.
        const int ih = std::min(identityHeight(iw), rect.height());
        const int midY = rect.top() + rect.height() / 2;
        identity->setGeometry(QRect(rect.left(), midY - ih / 2, iw, ih));
        // QRect::right() is left plus width minus 1, hence the added 1: in a row from 0 of width
        // 300, controls of 80 start at 220.
        controls->setGeometry(QRect(rect.right() + 1 - cs.width(), midY - cs.height() / 2, cs.width(), cs.height()));
        return;
    }
    const int ih = identityHeight(rect.width());
    identity->setGeometry(QRect(rect.left(), rect.top(), rect.width(), ih));
    // The controls keep their hinted width here; an identity 40 high and a spacing of 6 put them
    // 46 below the top.
    controls->setGeometry(QRect(rect.left(), rect.top() + ih + int(std::lround(m_lineSpacing)), cs.width(), cs.height()));
}
