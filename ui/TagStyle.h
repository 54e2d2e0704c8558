#pragma once
// The colour of song name tags and the 18 AbleSet song colours by name.
#include <QColor>
#include <QList>
#include <QPair>
#include <QPalette>
#include <QString>
#include <QStringList>
#include <optional>

namespace TagStyle {

// Light blue on a dark palette, a deeper blue on a light one.
QColor tagName(const QPalette& palette);
// Name -> 0xRRGGBB, lower-case names.
const QList<QPair<QString, uint32_t>>& ableSetColors();
// The order pickers show the names in; gray last.
const QStringList& colorOrder();
// Exact, case-sensitive lookup.
std::optional<QColor> color(const QString& name);
// The colour of the name, or the secondary text colour for an unknown name.
QColor swatchColor(const QString& name, const QPalette& palette);

} // namespace TagStyle
