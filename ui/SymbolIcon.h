#pragma once
// Our own symbols and images by name: ":/symbols/<name>.svg" drawn tinted, ":/images/<name>.svg"
// drawn as they are. A name without a drawing gets a small lettered box and is recorded, so
// tests can tell that every name a view asks for has its drawing.
#include <QColor>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QStringList>

namespace SymbolIcon {

QPixmap pixmap(const QString& name, const QSize& size, const QColor& color);
bool exists(const QString& name);
// Names asked for that had no drawing, in the order first asked.
QStringList missingNames();
void clearMissingNames();

} // namespace SymbolIcon

namespace AssetImage {

// The image fitted into the size with its aspect ratio kept (the pixmap may be narrower or
// shorter than asked).
QPixmap pixmap(const QString& name, const QSize& size);
// The natural aspect ratio (width / height) of the image; 1 for a missing one.
double aspectRatio(const QString& name);
bool exists(const QString& name);
QStringList missingNames();
void clearMissingNames();

} // namespace AssetImage
