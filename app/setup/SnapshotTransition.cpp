/*
 * Plays a short cross-fade over a widget whose contents have just been rebuilt. The caller grabs
 * the old look before its change and calls start() after it; start() flushes pending show and
 * layout events, grabs the new look and lays an overlay over the target. One animation then
 * triggers the repaints, and each paint derives opacity and scale from progress(). The overlay
 * follows the target's moves and deletes itself at the end.
 */
#include "SnapshotTransition.h"

#include "ui/Motion.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>

SnapshotTransition* SnapshotTransition::start(QWidget* target, const QPixmap& before, const Style& style)
{
    // Null means that no transition runs and progressed() is never emitted, so a caller has to
    // handle that outcome too.
    if (Motion::reduceMotion() || !target || !target->parentWidget() || !target->isVisible() || before.isNull()
        || style.milliseconds <= 0)
        return nullptr;
    // The new rows are shown and laid out before their picture is taken: a widget put in a
    // layout shows itself by a queued call of its own.
    for (QWidget* child : target->findChildren<QWidget*>())
        QCoreApplication::sendPostedEvents(child, QEvent::MetaCall);
    // A null receiver delivers the layout requests of every widget, so grab() sees the final
    // geometry.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    return new SnapshotTransition(target, before, target->grab(), style);
}

SnapshotTransition::SnapshotTransition(QWidget* target, QPixmap before, QPixmap after, const Style& style)
    : QWidget(target->parentWidget())
    , m_target(target)
    , m_before(std::move(before))
    , m_after(std::move(after))
    , m_style(style)
    , m_animation(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Target and overlay share a parent, so the geometry carries over unchanged.
    setGeometry(target->geometry());
    target->installEventFilter(this);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(style.milliseconds);
    // Linear time in, eased progress out: the curve is applied once, in progress().
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this] {
        update();
        emit progressed(arrivingOpacity());
    });
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        emit progressed(1);
        hide();
        // Deletion is deferred because the animation, a child of this widget, is still emitting.
        deleteLater();
    });
    show();
    raise();
    m_animation->start();
}

double SnapshotTransition::progress() const
{
    // At 50 of 200 ms t is 0.25, which InOutCubic turns into 0.0625.
    const double t = m_animation->duration() > 0 ? double(m_animation->currentTime()) / m_animation->duration() : 1;
    return QEasingCurve(m_style.easing).valueForProgress(std::clamp(t, 0.0, 1.0));
}

// With a style scale of 0.9, progress 0.5 gives 0.95.
double SnapshotTransition::leavingScale() const { return 1 + (m_style.leavingScale - 1) * progress(); }

double SnapshotTransition::arrivingScale() const { return m_style.arrivingScale + (1 - m_style.arrivingScale) * progress(); }

bool SnapshotTransition::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_target && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        setGeometry(m_target->geometry());
    return false;
}

void SnapshotTransition::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPointF centre = QRectF(rect()).center();
    const auto draw = [&](const QPixmap& picture, double scale, double opacity) {
        if (opacity <= 0)
            return;
        painter.save();
        painter.setOpacity(opacity);
        // Moving the centre to the origin and back makes the scaling happen about the centre.
        painter.translate(centre);
        painter.scale(scale, scale);
        painter.translate(-centre);
        painter.drawPixmap(QPointF(0, 0), picture);
        painter.restore();
    };
    draw(m_before, leavingScale(), leavingOpacity());
    draw(m_after, arrivingScale(), arrivingOpacity());
}
