/*
 * Measures and paints a chip made of a symbol and, when arranged, an optional name. The constants
 * above the class code feed both sizeHintFor and nameAt, so a chip given its hinted width has
 * exactly the room its name needs. Showing or hiding the name changes the geometry, while a new
 * accent at most repaints.
 */
#include "ArrangementChip.h"

#include "ui/SymbolIcon.h"
#include "ui/TextStyles.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace {
constexpr int chipPadX = 7;
constexpr int chipPadY = 4;
constexpr int symbolSide = 11;
constexpr int nameSpacing = 4;
const QString symbolName = QStringLiteral("rectangle.split.3x1.fill");
} // namespace

ArrangementChip::ArrangementChip(bool arranged, const QString& arrangement, const QColor& accent, QWidget* parent)
    : PressButton(parent)
    , m_arranged(arranged)
    , m_arrangement(arrangement)
    , m_accent(accent)
{
    setText(arranged ? arrangement : QString());
    setFont(chipFont());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QFont ArrangementChip::chipFont() const
{
    QFont face = TextStyles::font(TextStyle::caption);
    face.setWeight(QFont::Medium);
    return face;
}

void ArrangementChip::setShowsName(bool shows)
{
    if (shows == m_showsName)
        return;
    m_showsName = shows;
    // The size hint depends on this flag, so the parent layout has to measure again as well as the
    // chip repaint.
    updateGeometry();
    update();
}

QString ArrangementChip::shownName() const { return m_arranged && m_showsName ? m_arrangement : QString(); }

void ArrangementChip::setAccent(const QColor& accent)
{
    if (accent == m_accent)
        return;
    m_accent = accent;
    // An unarranged chip takes none of its colours from the accent; the new one is just stored.
    if (m_arranged)
        update();
}

QColor ArrangementChip::fillColor() const
{
    if (m_arranged)
        return m_accent;
    QColor fill = TextStyles::secondary(palette());
    fill.setAlphaF(0.16);
    return fill;
}

QColor ArrangementChip::contentColor() const { return m_arranged ? QColor(Qt::white) : TextStyles::secondary(palette()); }

// The bare chip is 7 + 11 + 7 = 25 wide; a name of 40 adds 4 + 40, giving 69. An empty name adds
// no gap either.
QSize ArrangementChip::sizeHintFor(bool withName) const
{
    const QFontMetrics metrics(chipFont());
    int width = chipPadX + symbolSide + chipPadX;
    if (m_arranged && withName && !m_arrangement.isEmpty())
        width += nameSpacing + metrics.horizontalAdvance(m_arrangement);
    return { width, chipPadY + std::max(symbolSide, metrics.height()) + chipPadY };
}

void ArrangementChip::paintContent(QPainter& painter, const QRectF& rect)
{
    // Half a pixel in on each side puts the centre of the 1-wide outline on pixel centres, which
    // keeps it within the face.
    const QRectF face = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(face, 6, 6);
    painter.fillPath(shape, fillColor());
    if (!m_arranged) {
        QColor border = TextStyles::secondary(palette());
        border.setAlphaF(0.35);
        painter.setPen(QPen(border, 1));
        painter.drawPath(shape);
    }
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
        painter.drawPath(shape);
    }
    const QColor content = contentColor();
    const int midY = int(rect.center().y());
    painter.drawPixmap(QPoint(chipPadX, midY - symbolSide / 2), SymbolIcon::pixmap(symbolName, QSize(symbolSide, symbolSide), content));
    const QString name = nameAt(int(rect.width()));
    // The symbol is already drawn here, so a chip without a name ends as symbol and face.
    if (name.isEmpty())
        return;
    const int left = chipPadX + symbolSide + nameSpacing;
    painter.setFont(chipFont());
    painter.setPen(content);
    painter.drawText(QRectF(left, 0, std::max(0.0, rect.width() - left), rect.height()), Qt::AlignVCenter | Qt::AlignLeft, name);
}

QString ArrangementChip::drawnName() const { return nameAt(width()); }

QString ArrangementChip::nameAt(int chipWidth) const
{
    const QString name = shownName();
    if (name.isEmpty())
        return name;
    // The width is measured in whole pixels, as the size hint is: a name whose fractional width
    // rounds down to its room still fits whole (cutting it there would cut every wide row's name).
    const QFontMetrics metrics(chipFont());
    // This undoes the sum in sizeHintFor: 69 - 7 - 11 - 4 - 7 leaves the 40 the name was measured
    // at. A chip narrower than its padding gets a room of 0, not a negative one.
    const int room = std::max(0, chipWidth - chipPadX - symbolSide - nameSpacing - chipPadX);
    return metrics.horizontalAdvance(name) <= room ? name : metrics.elidedText(name, Qt::ElideRight, room);
}
