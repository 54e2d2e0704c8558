#pragma once
// A box that takes drops of plain text and can itself be dragged as plain text: the one form
// drags take inside the application. Texts longer than the limit are refused before anyone
// reads them.
#include <QFrame>
#include <QPoint>
#include <QString>
#include <functional>
#include <optional>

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

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::optional<QPoint> m_pressAt;
};
