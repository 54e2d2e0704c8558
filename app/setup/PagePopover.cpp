/*
 * Shows a frame as a Qt popup under an anchor widget and deletes it after closing. openHeld
 * creates and fills one, stores it in the caller's pointer, then shows it. Hiding returns focus to
 * the anchor and emits closed, which empties that pointer.
 */
#include "PagePopover.h"

#include <QKeyEvent>

PagePopover::PagePopover(QWidget* anchor)
    : QFrame(anchor ? anchor->window() : nullptr, Qt::Popup)
    , m_anchor(anchor)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
}

void PagePopover::openHeld(QWidget* anchor, const QString& objectName, QPointer<PagePopover>& held, QObject* context,
    const std::function<void(PagePopover*)>& fill, std::function<void()> closed)
{
    auto* popover = new PagePopover(anchor);
    popover->setObjectName(objectName);
    fill(popover);
    held = popover;
    QObject::connect(popover, &PagePopover::closed, context, [&held, popover, closed = std::move(closed)] {
        // A popover already replaced in `held` leaves the newer one in place, and its own callback
        // does not run.
        if (held == popover) {
            held = nullptr;
            closed();
        }
    });
    popover->showBelowAnchor();
}

void PagePopover::showBelowAnchor()
{
    adjustSize();
    if (m_anchor)
        move(m_anchor->mapToGlobal(QPoint(0, m_anchor->height() + 2)));
    show();
    // The first control takes the keyboard, so Tab walks the popover.
    if (QWidget* first = nextInFocusChain(); first && isAncestorOf(first))
        first->setFocus(Qt::PopupFocusReason);
    else
        setFocus(Qt::PopupFocusReason);
}

void PagePopover::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QFrame::keyPressEvent(event);
}

void PagePopover::hideEvent(QHideEvent* event)
{
    QFrame::hideEvent(event);
    if (m_anchor)
        m_anchor->setFocus(Qt::PopupFocusReason);
    // Sent from the hide, so Escape and a click outside both end here.
    emit closed();
}
