/*
 * Maps bar counts to pixel bands and draws them over a card. bands() does the geometry without a
 * painter, and paint() lays down shade, hatching, inner edge and label in that order, so the label
 * ends up on top.
 */
#include "ui/arrangement/TrimPreview.h"

#include "ui/arrangement/ArrangementColors.h"

#include <QFont>

#include <algorithm>

std::vector<TrimPreview::Band> TrimPreview::bands() const
{
    std::vector<Band> out;
    if (total < 1)
        return out;
    // Bars spread evenly over the width: with 8 bars on 160 pixels, a tail of 2 runs from x = 120
    // to x = 160.
    auto at = [&](int64_t bar) { return double(bar) * width / double(total); };
    auto band = [&](int64_t a, int64_t b, int64_t n) {
        Band band;
        band.x0 = at(a);
        band.x1 = at(b);
        // A band starting at bar 0 has its inner side on the right, any other on the left.
        band.edge = a == 0 ? band.x1 : band.x0;
        // At 20 pixels a bar, a one-bar band stays unlabelled and a two-bar band of 40 shows its
        // count.
        if (band.x1 - band.x0 > 26)
            band.label = QString(QChar(0x2212)) + QString::number(n);
        out.push_back(band);
    };
    if (head > 0)
        band(0, head, head);
    if (tail > 0)
        band(total - tail, total, tail);
    return out;
}

void TrimPreview::paint(QPainter& painter) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor orange = ArrangementColors::orange();
    for (const Band& b : bands()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, int(0.55 * 255)));
        painter.drawRect(QRectF(b.x0, 0, std::max(b.x1 - b.x0, 1.0), height));
        QColor hatch = orange;
        hatch.setAlphaF(0.55f);
        QPen hatchPen(hatch);
        hatchPen.setWidthF(1);
        painter.setPen(hatchPen);
        // Lines at 45 degrees, 8 points apart, cut by the band's sides.
        painter.save();
        painter.setClipRect(QRectF(b.x0, 0, std::max(b.x1 - b.x0, 1.0), height));
        // Each line leans right by the full height, so the first starts one height left of the
        // band to fill its upper left corner.
        for (double x = b.x0 - height; x < b.x1; x += 8)
            painter.drawLine(QPointF(x, height), QPointF(x + height, 0));
        // Drops the clip, which would cut the edge line in half along the band's side.
        painter.restore();
        QPen edgePen(orange);
        edgePen.setWidthF(1.5);
        painter.setPen(edgePen);
        painter.drawLine(QPointF(b.edge, 0), QPointF(b.edge, height));
        if (b.label) {
            QFont font = painter.font();
            font.setPixelSize(10);
            font.setBold(true);
            painter.setFont(font);
            painter.setPen(orange);
            painter.drawText(QRectF(b.x0, 0, b.x1 - b.x0, height), Qt::AlignCenter, *b.label);
        }
    }
    painter.restore();
}
