#pragma once
// Where the routing dots of a page are: each dot publishes its centre under its own key, and
// one background view reads them all, in its own coordinates, to draw the lines between them.
#include <QHash>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

struct ReturnDotAnchor {
    QPointer<QWidget> widget;
    QPointF point; // in the widget's coordinates

    // The point in the reader's coordinates; nothing when the dot's widget is gone.
    std::optional<QPointF> resolve(const QWidget* reader) const;
};

using ReturnDots = QHash<QString, ReturnDotAnchor>;

namespace ReturnDotKey {
// Merges the next value into what was gathered; a later dot under the same key wins.
void reduce(ReturnDots& value, const ReturnDots& next);
// The centre of a dot widget as its anchor.
ReturnDotAnchor centreOf(QWidget* dot);
} // namespace ReturnDotKey
