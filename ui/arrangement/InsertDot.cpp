/*
 * Draws a small round plus button whose look depends on one armed flag and an accent colour. The
 * owner sets both through setArmed, which schedules a repaint, and painting asks discColor for the
 * fill.
 */
#include "ui/arrangement/InsertDot.h"

#include <QPainter>

InsertDot::InsertDot(QWidget* parent) : QAbstractButton(parent)
{
    setFixedSize(20, 20);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setToolTip(QStringLiteral("Add a section here"));
    setAccessibleName(QStringLiteral("Add a section here"));
}

void InsertDot::setArmed(bool armed, const QColor& accent)
{
    // Repeating the same state costs no repaint; a new accent is stored even while disarmed.
    if (armed == m_armed && accent == m_accent)
        return;
    m_armed = armed;
    m_accent = accent;
    update();
}

QColor InsertDot::discColor() const
{
    if (m_armed)
        return m_accent;
    QColor faint = palette().color(QPalette::WindowText);
    faint.setAlphaF(0.18f);
    return faint;
}

void InsertDot::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The 1-pixel inset centres the disc at (10, 10), so each plus stroke runs from 5.5 to 14.5
    // before its round caps.
    const QRectF disc = QRectF(1, 1, 18, 18);
    p.setPen(Qt::NoPen);
    p.setBrush(discColor());
    p.drawEllipse(disc);
    QColor plus(Qt::white);
    plus.setAlphaF(m_armed ? 1.0f : 0.9f);
    QPen pen(plus, 2, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    const QPointF c = disc.center();
    p.drawLine(QPointF(c.x() - 4.5, c.y()), QPointF(c.x() + 4.5, c.y()));
    p.drawLine(QPointF(c.x(), c.y() - 4.5), QPointF(c.x(), c.y() + 4.5));
    if (hasFocus()) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(disc.adjusted(-0.5, -0.5, 0.5, 0.5));
    }
}
