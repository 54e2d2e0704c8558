/*
 * Lets a frame act as both ends of a plain-text drag, with the meaning of the text left to
 * callbacks its owner sets. A drop goes through deliver, which ends the hover state and checks the
 * length before the drop handler sees the text. A left press is remembered in m_pressAt and
 * becomes either a drag or a click, depending on how far the pointer moves before release. For the
 * keyboard and the context menu, the same payload is offered as a menu of targets, each running
 * its own drop handler.
 */
#include "TextDropArea.h"

#include "ui/MenuText.h"

#include <algorithm>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

TextDropArea::TextDropArea(QWidget* parent)
    : QFrame(parent)
{
    setAcceptDrops(true);
}

// Hover ends first, so a refused text also clears the highlight. The limit is inclusive and counts
// UTF-16 units: 4096 pass, 4097 do not.
bool TextDropArea::deliver(const QString& text)
{
    if (onHover)
        onHover(false);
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
    // Short movements keep the press alive as a possible click. With a start distance of 10,
    // moving 4 across and 5 down gives 9 and waits; 6 and 4 give 10 and start the drag.
    if ((event->position().toPoint() - *m_pressAt).manhattanLength() < QApplication::startDragDistance())
        return;
    // Forgotten before exec, which runs its own event loop until the drag ends, so a later release
    // is not taken for a click.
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
    // Read before the reset below, which clears the press whichever button was released.
    const bool click = m_pressAt && event->button() == Qt::LeftButton;
    m_pressAt.reset();
    if (click && onClick) {
        onClick();
        return;
    }
    QFrame::mouseReleaseEvent(event);
}

QMenu* TextDropArea::targetsMenu()
{
    if (!payload || !dropTargets)
        return nullptr;
    const std::vector<Target> targets = dropTargets();
    if (targets.empty())
        return nullptr;
    auto* menu = new QMenu(this);
    QHash<QString, QMenu*> groups;
    for (const Target& t : targets) {
        QMenu* into = menu;
        if (!t.group.isEmpty()) {
            // A group not met yet gives null, so its submenu is made at its first target and
            // stands in that order.
            into = groups.value(t.group);
            if (!into) {
                into = menu->addMenu(MenuText::shownAsIs(t.group));
                groups.insert(t.group, into);
            }
        }
        // The handler is copied into the action because the target list is gone by the time the
        // user chooses.
        into->addAction(MenuText::shownAsIs(t.label), this, [drop = t.drop] { drop(); });
    }
    return menu;
}

void TextDropArea::popUpTargets(const QPoint& at)
{
    if (m_menu)
        return;
    QMenu* menu = targetsMenu();
    if (!menu)
        return;
    // popup returns at once, so the menu deletes itself on closing; that empties m_menu and allows
    // the next one.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    m_menu = menu;
    menu->popup(at);
}

void TextDropArea::keyPressEvent(QKeyEvent* event)
{
    // The menu key, and Shift+F10 where keyboards have none.
    const bool menuKey = event->key() == Qt::Key_Menu
        || (event->key() == Qt::Key_F10 && (event->modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier);
    if (menuKey && payload && dropTargets) {
        popUpTargets(mapToGlobal(QPoint(width() / 4, height() / 2)));
        event->accept();
        return;
    }
    // Space or Return is a click.
    if (onClick && event->modifiers() == Qt::NoModifier
        && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        onClick();
        event->accept();
        return;
    }
    QFrame::keyPressEvent(event);
}

void TextDropArea::contextMenuEvent(QContextMenuEvent* event)
{
    if (!payload || !dropTargets) {
        QFrame::contextMenuEvent(event);
        return;
    }
    popUpTargets(event->reason() == QContextMenuEvent::Keyboard ? mapToGlobal(QPoint(width() / 4, height() / 2)) : event->globalPos());
    event->accept();
}

void TextDropArea::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    paintFocus(painter);
}

void TextDropArea::paintFocus(QPainter& painter) const
{
    if (!hasFocus())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
    painter.setBrush(Qt::NoBrush);
    // Inset by one pixel to keep the 1.5-wide line inside the box.
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    // Low boxes get round ends: a height of 10 leaves 8 and a radius of 4, while taller ones stop
    // at 6.
    const qreal radius = std::min<qreal>(6, r.height() / 2);
    painter.drawRoundedRect(r, radius, radius);
    painter.restore();
}

void TextDropArea::focusInEvent(QFocusEvent* event)
{
    QFrame::focusInEvent(event);
    update();
}

void TextDropArea::focusOutEvent(QFocusEvent* event)
{
    QFrame::focusOutEvent(event);
    update();
}
