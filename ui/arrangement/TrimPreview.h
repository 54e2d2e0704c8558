#pragma once
// Shaded, hatched bands over a section card for the bars a trim would take off its start and
// its end, while the trim is still being chosen.
#include <QPainter>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

struct TrimPreview {
    int64_t head = 0;
    int64_t tail = 0;
    int64_t total = 0;
    double width = 0;
    double height = 0;

    struct Band {
        double x0 = 0;
        double x1 = 0;
        // The orange edge on the band's inner side.
        double edge = 0;
        // "−n" when the band is wide enough for it.
        std::optional<QString> label;
    };
    // The head band first, then the tail band; none for a count of 0 or a total below 1.
    std::vector<Band> bands() const;
    void paint(QPainter& painter) const;
};
