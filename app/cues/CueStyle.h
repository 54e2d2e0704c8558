#pragma once
// The few looks the cue library views share: the system's signal colours, plain-text labels in
// a text style and colour, capsules, symbol buttons and menus on a tool button.
#include "ui/TextStyles.h"

#include <QColor>
#include <QLabel>
#include <QString>

class QAbstractButton;
class QToolButton;
class QWidget;

namespace CueStyle {

QColor orange();
QColor green();
QColor red();
QColor blue();

// A one-line plain-text label (names are never read as markup).
QLabel* label(const QString& text, TextStyle style, const QColor& color = QColor());
void setColor(QLabel* label, const QColor& color);
QColor secondary(const QWidget* widget);
QColor tertiary(const QWidget* widget);
// Text on a capsule filled with its colour at low opacity.
QLabel* capsule(const QString& text, TextStyle style, const QColor& text_color, const QColor& fill, bool semibold = false);
void setSymbol(QAbstractButton* button, const QString& symbol, int size, const QColor& color = QColor());
// A borderless button showing a symbol.
QToolButton* symbolButton(const QString& symbol, int size, const QString& help, const QColor& color = QColor());
// A horizontal line across the width.
QWidget* divider();

} // namespace CueStyle
