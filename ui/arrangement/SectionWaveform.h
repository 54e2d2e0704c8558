#pragma once
// The stretch of a song's waveform one arranged section plays: a mirrored peak outline over
// faint bar lines. The geometry is worked out apart from the painting so it can be checked.
#include "document/TempoMap.h"

#include <QPainter>
#include <QRectF>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

struct SectionWaveform {
    // The whole song's envelope, shared by every card.
    std::shared_ptr<const std::vector<float>> peaks;
    double duration = 0;
    // Song beats the section plays.
    std::optional<std::pair<double, double>> range;
    TempoMap tempo;
    int64_t bars = 1;

    struct Outline {
        // Column positions and half-heights, left to right; empty when no waveform is drawn.
        std::vector<double> x;
        std::vector<double> halfHeight;
    };

    size_t peakCount() const { return peaks ? peaks->size() : 0; }
    // The x of every bar line in a width.
    std::vector<double> barLines(double width) const;
    // The outline in a width × height area.
    Outline outline(double width, double height) const;
    void paint(QPainter& painter, const QRectF& rect) const;

    // Equal when the peak count, duration, bars and range agree: peak values and the tempo map
    // are left out, so an unchanged card never redraws its waveform.
    friend bool operator==(const SectionWaveform& a, const SectionWaveform& b)
    {
        return a.peakCount() == b.peakCount() && a.duration == b.duration && a.bars == b.bars && a.range == b.range;
    }
};
