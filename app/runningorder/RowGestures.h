#pragma once
// The running-order list's pointer behaviours: a sideways touchpad swipe that slides a row open
// to show its Remove button, closes it, or removes the item when it goes far enough; a click
// elsewhere closing the open row; and the list scrolling by itself while a drag hovers near its
// top or bottom edge. Only touchpad scrolls with pixel deltas swipe; a mouse wheel never does.
#include <QObject>
#include <QPointer>
#include <QUuid>
#include <functional>
#include <optional>

class QScrollArea;
class QTimer;
class QWheelEvent;

class RowGestures : public QObject {
    Q_OBJECT
public:
    explicit RowGestures(QObject* parent = nullptr);
    ~RowGestures() override;

    static constexpr double heldOpen = -96;
    static constexpr double openThreshold = -48;
    static constexpr double edgeBand = 56;

    // How far a swipe must go to remove: the larger of 0.6 x the list's width and 192, or 300
    // without a list.
    static double removalThreshold(std::optional<double> listWidth);
    // Points to scroll this tick for the pointer's distances below the top edge and above the
    // bottom edge (negative scrolls up); none outside both bands.
    static std::optional<double> edgeStep(double fromTop, double fromBottom);
    // The new offset of a scroll, kept between 0 and the larger of the limit and 0.
    static double clampedOffset(double current, double step, double limit);

    std::optional<QUuid> hovered;
    QPointer<QScrollArea> scroll;
    std::optional<QUuid> swiping;
    std::optional<QUuid> open;
    double x = 0;
    double startX = 0;
    double startY = 0;
    // Writes the list's slide state: the row, its offset and how long to animate (0: at once).
    std::function<void(std::optional<QUuid>, double, int)> moved;
    // Slides the row out and removes its item.
    std::function<void(const QUuid&)> removal;

    // Watches clicks anywhere in the application and scrolls over the list.
    void installMonitor();
    void removeMonitor();
    bool monitorInstalled() const { return m_monitor; }

    // True when the event is consumed.
    bool handleScroll(QWheelEvent* event);
    void handleClick();

    void closeRow(int milliseconds);
    void openRow(const QUuid& id, int milliseconds);

    void startEdgeTimer();
    bool edgeTimerRunning() const { return m_edgeTimer != nullptr; }
    void edgeTick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool m_monitor = false;
    QTimer* m_edgeTimer = nullptr;
};
