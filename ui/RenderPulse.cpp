/*
 * Fades a content widget in an endless loop through an opacity effect, and uses that layer to draw
 * a ring around another widget. Pulsing watches its target through an event filter; when the
 * target moves, resizes, shows or hides, follow() places the layer, hands it the settings and
 * shows or hides it. The loop is tied to visibility: showing the layer starts it, hiding stops it
 * and puts the opacity back to `from`.
 */
#include "RenderPulse.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

RenderPulse::RenderPulse(QWidget* content, QWidget* parent)
    : QWidget(parent)
    , m_content(content)
    , m_effect(new QGraphicsOpacityEffect(this))
    , m_animation(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    if (m_content) {
        m_content->setParent(this);
        m_content->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    m_effect->setOpacity(m_spec.from);
    setGraphicsEffect(m_effect);
    m_animation->setLoopCount(-1);
    m_animation->setEasingCurve(QEasingCurve::InOutSine);
    connect(m_animation, &QVariantAnimation::valueChanged, this,
        [this](const QVariant& value) { m_effect->setOpacity(value.toDouble()); });
}

void RenderPulse::apply(const PulseSpec& spec)
{
    const PulseSpec old = m_spec;
    m_spec = spec;
    // Equal settings still reach restart() when the pulse is active but stopped, as it is while
    // hidden.
    if (spec.active == old.active && spec.from == old.from && spec.to == old.to && spec.duration == old.duration) {
        if (!spec.active || isRunning())
            return;
    }
    restart();
}

void RenderPulse::restart()
{
    m_animation->stop();
    // Set before the early return, so a pulse that is off or hidden rests at `from`, not at the
    // value the loop had reached.
    m_effect->setOpacity(m_spec.from);
    if (!m_spec.active || !isVisible())
        return;
    // One loop goes there and back, so the swing reverses without a jump.
    const int oneWay = std::max(1, int(m_spec.duration * 1000));
    // A duration of 0.9 gives 900 ms one way and a loop of 1800 ms. The floor of 1 ms covers zero
    // and negative durations.
    m_animation->setDuration(2 * oneWay);
    m_animation->setKeyValueAt(0.0, m_spec.from);
    // The easing runs over the whole loop and passes 0.5 at half time, so `to` is reached after
    // exactly one way.
    m_animation->setKeyValueAt(0.5, m_spec.to);
    m_animation->setKeyValueAt(1.0, m_spec.from);
    m_animation->start();
}

bool RenderPulse::isRunning() const { return m_animation->state() == QAbstractAnimation::Running; }
double RenderPulse::opacity() const { return m_effect->opacity(); }

void RenderPulse::resizeEvent(QResizeEvent*)
{
    if (m_content)
        m_content->setGeometry(rect());
}

void RenderPulse::showEvent(QShowEvent*) { restart(); }

void RenderPulse::hideEvent(QHideEvent*)
{
    m_animation->stop();
    m_effect->setOpacity(m_spec.from);
}

namespace {

// A rounded outline inside its rectangle.
class RingShape : public QWidget {
public:
    RingShape(QColor color, double lineWidth)
        : m_color(color)
        , m_lineWidth(lineWidth)
    {
    }
    void setColor(const QColor& color)
    {
        m_color = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A stroke is centred on its path; moving the path in by half its width (0.75 px for 1.5)
        // keeps the ring from being clipped.
        const double inset = m_lineWidth / 2;
        painter.setPen(QPen(m_color, m_lineWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 8, 8);
    }

private:
    QColor m_color;
    double m_lineWidth;
};

} // namespace

Pulsing::Pulsing(QWidget* target, const QColor& color, double from, double to, double duration, double lineWidth)
    : QObject(target)
    , m_target(target)
    , m_ring(new RingShape(color, lineWidth))
    , m_pulse(nullptr)
    , m_color(color)
    , m_lineWidth(lineWidth)
    , m_spec { true, from, to, duration }
{
    // Children are clipped to their parent, so the layer is made a sibling of the target where it
    // can reach past its edges. The ring becomes the pulse's child.
    m_pulse = new RenderPulse(m_ring, target->parentWidget() ? target->parentWidget() : target);
    m_pulse->hide();
    target->installEventFilter(this);
}

void Pulsing::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    follow();
}

void Pulsing::setColor(const QColor& color)
{
    m_color = color;
    // The cast holds because the constructor stores nothing but a RingShape in m_ring.
    static_cast<RingShape*>(m_ring)->setColor(color);
}

bool Pulsing::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_target) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            follow();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void Pulsing::follow()
{
    if (!m_active || !m_target->isVisible()) {
        m_pulse->hide();
        return;
    }
    // geometry() is in the parent's coordinates, which suits a sibling layer; a layer inside the
    // target needs rect(), which starts at 0, 0.
    QRect around = m_target->geometry();
    if (m_pulse->parentWidget() == m_target)
        around = m_target->rect();
    m_pulse->setGeometry(around.adjusted(-3, -3, 3, 3));
    // On a hidden layer this only stores the settings, and show() then starts the loop; on a
    // visible one a running loop carries on.
    m_pulse->apply(m_spec);
    m_pulse->raise();
    m_pulse->show();
}
