/*
 * Derives fonts from the system's general and fixed faces by setting pixel sizes, and text colours
 * from a palette by changing only the alpha. The label makers combine these and switch markup off.
 * Their labels have no parent, so the caller must place or delete them.
 */
#include "TextStyles.h"

#include <QLabel>

#include <QFontDatabase>
#include <cmath>

namespace TextStyles {

QFont font(TextStyle style)
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    switch (style) {
    // Pixel sizes replace the system font's own size; its family is kept.
    case TextStyle::title2: f.setPixelSize(17); break;
    case TextStyle::title3: f.setPixelSize(15); break;
    case TextStyle::headline:
        f.setPixelSize(13);
        f.setBold(true);
        break;
    case TextStyle::body: f.setPixelSize(13); break;
    case TextStyle::callout: f.setPixelSize(12); break;
    case TextStyle::subheadline: f.setPixelSize(11); break;
    case TextStyle::caption: f.setPixelSize(10); break;
    case TextStyle::caption2: f.setPixelSize(10); break;
    }
    return f;
}

QFont monospaced(double pointSize)
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The argument is used as pixels, rounded to the nearest whole one: 11.5 gives 12.
    f.setPixelSize(int(std::lround(pointSize)));
    return f;
}

QFont rounded(double pointSize, QFont::Weight weight)
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    f.setPixelSize(int(std::lround(pointSize)));
    f.setWeight(weight);
    return f;
}

// Lightness runs from 0 to 255, so 128 splits the range in the middle.
bool isDark(const QPalette& palette) { return palette.color(QPalette::Window).lightness() < 128; }

QColor secondary(const QPalette& palette)
{
    QColor c = palette.color(QPalette::WindowText);
    c.setAlphaF(0.55f);
    return c;
}

QColor tertiary(const QPalette& palette)
{
    QColor c = palette.color(QPalette::WindowText);
    c.setAlphaF(0.3f);
    return c;
}

QLabel* plainLabel(const QString& text, TextStyle style, const QColor& color, QFont::Weight weight)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    QFont face = font(style);
    // Replaces the style's own weight, so a headline made with the default argument is not bold.
    face.setWeight(weight);
    label->setFont(face);
    // Without a valid colour the label keeps its usual text colour.
    if (color.isValid()) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, color);
        label->setPalette(palette);
    }
    return label;
}

QLabel* emptyLabel(TextStyle style, const QColor& color)
{
    auto* label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    // The style's weight stays here, so a headline is bold, unlike in plainLabel().
    label->setFont(font(style));
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
    return label;
}

} // namespace TextStyles
