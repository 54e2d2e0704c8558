/*
 * Makes the lane clips inside click-loop windows state the loop's own meter and tempo. Each pass
 * first collects, in output beats, the control-only segments that carry the override it needs,
 * then finds the window of each lane clip by its CurrentStart and edits the clip's XML in place.
 * rewriteTempoLane names the meter clips and writes the count bar cues before it checks for tempo
 * windows, so both also happen for a plan without a loop tempo.
 */
#include "render/RenderTempoLanes.h"

#include "document/SectionSplice.h"
#include "document/TrackElements.h"
#include "document/TrackLookup.h"
#include "foundation/Numbers.h"
#include "foundation/Text.h"
#include "merger/ClipSlots.h"
#include "render/GuideCueLanes.h"

#include <string_view>
#include <vector>

namespace ArrangementRenderer {

using ALSMerger::childNumber;

namespace {

// Output beats of one click-loop window.
struct Window {
    double start = 0;
    double end = 0;
    // Points into the plan's segments, so the plan must stay alive and unchanged while the windows
    // are used.
    const Segment* segment = nullptr;
};

template <class Has>
std::vector<Window> controlWindows(const Plan& plan, Has has)
{
    std::vector<Window> windows;
    // Both ends move back by sameBeat, so a clip a rounding error early still counts as inside and
    // one at the end belongs to what follows. A 16-beat loop laid at beat 32 covers 31.999999 up
    // to, but not including, 47.999999.
    for (const Segment& s : plan.segments)
        if (s.controlOnly && has(s))
            windows.push_back(Window { s.dstStart - sameBeat, s.dstStart + (s.srcEnd - s.srcStart) - sameBeat, &s });
    return windows;
}

const Segment* windowAt(const std::vector<Window>& windows, double beat)
{
    for (const Window& w : windows)
        if (beat >= w.start && beat < w.end)
            return w.segment;
    return nullptr;
}

// The clip lists of the tracks whose upper-cased name begins with the prefix.
std::vector<XMLElement> laneClipLists(const XMLElement& root, const QString& prefix)
{
    std::vector<XMLElement> lists;
    for (const XMLElement& track : SectionSplice::trackElements(root))
        if (TemplateSongBuilder::trackName(track).toUpper().startsWith(prefix))
            if (XMLElement events = track.arrangerEvents())
                lists.push_back(events);
    return lists;
}

// Live reads the markers as a tempo: after the first, each lies at the loop's own tempo.
void retimeMarkers(const XMLElement& clip, double bpm)
{
    const std::vector<XMLElement> markers = clip.descendants("WarpMarker");
    std::optional<double> b0;
    std::optional<double> s0;
    // A tempo needs two markers; a lone one fixes only a position.
    if (markers.size() >= 2) {
        b0 = tressom::parseFiniteDouble(markers.front().attributeOrNull("BeatTime"));
        s0 = tressom::parseFiniteDouble(markers.front().attributeOrNull("SecTime"));
    }
    if (!b0 || !s0) {
        // Without a tempo of its own the clip must not lead the song's tempo.
        for (const char* leader : { "IsSongTempoLeader", "IsSongTempoMaster" })
            if (XMLElement child = clip.firstChild(leader))
                child.setAttribute("Value", "false");
        return;
    }
    // Each later marker is placed from the first, so rounding does not add up. With the first at
    // beat 0 and second 0, 90 BPM puts beat 4 at 4 * 60 / 90 = 2.6667 seconds.
    for (size_t i = 1; i < markers.size(); ++i)
        if (const std::optional<double> b = tressom::parseFiniteDouble(markers[i].attributeOrNull("BeatTime")))
            XMLElement(markers[i]).setAttribute("SecTime", tressom::formatNumberKeepingPoint(*s0 + (*b - *b0) * 60.0 / bpm));
    ALSMerger::setChildValue(clip, "Name", TemplateSongBuilder::bpmLabel(bpm));
}

} // namespace

void nameTimeSigClips(XMLElement root, const Plan& plan)
{
    const std::vector<Window> windows = controlWindows(plan, [](const Segment& s) { return s.meterOverride.has_value(); });
    if (windows.empty())
        return;
    for (const XMLElement& events : laneClipLists(root, QStringLiteral("TIME SIG")))
        for (const XMLElement& clip : events.childElements()) {
            // The suffix takes in both MidiClip and AudioClip; the tempo pass takes AudioClip
            // alone.
            if (!std::string_view(clip.name()).ends_with("Clip"))
                continue;
            const std::optional<double> start = childNumber(clip, "CurrentStart");
            const Segment* window = start ? windowAt(windows, *start) : nullptr;
            if (!window)
                continue;
            // Holds a value because the window filter let in only segments with a meter.
            const TimeSignature& meter = *window->meterOverride;
            ALSMerger::setChildValue(clip, "Name", std::to_string(meter.numerator) + "/" + std::to_string(meter.denominator));
        }
}

void rewriteTempoLane(XMLElement root, const Plan& plan, const std::optional<std::string>& guideClipTemplate)
{
    nameTimeSigClips(root, plan);
    writeCountBarCues(root, plan, guideClipTemplate);

    const std::vector<Window> windows = controlWindows(plan, [](const Segment& s) { return s.tempoOverride.has_value(); });
    if (windows.empty())
        return;
    for (const XMLElement& events : laneClipLists(root, QStringLiteral("TEMPO")))
        for (const XMLElement& clip : events.children("AudioClip")) {
            const std::optional<double> start = childNumber(clip, "CurrentStart");
            if (const Segment* window = start ? windowAt(windows, *start) : nullptr)
                retimeMarkers(clip, *window->tempoOverride);
        }
}

} // namespace ArrangementRenderer
