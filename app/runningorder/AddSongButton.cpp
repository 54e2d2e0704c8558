/*
 * Draws a rounded button with a plus symbol and a label, and on a click sets the adding-song flag
 * on the model. The size hint and the painting derive the same measures from the font, so both
 * must change together. The file also holds a small calculation of the room left under a list's
 * drop zone.
 */
#include "AddSongButton.h"

#include "model/ZelkModel.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyles.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace {

constexpr int padX = 12;
constexpr int padY = 7;
constexpr int iconGap = 5;

} // namespace

AddSongButton::AddSongButton(ZelkModel& model, QWidget* parent)
    : PressButton(parent)
    , m_model(model)
{
    setText(QStringLiteral("Add song"));
    setFont(TextStyles::font(TextStyle::callout));
    setToolTip(helpText());
    setAccessibleName(text());
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, &AddSongButton::open);
}

void AddSongButton::open() { m_model.setAddingSong(true); }

QString AddSongButton::helpText()
{
    return QStringLiteral("Search your library and add a song, or a click loop, to the end of the running order");
}

// With a font 16 high the icon is 12, so the hint is 24 + 12 + 5 = 41 plus the text's width, by 14
// + 16 = 30.
QSize AddSongButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int icon = metrics.height() - 4;
    return { padX * 2 + icon + iconGap + metrics.horizontalAdvance(text()), padY * 2 + metrics.height() };
}

void AddSongButton::paintContent(QPainter& painter, const QRectF& rect)
{
    QColor fill = TextStyles::secondary(palette());
    fill.setAlphaF(0.08f);
    QPainterPath shape;
    shape.addRoundedRect(rect, 8, 8);
    painter.fillPath(shape, fill);

    const QColor foreground = TextStyles::secondary(palette());
    const QFontMetrics metrics(font());
    const int icon = metrics.height() - 4;
    const QRectF content = rect.adjusted(padX, padY, -padX, -padY);
    painter.drawPixmap(QPointF(content.left(), content.center().y() - icon / 2.0),
        SymbolIcon::pixmap(QStringLiteral("plus"), QSize(icon, icon), foreground));
    painter.setFont(font());
    painter.setPen(foreground);
    painter.drawText(content.adjusted(icon + iconGap, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
}

namespace AppendRowProbe {

// For example 600 visible, insets 10 and 20 and a zone at 500 leave 68; a zone at 580 would give
// -12, so 0 is returned.
double remainingHeight(double visibleHeight, double insetTop, double insetBottom, double zoneTop)
{
    return std::max(0.0, visibleHeight - insetTop - insetBottom - zoneTop - 2);
}

} // namespace AppendRowProbe
