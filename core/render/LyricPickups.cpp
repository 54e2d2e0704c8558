#include "render/LyricPickups.h"

#include "foundation/Numbers.h"
#include "merger/ClipSlots.h"
#include "render/ClipWindows.h"
#include "render/CopiedElements.h"
#include "render/RenderLaneReaders.h"
#include "render/SectionAnchors.h"

#include <optional>

namespace ArrangementRenderer {

namespace {

// One more than the highest Id among the lane's clips; 0 when none has one.
int64_t firstFreeClipId(const XMLElement& events)
{
    std::optional<int64_t> highest;
    for (const XMLElement& e : events.childElements())
        if (const std::optional<int64_t> id = elementId(e); id && (!highest || *id > *highest))
            highest = id;
    return highest ? *highest + 1 : 0;
}

// Cuts or removes the lane's clips that lie over [start, end) and returns where the pickup must
// end: a clip that starts inside the pickup and reaches past it stops the pickup there.
double makeRoom(const XMLElement& events, double start, double end)
{
    for (const XMLElement& clip : clipChildren(events.childElements())) {
        const std::optional<std::pair<double, double>> span = clipSpan(clip);
        if (!span)
            continue;
        const auto [s, f] = *span;
        if (s < start - sameBeat) {
            if (f > start + sameBeat)
                ALSMerger::setChildValue(clip, "CurrentEnd", tressom::formatNumberKeepingPoint(start));
        } else if (f <= end + sameBeat) {
            events.node().remove_child(clip.node());
        } else if (s < end - sameBeat) {
            end = s;
        }
    }
    return end;
}

} // namespace

void placeLyricPickups(XMLElement root, const Plan& plan, const std::vector<std::map<double, LyricPickup>>& pickups)
{
    const std::vector<XMLElement> lanes = lyricLanes(root);
    if (lanes.size() != pickups.size())
        return;
    const std::vector<double> anchors = anchorBeats(plan);
    for (size_t k = 0; k < lanes.size(); ++k) {
        const XMLElement events = lanes[k].arrangerEvents();
        if (pickups[k].empty() || !events)
            continue;
        int64_t nextId = firstFreeClipId(events);
        for (size_t i = 0; i < plan.placed.size(); ++i) {
            const PlacedSection& section = plan.placed[i];
            // Click loops and count-ins have no source section (their srcBeat is only a mark).
            if (section.mapIndex < 0)
                continue;
            const LyricPickup* pickup = atSectionStart(pickups[k], section.srcBeat);
            if (!pickup)
                continue;
            const double anchor = anchors[i];
            const double start = anchor - pickup->lead;
            if (start < -sameBeat)
                continue;
            double end = start + pickup->length;
            // Inserted bars between the pickup and its section: the pickup stops where they begin.
            if (anchor < end && anchor < section.beat - sameBeat)
                end = anchor;
            end = makeRoom(events, start, end);
            if (end <= start + emptyLength)
                continue;
            const std::optional<XMLElement> clip = appendParsed(events, pickup->xml);
            if (!clip)
                continue;
            XMLElement placed = *clip;
            placed.setAttribute("Id", std::to_string(nextId++));
            clearLomIds(placed);
            const std::string startText = tressom::formatNumberKeepingPoint(start);
            ALSMerger::setChildValue(placed, "CurrentStart", startText);
            ALSMerger::setChildValue(placed, "CurrentEnd", tressom::formatNumberKeepingPoint(end));
            placed.setAttribute("Time", startText);
        }
        sortClipsByStart(events);
    }
}

} // namespace ArrangementRenderer
