#pragma once
// The X server's own pointer, moved and pressed through the XTest extension: the server sends
// the application what a hand on a mouse would make it send, grabs and drags included, so a
// test sees the window system's events rather than ones made inside Qt.
#include <QPoint>
#include <QString>

struct _XDisplay;

class X11Pointer {
public:
    X11Pointer();
    ~X11Pointer();
    X11Pointer(const X11Pointer&) = delete;
    X11Pointer& operator=(const X11Pointer&) = delete;

    // Why the pointer can't be driven (no X display, no XTest extension); empty when it can.
    QString missing() const { return m_missing; }
    // To a point of the screen in device pixels; each call is flushed to the server.
    void moveTo(QPoint screen);
    void press();
    void release();
    bool pressed() const { return m_pressed; }

private:
    // The left button down or up.
    void button(bool down);

    _XDisplay* m_display = nullptr;
    QString m_missing;
    bool m_pressed = false;
};
