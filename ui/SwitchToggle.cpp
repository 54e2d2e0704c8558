/*
 * Draws a two-state button by hand and leaves clicks, keys and the checked state itself to
 * QAbstractButton. Painting reads the size and the checked, enabled and focus states afresh, so
 * nothing drawn is stored beside the accent. The size policy is fixed, which makes the size hint
 * the switch's size in a layout.
 */
#include "ui/SwitchToggle.h"

#include "ui/TextStyles.h"

#include <QPainter>
#include <QSignalBlocker>

SwitchToggle::SwitchToggle(QWidget* parent)
    : QAbstractButton(parent)
    , m_accent(QColor(0x0a, 0x84, 0xff))
{
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SwitchToggle::setAccent(const QColor& accent)
{
    m_accent = accent;
    update();
}

void SwitchToggle::setCheckedQuietly(bool on)
{
    // Blocks this object's signals until the function returns; the repaint still comes from
    // setChecked itself.
    const QSignalBlocker block(this);
    setChecked(on);
}

QSize SwitchToggle::sizeHint() const { return { 38, 22 }; }

void SwitchToggle::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const double radius = track.height() / 2;
    QColor fill = isChecked() ? m_accent : TextStyles::tertiary(palette());
    if (!isEnabled())
        fill.setAlphaF(fill.alphaF() * 0.4);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(track, radius, radius);
    // At 38 × 22 the track is 36 × 20 and the knob 16, so its left edge sits at 3 while off and 19
    // while on.
    const double knob = track.height() - 4;
    const double x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    QColor knobColor(Qt::white);
    if (!isEnabled())
        knobColor.setAlphaF(0.7);
    p.setBrush(knobColor);
    p.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
    if (hasFocus()) {
        QColor ring = m_accent;
        ring.setAlphaF(0.6);
        p.setPen(QPen(ring, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius + 1, radius + 1);
    }
}
