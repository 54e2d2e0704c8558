/*
 * Paints a destination name after an arrow on a rounded capsule, with a fixed size that follows
 * the text.
 */
#include "LiveRoutingChip.h"

#include "ui/SymbolIcon.h"
#include "ui/TextStyles.h"

#include <QPainter>

LiveRoutingChip::LiveRoutingChip(const QString& dest, QWidget* parent)
    : QWidget(parent)
    , m_dest(dest)
{
    setFont(TextStyles::font(TextStyle::caption));
    // Clicks and hovering pass through to the widget beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void LiveRoutingChip::setDest(const QString& dest)
{
    if (dest == m_dest)
        return;
    m_dest = dest;
    // The width depends on the text, so the layout must ask for the size again.
    updateGeometry();
    update();
}

QSize LiveRoutingChip::sizeHint() const
{
    const QFontMetrics fm(font());
    // Padding 7, arrow 9 and gap 3 put the text at x = 19, which paintEvent() repeats. A 40-pixel
    // text gives a width of 66.
    return { 7 + 9 + 3 + fm.horizontalAdvance(m_dest) + 7, fm.height() + 4 };
}

void LiveRoutingChip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = TextStyles::secondary(palette());
    fill.setAlphaF(0.12f);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    const QRectF r = rect();
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    const QColor ink = TextStyles::secondary(palette());
    p.drawPixmap(QRect(7, (height() - 9) / 2, 9, 9), SymbolIcon::pixmap(QStringLiteral("arrow.right"), QSize(9, 9) * devicePixelRatioF(), ink));
    p.setPen(ink);
    p.drawText(QRect(7 + 9 + 3, 0, width() - 19, height()), Qt::AlignVCenter | Qt::AlignLeft, m_dest);
}
