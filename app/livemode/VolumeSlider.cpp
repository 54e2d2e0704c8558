#include "VolumeSlider.h"

#include <QKeyEvent>
#include <cmath>

VolumeSlider::VolumeSlider(double value, std::function<void(double)> onCommit, QWidget* parent)
    : QSlider(Qt::Horizontal, parent)
    , m_onCommit(std::move(onCommit))
{
    setRange(0, 1000);
    setFixedWidth(78);
    setFocusPolicy(Qt::StrongFocus);
    setValueFromLive(value);
    connect(this, &QSlider::sliderReleased, this, [this] { m_onCommit(local()); });
}

void VolumeSlider::setValueFromLive(double value)
{
    if (isSliderDown())
        return;
    const QSignalBlocker block(this);
    setValue(int(std::lround(std::clamp(value, 0.0, 1.0) * 1000)));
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
        m_onCommit(local());
        break;
    default:
        break;
    }
}
