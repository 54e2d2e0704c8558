#pragma once
// The songs of a built set (or of one song set) read back from its locators: each song's
// title, span, section locators and meter changes.
#include "document/XMLElement.h"

#include <QString>
#include <cstdint>
#include <vector>

namespace SetlistRegions {

struct Region {
    struct Section {
        double beat = 0;
        QString name;
        friend bool operator==(const Section&, const Section&) = default;
    };
    struct MeterPoint {
        double beat = 0;
        int64_t encoded = 201;
        friend bool operator==(const MeterPoint&, const MeterPoint&) = default;
    };

    QString title;
    double startBeat = 0;
    double endBeat = 0;
    std::vector<Section> sections;
    std::vector<MeterPoint> meter;
    friend bool operator==(const Region&, const Region&) = default;
};

// Regions in timeline order; empty when there is no LiveSet, no readable locator or no song
// that ends. A region's title is the title locator at its start (the song end of a song linked
// right before it may stand first there). Changes nothing and never fails.
std::vector<Region> read(const XMLElement& root);

} // namespace SetlistRegions
