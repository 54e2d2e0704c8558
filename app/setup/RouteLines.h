#pragma once
// The route lines of the Returns page: which lines join which anchors, how each kind looks,
// and the two curve shapes. Pure reading of the model through the page's rules; the canvas
// draws what this gives.
#include "ReturnsReview.h"

#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <QSet>
#include <QString>
#include <QVector>

#include <optional>
#include <vector>

struct RouteLine {
    enum class Kind { mergedTrack, songReturn, collapsedSong, extraRoute, ridden, skip };
    Kind kind = Kind::songReturn;
    QString from; // anchor id of the left-hand item
    QString to;   // anchor id of the final return or song return it ends at
    // Nothing: the final it ends in is gone, drawn in the secondary colour.
    std::optional<QColor> color;
    friend bool operator==(const RouteLine&, const RouteLine&) = default;
};

namespace RouteLines {

struct Look {
    double width;
    QVector<qreal> dash; // on, off in pixels; empty for a solid line
    double opacity;
};
Look look(RouteLine::Kind kind);

// The S-curve from S to E: leaves and arrives horizontally, both controls midway.
void routeCurveBack(QPainterPath& path, const QPointF& end, const QPointF& start);
// The arch from S to E with both controls at height y.
void routeCurve(QPainterPath& path, const QPointF& start, const QPointF& end, double y);
// How far above the higher end a skip line's arch rises.
inline constexpr double archRise = 54;
// The path of a line between its two points.
QPainterPath path(RouteLine::Kind kind, const QPointF& from, const QPointF& to);

// The finals only rerouted tracks of the song reach (not fed by any of its returns), in order.
std::vector<QUuid> extraFinals(const ReturnsReview& review, int64_t songIndex);

// Every line the page's routing area has now, for its left column (merged tracks, a focused
// song with return rows, or the song column).
std::vector<RouteLine> lines(const ReturnsReview& review, const QSet<int64_t>& collapsedSongs, const std::optional<int64_t>& focusedSong);

} // namespace RouteLines
