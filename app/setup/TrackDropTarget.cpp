/*
 * Moves plain text by drag and drop: a handle packs its payload into mime data, and a target
 * passes the text it receives to one stored callback. On the target, hover changes go through
 * setOver, which ignores a repeated state and otherwise updates the optional insertion line,
 * repaints and emits overChanged. The line's fade is one animation, made on first use and
 * restarted for later hovers. A drop made from code takes the same route as a real one.
 */
#include "TrackDropTarget.h"

#include "common/Indicators.h"
#include "ui/Motion.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyles.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QGraphicsOpacityEffect>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QVariantAnimation>

TrackDropTarget::TrackDropTarget(QWidget* parent)
    : QWidget(parent)
{
    setAcceptDrops(true);
}

// The caller owns the result until a QDrag takes it over. For example, "Bass" with the prefix
// "trk:" becomes the text "trk:Bass".
QMimeData* TrackDropTarget::itemProvider(const QString& name, const QString& prefix)
{
    auto* data = new QMimeData;
    data->setText(prefix + name);
    return data;
}

void TrackDropTarget::showInsertionLine(ZelkModel& model)
{
    if (m_line)
        return;
    m_line = new InsertionLine(model, this);
    m_line->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_line->hide();
}

void TrackDropTarget::drop(const QString& text)
{
    // The hover ends before the handler runs, because Qt sends no leave event after a drop.
    setOver(false);
    if (m_onDrop)
        m_onDrop(text);
}

void TrackDropTarget::setLineFade(int milliseconds, QEasingCurve::Type easing)
{
    m_fadeMilliseconds = milliseconds;
    m_fadeEasing = easing;
}

QVariantAnimation* TrackDropTarget::lineFade() const
{
    // The animation object is kept between hovers, so its state decides, not the pointer alone.
    return m_fade && m_fade->state() != QAbstractAnimation::Stopped ? m_fade : nullptr;
}

void TrackDropTarget::setOver(bool over)
{
    if (m_over == over)
        return;
    m_over = over;
    if (m_line) {
        m_line->raise();
        if (m_fadeMilliseconds <= 0 || Motion::reduceMotion()) {
            // stop() does not emit finished, so the effect is removed and the visibility set by
            // hand here.
            if (m_fade)
                m_fade->stop();
            m_line->setGraphicsEffect(nullptr);
            m_line->setVisible(over);
        } else {
            auto* effect = qobject_cast<QGraphicsOpacityEffect*>(m_line->graphicsEffect());
            // A fade reversed midway carries on from where it is: left at opacity 0.4, the line
            // goes from 0.4 to 0 rather than jumping to 1 first. Without an effect the line is
            // settled, so its visibility gives the start.
            const double from = effect ? effect->opacity() : (m_line->isVisible() ? 1.0 : 0.0);
            if (!effect) {
                effect = new QGraphicsOpacityEffect(m_line);
                m_line->setGraphicsEffect(effect);
            }
            effect->setOpacity(from);
            if (!m_fade) {
                m_fade = new QVariantAnimation(this);
                connect(m_fade, &QVariantAnimation::valueChanged, m_line, [this](const QVariant& value) {
                    // The effect is looked up on each tick because setGraphicsEffect(nullptr)
                    // deletes it, and a later fade makes a new one.
                    if (auto* e = qobject_cast<QGraphicsOpacityEffect*>(m_line->graphicsEffect()))
                        e->setOpacity(value.toDouble());
                });
                connect(m_fade, &QVariantAnimation::finished, m_line, [this] {
                    // Settled: shown plainly, or gone.
                    m_line->setGraphicsEffect(nullptr);
                    // Reads the current hover state, not the one from when the connection was
                    // made, since one connection serves fades both ways.
                    m_line->setVisible(m_over);
                });
            }
            m_fade->stop();
            m_fade->setDuration(m_fadeMilliseconds);
            m_fade->setEasingCurve(m_fadeEasing);
            m_fade->setStartValue(from);
            m_fade->setEndValue(over ? 1.0 : 0.0);
            // A hidden line must be shown before it can fade in; on the way out it stays visible
            // until finished hides it.
            m_line->setVisible(true);
            m_fade->start();
        }
    }
    update();
    emit overChanged(over);
}

void TrackDropTarget::dragEnterEvent(QDragEnterEvent* event)
{
    if (!event->mimeData()->hasText())
        return;
    // Without this acceptance Qt sends the widget no move or drop events for the drag.
    event->acceptProposedAction();
    setOver(true);
}

void TrackDropTarget::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasText())
        event->acceptProposedAction();
}

void TrackDropTarget::dragLeaveEvent(QDragLeaveEvent*) { setOver(false); }

void TrackDropTarget::dropEvent(QDropEvent* event)
{
    // Accepted whatever it holds; the handler sorts out what the text means.
    event->acceptProposedAction();
    drop(event->mimeData()->text());
}

void TrackDropTarget::paintEvent(QPaintEvent*)
{
    if (!m_over || !m_hoverColor.isValid())
        return;
    QPainter painter(this);
    painter.fillRect(rect(), m_hoverColor);
}

void TrackDropTarget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_line)
        m_line->setGeometry(0, 0, width(), m_line->sizeHint().height());
}

// ---- DragHandle

DragHandle::DragHandle(QString payload, QWidget* parent)
    : QWidget(parent)
    , m_payload(std::move(payload))
{
    setCursor(Qt::OpenHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(18, 18);
}

QMenu* DragHandle::makeMenu()
{
    auto* menu = new QMenu(this);
    if (m_fillMenu)
        m_fillMenu(menu);
    return menu;
}

void DragHandle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPixmap icon = SymbolIcon::pixmap(QStringLiteral("line.3.horizontal"), QSize(10, 10), TextStyles::tertiary(palette()));
    painter.drawPixmap((width() - 10) / 2, (height() - 10) / 2, icon);
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1));
        painter.drawRoundedRect(rect().adjusted(0, 0, -1, -1), 3, 3);
    }
}

void DragHandle::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        m_pressAt = event->position().toPoint();
    }
}

void DragHandle::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed || (event->position().toPoint() - m_pressAt).manhattanLength() < QApplication::startDragDistance())
        return;
    // Cleared before exec, which runs its own event loop until the drag ends, so one press starts
    // at most one drag.
    m_pressed = false;
    auto* drag = new QDrag(this);
    drag->setMimeData(TrackDropTarget::itemProvider(m_payload));
    drag->exec(Qt::MoveAction);
}

void DragHandle::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = makeMenu();
    if (menu->isEmpty()) {
        delete menu;
        return;
    }
    // popup returns at once, so the menu has to outlive this call and delete itself when closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->reason() == QContextMenuEvent::Keyboard ? mapToGlobal(rect().center()) : event->globalPos());
}
