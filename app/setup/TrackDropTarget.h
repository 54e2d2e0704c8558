#pragma once
// Dragging track names and categories as plain text: a track's payload is its name (with a
// "trk:" prefix on the Track Rules sheet), a category's is "grp:" and its name. A drop target
// takes the text of the first item; a handle starts the drag, and its context menu (the menu
// key too) offers the same moves through the same drop handler.
#include <QEasingCurve>
#include <QPointer>
#include <QWidget>

#include <functional>

class QMenu;
class QMimeData;
class QVariantAnimation;
class InsertionLine;
class ZelkModel;

namespace TrackPayload {
inline const QString trackPrefix = QStringLiteral("trk:");
inline const QString groupPrefix = QStringLiteral("grp:");
} // namespace TrackPayload

// A row or header that takes dropped plain text. `over()` is true while a drag hovers over it;
// with a model it draws the insertion line along its top edge meanwhile.
class TrackDropTarget : public QWidget {
    Q_OBJECT
public:
    using OnDrop = std::function<void(const QString& text)>;
    explicit TrackDropTarget(QWidget* parent = nullptr);

    // The drag item: the prefix followed by the name.
    static QMimeData* itemProvider(const QString& name, const QString& prefix = QString());

    void setOnDrop(OnDrop onDrop) { m_onDrop = std::move(onDrop); }
    void showInsertionLine(ZelkModel& model);
    bool over() const { return m_over; }
    // The insertion line fades in and out over this time rather than coming and going at once.
    void setLineFade(int milliseconds, QEasingCurve::Type easing);
    // The line's fade while it runs; none before the first hover and once it ends.
    QVariantAnimation* lineFade() const;
    // The hover background (a colour with alpha); none leaves the row clear.
    void setHoverColor(const QColor& color) { m_hoverColor = color; }
    // A drop of this text, as a real drop would make it.
    void drop(const QString& text);

signals:
    void overChanged(bool over);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setOver(bool over);

    OnDrop m_onDrop;
    bool m_over = false;
    QColor m_hoverColor;
    InsertionLine* m_line = nullptr;
    int m_fadeMilliseconds = 0;
    QEasingCurve::Type m_fadeEasing = QEasingCurve::OutCubic;
    QVariantAnimation* m_fade = nullptr;
};

// The three-line handle a track or a category is dragged by.
class DragHandle : public QWidget {
    Q_OBJECT
public:
    // `fillMenu` adds the keyboard's moves to the handle's context menu.
    DragHandle(QString payload, QWidget* parent = nullptr);
    const QString& payload() const { return m_payload; }
    void setMenuFiller(std::function<void(QMenu*)> fill) { m_fillMenu = std::move(fill); }
    // The menu the context-menu key opens; the caller owns it.
    QMenu* makeMenu();
    QSize sizeHint() const override { return { 18, 18 }; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QString m_payload;
    QPoint m_pressAt;
    bool m_pressed = false;
    std::function<void(QMenu*)> m_fillMenu;
};
