/*
 * Draws the routing lines as an overlay laid over the whole parent widget. Nothing about the lines
 * is kept between paints: each paint asks the provider for them, looks both ends up among the
 * dots, maps the dots' centres into the canvas and strokes the paths that come back. The event
 * filter and the scroll bar connections therefore only ask for a repaint, or keep the canvas at
 * its parent's size and on top of its siblings.
 */
#include "RoutingCanvas.h"

#include "ui/TextStyles.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QPainter>
#include <QScrollBar>

RoutingCanvas::RoutingCanvas(const ReturnDots& dots, LinesProvider lines, QWidget* parent)
    : QWidget(parent)
    , m_dots(dots)
    , m_lines(std::move(lines))
{
    // The canvas covers the parent, so without this it would take the clicks meant for the widgets
    // below it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    if (parent) {
        setGeometry(parent->rect());
        parent->installEventFilter(this);
    }
    raise();
}

void RoutingCanvas::watchDot(QWidget* dot)
{
    // Filtering the dot makes its moves, size changes, shows and hides reach eventFilter, which
    // repaints the lines.
    if (dot)
        dot->installEventFilter(this);
}

void RoutingCanvas::watchScrollArea(QAbstractScrollArea* area)
{
    // Scrolling moves the widget that holds the rows, not the dots inside it, so a dot gets no
    // move event and the bars have to be heard too. The area must not be null.
    for (QScrollBar* bar : { area->verticalScrollBar(), area->horizontalScrollBar() })
        connect(bar, &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
}

bool RoutingCanvas::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent()) {
        if (event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        else if (event->type() == QEvent::ChildAdded)
            raise();
        // False lets the event go on to the widget it was meant for; the canvas only listens.
        return false;
    }
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        // Requests made before the next paint are merged, so a layout that moves many dots does
        // not cost one paint per dot.
        update();
        break;
    default:
        break;
    }
    return false;
}

std::optional<QPointF> RoutingCanvas::anchorPoint(const QString& id) const
{
    const auto it = m_dots.constFind(id);
    if (it == m_dots.constEnd() || !it->widget || !parentWidget())
        return std::nullopt;
    QWidget* top = parentWidget();
    // The centre must lie inside every ancestor up to the row: a row scrolled out of its
    // viewport has no line.
    // The dot's centre as it is now: it was published before the layout gave the dot its size.
    QPointF point = QRectF(it->widget->rect()).center();
    // The point is tested in each widget's own coordinates, then carried up one level. A 10 by 10
    // dot has its centre at (5, 5); placed at (20, 30) in its row that is (25, 35), and with the
    // row at y = -40 in the viewport it becomes (25, -5), which lies outside, so there is no
    // point.
    for (QWidget* w = it->widget; w && w != top; w = w->parentWidget()) {
        if (!w->isVisible() || !QRectF(w->rect()).contains(point))
            return std::nullopt;
        point = w->mapToParent(point);
    }
    // The loop also ends when it runs out of parents, so a dot that is not below the canvas's
    // parent is turned away here.
    if (!top->isAncestorOf(it->widget))
        return std::nullopt;
    return mapFromParent(point);
}

std::vector<RoutingCanvas::Drawn> RoutingCanvas::drawnLines() const
{
    std::vector<Drawn> out;
    if (!m_lines)
        return out;
    for (const RouteLine& line : m_lines()) {
        const auto from = anchorPoint(line.from);
        const auto to = anchorPoint(line.to);
        // A line needs both ends; if one dot is unknown or out of sight, the whole line is left
        // out.
        if (!from || !to)
            continue;
        out.push_back({ line, *from, *to, RouteLines::path(line.kind, *from, *to) });
    }
    return out;
}

void RoutingCanvas::paintEvent(QPaintEvent*)
{
    ++m_paints;
    QPainter painter(this);
    paintLines(painter);
}

void RoutingCanvas::paintLines(QPainter& painter) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor fallback = m_fallback.isValid() ? m_fallback : TextStyles::secondary(palette());
    for (const Drawn& drawn : drawnLines()) {
        const RouteLines::Look look = RouteLines::look(drawn.line.kind);
        // The opacity goes into the colour: one stroke each, nothing to compose.
        QColor color = drawn.line.color.value_or(fallback);
        // Multiplied, not replaced, so a colour's own transparency counts: alpha 0.5 at opacity
        // 0.4 gives 0.2.
        color.setAlphaF(color.alphaF() * look.opacity);
        QPen pen(color, look.width, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        if (!look.dash.isEmpty()) {
            // Qt counts dashes in pen widths.
            QVector<qreal> pattern;
            // A 6 pixel dash on a 2 pixel line becomes 3, so dashes keep their length whatever the
            // line's width.
            for (qreal length : look.dash)
                pattern.append(length / look.width);
            pen.setDashPattern(pattern);
        }
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(drawn.path);
    }
}
