/*
 * Fills the SECTIONS lane of a rendered set in two passes over the plan's placed sections. The
 * first gives each section with a negative mapIndex a clip, made by copying one, fitting its
 * length and moving it into place; the second finds clips by their start beat and writes the
 * section names. Inserted clips must be in the lane before the second pass can find them. Both
 * passes leave the set alone when it has no such lane.
 */
#include "render/SectionsLaneWriters.h"

#include "document/TempoMap.h"
#include "document/TrackElements.h"
#include "document/TrackLookup.h"
#include "foundation/Numbers.h"
#include "foundation/Text.h"
#include "merger/ClipSlots.h"
#include "render/ClipWindows.h"
#include "render/CopiedElements.h"
#include "render/SectionsLaneNames.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace ArrangementRenderer {

using ALSMerger::setChildValue;

namespace {

XMLElement sectionsLane(const XMLElement& root)
{
    const XMLElement track = TemplateSongBuilder::firstTrackWithNamePrefix(root, QStringLiteral("SECTIONS +CC"));
    return track ? track.arrangerEvents() : XMLElement();
}

void setName(XMLElement clip, const QString& name)
{
    setChildValue(clip, "Name", tressom::ss(tressom::xmlSafe(name)));
}

// The span is kept beside the clip so that the search for a source does not read it again for each
// section. A clip without a span never counts as long enough.
struct LaneClip {
    XMLElement clip;
    std::optional<std::pair<double, double>> span;
};

// The clip an inserted section copies: the latest long-enough clip that starts before it,
// else the first long-enough clip.
std::optional<XMLElement> sourceClip(const std::vector<LaneClip>& clips, const PlacedSection& section)
{
    const double length = section.endBeat - section.beat;
    const auto longEnough = [&](const LaneClip& c) { return c.span && c.span->second - c.span->first >= length - sameBeat; };
    // Walks from the back of the list, where clips added for earlier sections stand, so those are
    // tried first.
    for (auto it = clips.rbegin(); it != clips.rend(); ++it)
        if (longEnough(*it) && it->span->first < section.beat - sameBeat)
            return it->clip;
    const auto first = std::find_if(clips.begin(), clips.end(), longEnough);
    if (first == clips.end())
        return std::nullopt;
    return first->clip;
}

} // namespace

void addInsertedSectionClips(XMLElement root, const Plan& plan, const std::optional<std::string>& sectionTemplate)
{
    // Without an inserted section the lane is not even sorted, so its clips keep their order.
    if (std::none_of(plan.placed.begin(), plan.placed.end(), [](const PlacedSection& p) { return p.mapIndex < 0; }))
        return;
    XMLElement lane = sectionsLane(root);
    if (!lane)
        return;
    // Taken once before anything is appended and counted up from here, since a copy arrives with
    // the Id of its source.
    int64_t nextId = nextIdAfter(lane.childElements());
    const TempoMap trimTempo = TempoMap::constant(120);
    // Read once; clips added for earlier sections join in lane order.
    std::vector<LaneClip> clips;
    for (const XMLElement& clip : clipChildren(lane.childElements()))
        clips.push_back(LaneClip { clip, clipSpan(clip) });

    for (const PlacedSection& x : plan.placed) {
        if (x.mapIndex >= 0)
            continue;
        const double length = x.endBeat - x.beat;
        const std::optional<XMLElement> source = sourceClip(clips, x);
        if (!source && !sectionTemplate)
            continue;
        std::optional<XMLElement> clip = appendParsed(lane, source ? xmlTextOf(*source) : *sectionTemplate);
        if (!clip)
            continue;
        // A copy without a readable span cannot be fitted or moved, so it is taken out again
        // rather than left at its source's place.
        const std::optional<std::pair<double, double>> span = clipSpan(*clip);
        if (!span) {
            lane.node().remove_child(clip->node());
            continue;
        }
        const auto [s0, e0] = *span;
        // Only the template can be too short, as sourceClip asks for enough length. A template at
        // 0 to 4 is stretched to 0 to 8 for a section of 8 beats.
        if (e0 - s0 < length - sameBeat) {
            setChildValue(*clip, "CurrentEnd", tressom::formatNumberKeepingPoint(s0 + length));
            capLoopEnd(*clip, length);
        }
        clip->setAttribute("Id", std::to_string(nextId++));
        clearLomIds(*clip);
        // The cut is given in the copy's own beats, so it has to come before the move. A source at
        // 16 to 32 for a section at 40 to 48 is cut at 24, then shifted by 24.
        if (e0 - s0 > length + sameBeat)
            trimClipEnd(*clip, trimTempo, s0 + length);
        shiftClip(*clip, x.beat - s0);
        setName(*clip, ableSetLaneName(x));
        if (!x.countBar)
            setChildValue(*clip, "Color", "13");
        // The span is read again after the move, so later sections judge this clip by its final
        // place.
        clips.push_back(LaneClip { *clip, clipSpan(*clip) });
    }
    sortClipsByStart(lane);
}

void renameSectionClips(XMLElement root, const Plan& plan)
{
    const XMLElement lane = sectionsLane(root);
    if (!lane)
        return;
    // Clip starts read once, sorted; of the clips near a section the first in lane order wins.
    struct Start {
        double beat;
        size_t order;
        XMLElement clip;
    };
    std::vector<Start> starts;
    // A clip without a readable start stands at -1, out of reach of sections at beat 0 or later.
    for (const XMLElement& clip : clipChildren(lane.childElements()))
        starts.push_back(Start { ALSMerger::childNumber(clip, "CurrentStart").value_or(-1), starts.size(), clip });
    std::sort(starts.begin(), starts.end(),
        [](const Start& a, const Start& b) { return a.beat < b.beat || (a.beat == b.beat && a.order < b.order); });

    for (const PlacedSection& p : plan.placed) {
        const Start* first = nullptr;
        // Only starts inside the lookup window are visited. When two clips lie within it, the one
        // earlier in the lane wins, even if the other is nearer to the section's beat.
        for (auto it = std::upper_bound(starts.begin(), starts.end(), p.beat - sectionLookup,
                 [](double beat, const Start& s) { return beat < s.beat; });
             it != starts.end() && it->beat < p.beat + sectionLookup; ++it)
            if (std::abs(it->beat - p.beat) < sectionLookup && (!first || it->order < first->order))
                first = &*it;
        if (!first)
            continue;
        const std::string name = tressom::ss(tressom::xmlSafe(ableSetLaneName(p)));
        const char* current = first->clip.firstChild("Name").attributeOrNull("Value");
        if (!current || name != current)
            setChildValue(first->clip, "Name", name);
    }
}

} // namespace ArrangementRenderer
