/*
 * Eases a colour from the one last shown towards a new target. A caller passes the wanted colour
 * to follow and draws what comes back; while the animation runs, its valueChanged keeps m_shown
 * current and passes it on through changed. The static symbol helper tints an icon with such an
 * in-between colour.
 */
#include "AccentFade.h"

#include "ui/SymbolIcon.h"

#include <QPainter>
#include <QSignalBlocker>
#include <QVariantAnimation>
#include <QWidget>

AccentFade::AccentFade(QWidget* owner)
    : QObject(owner)
    , m_owner(owner)
    , m_animation(new QVariantAnimation(this))
{
    const Motion::Curve timing = curve();
    m_animation->setDuration(timing.milliseconds);
    m_animation->setEasingCurve(timing.easing);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_shown = value.value<QColor>();
        emit changed(m_shown);
    });
}

Motion::Curve AccentFade::curve() { return { QEasingCurve::InOutQuad, 350 }; }

bool AccentFade::fading() const { return m_animation->state() == QAbstractAnimation::Running; }

QColor AccentFade::follow(const QColor& target)
{
    if (!m_shown.isValid()) {
        m_shown = m_target = target;
        return m_shown;
    }
    // Repeating the current target leaves a running fade alone, so this can be called on each
    // repaint without restarting it.
    if (target == m_target)
        return m_shown;
    m_target = target;
    m_animation->stop();
    // A jump emits no changed signal: the caller learns the colour from the return value alone.
    if (Motion::reduceMotion() || !m_owner || !m_owner->isVisible() || m_shown == target) {
        m_shown = target;
        return m_shown;
    }
    // From wherever the colour is now, also when an earlier fade had not finished. Setting the
    // values of a stopped animation reports the value at its old time: nobody must see that.
    const QColor from = m_shown;
    {
        const QSignalBlocker quiet(m_animation);
        m_animation->setCurrentTime(0);
        m_animation->setStartValue(from);
        m_animation->setEndValue(target);
    }
    m_animation->start();
    m_shown = from;
    return m_shown;
}

QPixmap AccentFade::symbol(const QString& name, const QSize& size, const QColor& color)
{
    QPixmap tinted(size);
    tinted.fill(Qt::transparent);
    QPainter painter(&tinted);
    painter.drawPixmap(0, 0, SymbolIcon::pixmap(name, size, Qt::black));
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // SourceIn keeps the alpha already drawn and replaces its colour, so the black symbol serves
    // purely as a mask.
    painter.fillRect(tinted.rect(), color);
    return tinted;
}
