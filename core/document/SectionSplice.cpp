/*
 * Finds tracks, arrangement clips and master automation by walking a set's XML tree and returns
 * the matching elements in document order. Clips and events are picked by the ending of their
 * element names, so one walk serves several kinds. Automation is reached through an id that links
 * a parameter to its envelope, and the event times are read from the events found that way.
 */
#include "document/SectionSplice.h"

#include "foundation/Numbers.h"

#include <string_view>

namespace SectionSplice {

namespace {

// Live's initial lane event lies at -63072000; nothing of an arrangement comes near this.
constexpr double kInitialEventLimit = -1000000;

// The size test must come first: for a shorter text the subtraction would wrap around and substr
// would throw.
bool endsWith(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Looks at direct children only, so elements nested inside a clip or event are not collected.
// "AudioClip" and "MidiClip" both match "Clip".
std::vector<XMLElement> childrenEndingIn(const XMLElement& parent, std::string_view suffix)
{
    std::vector<XMLElement> out;
    for (pugi::xml_node n = parent.node().first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_element && endsWith(n.name(), suffix))
            out.emplace_back(n);
    return out;
}

} // namespace

std::vector<XMLElement> trackElements(const XMLElement& root)
{
    std::vector<XMLElement> out;
    const XMLElement tracks = root.firstChild("LiveSet").firstChild("Tracks");
    for (pugi::xml_node n = tracks.node().first_child(); n; n = n.next_sibling()) {
        const XMLElement e(n);
        if (e.is("AudioTrack") || e.is("MidiTrack") || e.is("GroupTrack"))
            out.push_back(e);
    }
    return out;
}

std::vector<XMLElement> arrangementClips(const XMLElement& track)
{
    const XMLElement events = track.arrangerEvents();
    if (!events)
        return {};
    return childrenEndingIn(events, "Clip");
}

std::vector<XMLElement> masterEnvelopeEvents(const XMLElement& root, const char* parameter)
{
    const XMLElement liveSet = root.firstChild("LiveSet");
    XMLElement track = liveSet.firstChild("MasterTrack");
    if (!track)
        track = liveSet.firstChild("MainTrack");
    // The parameter does not contain its automation. It carries a target id, and the envelope
    // whose PointeeId has the same value drives it.
    const char* id = track.firstDescendant(parameter).firstDescendant("AutomationTarget").attributeOrNull("Id");
    if (!id)
        return {};
    const std::string_view wanted(id);
    XMLElement envelope;
    track.forEachDescendant("AutomationEnvelope", [&](const XMLElement& candidate) {
        const char* pointee = candidate.firstDescendant("PointeeId").attributeOrNull("Value");
        // Ids compare as text, and the null test has to precede the comparison.
        if (pointee && wanted == pointee) {
            envelope = candidate;
            return false;
        }
        return true;
    });
    const XMLElement events = envelope.firstDescendant("Events");
    if (!events)
        return {};
    return childrenEndingIn(events, "Event");
}

std::vector<double> masterEventTimes(const XMLElement& root, const char* parameter)
{
    std::vector<double> times;
    // Events without a readable Time are skipped, so the result can be shorter than the event list
    // and positions need not match. A time of -63072000 drops out, while -4 and 0 stay.
    for (const XMLElement& event : masterEnvelopeEvents(root, parameter))
        if (std::optional<double> t = tressom::parseFiniteDouble(event.attributeOrNull("Time")); t && *t > kInitialEventLimit)
            times.push_back(*t);
    return times;
}

} // namespace SectionSplice
