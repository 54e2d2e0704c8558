#include "support/TrackLookups.h"

#include "document/TrackLookup.h"

namespace testsupport {

namespace {
std::string nameOrUnnamed(const XMLElement& track)
{
    return track.value("Name/EffectiveName").value_or("<unnamed>");
}
} // namespace

std::string valueText(const XMLElement& element, std::string_view path)
{
    return element.value(path).value_or("-");
}

XMLElement tracksElement(const ALSDocument& set)
{
    return set.liveSet().firstChild("Tracks");
}

std::string effectiveNameOf(const XMLElement& element)
{
    return element.element("Name/EffectiveName").attributeValue("Value").value_or("?");
}

std::vector<std::string> effectiveNames(const std::vector<XMLElement>& elements)
{
    std::vector<std::string> out;
    for (const XMLElement& e : elements)
        out.push_back(effectiveNameOf(e));
    return out;
}

XMLElement trackNamed(const ALSDocument& set, const std::string& name, const char* kind)
{
    for (const XMLElement& t : set.liveSet().firstChild("Tracks").childElements())
        if (nameOrUnnamed(t) == name && (!kind || t.is(kind)))
            return t;
    return {};
}

XMLElement trackByName(const XMLElement& tracks, const std::string& name)
{
    for (const XMLElement& t : tracks.childElements())
        if (t.value("Name/EffectiveName") == name)
            return t;
    return {};
}

XMLElement trackCalled(const ALSDocument& set, const QString& name)
{
    for (const XMLElement& track : set.liveSet().firstChild("Tracks").childElements())
        if (TemplateSongBuilder::trackName(track) == name)
            return track;
    return {};
}

XMLElement trackCalled(const TemplateSongBuilder::LoadedSet& set, const QString& name)
{
    return trackCalled(set.doc(), name);
}

std::vector<XMLElement> tracksNamed(const ALSDocument& set, const std::string& name)
{
    std::vector<XMLElement> out;
    for (const XMLElement& t : set.liveSet().firstChild("Tracks").childElements())
        if (nameOrUnnamed(t) == name)
            out.push_back(t);
    return out;
}

std::vector<std::string> trackNames(const ALSDocument& set)
{
    std::vector<std::string> out;
    for (const XMLElement& t : set.liveSet().firstChild("Tracks").childElements())
        out.push_back(nameOrUnnamed(t));
    return out;
}

std::vector<std::pair<std::string, std::string>> clipSpans(const XMLElement& track)
{
    XMLElement events = track.element("DeviceChain/MainSequencer/ClipTimeable/ArrangerAutomation/Events");
    if (!events)
        events = track.element("DeviceChain/MainSequencer/Sample/ArrangerAutomation/Events");
    std::vector<std::pair<std::string, std::string>> out;
    for (const XMLElement& c : events.childElements())
        out.emplace_back(c.value("CurrentStart").value_or("?"), c.value("CurrentEnd").value_or("?"));
    return out;
}

std::vector<XMLElement> firstLaneClips(const XMLElement& track)
{
    return track.firstDescendant("ArrangerAutomation").firstChild("Events").childElements();
}

std::vector<std::string> midiKeys(const XMLElement& track)
{
    std::vector<std::string> keys;
    for (const XMLElement& k : track.descendants("KeyTrack"))
        keys.push_back(k.value("MidiKey").value_or("?"));
    return keys;
}

std::vector<std::string> sendLevels(const XMLElement& track)
{
    std::vector<std::string> levels;
    for (const XMLElement& h : track.element("DeviceChain/Mixer/Sends").children("TrackSendHolder"))
        levels.push_back(h.element("Send/Manual").attributeValue("Value").value_or("?"));
    return levels;
}

} // namespace testsupport
