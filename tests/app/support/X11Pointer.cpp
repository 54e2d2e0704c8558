/*
 * Drives the pointer over its own X connection; if the constructor leaves a reason in m_missing,
 * moves and button events do nothing.
 */
#include "X11Pointer.h"

// Xlib's macros (None, Bool, Status…) stay inside this file.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

X11Pointer::X11Pointer()
{
    m_display = XOpenDisplay(nullptr);
    if (!m_display) {
        m_missing = QStringLiteral("no X display to connect to");
        return;
    }
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    if (!XTestQueryExtension(m_display, &eventBase, &errorBase, &major, &minor))
        m_missing = QStringLiteral("the X server has no XTest extension");
}

X11Pointer::~X11Pointer()
{
    if (!m_display)
        return;
    // The release has to be sent while the connection is still open, or the button could stay down
    // after the test.
    if (m_pressed)
        release();
    XCloseDisplay(m_display);
}

void X11Pointer::moveTo(QPoint screen)
{
    if (!m_missing.isEmpty())
        return;
    XTestFakeMotionEvent(m_display, -1, screen.x(), screen.y(), CurrentTime);
    // Xlib buffers requests; unflushed, the motion could wait here while the test waits for its
    // effect.
    XFlush(m_display);
}

void X11Pointer::press()
{
    button(true);
}

void X11Pointer::release()
{
    button(false);
}

void X11Pointer::button(bool down)
{
    if (!m_missing.isEmpty())
        return;
    XTestFakeButtonEvent(m_display, 1, down ? True : False, CurrentTime);
    XFlush(m_display);
    m_pressed = down;
}
