/*
 * Turns Qt's drag and mouse events into the four public members: onHover, onDrop, payload and
 * onClick. Drops pass through deliver(), which code can also call directly. A left press is
 * remembered in m_pressAt and becomes either a drag, once the pointer has moved far enough, or a
 * click on release.
 */
#include "TextDropArea.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QMouseEvent>

TextDropArea::TextDropArea(QWidget* parent)
    : QFrame(parent)
{
    setAcceptDrops(true);
}

bool TextDropArea::deliver(const QString& text)
{
    // Hover ends first, even for a text that is then refused, because a drop brings no leave
    // event.
    if (onHover)
        onHover(false);
    // The limit counts UTF-16 units: 4096 pass, 4097 are refused.
    if (!onDrop || text.size() > maxText)
        return false;
    return onDrop(text);
}

void TextDropArea::dragEnterEvent(QDragEnterEvent* event)
{
    if (!onDrop || !event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    if (onHover)
        onHover(true);
}

void TextDropArea::dragMoveEvent(QDragMoveEvent* event)
{
    if (onDrop && event->mimeData()->hasText())
        event->acceptProposedAction();
    else
        event->ignore();
}

void TextDropArea::dragLeaveEvent(QDragLeaveEvent* event)
{
    if (onHover)
        onHover(false);
    event->accept();
}

void TextDropArea::dropEvent(QDropEvent* event)
{
    if (!event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    // Taken at once; what the text means is the handler's business.
    event->acceptProposedAction();
    deliver(event->mimeData()->text());
}

void TextDropArea::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_pressAt = event->position().toPoint();
    QFrame::mousePressEvent(event);
}

void TextDropArea::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressAt || !payload || !(event->buttons() & Qt::LeftButton)) {
        QFrame::mouseMoveEvent(event);
        return;
    }
    // Small movements keep the press alive, so a slightly shaky click still counts as one.
    if ((event->position().toPoint() - *m_pressAt).manhattanLength() < QApplication::startDragDistance())
        return;
    // Cleared before exec() blocks, so a press spent on a drag can't also end as a click.
    m_pressAt.reset();
    auto* mime = new QMimeData;
    mime->setText(*payload);
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->setPixmap(grab());
    drag->exec(Qt::MoveAction | Qt::CopyAction);
}

void TextDropArea::mouseReleaseEvent(QMouseEvent* event)
{
    const bool click = m_pressAt && event->button() == Qt::LeftButton;
    m_pressAt.reset();
    if (click && onClick) {
        onClick();
        return;
    }
    QFrame::mouseReleaseEvent(event);
}
