#pragma once
// A box that takes drops of plain text and can itself be dragged as plain text: the one form
// drags take inside the application. Texts longer than the limit are refused before anyone
// reads them.
#include <QFrame>
#include <QMenu>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QPainter;

class TextDropArea : public QFrame {
    Q_OBJECT
public:
    explicit TextDropArea(QWidget* parent = nullptr);

    static constexpr qsizetype maxText = 4096;

    // Called with true when a text drag enters, false when it leaves or drops.
    std::function<void(bool)> onHover;
    // The dropped text; gives whether it was taken. None: the box takes no drops.
    std::function<bool(const QString&)> onDrop;
    // The text a drag from this box carries; none: it is no drag source.
    std::optional<QString> payload;
    // A click (press and release without a drag).
    std::function<void()> onClick;

    // Runs the drop handler the way a drop does; false when refused.
    bool deliver(const QString& text);

    // A place the payload can go, for the keyboard: the context-menu key (or Shift+F10) on a
    // focused box offers them, and choosing one runs that target's drop handler.
    struct Target {
        QString label;
        // The submenu it is listed in; empty: the menu itself.
        QString group;
        std::function<bool()> drop;
    };
    // The targets that take this box's payload.
    std::function<std::vector<Target>()> dropTargets;
    // The menu of those targets, owned by the caller; null when none takes the payload.
    QMenu* targetsMenu();
    // The menu open from this box, if any.
    QMenu* openMenu() const { return m_menu; }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // The keyboard-focus outline; boxes that paint themselves draw it last.
    void paintFocus(QPainter& painter) const;

private:
    // Opens the targets menu at the point (global), unless one is open already.
    void popUpTargets(const QPoint& at);

    std::optional<QPoint> m_pressAt;
    // Cleared by the menu's own going, even when that comes with this box's teardown.
    QPointer<QMenu> m_menu;
};
