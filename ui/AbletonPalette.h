#pragma once
// Live's fixed palette of 70 clip and track colours, and Live's names of MIDI notes.
#include <QColor>
#include <QString>
#include <QStringList>
#include <optional>

namespace AbletonPalette {

// Entry i is Live's colour index i: six upper-case hex digits, no "#".
const QStringList& hexColors();
// Below 0: the standard grey; above the last index: the last colour.
QColor color(int index);
// Six hex digits, one optional leading "#", blanks and tabs around; nothing otherwise.
std::optional<QColor> colorFromHex(const QString& text);
// Note 60 is C3; sharps only.
QString noteName(int note);

} // namespace AbletonPalette
