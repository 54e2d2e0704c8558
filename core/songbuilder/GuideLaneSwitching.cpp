/*
 * Swaps the devices of a song's guide lanes for copies of the template's, in a single walk over
 * the top-level MIDI tracks. Each lane's tag leads to a donor lane through findGuideLaneTrack,
 * remembered for the call, and the walk carries the highest Id in use so that each copy lands
 * above everything before it. Routings and NextPointeeId are settled after the walk, when the
 * final set of tracks and Ids is known.
 */
#include "songbuilder/GuideLaneSwitching.h"

#include "document/ALSDocument.h"
#include "document/ElementIds.h"
#include "document/GuideLaneKind.h"
#include "document/LaneToolkit.h"
#include "document/TemplateResources.h"
#include "foundation/Text.h"
#include "lanes/GuideRacks.h"
#include "merger/TrackRoutings.h"

#include <QHash>

#include <algorithm>
#include <optional>
#include <string_view>

namespace TemplateSongBuilder {

namespace {

constexpr const char* kDevicesPath = "DeviceChain/DeviceChain/Devices";

QString laneName(const QString& tag, bool pluginForm)
{
    return pluginForm ? tag + QLatin1Char(' ') + QLatin1String(kGuideOscSuffix) : tag;
}

bool holdsDrumRack(const XMLElement& track)
{
    // Looks at any depth, so a drum rack nested inside another device counts too.
    return bool(track.firstDescendant("DrumGroupDevice"));
}

QString nameOf(const XMLElement& track)
{
    return tressom::qs(track.value("Name/EffectiveName").value_or(std::string()));
}

bool isTopLevel(const XMLElement& track)
{
    const char* group = track.firstChild("TrackGroupId").attributeOrNull("Value");
    // A track with no group element or no value in it is taken as top level, like one whose value
    // is "-1".
    return !group || std::string_view(group) == "-1";
}

void removeFromParent(const XMLElement& element)
{
    element.node().parent().remove_child(element.node());
}

// The devices of the template's lane of a tag, with their highest Id; looked up once per tag.
struct TemplateDevices {
    // A handle into the template's document, good only while that document is loaded.
    XMLElement devices;
    int64_t highest = 0;
};

} // namespace

XMLElement findGuideLaneTrack(const QString& tag, bool pluginForm, const XMLElement& tracks)
{
    const QString wanted = laneName(tag, pluginForm);
    // Two passes over one list, so an exact name further down wins over an earlier track that
    // merely fits the tag.
    const std::vector<XMLElement> children = tracks.childElements();
    for (const XMLElement& track : children)
        if (const std::optional<std::string> name = track.value("Name/EffectiveName"); name && tressom::qs(*name) == wanted)
            return track;
    for (const XMLElement& track : children)
        if (guideLaneTag(nameOf(track)) == tag && holdsDrumRack(track) != pluginForm)
            return track;
    return {};
}

int64_t switchGuideLaneKind(const XMLElement& root, bool toPluginForm)
{
    return switchGuideLaneKind(root, toPluginForm, MultiTracksImporter::tracksTemplateURL());
}

int64_t switchGuideLaneKind(const XMLElement& root, bool toPluginForm, const QString& tracksTemplate)
{
    const XMLElement tracks = root.firstChild("LiveSet").firstChild("Tracks");
    if (!tracks)
        return 0;
    // Has to stay alive to the end of the function, since the remembered donor devices point into
    // it.
    const std::unique_ptr<ALSDocument> templateDoc = loadSetQuietly(tracksTemplate);
    if (!templateDoc)
        return 0;
    const XMLElement templateTracks = templateDoc->root().firstChild("LiveSet").firstChild("Tracks");
    if (!templateTracks)
        return 0;

    // Failed lookups are stored as well, so a tag the template lacks is searched for once and not
    // for each lane.
    QHash<QString, std::optional<TemplateDevices>> templateLanes;
    const auto templateDevices = [&](const QString& tag) -> const std::optional<TemplateDevices>& {
        auto it = templateLanes.find(tag);
        if (it == templateLanes.end()) {
            std::optional<TemplateDevices> found;
            if (const XMLElement devices = findGuideLaneTrack(tag, toPluginForm, templateTracks).element(kDevicesPath))
                found = TemplateDevices { devices, ALSMerger::highestId(devices) };
            it = templateLanes.insert(tag, found);
        }
        // The reference points into the hash, so it must not be kept across another call, which
        // may insert and move the entries.
        return *it;
    };

    // One walk of the set; afterwards the highest Id only grows by what each copy brings.
    std::optional<int64_t> highest;
    int64_t count = 0;
    bool removedLanes = false;
    // Works on a list of the tracks taken beforehand, which is what allows a jump lane to be
    // removed during the walk.
    for (const XMLElement& track : tracks.childElements()) {
        if (!track.is("MidiTrack") || !isTopLevel(track))
            continue;
        const std::optional<QString> tag = guideLaneTag(nameOf(track));
        if (!tag)
            continue;
        const bool rack = holdsDrumRack(track);
        const bool plugin = hasAbleSetCuesPlugin(track);
        // Only a lane purely in the wanted form is passed over; one that holds both a rack and the
        // plug-in is converted in either direction.
        if (toPluginForm && plugin && !rack)
            continue;
        if (!toPluginForm) {
            // The rack form has no jump lane.
            if (*tag == QLatin1String("+JUMPGUIDE")) {
                removeFromParent(track);
                removedLanes = true;
                ++count;
                continue;
            }
            if (rack && !plugin)
                continue;
        }

        const std::optional<TemplateDevices>& source = templateDevices(*tag);
        XMLElement devices = track.element(kDevicesPath);
        // A lane without a donor or without a device list stays as it is, name included, and is
        // not counted.
        if (!source || !devices)
            continue;
        // Found only when a first lane is really about to change, which spares the full tree
        // search otherwise.
        if (!highest)
            highest = ALSMerger::highestId(root);
        int64_t offset = 0;
        int64_t top = 0;
        // With 900 as the set's highest Id and 40 as the donor's, offset is 901 and top 941, so
        // the next lane starts at 942. The check stands before the removal so that an overflow
        // leaves the lane with its old devices.
        if (__builtin_add_overflow(*highest, 1, &offset) || __builtin_add_overflow(offset, source->highest, &top))
            continue;

        // Element children only: the white space between them stays.
        for (const XMLElement& old : devices.childElements())
            removeFromParent(old);
        for (const XMLElement& device : source->devices.childElements()) {
            XMLElement copy(devices.node().append_copy(device.node()));
            ALSMerger::offsetNonZeroIds(copy, offset);
            // Set to 0 so that no copy carries over a value from the template, where several lanes
            // could end up sharing it.
            copy.forEachDescendant("LomId", [](XMLElement lomId) { lomId.setAttribute("Value", "0"); });
        }
        highest = std::max(*highest, top);

        const QString name = laneName(*tag, toPluginForm);
        if (name != nameOf(track))
            MultiTracksImporter::setTrackName(track, name);
        // Envelopes of the devices that left would drive nothing.
        dropDanglingEnvelopes(track);
        ++count;
    }

    // Tracks that played into a removed lane would name a stranger later.
    if (removedLanes)
        ALSMerger::resetDanglingTrackRoutings(root);
    if (count > 0)
        if (XMLElement next = root.firstDescendant("NextPointeeId"))
            next.setAttribute("Value", std::to_string(ALSMerger::highestId(root) + 1));
    return count;
}

} // namespace TemplateSongBuilder
