#pragma once
// One table of text sizes and the hierarchical text colours every window draws with, and the
// light-or-dark reading of a palette. Sizes are given in the same logical pixels as every other
// length of the views (a 13 is 13 px whatever the screen's dpi), so text and layout keep their
// proportions: at 96 dpi a point size would draw the text a third larger than the rows and
// frames around it.
#include <QColor>
#include <QFont>
#include <QPalette>

class QLabel;

enum class TextStyle { title2, title3, headline, body, callout, subheadline, caption, caption2 };

namespace TextStyles {

QFont font(TextStyle style);
QFont monospaced(double pointSize);
// The rounded, heavier system faces the brand and badges use.
QFont rounded(double pointSize, QFont::Weight weight);

// Dark when the window colour's lightness is below 128.
bool isDark(const QPalette& palette);
// The text colour at 0.55 and 0.3 opacity.
QColor secondary(const QPalette& palette);
QColor tertiary(const QPalette& palette);

// A label of plain text (names from the user's files are never read as markup) in the style,
// weight and, when valid, colour given.
QLabel* plainLabel(const QString& text, TextStyle style, const QColor& color = QColor(), QFont::Weight weight = QFont::Normal);
// A plain-text label whose text is set later, in the style's own font and the colour given.
QLabel* emptyLabel(TextStyle style, const QColor& color);

} // namespace TextStyles
