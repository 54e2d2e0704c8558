#pragma once
// Helpers the view tests share: screenshots to look at, the colour checks they assert, and
// typing any text into a field.
#include <QColor>
#include <QString>

class QWidget;

namespace ViewTests {

// Grabs the widget and writes it as <name>.png into the build's screenshot folder; gives the
// file path, or an empty text when it could not be written.
QString saveScreenshot(QWidget* widget, const QString& name);

// True when two colours agree to within one step of 8 bits per channel, alpha included.
bool sameColor(const QColor& a, const QColor& b);
QColor rgb(double r, double g, double b, double alpha = 1.0);

// Types the text into the widget one key press per character, each carrying its character (so
// U+00A0 or U+3000 too). Tab would move the focus and Return would submit, so tabs and line
// breaks come in by Ctrl+V from the clipboard instead.
void typeText(QWidget* widget, const QString& text);

// Clicks the item of that text in the next popup menu, once it is up.
void chooseInPopup(const QString& text, int tries = 200);

// Clicks the item the next popup menu draws as `shown` ("&&" drawn as "&"), once it is up;
// `found`, when given, tells whether there was one.
void chooseShownInPopup(const QString& shown, bool* found = nullptr, int tries = 200);

// A text as a menu or button draws it: "&&" is one "&", a lone "&" marks the next letter.
QString drawnText(const QString& text);

} // namespace ViewTests
