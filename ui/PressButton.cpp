/*
 * Press and release both start one reusable animation; its running value becomes the painter's
 * scale on the next paint, so the widget's own geometry never changes.
 */
#include "PressButton.h"

#include "Motion.h"

#include <QPainter>
#include <QVariantAnimation>

PressButton::PressButton(QWidget* parent)
    : QAbstractButton(parent)
    , m_animation(new QVariantAnimation(this))
{
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_scale = value.toDouble();
        update();
    });
    // Qt updates isDown() before it emits either signal, so one slot serves both.
    connect(this, &QAbstractButton::pressed, this, &PressButton::follow);
    connect(this, &QAbstractButton::released, this, &PressButton::follow);
}

double PressButton::targetScale() const
{
    return isDown() && !Motion::reduceMotion() ? Motion::pressScale : 1.0;
}

void PressButton::follow()
{
    const double target = targetScale();
    // Stopped ahead of the reduce-motion branch as well, so a running animation cannot overwrite
    // the scale set there.
    m_animation->stop();
    if (Motion::reduceMotion()) {
        m_scale = target;
        update();
        return;
    }
    // A press shrinks quickly; the release springs back a little slower.
    m_animation->setDuration(isDown() ? 80 : 160);
    // Starting from the present scale means an early release does not first drop to the full
    // pressed size.
    m_animation->setStartValue(m_scale);
    m_animation->setEndValue(target);
    m_animation->start();
}

void PressButton::paintContent(QPainter& painter, const QRectF& rect)
{
    painter.setPen(palette().color(QPalette::ButtonText));
    painter.drawText(rect, Qt::AlignCenter, text());
}

void PressButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect());
    if (m_scale != 1.0) {
        painter.translate(r.center());
        painter.scale(m_scale, m_scale);
        painter.translate(-r.center());
    }
    paintContent(painter, r);
}
