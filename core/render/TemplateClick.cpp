/*
 * Finds the click loops that no click lane covers and gives them clicks on a lane copied from a
 * template set. unclickedLoops returns indexes into plan.placed, and addTemplateClick reads them
 * the same way, so both need the same plan. The template lane lives in a shared, read-only
 * document; trimming and filling happen on the copy appended to the set.
 */
#include "render/TemplateClick.h"

#include "document/ALSDocument.h"
#include "document/TemplateResources.h"
#include "document/TrackElements.h"
#include "render/ClickClip.h"
#include "render/ClipWindows.h"
#include "render/CopiedElements.h"
#include "render/TrackTransplant.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace ArrangementRenderer {

namespace {

bool isClickLane(const XMLElement& track)
{
    return (track.is("AudioTrack") || track.is("MidiTrack"))
        && QString::fromStdString(ALSMerger::effectiveName(track).value_or("")).toUpper().startsWith(QStringLiteral("CLICK"));
}

// MIDI tracks keep their arrangement clips under ClipTimeable and audio tracks under Sample, so
// both places are tried.
XMLElement arrangementClips(const XMLElement& track)
{
    if (XMLElement events = track.element("DeviceChain/MainSequencer/ClipTimeable/ArrangerAutomation/Events"))
        return events;
    return track.element("DeviceChain/MainSequencer/Sample/ArrangerAutomation/Events");
}

// Spans that merely touch do not overlap: a clip at 0 to 16 and a section at 16 to 24 share 0
// beats, which is not above emptyLength.
bool overlaps(double from, double to, const PlacedSection& section)
{
    return std::min(to, section.endBeat) - std::max(from, section.beat) > emptyLength;
}

} // namespace

std::vector<size_t> unclickedLoops(const XMLElement& root, const Plan& plan, const std::vector<SilentClickLoop>& silent)
{
    // The set drops repeats, as one loop may be silent on several tracks, and its ascending order
    // gives the result in plan order. Indexes beyond the plan are left out.
    std::set<size_t> asked;
    for (const SilentClickLoop& loop : silent)
        if (loop.placed < plan.placed.size())
            asked.insert(loop.placed);
    if (asked.empty())
        return {};
    // Spans of all click lanes go into one list, because a clip on any of them is enough to count
    // a loop as clicked.
    std::vector<std::pair<double, double>> clicks;
    for (const XMLElement& track : root.element("LiveSet/Tracks").childElements())
        if (isClickLane(track))
            for (const XMLElement& clip : arrangementClips(track).childElements())
                if (const std::optional<std::pair<double, double>> span = clipSpan(clip))
                    clicks.push_back(*span);
    std::vector<size_t> out;
    for (const size_t index : asked) {
        const PlacedSection& section = plan.placed[index];
        if (std::none_of(clicks.begin(), clicks.end(), [&](const auto& c) { return overlaps(c.first, c.second, section); }))
            out.push_back(index);
    }
    return out;
}

std::shared_ptr<const pugi::xml_document> templateClickLane(const QString& templatePath)
{
    try {
        const ALSDocument document(templatePath);
        for (const XMLElement& track : document.liveSet().firstChild("Tracks").children("MidiTrack")) {
            // A track without a TrackGroupId counts as top-level, just like one that holds -1.
            if (track.value("TrackGroupId").value_or("-1") != "-1" || !isClickLane(track))
                continue;
            // The track is copied into a document of its own because the template's document is
            // destroyed on leaving the try block.
            auto lane = std::make_shared<pugi::xml_document>();
            if (!lane->append_copy(track.node()))
                return nullptr;
            return lane;
        }
    } catch (const std::exception&) {
        // A template that cannot be read lends no click.
    }
    return nullptr;
}

std::shared_ptr<const pugi::xml_document> tracksTemplateClickLane()
{
    // Initialised on the first call and kept for the life of the process. A null result is kept
    // too, so a template that could not be read then is not tried again.
    static const std::shared_ptr<const pugi::xml_document> lane = templateClickLane(MultiTracksImporter::tracksTemplateURL());
    return lane;
}

bool addTemplateClick(XMLElement root, const Plan& plan, const std::vector<size_t>& loops,
    const std::shared_ptr<const pugi::xml_document>& lane)
{
    if (!lane || !lane->document_element())
        return false;
    struct Window {
        double start;
        double end;
        TimeSignature meter;
    };
    std::vector<Window> windows;
    for (const Segment& segment : plan.segments) {
        if (!segment.controlOnly || !segment.meterOverride)
            continue;
        // A window is as long as its source span but starts at its output beat: source 8 to 16
        // placed at 40 gives 40 to 48.
        const double start = segment.dstStart;
        const double end = segment.dstStart + segment.srcEnd - segment.srcStart;
        if (std::any_of(loops.begin(), loops.end(),
                [&](size_t i) { return i < plan.placed.size() && overlaps(start, end, plan.placed[i]); }))
            windows.push_back({ start, end, *segment.meterOverride });
    }
    // These checks come before the lane is appended, so returning here leaves the set untouched.
    const XMLElement liveSet = root.firstChild("LiveSet");
    XMLElement tracks = liveSet.firstChild("Tracks");
    if (windows.empty() || !tracks)
        return false;

    // The copy is already among the set's tracks when transplantTrack receives it, so a failure
    // has to remove it again.
    XMLElement copy(tracks.node().append_copy(lane->document_element()));
    XMLElement events = copy.element("DeviceChain/MainSequencer/ClipTimeable/ArrangerAutomation/Events");
    if (!events || !TemplateSongBuilder::transplantTrack(copy, liveSet, 0)) {
        tracks.node().remove_child(copy.node());
        return false;
    }
    // The template's own clips go, while the events element stays to receive the new ones.
    for (const XMLElement& clip : events.childElements())
        events.node().remove_child(clip.node());
    // Numbering can start at 1 because the lane's events have just been emptied.
    int64_t nextId = 1;
    for (const Window& w : windows) {
        // The click is built in a temporary document and then copied into the lane, so nothing in
        // the set depends on the holder after this pass.
        pugi::xml_document holder;
        try {
            const XMLElement click
                = TemplateSongBuilder::clickClipXML(holder, w.meter.numerator, w.meter.denominator, 13, {}, w.start, w.end);
            XMLElement appended(events.node().append_copy(click.node()));
            appended.setAttribute("Id", std::to_string(nextId++));
        } catch (const std::exception&) {
            // A meter the clip cannot be written for leaves that window as it was.
        }
    }
    return true;
}

} // namespace ArrangementRenderer
