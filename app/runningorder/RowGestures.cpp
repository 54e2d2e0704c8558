/*
 * Turns presses and touchpad scrolls into rows that slide left to open or be removed, and scrolls
 * the list while something is dragged near its edges. Events enter through the event filter;
 * handleScroll follows a swipe from begin to end and reports offsets through moved and a finished
 * removal through removal. The open row, the swiped row and the hovered row are shared state, and
 * hovered is only read here. Edge scrolling runs apart from this, on its own timer.
 */
#include "RowGestures.h"

#include "ui/Motion.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

RowGestures::RowGestures(QObject* parent)
    : QObject(parent)
{
}

RowGestures::~RowGestures() { removeMonitor(); }

double RowGestures::removalThreshold(std::optional<double> listWidth)
{
    if (!listWidth)
        return -300;
    // Offsets to the left are negative. A list 500 wide removes beyond -300, while one 300 wide
    // uses -192, because 0.6 of it is only 180.
    return -std::max(0.6 * *listWidth, 192.0);
}

std::optional<double> RowGestures::edgeStep(double fromTop, double fromBottom)
{
    // The step grows towards the edge: about 2 where the band begins, 9 halfway in, 16 at the
    // edge. A pointer beyond the edge counts as on it, so 16 is the most. The top wins where both
    // bands overlap.
    if (fromTop < edgeBand)
        return -((1 - std::max(fromTop, 0.0) / edgeBand) * 14 + 2);
    if (fromBottom < edgeBand)
        return (1 - std::max(fromBottom, 0.0) / edgeBand) * 14 + 2;
    return std::nullopt;
}

double RowGestures::clampedOffset(double current, double step, double limit)
{
    // std::clamp needs its upper bound not below its lower one, so a negative limit is raised to
    // 0.
    return std::clamp(current + step, 0.0, std::max(limit, 0.0));
}

void RowGestures::installMonitor()
{
    if (m_monitor)
        return;
    qApp->installEventFilter(this);
    if (scroll)
        scroll->viewport()->installEventFilter(this);
    m_monitor = true;
}

void RowGestures::removeMonitor()
{
    if (!m_monitor)
        return;
    qApp->removeEventFilter(this);
    if (scroll)
        scroll->viewport()->removeEventFilter(this);
    m_monitor = false;
}

bool RowGestures::eventFilter(QObject* watched, QEvent* event)
{
    // The press is only observed and still reaches its widget. Qt also delivers it to the window
    // object, which the widget test leaves out.
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && watched->isWidgetType())
        handleClick();
    // Scrolls are read once, where they reach the list's viewport.
    if (event->type() == QEvent::Wheel && scroll && watched == scroll->viewport())
        return handleScroll(static_cast<QWheelEvent*>(event));
    return QObject::eventFilter(watched, event);
}

void RowGestures::handleClick()
{
    // A press with the pointer on the open row leaves that row open.
    if (!open || hovered == open)
        return;
    open.reset();
    closeRow(Motion::close().milliseconds);
}

void RowGestures::closeRow(int milliseconds)
{
    // No id with offset 0 tells the receiver that every row is back at rest.
    if (moved)
        moved(std::nullopt, 0, milliseconds);
}

void RowGestures::openRow(const QUuid& id, int milliseconds)
{
    if (moved)
        moved(id, heldOpen, milliseconds);
}

bool RowGestures::handleScroll(QWheelEvent* event)
{
    // A touchpad scroll, not its momentum, over a list whose window has no sheet open.
    if (event->pixelDelta().isNull() && event->phase() != Qt::ScrollEnd && event->phase() != Qt::ScrollBegin)
        return false;
    if (event->phase() == Qt::NoScrollPhase || event->phase() == Qt::ScrollMomentum)
        return false;
    if (QApplication::activeModalWidget())
        return false;
    // Qt gives the fingers' movement, turned round when the device scrolls inverted.
    const double dx = event->inverted() ? -event->pixelDelta().x() : event->pixelDelta().x();
    const double dy = event->pixelDelta().y();
    switch (event->phase()) {
    case Qt::ScrollBegin:
        swiping.reset();
        x = startX = startY = 0;
        return false;
    case Qt::ScrollUpdate: {
        if (swiping) {
            // Once a swipe has begun its updates are consumed, so the list stays still; the row
            // can't go right of its resting place.
            x = std::min(x + dx, 0.0);
            if (moved)
                moved(swiping, x, 0);
            return true;
        }
        startX += dx;
        // Vertical movement adds up without sign while sideways movement is a net sum, so wobbling
        // up and down counts against a swipe.
        startY += std::abs(dy);
        if (open && startY > 12 && startY > std::abs(startX)) {
            open.reset();
            closeRow(Motion::close().milliseconds);
            return false;
        }
        const bool onOpen = hovered && open && hovered == open;
        // A swipe needs more than 10 sideways and over twice the vertical sum: 12 against 4 starts
        // one, 12 against 6 does not. Moving right counts only on the open row.
        if (std::abs(startX) > 10 && std::abs(startX) > 2 * startY && (startX < 0 || onOpen)) {
            if (!hovered)
                return false;
            if (open && open != hovered) {
                open.reset();
                closeRow(Motion::close().milliseconds);
            }
            swiping = hovered;
            // An open row goes on from its held offset instead of jumping back to 0 first.
            x = std::min(startX + (onOpen ? heldOpen : 0.0), 0.0);
            if (moved)
                moved(swiping, x, 0);
            return true;
        }
        return false;
    }
    case Qt::ScrollEnd: {
        if (!swiping)
            return false;
        const QUuid id = *swiping;
        swiping.reset();
        const std::optional<double> width = scroll ? std::optional<double>(scroll->width()) : std::nullopt;
        // The removal limit is tested first, since an offset past it can be past the opening limit
        // too.
        if (x < removalThreshold(width)) {
            if (removal)
                removal(id);
        } else if (x < openThreshold) {
            open = id;
            openRow(id, Motion::open().milliseconds);
        } else {
            open.reset();
            closeRow(Motion::close().milliseconds);
        }
        return true;
    }
    default:
        return false;
    }
}

void RowGestures::startEdgeTimer()
{
    // Repeated calls during one drag keep the running timer. At 16 ms a tick, the largest step of
    // 16 scrolls about 1000 per second.
    if (m_edgeTimer)
        return;
    m_edgeTimer = new QTimer(this);
    m_edgeTimer->setInterval(16);
    connect(m_edgeTimer, &QTimer::timeout, this, &RowGestures::edgeTick);
    m_edgeTimer->start();
}

void RowGestures::edgeTick()
{
    if (QApplication::mouseButtons() == Qt::NoButton || !scroll || !scroll->window()) {
        if (m_edgeTimer) {
            m_edgeTimer->stop();
            // This runs inside the timer's own signal, so deletion is deferred; clearing the
            // pointer lets the next drag start a new timer.
            m_edgeTimer->deleteLater();
            m_edgeTimer = nullptr;
        }
        return;
    }
    const QPoint p = scroll->mapFromGlobal(QCursor::pos());
    // Beside the list nothing scrolls, but the timer runs on, so scrolling resumes when the
    // pointer returns.
    if (p.x() < 0 || p.x() > scroll->width())
        return;
    const std::optional<double> step = edgeStep(p.y(), scroll->height() - p.y());
    if (!step)
        return;
    QScrollBar* bar = scroll->verticalScrollBar();
    bar->setValue(int(std::lround(clampedOffset(bar->value(), *step, bar->maximum()))));
}
