/*
 * Reduces the part of a song's peaks that one section plays to a mirrored shape, and paints it
 * over faint bar lines. outline() turns beats into seconds through the tempo map, then seconds
 * into peak indexes by their share of the duration. When it has nothing usable it returns an empty
 * outline, and paint() still draws the bar lines.
 */
#include "ui/arrangement/SectionWaveform.h"

#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <limits>

std::vector<double> SectionWaveform::barLines(double width) const
{
    std::vector<double> lines;
    // Leaves out both edges: 4 bars in a width of 200 give 50, 100 and 150, and a single bar gives
    // none.
    for (int64_t i = 1; i < bars; ++i)
        lines.push_back(double(i) * width / double(bars));
    return lines;
}

SectionWaveform::Outline SectionWaveform::outline(double width, double height) const
{
    Outline out;
    const size_t n = peakCount();
    if (!range || n == 0 || !(duration > 0) || !(width > 1))
        return out;
    const double s = tempo.secondsAtBeat(range->first);
    const double e = tempo.secondsAtBeat(range->second);
    if (!(e > s))
        return out;
    // With 1000 peaks over 100 seconds, a section from 10 to 20 seconds covers indexes 100 to 200.
    const double loAt = s / duration * double(n);
    const double hiAt = e / duration * double(n);
    // Positions that are not finite or do not fit a whole number draw nothing.
    constexpr double limit = double(std::numeric_limits<int64_t>::max() / 4);
    if (!std::isfinite(loAt) || !std::isfinite(hiAt) || std::fabs(loAt) > limit || std::fabs(hiAt) > limit)
        return out;
    int64_t lo = int64_t(loAt);
    lo = lo < 0 ? 0 : std::min(lo, int64_t(n) - 1);
    int64_t hi = int64_t(hiAt);
    hi = std::min(std::max(hi, lo + 1), int64_t(n));
    const int64_t span = hi - lo;
    const int64_t columns = std::min(span, std::max(int64_t(width), int64_t(2)));
    // One column makes no shape, and the x step below divides by columns - 1.
    if (columns < 2)
        return out;
    const double mid = height * 0.5;
    const std::vector<float>& values = *peaks;
    out.x.reserve(size_t(columns));
    out.halfHeight.reserve(size_t(columns));
    for (int64_t i = 0; i < columns; ++i) {
        // Columns share the span by whole-number division. For 100 peaks from index 100 in 66
        // columns, column 0 takes peak 100 and column 1 takes 101 and 102. The loudest one is
        // kept, so short hits stay visible.
        const int64_t b0 = lo + (span * i) / columns;
        int64_t b1 = lo + (span * (i + 1)) / columns;
        b1 = std::min(std::max(b1, b0 + 1), int64_t(n));
        float p = 0;
        for (int64_t b = b0; b < b1; ++b)
            p = values[size_t(b)] > p ? values[size_t(b)] : p;
        // Beyond full scale the outline would leave the card anyway; an infinite sample stays drawable.
        out.halfHeight.push_back(std::min(std::max(double(p) * mid, 0.4), std::max(mid, 0.4)));
        out.x.push_back(double(i) * width / double(columns - 1));
    }
    return out;
}

void SectionWaveform::paint(QPainter& painter, const QRectF& rect) const
{
    painter.save();
    painter.translate(rect.topLeft());
    QPen line(QColor(255, 255, 255, int(0.1 * 255)));
    line.setWidthF(1);
    painter.setPen(line);
    for (double x : barLines(rect.width()))
        painter.drawLine(QPointF(x, 0), QPointF(x, rect.height()));
    const Outline o = outline(rect.width(), rect.height());
    if (!o.x.empty()) {
        const double mid = rect.height() * 0.5;
        QPainterPath path;
        path.moveTo(o.x[0], mid - o.halfHeight[0]);
        for (size_t i = 1; i < o.x.size(); ++i)
            path.lineTo(o.x[i], mid - o.halfHeight[i]);
        // Returns along the lower edge from right to left. The test before the decrement lets the
        // unsigned index reach 0 without wrapping.
        for (size_t i = o.x.size(); i-- > 0;)
            path.lineTo(o.x[i], mid + o.halfHeight[i]);
        path.closeSubpath();
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, int(0.5 * 255)));
        painter.drawPath(path);
    }
    painter.restore();
}
