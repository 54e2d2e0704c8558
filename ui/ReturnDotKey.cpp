/*
 * Gathers anchors by key and converts their points through global coordinates, so a dot and its
 * reader need not share a parent widget.
 */
#include "ReturnDotKey.h"

std::optional<QPointF> ReturnDotAnchor::resolve(const QWidget* reader) const
{
    if (!widget || !reader)
        return std::nullopt;
    return reader->mapFromGlobal(widget->mapToGlobal(point));
}

namespace ReturnDotKey {

void reduce(ReturnDots& value, const ReturnDots& next)
{
    for (auto it = next.cbegin(); it != next.cend(); ++it)
        value.insert(it.key(), it.value());
}

ReturnDotAnchor centreOf(QWidget* dot) { return { dot, QRectF(dot->rect()).center() }; }

} // namespace ReturnDotKey
