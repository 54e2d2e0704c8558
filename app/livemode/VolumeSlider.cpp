/*
 * Turns slider movement into single committed values. Mouse, wheel and key handlers let QSlider
 * move the knob first and then decide whether the gesture is over; commit passes the resulting
 * position to the callback. While a press or a wheel burst is open, values from Live are dropped,
 * not queued.
 */
#include "VolumeSlider.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <cmath>

VolumeSlider::VolumeSlider(double value, std::function<void(double)> onCommit, QWidget* parent)
    : QSlider(Qt::Horizontal, parent)
    , m_onCommit(std::move(onCommit))
{
    setRange(0, 1000);
    setFixedWidth(78);
    setFocusPolicy(Qt::StrongFocus);
    setValueFromLive(value);
    m_wheelRest.setSingleShot(true);
    m_wheelRest.setInterval(wheelRestMs);
    connect(&m_wheelRest, &QTimer::timeout, this, &VolumeSlider::commit);
}

void VolumeSlider::setValueFromLive(double value)
{
    if (inGesture())
        return;
    // Without the blocker a poll would emit valueChanged as if the user had moved the knob. The
    // value is clamped and rounded to a step: 0.8504 becomes 850, and 1.2 becomes 1000.
    const QSignalBlocker block(this);
    setValue(int(std::lround(std::clamp(value, 0.0, 1.0) * 1000)));
}

void VolumeSlider::commit()
{
    if (m_onCommit)
        m_onCommit(local());
}

void VolumeSlider::mousePressEvent(QMouseEvent* event)
{
    // A press on the knob drags it, one on the groove steps it; either is one gesture.
    if (event->button() == Qt::LeftButton)
        m_pressed = true;
    QSlider::mousePressEvent(event);
}

void VolumeSlider::mouseReleaseEvent(QMouseEvent* event)
{
    QSlider::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !m_pressed)
        return;
    m_pressed = false;
    commit();
}

void VolumeSlider::wheelEvent(QWheelEvent* event)
{
    const int before = value();
    QSlider::wheelEvent(event);
    // A notch at the end of the range changes nothing but still prolongs a running burst.
    if (value() != before || m_wheelRest.isActive())
        m_wheelRest.start();
}

void VolumeSlider::keyReleaseEvent(QKeyEvent* event)
{
    QSlider::keyReleaseEvent(event);
    // A held key repeats presses and releases; only the last, real release sends.
    if (event->isAutoRepeat())
        return;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        commit();
        break;
    default:
        break;
    }
}
