#pragma once
// A clear ring around whatever has the keyboard focus in a window, whatever draws it (the
// style's buttons, painted chips and steppers, lists, rows): one layer over the host that
// follows the focus, drawn in the accent (the palette's Highlight) around the focused control,
// and fainter around the row that holds it (an ancestor marked with `markRow`). Focus given by a
// click on something other than a text field shows no ring: the pointer already says where it
// is. The layer never takes input.
#include <QPointer>
#include <QWidget>

class FocusRing : public QWidget {
    Q_OBJECT
public:
    // Lives as a child of the host, over its other children.
    explicit FocusRing(QWidget* host);

    // Marks a widget whose focused descendants ring it too.
    static void markRow(QWidget* row);
    static bool isRow(const QWidget* widget);

    // What is ringed now (null when nothing is), and where, in the host's coordinates.
    QWidget* target() const { return m_shown ? m_target.data() : nullptr; }
    QWidget* row() const { return m_shown ? m_row.data() : nullptr; }
    QRect ringRect() const { return m_ring; }
    QRect rowRect() const { return m_rowRing; }

    static constexpr int gap = 2;
    static constexpr int width = 2;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void follow(QWidget* focused, Qt::FocusReason reason);
    // Places the ring once the events under way are done.
    void place();
    void placeNow();
    void watch(QWidget* widget);
    void unwatch();
    // The part of the widget its ancestors up to the host let show, in host coordinates.
    QRect visiblePart(QWidget* widget, int outset) const;

    QPointer<QWidget> m_target;
    QPointer<QWidget> m_row;
    QList<QPointer<QWidget>> m_watched;
    bool m_shown = false;
    bool m_placeQueued = false;
    QRect m_ring;
    QRect m_rowRing;
    QRect m_ringFull;
    QRect m_rowFull;
};
