#include "render/LaneWriterSeams.h"

namespace ArrangementRenderer {

void placeLyricPickups(XMLElement, const Plan&, const std::vector<std::map<double, LyricPickup>>&) {}
void writeRestOfLyrics(XMLElement, const Plan&, const std::vector<std::vector<ClipStartEndName>>&,
    const std::vector<std::pair<double, QString>>&)
{
}
void writeClickLoopLyrics(XMLElement, const Plan&) {}

} // namespace ArrangementRenderer
