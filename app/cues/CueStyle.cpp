/*
 * Makes the small widgets and colours the cue views are put together from. The label function is
 * the base for capsule, and setSymbol does the drawing for symbolButton. Colours are taken from a
 * palette or an argument at the moment of the call and then stored in the widget, so a later
 * palette change needs another call. Widgets are returned without a parent, and the caller places
 * them in a layout or otherwise owns them.
 */
#include "cues/CueStyle.h"

#include "ui/SymbolIcon.h"

#include <QAbstractButton>
#include <QFrame>
#include <QToolButton>

namespace CueStyle {

QColor orange() { return QColor(255, 149, 0); }
QColor green() { return QColor(52, 199, 89); }
QColor red() { return QColor(255, 59, 48); }
QColor blue() { return QColor(0, 122, 255); }

QColor secondary(const QWidget* widget) { return TextStyles::secondary(widget->palette()); }
QColor tertiary(const QWidget* widget) { return TextStyles::tertiary(widget->palette()); }

void setColor(QLabel* label, const QColor& color)
{
    QPalette p = label->palette();
    // An invalid colour means the palette's ordinary text colour, so passing QColor() resets a
    // label that was tinted before.
    p.setColor(QPalette::WindowText, color.isValid() ? color : label->palette().color(QPalette::Text));
    label->setPalette(p);
}

QLabel* label(const QString& text, TextStyle style, const QColor& color)
{
    auto* l = new QLabel(text);
    l->setTextFormat(Qt::PlainText);
    l->setFont(TextStyles::font(style));
    // Without a valid colour the label's palette is left alone, so it goes on following the one it
    // inherits.
    if (color.isValid())
        setColor(l, color);
    return l;
}

QLabel* capsule(const QString& text, TextStyle style, const QColor& textColor, const QColor& fill, bool semibold)
{
    auto* l = label(text, style, textColor);
    if (semibold) {
        QFont f = l->font();
        f.setWeight(QFont::DemiBold);
        l->setFont(f);
    }
    l->setAlignment(Qt::AlignCenter);
    l->setContentsMargins(6, 1, 6, 1);
    // Read after the font, weight and margins are set, since each of them changes the height. Half
    // the height rounds the ends fully: a hint of 17 gives a radius of 8.
    const int radius = l->sizeHint().height() / 2;
    // The text colour is repeated here because a style sheet colour wins over the palette. For the
    // same reason setColor has no visible effect on a capsule.
    l->setStyleSheet(QStringLiteral("QLabel { background: rgba(%1,%2,%3,%4); border-radius: %5px; color: rgba(%6,%7,%8,%9); }")
                         .arg(fill.red())
                         .arg(fill.green())
                         .arg(fill.blue())
                         .arg(fill.alpha())
                         .arg(radius)
                         .arg(textColor.red())
                         .arg(textColor.green())
                         .arg(textColor.blue())
                         .arg(textColor.alpha()));
    l->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return l;
}

void setSymbol(QAbstractButton* button, const QString& symbol, int size, const QColor& color)
{
    // The tint is painted into the pixmap, so a button whose colour should change has to go
    // through here again.
    const QColor tint = color.isValid() ? color : button->palette().color(QPalette::ButtonText);
    button->setIcon(QIcon(SymbolIcon::pixmap(symbol, QSize(size, size), tint)));
    button->setIconSize(QSize(size, size));
    // Keeps the symbol's name readable on the button, as an icon can't be turned back into its
    // name.
    button->setProperty("symbol", symbol);
}

QToolButton* symbolButton(const QString& symbol, int size, const QString& help, const QColor& color)
{
    auto* b = new QToolButton;
    b->setAutoRaise(true);
    setSymbol(b, symbol, size, color);
    b->setToolTip(help);
    // The button has no text, so the help also serves as its name for screen readers.
    b->setAccessibleName(help);
    return b;
}

QWidget* divider()
{
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    QPalette p = line->palette();
    // A plain HLine is drawn in the WindowText colour. Mid grey at alpha 90 of 255, about 35
    // percent, shows on light and dark backgrounds alike.
    p.setColor(QPalette::WindowText, QColor(128, 128, 128, 90));
    line->setPalette(p);
    return line;
}

} // namespace CueStyle
