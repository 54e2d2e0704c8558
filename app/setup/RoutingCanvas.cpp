#include "RoutingCanvas.h"

#include "ui/TextStyles.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

RoutingCanvas::RoutingCanvas(const ReturnDots& dots, LinesProvider lines, QWidget* parent)
    : QWidget(parent)
    , m_dots(dots)
    , m_lines(std::move(lines))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    if (parent) {
        setGeometry(parent->rect());
        parent->installEventFilter(this);
    }
    raise();
}

void RoutingCanvas::setLinesOpacity(double opacity)
{
    if (m_opacity == opacity)
        return;
    m_opacity = opacity;
    update();
}

void RoutingCanvas::watchDot(QWidget* dot)
{
    if (dot)
        dot->installEventFilter(this);
}

void RoutingCanvas::watchScrollArea(QAbstractScrollArea* area)
{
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
        return false;
    }
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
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
    for (QWidget* w = it->widget; w && w != top; w = w->parentWidget()) {
        if (!w->isVisible() || !QRectF(w->rect()).contains(point))
            return std::nullopt;
        point = w->mapToParent(point);
    }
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
        if (!from || !to)
            continue;
        out.push_back({ line, *from, *to, RouteLines::path(line.kind, *from, *to) });
    }
    return out;
}

void RoutingCanvas::linesChanged()
{
    m_lineCache.reset();
    update();
}

std::vector<RoutingCanvas::Placed> RoutingCanvas::placedLines()
{
    std::vector<Placed> out;
    if (!m_lines)
        return out;
    if (!m_lineCache)
        m_lineCache = m_lines();
    for (const RouteLine& line : *m_lineCache) {
        const auto from = anchorPoint(line.from);
        const auto to = anchorPoint(line.to);
        if (from && to)
            out.push_back({ line, *from, *to });
    }
    return out;
}

void RoutingCanvas::paintEvent(QPaintEvent* event)
{
    ++m_paints;
    QPainter painter(this);
    paintLines(painter, event->rect());
}

void RoutingCanvas::paintLines(QPainter& painter, const QRect& exposed)
{
    std::vector<Placed> lines = placedLines();
    const QSize pixels = (QSizeF(size()) * devicePixelRatioF()).toSize();
    if (!m_layerValid || m_layer.size() != pixels || lines != m_layerLines)
        renderLayer(std::move(lines));
    const QRect area = exposed & m_layerBounds;
    if (area.isEmpty() || m_opacity <= 0)
        return;
    painter.save();
    painter.setOpacity(painter.opacity() * m_opacity);
    const qreal scale = m_layer.devicePixelRatio();
    // In bands of a few rows: Qt hands a copy of more rows than that to its fill threads, whose
    // wake-up costs more than the copy when the machine is busy.
    constexpr int band = 48;
    for (int top = area.top(); top <= area.bottom(); top += band) {
        const QRect part(area.left(), top, area.width(), std::min(band, area.bottom() + 1 - top));
        painter.drawImage(part, m_layer, QRectF(QPointF(part.topLeft()) * scale, QSizeF(part.size()) * scale));
    }
    painter.restore();
}

void RoutingCanvas::renderLayer(std::vector<Placed> lines)
{
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (m_layer.size() != pixels) {
        m_layer = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_layer.setDevicePixelRatio(ratio);
        m_layer.fill(Qt::transparent);
        m_layerBounds = QRect();
    }
    if (!m_layerBounds.isEmpty()) {
        // Cleared by hand, row by row, for the same reason as the copy below.
        const QRect pixelsToClear = QRectF(QPointF(m_layerBounds.topLeft()) * ratio, QSizeF(m_layerBounds.size()) * ratio).toAlignedRect()
            & m_layer.rect();
        for (int y = pixelsToClear.top(); y <= pixelsToClear.bottom(); ++y)
            std::fill_n(reinterpret_cast<QRgb*>(m_layer.scanLine(y)) + pixelsToClear.left(), pixelsToClear.width(), QRgb(0));
    }
    QPainter painter(&m_layer);
    // Each line replaces what lies under it rather than blending over it: a blended stroke hands
    // every batch of its spans to Qt's fill threads, which on a busy machine costs far more than
    // the stroke. The lines lie on an empty layer, so this only shows where two lines cross, the
    // later one covering the earlier instead of tinting it.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor fallback = m_fallback.isValid() ? m_fallback : TextStyles::secondary(palette());
    QRectF bounds;
    for (const Placed& placed : lines) {
        const RouteLines::Look look = RouteLines::look(placed.line.kind);
        // The opacity goes into the colour: one stroke each, nothing to compose.
        QColor color = placed.line.color.value_or(fallback);
        color.setAlphaF(color.alphaF() * look.opacity);
        QPen pen(color, look.width, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        if (!look.dash.isEmpty()) {
            // Qt counts dashes in pen widths.
            QVector<qreal> pattern;
            for (qreal length : look.dash)
                pattern.append(length / look.width);
            pen.setDashPattern(pattern);
        }
        const QPainterPath path = RouteLines::path(placed.line.kind, placed.from, placed.to);
        painter.setPen(pen);
        painter.drawPath(path);
        bounds |= path.controlPointRect().adjusted(-look.width, -look.width, look.width, look.width);
    }
    m_layerBounds = bounds.toAlignedRect().adjusted(-1, -1, 1, 1) & rect();
    m_layerLines = std::move(lines);
    m_layerValid = true;
}
