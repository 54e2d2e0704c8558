/*
 * Paints a fixed 18 by 18 round button from a flag and an accent colour, which set() replaces
 * together. set() also rewrites the tooltip and accessible name and schedules the repaint in which
 * paintEvent() reads the new pair.
 */
#include "ui/arrangement/SeamMarker.h"

#include "ui/SymbolIcon.h"
#include "ui/TextStyles.h"

#include <QPainter>

SeamMarker::SeamMarker(QWidget* parent) : QAbstractButton(parent)
{
    setFixedSize(18, 18);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    set(false, QColor());
}

QString SeamMarker::helpText(bool on)
{
    return on ? QStringLiteral("This seam crossfades. Click to set how far before and after.")
              : QStringLiteral("Hard edit at this seam. Click to crossfade it.");
}

void SeamMarker::set(bool on, const QColor& accent)
{
    m_on = on;
    m_accent = accent;
    setToolTip(helpText(on));
    setAccessibleName(helpText(on));
    update();
}

void SeamMarker::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-point inset lets the 1-point pen, centred on the outline, cover 0 to 18 without
    // being clipped.
    const QRectF circle(0.5, 0.5, 17, 17);
    QColor border = m_on ? m_accent : TextStyles::secondary(palette());
    if (!m_on)
        border.setAlphaF(border.alphaF() * 0.6f);
    p.setPen(QPen(border, 1));
    p.setBrush(m_on ? m_accent : palette().color(QPalette::Base));
    p.drawEllipse(circle);
    const QColor symbol = m_on ? QColor(Qt::white) : TextStyles::secondary(palette());
    const QPixmap icon = SymbolIcon::pixmap(QStringLiteral("arrow.left.and.right.righttriangle.left.righttriangle.right.fill"), QSize(11, 11), symbol);
    p.drawPixmap(QPointF(3.5, 3.5), icon);
    // Drawn last and without a brush, so the ring lies over the border and leaves the symbol
    // visible.
    if (hasFocus()) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(circle);
    }
}
