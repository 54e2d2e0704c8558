/*
 * Turns the state of the returns model into lines between named anchors, and gives a line its
 * stroke and its curve. lines() tries three layouts in turn and returns the first that applies:
 * tracks merged into one group, a focused song that has return rows, or the column of songs. The
 * song column also asks extraFinals() for finals that rerouted tracks reach. A line carries anchor
 * ids and no positions, so the caller looks up the two points and passes them to path(). Nothing
 * is kept between calls.
 */
#include "RouteLines.h"

#include <algorithm>

namespace RouteLines {

// The dash lengths are pixels, while QPen counts in pen widths, so the caller divides by the
// width: 3 at width 2 becomes 1.5.
Look look(RouteLine::Kind kind)
{
    switch (kind) {
    case RouteLine::Kind::mergedTrack:
    case RouteLine::Kind::ridden:
        return { 1.4, {}, 0.9 };
    case RouteLine::Kind::songReturn:
    case RouteLine::Kind::collapsedSong:
        return { 2, {}, 0.9 };
    case RouteLine::Kind::extraRoute:
        return { 2, { 3, 4 }, 0.95 };
    case RouteLine::Kind::skip:
        return { 1.6, { 4, 4 }, 0.95 };
    }
    return { 2, {}, 0.9 };
}

// The end comes before the start in the parameters, yet the path runs from start to end. From (0,
// 10) to (100, 50) half is 50, which puts the controls at (50, 10) and (50, 50). Half keeps its
// sign, so a line running leftwards bends the same way.
void routeCurveBack(QPainterPath& path, const QPointF& end, const QPointF& start)
{
    const double half = (end.x() - start.x()) / 2;
    path.moveTo(start);
    path.cubicTo(QPointF(start.x() + half, start.y()), QPointF(end.x() - half, end.y()), end);
}

// y is the height of the two controls, which the curve itself does not reach. With both ends at
// 100 and y at 46, the middle lies at 100 / 4 + 46 * 3 / 4 = 59.5.
void routeCurve(QPainterPath& path, const QPointF& start, const QPointF& end, double y)
{
    const double dx = end.x() - start.x();
    path.moveTo(start);
    path.cubicTo(QPointF(start.x() + 0.35 * dx, y), QPointF(start.x() + 0.65 * dx, y), end);
}

QPainterPath path(RouteLine::Kind kind, const QPointF& from, const QPointF& to)
{
    QPainterPath p;
    // Widget y grows downwards, so the smaller y is the higher end and subtracting archRise lifts
    // the controls above it.
    if (kind == RouteLine::Kind::skip)
        routeCurve(p, from, to, std::min(from.y(), to.y()) - archRise);
    else
        routeCurveBack(p, to, from);
    return p;
}

std::vector<QUuid> extraFinals(const ReturnsReview& review, int64_t songIndex)
{
    const ZelkModel& model = review.model();
    // Finals the song's own return rows already end in; these need no extra line.
    std::vector<QUuid> fed;
    for (const auto& row : model.songReturnRows())
        if (row.songIndex == songIndex)
            fed.push_back(row.finalID);
    std::vector<QUuid> extra;
    for (const auto& track : model.songTrackRows()) {
        if (track.songIndex != songIndex)
            continue;
        const bool onDefault = !track.redirectFinalID && !track.direct && track.returnLocal == track.defaultReturnLocal;
        if (onDefault)
            continue;
        // A redirect wins over the direct flag. A direct track without one has no target, and any
        // other track takes the final of the first row with its local index.
        std::optional<QUuid> target;
        if (track.redirectFinalID)
            target = track.redirectFinalID;
        else if (!track.direct)
            for (const auto& row : model.songReturnRows())
                if (row.songIndex == songIndex && row.localIndex == track.returnLocal) {
                    target = row.finalID;
                    break;
                }
        // A track moved to another return of the same song has its target in fed and drops out
        // here, so what remains comes from redirects.
        if (!target || std::find(fed.begin(), fed.end(), *target) != fed.end())
            continue;
        // Two tracks redirected to one final give one entry, at the place of the first.
        if (std::find(extra.begin(), extra.end(), *target) == extra.end())
            extra.push_back(*target);
    }
    return extra;
}

std::vector<RouteLine> lines(const ReturnsReview& review, const QSet<int64_t>& collapsedSongs, const std::optional<int64_t>& focusedSong)
{
    const ZelkModel& model = review.model();
    std::vector<RouteLine> out;
    auto colorOf = [&review](const std::optional<QUuid>& id) { return review.finalReturnColorByID(id); };
    auto songReturnLine = [&](const ZelkModel::SongReturnRow& row) {
        out.push_back({ RouteLine::Kind::songReturn, ReturnsReview::anchorID(row.id), ReturnsReview::anchorID(row.finalID), colorOf(row.finalID) });
    };

    if (model.collapseToOneGroup()) {
        for (const auto& row : review.mergedTrackRows())
            if (const auto final = review.effectiveFinalID(row))
                out.push_back({ RouteLine::Kind::mergedTrack, ReturnsReview::trackRowID(row.trackName), ReturnsReview::anchorID(*final),
                    colorOf(final) });
        return out;
    }

    // A focused song without return rows does not count: the code falls through to the song
    // column.
    const bool focusedHasReturns = focusedSong
        && std::any_of(model.songReturnRows().begin(), model.songReturnRows().end(),
            [&](const auto& row) { return row.songIndex == *focusedSong; });
    if (focusedHasReturns) {
        std::vector<ZelkModel::SongReturnRow> returns;
        for (const auto& row : model.songReturnRows())
            if (row.songIndex == *focusedSong)
                returns.push_back(row);
        // Stable, so rows with equal local indexes keep the model's order and the search below
        // takes the first of them.
        std::stable_sort(returns.begin(), returns.end(), [](const auto& a, const auto& b) { return a.localIndex < b.localIndex; });
        for (const auto& row : returns)
            songReturnLine(row);
        for (const auto& track : review.songTrackRowsOfSong(*focusedSong)) {
            const QString from = ReturnsReview::anchorID(track.id);
            if (track.redirectFinalID) {
                out.push_back({ RouteLine::Kind::skip, from, ReturnsReview::anchorID(*track.redirectFinalID), colorOf(track.redirectFinalID) });
                continue;
            }
            if (track.direct)
                continue;
            for (const auto& row : returns)
                if (row.localIndex == track.returnLocal) {
                    // The line ends at the song's return row but takes the colour of the final
                    // behind it, matching the line that leads on from that row.
                    out.push_back({ RouteLine::Kind::ridden, from, ReturnsReview::anchorID(row.id), colorOf(row.finalID) });
                    break;
                }
        }
        return out;
    }

    auto songs = review.songsWithReturns();
    std::stable_sort(songs.begin(), songs.end(), [](const auto& a, const auto& b) { return a.songIndex < b.songIndex; });
    for (const auto& song : songs) {
        const int64_t index = song.songIndex;
        const std::vector<QUuid> extra = extraFinals(review, index);
        // A collapsed song shows no return rows to start from, so its lines all leave from the
        // song's own mark.
        if (collapsedSongs.contains(index)) {
            const QString mark = ReturnsReview::songAnchorID(index);
            for (const QUuid& id : review.songFinalIDs(index))
                out.push_back({ RouteLine::Kind::collapsedSong, mark, ReturnsReview::anchorID(id), colorOf(id) });
            for (const QUuid& id : extra)
                out.push_back({ RouteLine::Kind::extraRoute, mark, ReturnsReview::anchorID(id), colorOf(id) });
        } else {
            for (const auto& row : review.shownReturnRows(index))
                songReturnLine(row);
            for (const QUuid& id : extra)
                out.push_back(
                    { RouteLine::Kind::extraRoute, ReturnsReview::routeAnchorID(index), ReturnsReview::anchorID(id), colorOf(id) });
        }
    }
    return out;
}

} // namespace RouteLines
