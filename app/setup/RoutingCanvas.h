#pragma once
// The drawing layer over the Returns page's routing row: a transparent child that covers its
// parent, reads the page's dot map and strokes a curve for every route line whose two dots are
// on screen. A dot scrolled out of the visible part of its scroll area drops its lines. It
// repaints, without any relayout, when a watched scroll bar moves, a watched dot moves, is
// resized, shown or hidden, and when the lines change.
#include "RouteLines.h"
#include "ui/ReturnDotKey.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>

class QAbstractScrollArea;
class QPainter;

class RoutingCanvas : public QWidget {
    Q_OBJECT
public:
    using LinesProvider = std::function<std::vector<RouteLine>()>;
    // `dots` stays owned by the page and is read at each paint.
    RoutingCanvas(const ReturnDots& dots, LinesProvider lines, QWidget* parent);

    void watchDot(QWidget* dot);
    void watchScrollArea(QAbstractScrollArea* area);

    struct Drawn {
        RouteLine line;
        QPointF from;
        QPointF to;
        QPainterPath path;
    };
    // The lines a paint would stroke now, in this layer's coordinates.
    std::vector<Drawn> drawnLines() const;
    // The dot's centre here, or nothing when its dot is gone or off the visible part of its
    // scroll area.
    std::optional<QPointF> anchorPoint(const QString& id) const;

    int paintCount() const { return m_paints; }
    // The routing changed: the next paint asks for the lines again.
    void linesChanged();
    // Draws the lines of now over `exposed`, as a paint does.
    void paintLines(QPainter& painter, const QRect& exposed);
    void paintLines(QPainter& painter) { paintLines(painter, rect()); }
    // The colour of a line whose final is gone.
    void setFallbackColor(const QColor& color) { m_fallback = color; }
    // All lines at once fade with the rows they join while those come in.
    void setLinesOpacity(double opacity);
    double linesOpacity() const { return m_opacity; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct Placed {
        RouteLine line;
        QPointF from;
        QPointF to;
        friend bool operator==(const Placed&, const Placed&) = default;
    };
    std::vector<Placed> placedLines();
    void renderLayer(std::vector<Placed> lines);

    const ReturnDots& m_dots;
    LinesProvider m_lines;
    std::optional<std::vector<RouteLine>> m_lineCache;
    // The lines as last stroked, kept until a line moves: a repaint of the rows under the layer
    // only copies them back.
    QImage m_layer;
    QRect m_layerBounds;
    std::vector<Placed> m_layerLines;
    bool m_layerValid = false;
    QColor m_fallback;
    double m_opacity = 1;
    int m_paints = 0;
};
