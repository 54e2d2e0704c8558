/*
 * Turns SVG resources into pixmaps along two paths. Symbols are recoloured and kept in a cache,
 * while images keep their own colours and are rendered again on each call. In both, a name whose
 * SVG does not load goes into that namespace's own list and yields a lettered box instead. The
 * lists last for the whole run until they are cleared.
 */
#include "SymbolIcon.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

namespace {

QString symbolPath(const QString& name) { return QStringLiteral(":/symbols/") + name + QStringLiteral(".svg"); }
QString imagePath(const QString& name) { return QStringLiteral(":/images/") + name + QStringLiteral(".svg"); }

void record(QStringList& missing, const QString& name)
{
    // Keeps each name once, at the place of its first request.
    if (!missing.contains(name))
        missing.append(name);
}

// A box with the name's first letter, for a drawing that is not there.
QPixmap placeholder(const QString& name, const QSize& size, const QColor& color)
{
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 1));
    // The half-pixel inset keeps the whole 1 px line inside the pixmap.
    painter.drawRect(QRectF(pixmap.rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    QFont font = painter.font();
    // A height of 20 gives a 12 px letter; a height of 8 would give 4, so the floor of 6 applies.
    font.setPixelSize(std::max(6, int(size.height() * 0.6)));
    painter.setFont(font);
    painter.drawText(pixmap.rect(), Qt::AlignCenter, name.left(1).toUpper());
    return pixmap;
}

QStringList& missingSymbols()
{
    // Made on first use and returned by reference, so recording and clearing work on the same
    // list.
    static QStringList names;
    return names;
}

QStringList& missingImages()
{
    static QStringList names;
    return names;
}

} // namespace

namespace SymbolIcon {

bool exists(const QString& name) { return QFile::exists(symbolPath(name)); }

QPixmap pixmap(const QString& name, const QSize& size, const QColor& color)
{
    static QHash<QString, QPixmap> cache;
    // Size and colour, alpha included, are part of the key, as in "checkmark|14x14|#ff000000";
    // each tint is a separate entry.
    const QString key = name + QLatin1Char('|') + QString::number(size.width()) + QLatin1Char('x')
        + QString::number(size.height()) + QLatin1Char('|') + color.name(QColor::HexArgb);
    if (const auto found = cache.constFind(key); found != cache.cend())
        return *found;

    QPixmap result;
    QSvgRenderer renderer(symbolPath(name));
    if (!renderer.isValid()) {
        record(missingSymbols(), name);
        result = placeholder(name, size, color);
    } else {
        result = QPixmap(size);
        // A new pixmap's content is undefined, and the tint below relies on empty areas having
        // zero alpha.
        result.fill(Qt::transparent);
        QPainter painter(&result);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(result.rect()));
        // The drawing is black; its shape takes the asked colour.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        // SourceIn scales the colour by the alpha already drawn, so smooth edges stay smooth.
        painter.fillRect(result.rect(), color);
    }
    // Placeholders are cached too: asking again with the same key returns the box without
    // recording the name.
    cache.insert(key, result);
    return result;
}

QStringList missingNames() { return missingSymbols(); }
void clearMissingNames() { missingSymbols().clear(); }

} // namespace SymbolIcon

namespace AssetImage {

bool exists(const QString& name) { return QFile::exists(imagePath(name)); }

double aspectRatio(const QString& name)
{
    QSvgRenderer renderer(imagePath(name));
    const QSizeF size = renderer.isValid() ? renderer.viewBoxF().size() : QSizeF();
    // An empty size covers both an SVG that did not load and a view box without width or height,
    // which also rules out dividing by zero.
    return size.isEmpty() ? 1.0 : size.width() / size.height();
}

QPixmap pixmap(const QString& name, const QSize& size)
{
    QSvgRenderer renderer(imagePath(name));
    if (!renderer.isValid()) {
        record(missingImages(), name);
        return placeholder(name, size, QColor(128, 128, 128));
    }
    QSizeF natural = renderer.viewBoxF().size();
    if (natural.isEmpty())
        natural = size;
    // A 200 × 100 drawing asked for at 50 × 50 becomes 50 × 25. A very flat one could round to a
    // height of 0, so each side is kept at 1 or more.
    const QSize fitted = natural.scaled(QSizeF(size), Qt::KeepAspectRatio).toSize().expandedTo(QSize(1, 1));
    QPixmap result(fitted);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(result.rect()));
    return result;
}

QStringList missingNames() { return missingImages(); }
void clearMissingNames() { missingImages().clear(); }

} // namespace AssetImage
