#include "render/SectionAnchors.h"

#include <optional>

namespace ArrangementRenderer {

std::vector<double> anchorBeats(const Plan& plan)
{
    std::vector<double> anchors;
    anchors.reserve(plan.placed.size());
    // Beat of the first section of the run without a map index that ends just before this one.
    std::optional<double> runStart;
    for (const PlacedSection& section : plan.placed) {
        anchors.push_back(runStart.value_or(section.beat));
        if (section.mapIndex < 0) {
            if (!runStart)
                runStart = section.beat;
        } else {
            runStart.reset();
        }
    }
    return anchors;
}

} // namespace ArrangementRenderer
