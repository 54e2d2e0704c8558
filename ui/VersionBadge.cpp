/*
 * Paints two kinds of capsule with text, sharing one drawing helper: a solid badge that picks a
 * readable text colour from its fill, and a pill with a faint tint under ordinary text. Both size
 * themselves from font and text, so a new text updates geometry and picture while a new colour
 * only repaints. Text and outline colours are worked out from the fill at each paint and never
 * stored.
 */
#include "VersionBadge.h"

#include "TextStyles.h"

#include <QFontMetrics>
#include <QPainter>

namespace {

void drawCapsule(QPainter& painter, const QRectF& rect, const QColor& fill, const QColor& outline, double lineWidth)
{
    // Half the height as radius makes the ends semicircles.
    const double radius = rect.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(rect, radius, radius);
    if (outline.alpha() > 0) {
        // Moves the line inwards by half its width, so a 0.5 px outline keeps its outer edge on
        // the capsule's edge.
        const double inset = lineWidth / 2;
        const QRectF inner = rect.adjusted(inset, inset, -inset, -inset);
        painter.setPen(QPen(outline, lineWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(inner, inner.height() / 2, inner.height() / 2);
    }
}

} // namespace

VersionBadge::VersionBadge(const QString& text, const QColor& color, QWidget* parent)
    : QWidget(parent)
    , m_color(color)
{
    // Set before the text, as the size hint measures with this font.
    setFont(TextStyles::rounded(11, QFont::Black));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setText(text);
}

QColor VersionBadge::labelColor(const QColor& color)
{
    // An invalid colour counts as white, which has luminance 1 and so gets black text.
    const QColor srgb = color.isValid() ? color.toRgb() : QColor(Qt::white);
    // Red 0.96, green 0.78, blue 0.29 gives about 0.78 and black text; 0.36, 0.66, 0.92 gives
    // about 0.5999 and stays white.
    const double luminance = 0.299 * srgb.redF() + 0.587 * srgb.greenF() + 0.114 * srgb.blueF();
    // Only a luminance above 0.6 gives black; a grey of exactly 0.6 read back as float
    // channels must not tip over.
    return luminance > 0.6 + 1e-6 ? QColor(Qt::black) : QColor(Qt::white);
}

QColor VersionBadge::outlineColor(const QColor& color)
{
    QColor outline(Qt::black);
    // Asks labelColor() instead of repeating the threshold, so outline and text cannot disagree.
    outline.setAlphaF(labelColor(color) == QColor(Qt::black) ? 0.18f : 0.0f);
    return outline;
}

void VersionBadge::setText(const QString& text)
{
    m_text = text;
    setToolTip(text + QStringLiteral(" song"));
    setAccessibleName(text + QStringLiteral(" song"));
    updateGeometry();
    update();
}

void VersionBadge::setColor(const QColor& color)
{
    m_color = color;
    update();
}

void VersionBadge::setStruck(bool struck)
{
    if (m_struck == struck)
        return;
    m_struck = struck;
    update();
}

QSize VersionBadge::sizeHint() const
{
    const QFontMetrics metrics(font());
    // Short texts count as 16 px wide, so the badge never asks for less than 28 px.
    const int textWidth = std::max(16, metrics.horizontalAdvance(m_text));
    return { textWidth + 12, metrics.height() + 6 };
}

void VersionBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    drawCapsule(painter, QRectF(rect()), m_color, outlineColor(m_color), 0.5);
    painter.setPen(labelColor(m_color));
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, m_text);
    if (m_struck) {
        // Across the whole capsule, so it reads even on a one-digit badge.
        const double middle = rect().height() / 2.0;
        painter.setPen(QPen(labelColor(m_color), 1.5));
        // Stops 2 px short of both ends: from 2 to 28 on a badge 30 px wide.
        painter.drawLine(QPointF(2, middle), QPointF(rect().width() - 2, middle));
    }
}

Pill::Pill(const QString& text, const QColor& color, QWidget* parent)
    : QWidget(parent)
    , m_color(color)
{
    setFont(TextStyles::monospaced(12));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setText(text);
}

void Pill::setText(const QString& text)
{
    m_text = text;
    setAccessibleName(text);
    // The width depends on the text, so the layout has to ask for the size hint again.
    updateGeometry();
    update();
}

void Pill::setColor(const QColor& color)
{
    m_color = color;
    update();
}

QColor Pill::fillColor() const
{
    QColor fill = m_color;
    // Replaces the alpha instead of scaling it, so a translucent colour also ends at 0.18.
    fill.setAlphaF(0.18f);
    return fill;
}

QSize Pill::sizeHint() const
{
    const QFontMetrics metrics(font());
    // Leaves 8 px on each side of the text and 4 px above and below.
    return { metrics.horizontalAdvance(m_text) + 16, metrics.height() + 8 };
}

void Pill::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The transparent outline makes the helper skip the stroke, so the width of 0 is not used.
    drawCapsule(painter, QRectF(rect()), fillColor(), Qt::transparent, 0);
    // The fill is only a light tint over the background, so the palette's text colour is used
    // rather than one chosen from the fill.
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, m_text);
}
