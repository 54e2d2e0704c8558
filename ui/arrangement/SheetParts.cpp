/*
 * Supplies the colours, labels and small round widgets that sheets are put together from. Colours
 * are read from the application palette at the time of the call. closeButton() and badge() paint
 * their faces once into a pixmap, so a later palette change does not alter them.
 */
#include "ui/arrangement/SheetParts.h"

#include "ui/SymbolIcon.h"
#include "ui/TextStyles.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QStyleOptionButton>

namespace SheetParts {

QColor secondary()
{
    return TextStyles::secondary(QApplication::palette());
}

QColor tertiary()
{
    return TextStyles::tertiary(QApplication::palette());
}

// Starts from the widget's own palette and replaces three text roles, since labels, buttons and
// text fields each draw with a different one.
void tint(QWidget* widget, const QColor& color)
{
    QPalette p = widget->palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::ButtonText, color);
    p.setColor(QPalette::Text, color);
    widget->setPalette(p);
}

// The label has no parent, so the caller has to place it in a layout or delete it. Plain text
// format shows characters such as "<" as typed instead of reading them as markup. An invalid
// colour leaves the palette alone.
QLabel* label(const QString& text, int style, const QColor& color, bool wrap)
{
    auto* l = new QLabel(text);
    l->setTextFormat(Qt::PlainText);
    l->setFont(TextStyles::font(TextStyle(style)));
    l->setWordWrap(wrap);
    if (color.isValid())
        tint(l, color);
    return l;
}

QPushButton* closeButton(QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setFixedSize(27, 27);
    button->setFlat(true);
    button->setAccessibleName(QStringLiteral("Close"));
    QPixmap face(QSize(54, 54));
    face.setDevicePixelRatio(2);
    face.fill(Qt::transparent);
    {
        // The inner block closes the painter before the pixmap is handed on.
        QPainter p(&face);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = secondary();
        fill.setAlphaF(0.22f);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawEllipse(QRectF(0, 0, 27, 27));
        p.drawPixmap(QRect(8, 8, 11, 11), SymbolIcon::pixmap(QStringLiteral("xmark"), QSize(22, 22), QApplication::palette().color(QPalette::WindowText)));
    }
    button->setIcon(QIcon(face));
    button->setIconSize(QSize(27, 27));
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    return button;
}

RowButton::RowButton(QWidget* parent) : QPushButton(parent)
{
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Does not call the base class, so the button's own text and icon are not drawn, just the hover or
// pressed shade and the focus frame.
void RowButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (isDown() || underMouse()) {
        QColor hover = palette().color(QPalette::WindowText);
        hover.setAlphaF(isDown() ? 0.10f : 0.05f);
        p.fillRect(rect(), hover);
    }
    if (hasFocus()) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
        p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
}

QLabel* badge(const QString& text, const QColor& fill)
{
    auto* l = new QLabel;
    l->setFixedSize(27, 27);
    // 54 pixels at ratio 2 fill the 27-point label. As the text becomes part of the picture, it is
    // also set as the accessible name.
    QPixmap face(QSize(54, 54));
    face.setDevicePixelRatio(2);
    face.fill(Qt::transparent);
    {
        QPainter p(&face);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawEllipse(QRectF(0, 0, 27, 27));
        QFont f = TextStyles::font(TextStyle::caption2);
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRectF(0, 0, 27, 27), Qt::AlignCenter, text);
    }
    l->setPixmap(face);
    l->setAccessibleName(text);
    return l;
}

} // namespace SheetParts
